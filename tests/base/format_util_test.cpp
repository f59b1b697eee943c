/*
 * Pins the exact text that the formatting helpers give for times, byte sizes and identifiers. Time
 * cases that depend on the local zone hold a LocalZone, which changes TZ for the whole process and
 * puts it back at scope end, so expected strings don't depend on the machine's own zone. Since
 * that state is shared, such cases must not run beside other threads that read the zone. Values
 * that differ on each run are checked by shape or length instead.
 */
#include "base/format_util.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>

namespace {
// Runs the body with the process's local time zone set to `zone`.
class LocalZone {
public:
    // Both members are read before the body overwrites TZ, so they hold the caller's state.
    explicit LocalZone(const char *zone) : _previous(qgetenv("TZ")), _had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // The C library caches the zone; tzset makes it read TZ again.
        tzset();
    }
    ~LocalZone()
    {
        if (_had)
            qputenv("TZ", _previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray _previous;
    // Kept apart from the value because qgetenv returns an empty array both for an unset variable
    // and for an empty one.
    bool _had;
};
} // namespace

TEST(FormatUtil, ServerTimes)
{
    const QDateTime t(QDate(2024, 1, 5), QTime(14, 7, 9, 123), Qt::UTC);
    EXPECT_EQ(FormatUtil::getTimeFormat(t), QStringLiteral("2024-01-05T14:07:09.123000Z"));
    const QDateTime whole(QDate(2024, 1, 5), QTime(14, 7, 9), Qt::UTC);
    EXPECT_EQ(FormatUtil::getTimeFormat(whole), QStringLiteral("2024-01-05T14:07:09.000000Z"));
    {
        // Tokyo is nine hours ahead of UTC, so 09:00 there must come out as midnight UTC on the
        // same date.
        LocalZone tokyo("Asia/Tokyo");
        const QDateTime local(QDate(2024, 1, 5), QTime(9, 0), Qt::LocalTime);
        EXPECT_EQ(FormatUtil::getTimeFormat(local), QStringLiteral("2024-01-05T00:00:00.000000Z"));
    }
    EXPECT_TRUE(FormatUtil::getTimeFormat().endsWith(QStringLiteral("000Z")));
    // 10 for the date, 1 for T, 8 for the time, 7 for the point and six digits, 1 for Z.
    EXPECT_EQ(FormatUtil::getTimeFormat().size(), 27);

    // Read back leniently: three or six fraction digits.
    EXPECT_EQ(FormatUtil::parseServerTime(QStringLiteral("2024-01-05T14:07:09.123000Z")), t);
    EXPECT_EQ(FormatUtil::parseServerTime(QStringLiteral("2024-01-05T14:07:09.123Z")), t);
    EXPECT_FALSE(FormatUtil::parseServerTime(QStringLiteral("yesterday")).isValid());
}

TEST(FormatUtil, LocalTimesAndPatterns)
{
    LocalZone tokyo("Asia/Tokyo");
    // 23:30 UTC plus nine hours is 08:30 on the next day, so the date must roll over too.
    const QDateTime lateUtc(QDate(2024, 1, 5), QTime(23, 30), Qt::UTC);
    EXPECT_EQ(FormatUtil::getTime(QStringLiteral("yyyy-MM-dd"), lateUtc), QStringLiteral("2024-01-06"));
    EXPECT_EQ(FormatUtil::getTime(QStringLiteral("yyyy-MM-ddTHH:mm:ss"), lateUtc), QStringLiteral("2024-01-06T08:30:00"));
    EXPECT_EQ(FormatUtil::getTime(QStringLiteral("yyyy-MM-dd'T'HH:mm"), lateUtc), QStringLiteral("2024-01-06T08:30"));
    EXPECT_EQ(FormatUtil::getTime(QStringLiteral("yyyy-MM-dd HH:mm:ss"), lateUtc), QStringLiteral("2024-01-06 08:30:00"));

    EXPECT_EQ(FormatUtil::toLocalIso8601String(QDateTime(QDate(2024, 1, 5), QTime(0, 0), Qt::LocalTime)),
              QStringLiteral("2024-01-05T00:00:00.000+09:00"));
    EXPECT_EQ(FormatUtil::toLocalIso8601String(QDateTime(QDate(2024, 1, 5), QTime(23, 59, 59, 999), Qt::LocalTime)),
              QStringLiteral("2024-01-05T23:59:59.999+09:00"));
    // A UTC value keeps its own clock time and a Z suffix, even while the local zone is Tokyo.
    EXPECT_EQ(FormatUtil::toLocalIso8601String(lateUtc), QStringLiteral("2024-01-05T23:30:00.000Z"));
}

TEST(FormatUtil, NegativeAndZeroOffsets)
{
    {
        // A negative offset with a half hour checks that the sign appears once, before the hours.
        LocalZone newfoundland("America/St_Johns");
        EXPECT_EQ(FormatUtil::toLocalIso8601String(QDateTime(QDate(2024, 1, 5), QTime(12, 0), Qt::LocalTime)),
                  QStringLiteral("2024-01-05T12:00:00.000-03:30"));
    }
    LocalZone utc("UTC");
    EXPECT_EQ(FormatUtil::toLocalIso8601String(QDateTime(QDate(2024, 1, 5), QTime(12, 0), Qt::LocalTime)),
              QStringLiteral("2024-01-05T12:00:00.000+00:00"));
}

TEST(FormatUtil, Sizes)
{
    struct Case { qint64 bytes; const char *text; };
    // The unit is chosen before rounding: 1048575 is below 1024 * 1024, so it stays in KB and
    // 1023.999 rounds to 1024.0.
    for (const Case &c : std::initializer_list<Case>{
             {-5, "0B"}, {0, "0B"}, {1, "1.0B"}, {1023, "1023.0B"}, {1024, "1.0KB"}, {1536, "1.5KB"},
             {1048575, "1024.0KB"}, {1048576, "1.0MB"}, {5368709119LL, "5.0GB"}, {1099511627776LL, "1.0TB"},
         })
        EXPECT_EQ(FormatUtil::getSizeFormat(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    EXPECT_EQ(FormatUtil::sizeList.size(), 9);
}

TEST(FormatUtil, Identifiers)
{
    // The fixed 4 is the UUID version, and 8, 9, A or B carries the variant bits.
    static const QRegularExpression upper(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
    static const QRegularExpression lower(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = FormatUtil::getUUID();
        EXPECT_TRUE(upper.match(id).hasMatch()) << qPrintable(id);
        EXPECT_TRUE(lower.match(UuidUtil::newV4UuidString()).hasMatch());
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST(FormatUtil, TimeTitleFollowsTheLocale)
{
    // No time is passed in, so only the layout can be matched.
    const QString en = FormatUtil::getTimeTitle(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^[A-Z][a-z]{2} \d{1,2}, \d{4} \d{1,2}:\d{2}\s?[AP]M$)"))
                    .match(en)
                    .hasMatch())
        << qPrintable(en);
    const QString ja = FormatUtil::getTimeTitle(QLocale(QLocale::Japanese, QLocale::Japan));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}年\d{1,2}月\d{1,2}日 \d{1,2}:\d{2}$)")).match(ja).hasMatch())
        << qPrintable(ja);
}
