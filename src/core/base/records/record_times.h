#pragma once

#include <QString>

// Fixed times that the record readers put in for missing ones.
namespace RecordTimes {
// The server time text of the epoch instant (1970-01-01 00:00 UTC).
QString epoch();
// What a book or section read from the server form without "updateTime" gets.
inline QString year2020() { return QStringLiteral("2020-01-01T00:00:00.000000Z"); }
// The server time text of the current instant.
QString now();
} // namespace RecordTimes
