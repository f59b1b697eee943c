#pragma once

#include "books/auto_play_list.h"
#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <functional>
#include <memory>

class DebounceClock;

// How a run reaches the window. Each run keeps the host it started with
// through all its steps.
struct AutoPlayPorts {
    std::function<void(QWidget *viewer)> open;
    std::function<void(QWidget *page)> close;
    std::function<QCoro::Task<>(bool on)> setFullScreen;
    // Where the pictures' waits come from.
    std::shared_ptr<DebounceClock> clock;
};
