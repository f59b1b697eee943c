/*
 * Appends each column to the row map in call order, with none stored as a null QVariant.
 */
#include "base/records/row_writer.h"

#include "base/records/record_json.h"

void DbRowWriter::text(const QString &column, const std::optional<QString> &value)
{
    _row.append(column, RecordRow::value(value));
}

void DbRowWriter::integer(const QString &column, std::optional<int> value)
{
    _row.append(column, RecordRow::value(value));
}
