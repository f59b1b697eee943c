#pragma once

#include "base/records/db_row.h"

#include <QString>
#include <QStringList>

#include <optional>

// The values of one database row as a record's row reader takes them: by the
// position of the column in the record's own column list (its dbColumns()).
// One reader serves a row map (columns found by name) and a statement
// stepping through a long result (columns read by index, no map, no
// QVariant), so both give the same record from the same row.
//
// Conversions are lenient, as SQLite columns may hold any type: a missing
// column or NULL gives none; see RecordRow for the rest.
class RowReader {
public:
    virtual ~RowReader() = default;
    virtual std::optional<QString> text(int field) const = 0;
    virtual std::optional<qint64> int64(int field) const = 0;
    // True only when the column holds the number 1.
    virtual bool isOne(int field) const = 0;
    // int64() within the range of int, else none.
    std::optional<int> integer(int field) const;
};

// A row map read through the column names of a record.
class DbRowReader final : public RowReader {
public:
    DbRowReader(const DbRow &row, const QStringList &fields) : _row(row), _fields(fields) {}
    std::optional<QString> text(int field) const override;
    std::optional<qint64> int64(int field) const override;
    bool isOne(int field) const override;

private:
    const QVariant *find(int field) const { return _row.find(_fields.at(field)); }
    const DbRow &_row;
    const QStringList &_fields;
};
