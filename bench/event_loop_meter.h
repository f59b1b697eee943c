#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <ctime>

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
        _lastCpu = threadCpuNs();
        _ticker.start();
    }
    // Nanoseconds since start().
    qint64 elapsedNs() const { return _clock.nsecsElapsed(); }
    // Counts the stretch from the last tick up to `now` (nanoseconds since
    // start()) as well, e.g. up to the moment a result is handed over.
    void countGapUpTo(qint64 now)
    {
        const qint64 cpu = threadCpuNs();
        _longestGap = std::max(_longestGap, now - _lastTick);
        _longestCpuGap = std::max(_longestCpuGap, cpu - _lastCpu);
        _lastTick = now;
        _lastCpu = cpu;
    }
    // The longest stretch between ticks counted in this thread's own CPU
    // time, in nanoseconds: on a loaded machine a wall-clock gap may be time
    // spent waiting for a core rather than work done on the loop.
    qint64 longestCpuGap() const { return _longestCpuGap; }
    // Stops ticking; the longest block seen, in nanoseconds.
    qint64 stop()
    {
        _ticker.stop();
        return _longestGap;
    }

private:
    static qint64 threadCpuNs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    QElapsedTimer _clock;
    qint64 _lastCpu = 0;
    qint64 _longestCpuGap = 0;
    QTimer _ticker;
    qint64 _lastTick = 0;
    qint64 _longestGap = 0;
};
