#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

// Measures how long the event loop goes without running: a 1 ms timer ticks
// while the meter runs and the longest stretch between two ticks is kept.
class EventLoopMeter
{
public:
    EventLoopMeter()
    {
        _ticker.setTimerType(Qt::PreciseTimer);
        _ticker.setInterval(1);
        QObject::connect(&_ticker, &QTimer::timeout, [this] { countGapUpTo(_clock.nsecsElapsed()); });
    }
    EventLoopMeter(const EventLoopMeter &) = delete;
    EventLoopMeter &operator=(const EventLoopMeter &) = delete;

    void start()
    {
        _clock.start();
        _ticker.start();
    }
    // Nanoseconds since start().
    qint64 elapsedNs() const { return _clock.nsecsElapsed(); }
    // Counts the stretch from the last tick up to `now` (nanoseconds since
    // start()) as well, e.g. up to the moment a result is handed over.
    void countGapUpTo(qint64 now)
    {
        _longestGap = std::max(_longestGap, now - _lastTick);
        _lastTick = now;
    }
    // Stops ticking; the longest block seen, in nanoseconds.
    qint64 stop()
    {
        _ticker.stop();
        return _longestGap;
    }

private:
    QElapsedTimer _clock;
    QTimer _ticker;
    qint64 _lastTick = 0;
    qint64 _longestGap = 0;
};
