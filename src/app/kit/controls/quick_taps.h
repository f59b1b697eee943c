#pragma once

#include <QtGlobal>

// Counts a run of quick taps on a hidden switch: a tap more than a second
// after the previous one starts the run again at 1.
struct QuickTaps {
    int count = 0;
    qint64 last = 0;

    // A tap at `ms` (milliseconds); the length of the run it belongs to.
    int tap(qint64 ms)
    {
        count = ms - last > 1000 ? 1 : count + 1;
        last = ms;
        return count;
    }
};
