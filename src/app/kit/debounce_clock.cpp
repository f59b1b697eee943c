/*
 * Runs delayed calls in two ways: by a QTimer for each call, or by a hand-moved clock that picks
 * the due calls from a map. Both number calls from 1 and forget a call before running it, so a
 * call may schedule or cancel others, even itself.
 */
#include "app/kit/debounce_clock.h"

#include <QTimer>

std::shared_ptr<DebounceClock> DebounceClock::system()
{
    return std::make_shared<SystemDebounceClock>();
}

DebounceClock::Handle SystemDebounceClock::schedule(int ms, std::function<void()> fn)
{
    const Handle handle = ++next_;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, handle, fn = std::move(fn)] {
        auto it = timers_.find(handle);
        if (it == timers_.end())
            return;
        // The timer is still emitting its signal here, so it can't be deleted directly.
        it->second->deleteLater();
        timers_.erase(it);
        fn();
    });
    timers_[handle] = timer;
    timer->start(ms);
    return handle;
}

void SystemDebounceClock::cancel(Handle handle)
{
    auto it = timers_.find(handle);
    if (it == timers_.end())
        return;
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
}

DebounceClock::Handle ManualDebounceClock::schedule(int ms, std::function<void()> fn)
{
    const Handle handle = ++next_;
    calls_[handle] = {now_ + ms, std::move(fn)};
    return handle;
}

void ManualDebounceClock::cancel(Handle handle)
{
    calls_.erase(handle);
}

void ManualDebounceClock::advance(int ms)
{
    const qint64 target = now_ + ms;
    for (;;) {
        // The earliest due call (the first scheduled among equals).
        auto first = calls_.end();
        for (auto it = calls_.begin(); it != calls_.end(); ++it)
            if (it->second.due <= target && (first == calls_.end() || it->second.due < first->second.due))
                first = it;
        if (first == calls_.end())
            break;
        // Time steps to each call's due moment, so follow-up calls count from there: from 0,
        // advance(1000) runs a 300 ms call that reschedules itself at 300, 600 and 900.
        now_ = first->second.due;
        auto fn = std::move(first->second.fn);
        calls_.erase(first);
        fn();
    }
    now_ = target;
}
