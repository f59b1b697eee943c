#include "sqlite/statement_row_reader.h"

#include "base/records/record_json.h"

#include <sqlite3.h>

// NULL, TEXT and INTEGER (what the book tables hold) are read straight; any
// other type goes through the value a row map would hold, so the lenient
// conversions stay those of RecordRow.

std::optional<QString> StatementRowReader::text(int field) const
{
    const int c = column(field);
    switch (_stmt.columnType(c)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_TEXT:
        return _stmt.columnText(c);
    default: {
        const QVariant value = _stmt.value(c);
        return RecordRow::text(&value);
    }
    }
}

std::optional<qint64> StatementRowReader::int64(int field) const
{
    const int c = column(field);
    switch (_stmt.columnType(c)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return _stmt.columnInt64(c);
    default: {
        const QVariant value = _stmt.value(c);
        return RecordRow::int64(&value);
    }
    }
}

bool StatementRowReader::isOne(int field) const
{
    const int c = column(field);
    switch (_stmt.columnType(c)) {
    case SQLITE_NULL:
        return false;
    case SQLITE_INTEGER:
        return _stmt.columnInt64(c) == 1;
    default: {
        const QVariant value = _stmt.value(c);
        return RecordRow::isOne(&value);
    }
    }
}
