#pragma once

#include "base/records/db_row.h"

#include <QString>

#include <optional>

// Where a record writes its database row, column by column, in the order of
// its row form. One record function serves two ends: a DbRow for single
// reads and writes (DbRowWriter), and a batch that encodes the values
// straight into its row store (DbBatch::insertRecord), so that storing a
// whole library does not build, walk and free a map per row.
class RowWriter {
public:
    virtual ~RowWriter() = default;
    // A text column; none is NULL.
    virtual void text(const QString &column, const std::optional<QString> &value) = 0;
    // An integer column; none is NULL.
    virtual void integer(const QString &column, std::optional<int> value) = 0;

    // The same by the value's type.
    void column(const QString &name, const std::optional<QString> &value) { text(name, value); }
    void column(const QString &name, const QString &value) { text(name, value); }
    void column(const QString &name, std::optional<int> value) { integer(name, value); }
    void column(const QString &name, int value) { integer(name, value); }
};

// Writes into a DbRow (texts as QString, integers as int).
class DbRowWriter final : public RowWriter {
public:
    explicit DbRowWriter(DbRow &row) : _row(row) {}
    void text(const QString &column, const std::optional<QString> &value) override;
    void integer(const QString &column, std::optional<int> value) override;

    // The DbRow form of a record (writeRow(RowWriter &)) of `columns`
    // columns at most.
    template <class Record>
    static DbRow rowOf(const Record &record, qsizetype columns)
    {
        DbRow row;
        row.reserve(columns);
        DbRowWriter out(row);
        record.writeRow(out);
        return row;
    }

private:
    DbRow &_row;
};
