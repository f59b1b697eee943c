#pragma once

#include "util/error_capture.h"

#include <QCoroTask>

#include <exception>
#include <utility>

namespace detail {
template <typename T>
QCoro::Task<> guarded(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        ErrorCapture::report(std::current_exception());
    }
}
} // namespace detail

// Starts a task that nobody awaits. A discarded QCoro task would swallow its
// exception; this one hands it to the error capture instead.
template <typename T>
void fireAndForget(QCoro::Task<T> &&task)
{
    detail::guarded<T>(std::move(task));
}
