/*
 * Turns a field number into a column name, looks that up in the row map and leaves the conversion
 * to RecordRow.
 */
#include "base/records/row_reader.h"

#include "base/records/record_json.h"

std::optional<int> RowReader::integer(int field) const { return RecordRow::integer(int64(field)); }

std::optional<QString> DbRowReader::text(int field) const { return RecordRow::text(find(field)); }

std::optional<qint64> DbRowReader::int64(int field) const { return RecordRow::int64(find(field)); }

bool DbRowReader::isOne(int field) const { return RecordRow::isOne(find(field)); }
