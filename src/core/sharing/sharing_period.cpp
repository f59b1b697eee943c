/*
 * Edits the two ends of a sharing period so that after each pick the start is not later than the
 * end. Each pick first fills missing ends, then sets one end, and moves an end only when the two
 * would cross.
 */
#include "sharing/sharing_period.h"

#include <algorithm>

namespace {

QDateTime at(const QDate &date, const QTime &time) { return QDateTime(date, QTime(time.hour(), time.minute(), 0)); }

} // namespace

namespace SharingPeriod {

void fillMissing(SharingDuration &period, const QDateTime &now)
{
    if (!period.from)
        period.from = now;
    if (!period.to)
        period.to = now;
}

void setEnabled(SharingDuration &period, bool on, const QDateTime &now)
{
    if (!on) {
        period.from = now;
        period.to = now;
    }
    period.enabled = on;
}

QDate startDateInitial(const SharingDuration &period, const QDateTime &now)
{
    const QDateTime from = period.from.value_or(now);
    return std::max(now, from).date();
}

QDate endDateFirst(const SharingDuration &period, const QDateTime &now) { return period.from.value_or(now).date(); }

void pickStartDate(SharingDuration &period, const QDate &date, const QDateTime &now)
{
    // Must come first: the comparison below dereferences both ends.
    fillMissing(period, now);
    period.from = at(date, now.time());
    // With a period from 1 May 09:00 to 3 May 18:00, picking 5 May at 14:30:20 puts the start, and
    // then the end too, at 5 May 14:30:00.
    if (*period.from > *period.to)
        period.to = period.from;
}

void pickStartTime(SharingDuration &period, const QTime &time, const QDateTime &now)
{
    fillMissing(period, now);
    period.from = at(period.from->date(), time);
    if (*period.from > *period.to)
        period.to = period.from;
}

void pickEndDate(SharingDuration &period, const QDate &date, const QDateTime &now)
{
    fillMissing(period, now);
    period.to = at(date, now.time());
    if (*period.to < *period.from)
        period.to = period.from;
}

void pickEndTime(SharingDuration &period, const QTime &time, const QDateTime &now)
{
    fillMissing(period, now);
    period.to = at(period.to->date(), time);
    // Here the start gives way, unlike in pickEndDate: with 10:00 to 18:00 on one day, picking
    // 08:00 makes both ends 08:00.
    if (*period.from > *period.to)
        period.from = period.to;
}

} // namespace SharingPeriod
