#pragma once

#include "base/error_capture.h"

#include <QCoroTask>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <tuple>
#include <type_traits>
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

// Frees large values (thousands of book trees) on a worker thread: freeing
// them takes hundreds of ms, which the event loop would otherwise stand still
// for. Only for plain values (no QObject) that the loop no longer uses; parts
// still shared elsewhere (a book held by a queued transfer) stay alive there.
template <typename... T>
void releaseOffLoop(T &&...values)
{
    static_assert((!std::is_lvalue_reference_v<T> && ...), "pass the values with std::move");
    auto holder = std::make_shared<std::tuple<std::decay_t<T>...>>(std::move(values)...);
    // Moved in, so the worker holds the only reference and frees it there.
    QThreadPool::globalInstance()->start([holder = std::move(holder)]() mutable { holder.reset(); });
}
