#pragma once

// What the benches use to see how long the event loop was kept from running.

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>
#include <utility>
#include <vector>

// CPU time of the calling thread in ms. On a loaded machine a gap between
// ticks may be time the thread waited for a core rather than work it did;
// the thread's own CPU time within the gap tells the two apart.
inline qint64 threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The longest gaps between ticks of a 1-ms timer, with the time (since the
// start) at which each ended, to be matched with the run's checkpoints, and
// the UI thread's CPU time within each.
struct LoopWatch {
    struct Gap {
        qint64 length = 0;
        qint64 end = 0;
        qint64 cpu = 0;
        bool operator>(const Gap &o) const { return length > o.length; }
    };
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 lastCpu = 0;
    qint64 longestCpu = 0;
    // The longest gap of all, the short ones included: the figure a bench
    // reports (a quick run's is a few ms, not nothing).
    qint64 longest = 0;
    std::vector<Gap> gaps;
    LoopWatch()
    {
        timer.setInterval(1);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
    }
    void tick()
    {
        const qint64 now = clock.elapsed();
        const qint64 cpu = threadCpuMs();
        longest = std::max(longest, now - last);
        if (now - last > 20)
            gaps.push_back({now - last, now, cpu - lastCpu});
        longestCpu = std::max(longestCpu, cpu - lastCpu);
        last = now;
        lastCpu = cpu;
    }
    void start()
    {
        gaps.clear();
        longestCpu = 0;
        longest = 0;
        clock.start();
        last = 0;
        lastCpu = threadCpuMs();
        timer.start();
    }
    qint64 stop()
    {
        tick();
        timer.stop();
        std::sort(gaps.begin(), gaps.end(), std::greater<>());
        return longest;
    }
    // The longest stretch between two ticks counted in the UI thread's own
    // CPU time (what it spent working, not waiting for a core).
    qint64 longestCpuMs() const { return longestCpu; }
    QString worstGaps() const
    {
        QStringList parts;
        for (size_t i = 0; i < gaps.size() && i < 4; ++i)
            parts << QStringLiteral("%1 ms (%2 ms CPU) ending at %3 ms").arg(gaps[i].length).arg(gaps[i].cpu).arg(gaps[i].end);
        return parts.join(QStringLiteral(", "));
    }
};
