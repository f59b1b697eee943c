#pragma once

// What the benches use to see how long the event loop was kept from running.

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

// The longest gaps between ticks of a 1-ms timer, with the time (since the
// start) at which each ended, to be matched with the run's checkpoints.
struct LoopWatch {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    std::vector<std::pair<qint64, qint64>> gaps; // (length, end)
    LoopWatch()
    {
        timer.setInterval(1);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
    }
    void tick()
    {
        const qint64 now = clock.elapsed();
        if (now - last > 20)
            gaps.emplace_back(now - last, now);
        last = now;
    }
    void start()
    {
        gaps.clear();
        clock.start();
        last = 0;
        timer.start();
    }
    qint64 stop()
    {
        tick();
        timer.stop();
        std::sort(gaps.begin(), gaps.end(), std::greater<>());
        return gaps.empty() ? 0 : gaps.front().first;
    }
    QString worstGaps() const
    {
        QStringList parts;
        for (size_t i = 0; i < gaps.size() && i < 4; ++i)
            parts << QStringLiteral("%1 ms ending at %2 ms").arg(gaps[i].first).arg(gaps[i].second);
        return parts.join(QStringLiteral(", "));
    }
};
