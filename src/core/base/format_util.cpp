#include "base/format_util.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

#include <cmath>

const QStringList FormatUtil::sizeList = {QStringLiteral("B"),  QStringLiteral("KB"), QStringLiteral("MB"),
                                          QStringLiteral("GB"), QStringLiteral("TB"), QStringLiteral("PB"),
                                          QStringLiteral("EB"), QStringLiteral("ZB"), QStringLiteral("YB")};

namespace {
// Unicode date patterns and Qt's agree on the letters in use. A "T" between
// date and time is a literal in the Unicode form; quote it so Qt keeps it a
// literal too. Quoted parts are copied as they are.
QString toQtPattern(const QString &pattern)
{
    QString out;
    bool quoted = false;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('T'))
            out += QStringLiteral("'T'");
        else
            out += c;
    }
    return out;
}
} // namespace

QString FormatUtil::getTime(const QString &pattern, const QDateTime &date)
{
    // Digits of the C locale: these texts name log files and go to the
    // server, which expects ASCII digits whatever the user's language.
    return QLocale::c().toString(date.toLocalTime(), toQtPattern(pattern));
}

QString FormatUtil::getTimeFormat(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + QStringLiteral("000Z");
}

QDateTime FormatUtil::parseServerTime(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(\A(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2}:\d{2})(?:[.,](\d+))?(Z|[+-]\d{2}:?\d{2})?\z)"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const QDate date = QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd"));
    QTime t = QTime::fromString(m.captured(2), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !t.isValid())
        return {};
    const QString fraction = m.captured(3);
    if (!fraction.isEmpty())
        t = t.addMSecs(QString(fraction + QStringLiteral("00")).left(3).toInt());
    const QString zone = m.captured(4);
    if (zone.isEmpty())
        return QDateTime(date, t, Qt::LocalTime);
    if (zone == QLatin1String("Z"))
        return QDateTime(date, t, Qt::UTC);
    QString digits = zone.mid(1);
    digits.remove(QLatin1Char(':'));
    const int seconds = (digits.left(2).toInt() * 60 + digits.mid(2, 2).toInt()) * 60;
    return QDateTime(date, t, QTimeZone(zone.startsWith(QLatin1Char('-')) ? -seconds : seconds));
}

QString FormatUtil::getSizeFormat(qint64 bytes)
{
    if (bytes < 1)
        return QStringLiteral("0B");
    const int i = static_cast<int>(std::floor(std::log(static_cast<double>(bytes)) / std::log(1024.0)));
    const double value = static_cast<double>(bytes) / std::pow(1024.0, i);
    return QString::number(value, 'f', 1) + sizeList.value(i);
}

QString FormatUtil::getUUID()
{
    // A cryptographic source: ids decide file paths and server identity.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString FormatUtil::toLocalIso8601String(const QDateTime &dateTime)
{
    if (dateTime.timeSpec() == Qt::UTC)
        return dateTime.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + QStringLiteral("Z");
    const QDateTime local = dateTime.toLocalTime();
    const int offset = local.offsetFromUtc();
    const int abs = std::abs(offset);
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + (offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        + QStringLiteral("%1:%2").arg(abs / 3600, 2, 10, QLatin1Char('0')).arg((abs % 3600) / 60, 2, 10, QLatin1Char('0'));
}

QString FormatUtil::getTimeTitle(const QLocale &locale)
{
    // The locale's medium date (year, abbreviated month, day) and its own
    // hour-and-minute form.
    const QDateTime now = QDateTime::currentDateTime();
    const QString datePattern = locale.language() == QLocale::Japanese ? QStringLiteral("yyyy年M月d日")
        : locale.language() == QLocale::Chinese                        ? QStringLiteral("yyyy年M月d日")
                                                                       : QStringLiteral("MMM d, yyyy");
    return locale.toString(now.date(), datePattern) + QLatin1Char(' ')
        + locale.toString(now.time(), QLocale::ShortFormat);
}

QString UuidUtil::newV4UuidString() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

QString FormatUtil::withoutTrailingSlashes(QString text)
{
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}
