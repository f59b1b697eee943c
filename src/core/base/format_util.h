#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

// How the program writes times, sizes and identifiers.
class FormatUtil {
public:
    static const QStringList sizeList;

    // The time in local time, formatted with a date-format pattern
    // ("yyyy-MM-dd", "yyyy-MM-ddTHH:mm:ss", "MMM dd yyyy", ...).
    static QString getTime(const QString &pattern, const QDateTime &date = QDateTime::currentDateTime());
    // The server form: UTC, milliseconds, then "000Z".
    static QString getTimeFormat(const QDateTime &time = QDateTime::currentDateTime());
    // Lenient reader of server times (3 or 6 fraction digits, "Z" or offset).
    static QDateTime parseServerTime(const QString &text);
    static QString getSizeFormat(qint64 bytes);
    // A new upper-case version-4 UUID.
    static QString getUUID();
    static QString toLocalIso8601String(const QDateTime &dateTime);
    // The text without the slashes it ends with (an address or path joined
    // to what follows).
    static QString withoutTrailingSlashes(QString text);
    static QString getTimeTitle(const QLocale &locale);
};

class UuidUtil {
public:
    // A new lower-case version-4 UUID.
    static QString newV4UuidString();
};
