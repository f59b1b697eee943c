#pragma once

#include "sqlite/sqlite_database.h"
#include "base/records/row_reader.h"

#include <vector>

// The current row of a statement as a record's row reader: each field of the
// record's column list is read from the result column of the same name, by
// index, straight from SQLite. Long reads (whole libraries) build their
// records this way instead of through a row map per row; the values are
// those the row map would give (a column the result lacks reads as NULL).
class StatementRowReader final : public RowReader {
public:
    StatementRowReader(const SqliteStatement &stmt, const QStringList &fields)
        : _stmt(stmt)
        , _fields(fields)
    {
    }
    std::optional<QString> text(int field) const override;
    std::optional<qint64> int64(int field) const override;
    bool isOne(int field) const override;

    // The result column a field is read from (-1: none).
    int column(int field) const
    {
        // Found at the first read, once a row is there: a statement from the
        // cache whose tables changed meanwhile is prepared again by its first
        // step, and only then names its new columns.
        if (_columns.empty())
            _columns = _stmt.columnIndexes(_fields);
        return _columns[static_cast<size_t>(field)];
    }

private:
    const SqliteStatement &_stmt;
    const QStringList &_fields;
    mutable std::vector<int> _columns;
};
