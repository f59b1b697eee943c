#pragma once

#include "base/error_capture.h"
#include "base/workers/worker_pools.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QMetaObject>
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

// Starts `work()` on a worker of `pool` and returns at once: the one way to
// run work off the event loop that nobody awaits and that hands nothing back
// (freeing a large value, reading a cache and answering a promise it was
// given); work whose result is wanted is awaited with onWorker
// (base/worker_task.h). What the work throws goes to the error capture, on
// the application's thread, as for a task started with fireAndForget.
template <typename Work>
void runOnWorker(Work work, WorkerPool pool = WorkerPool::Shared)
{
    // Freed on the worker, after it ran.
    WorkerPools::start(pool, [work = std::move(work)]() mutable {
        try {
            work();
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (QCoreApplication *app = QCoreApplication::instance())
                WorkerPools::postTo(app, [error] { ErrorCapture::report(error); });
            else
                ErrorCapture::report(error);
        }
    });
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
    runOnWorker([holder = std::move(holder)]() mutable { holder.reset(); });
}
