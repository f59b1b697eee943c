#include "base/records/record_times.h"

#include "base/format_util.h"

#include <QDateTime>
#include <QTimeZone>

QString RecordTimes::epoch()
{
    // A fixed text; row readers ask for it twice per row.
    static const QString text = FormatUtil::getTimeFormat(QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()));
    return text;
}

QString RecordTimes::now() { return FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc()); }
