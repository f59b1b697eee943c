#pragma once

// Frame times of a list scrolled page by page, and their percentiles: the
// figures the list benches hold to their 16 ms goal.

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>
#include <vector>

namespace benchframes {

inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Moves the view top to bottom by `step` pixels at a time (a whole page when
// 0); the time of each step's repaint.
inline std::vector<double> scrollThrough(QAbstractItemView &view, int step = 0)
{
    std::vector<double> frames;
    QScrollBar *bar = view.verticalScrollBar();
    QElapsedTimer t;
    const int by = std::max(1, step > 0 ? step : view.viewport()->height());
    for (int value = 0; value <= bar->maximum(); value += by) {
        t.start();
        bar->setValue(value);
        view.viewport()->repaint();
        frames.push_back(t.nsecsElapsed() / 1e6);
        QApplication::processEvents();
    }
    return frames;
}

} // namespace benchframes
