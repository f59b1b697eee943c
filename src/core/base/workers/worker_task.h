#pragma once

#include "base/workers/worker_pools.h"

#include <QCoroTask>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

#include <condition_variable>
#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace detail {
// Resumes the awaiting coroutine from its own thread's event loop once the
// worker is done, also when it finished before the await: the caller goes on
// in a later turn of the loop, never inside the call that started the work
// (a widget's constructor, a paint), so what it does with the result cannot
// run before that call has returned.
class AfterWorker {
public:
    explicit AfterWorker(QFuture<void> done) : _done(std::move(done)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        auto *watcher = new QFutureWatcher<void>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, [watcher, awaiting] {
            watcher->deleteLater();
            awaiting.resume();
        });
        watcher->setFuture(_done);
    }
    void await_resume() const noexcept {}

private:
    QFuture<void> _done;
};
} // namespace detail

// `work()` run on a worker of `pool`; what it returns, or what it throws
// rethrown here, on the caller's thread. QtConcurrent alone would turn an
// exception that is not a QException into QUnhandledException and lose what
// it said. T may be void.
//
// The value is moved out of a holder the worker fills, never read through
// QFuture::result(): that copies it on the caller's thread, and the result
// of a worker is often large (thousands of records), so the copy (and
// freeing the future's own copy later) would hold up the event loop for as
// long as the work it was moved off it to avoid. `work` itself (and what it
// captured) is freed on the worker.
//
// Build the work into a named local and move it in: g++ 12 destroys a
// capturing lambda made inside an awaiting statement twice.
template <typename T, typename Work>
QCoro::Task<T> onWorker(Work work, WorkerPool pool = WorkerPool::Shared)
{
    struct Outcome {
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        std::exception_ptr error;
    };
    const auto outcome = std::make_shared<Outcome>();
    auto guarded = [work = std::move(work), outcome]() mutable {
        try {
            if constexpr (std::is_void_v<T>)
                work();
            else
                outcome->value.emplace(work());
        } catch (...) {
            outcome->error = std::current_exception();
        }
    };
    QFuture<void> running = QtConcurrent::run(&WorkerPools::pool(pool), std::move(guarded));
    co_await detail::AfterWorker(std::move(running));
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (std::is_void_v<T>)
        co_return;
    else
        co_return std::move(*outcome->value);
}

// The work one owner (a cache, a renderer) has handed to a shared pool, so
// that the owner can let go of it when it goes, as it would have by clearing
// and waiting for a pool of its own: work that has not started yet is
// skipped, and work under way, which may use what the owner holds, is waited
// for. Used on the owner's thread; the wrapped work runs on any worker.
class WorkerJobs {
public:
    WorkerJobs() = default;
    ~WorkerJobs() { stop(); }
    WorkerJobs(const WorkerJobs &) = delete;
    WorkerJobs &operator=(const WorkerJobs &) = delete;

    // `work` for onWorker: run unless stop() came first, in which case the
    // worker returns `skipped` at once.
    template <typename Work, typename T>
    auto wrap(Work work, T skipped)
    {
        return [state = _state, work = std::move(work), skipped = std::move(skipped)]() mutable -> T {
            if (!state->enter())
                return std::move(skipped);
            struct Leave {
                State &state;
                ~Leave() { state.leave(); }
            } leave{*state};
            return work();
        };
    }

    // Skips what has not started and waits for what has.
    void stop()
    {
        std::unique_lock lock(_state->mutex);
        _state->stopped = true;
        _state->idle.wait(lock, [this] { return _state->running == 0; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable idle;
        int running = 0;
        bool stopped = false;

        bool enter()
        {
            const std::lock_guard lock(mutex);
            if (stopped)
                return false;
            ++running;
            return true;
        }
        void leave()
        {
            const std::lock_guard lock(mutex);
            if (--running == 0)
                idle.notify_all();
        }
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
};
