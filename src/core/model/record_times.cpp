/*
 * Gives the Unix epoch and the current moment, both taken in UTC, as FormatUtil's time text.
 */
#include "model/record_times.h"

#include "util/format_util.h"

#include <QDateTime>
#include <QTimeZone>

QString RecordTimes::epoch() { return FormatUtil::getTimeFormat(QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc())); }

QString RecordTimes::now() { return FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc()); }
