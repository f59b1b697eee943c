#pragma once

#include "net/records/sharing_duration.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

// The rules of the sharing period control over the share dialog's
// SharingDuration, with the clock handed in: every pick is made here and
// the control only draws the record. Picked times have zero seconds.
namespace SharingPeriod {

// The last day a picker offers.
inline QDate lastDay() { return QDate(2099, 1, 1); }

// A record never set shows the present moment at both ends.
void fillMissing(SharingDuration &period, const QDateTime &now);
// Off: both ends back to now, then disabled. On: enabled, ends kept.
void setEnabled(SharingDuration &period, bool on, const QDateTime &now);

// The start date picker opens on the later of now and the start, and
// offers today up to lastDay().
QDate startDateInitial(const SharingDuration &period, const QDateTime &now);
// The end date picker opens on the start's date and offers that day up to
// lastDay().
QDate endDateFirst(const SharingDuration &period, const QDateTime &now);

// A picked start date takes the clock's hour and minute; the end moves
// along when the start passes it.
void pickStartDate(SharingDuration &period, const QDate &date, const QDateTime &now);
void pickStartTime(SharingDuration &period, const QTime &time, const QDateTime &now);
// A picked end date takes the clock's hour and minute, but never lies
// before the start: on the start's own day a clock time earlier than the
// start's time of day gives the start's time.
void pickEndDate(SharingDuration &period, const QDate &date, const QDateTime &now);
// An end time before the start moves the start back to the end.
void pickEndTime(SharingDuration &period, const QTime &time, const QDateTime &now);

} // namespace SharingPeriod
