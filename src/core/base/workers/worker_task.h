#pragma once

#include "base/workers/worker_pools.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEvent>
#include <QObject>

#include <condition_variable>
#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace detail {
// Wakes a coroutine that waits for a worker: on the coroutine's own thread,
// in a later turn of its event loop, once the work is done, also when it
// finished before the await. The caller goes on in a later turn of the loop,
// never inside the call that started the work (a widget's constructor, a
// paint), so what it does with the result cannot run before that call has
// returned.
//
// The worker's side and the waiting side meet under `_mutex` alone: the
// worker marks itself done and posts the wake-up while holding it, and the
// waiting thread takes it before it resumes, so everything the work wrote is
// the waiting side's by a lock of ours, whatever Qt's event queue does
// inside.
class WorkerDone : public std::enable_shared_from_this<WorkerDone> {
public:
    // On the worker, once the work and its outcome are written.
    void finished()
    {
        const std::lock_guard lock(_mutex);
        _finished = true;
        if (_waker)
            post(_waker);
    }

    // On the waiting thread.
    void await(std::coroutine_handle<> awaiting)
    {
        auto *waker = new Waker(shared_from_this());
        const std::lock_guard lock(_mutex);
        _awaiting = awaiting;
        if (_finished)
            post(waker);
        else
            _waker = waker;
    }

private:
    // Lives on the waiting thread; its one event resumes the coroutine.
    class Waker final : public QObject {
    public:
        explicit Waker(std::shared_ptr<WorkerDone> done) : _done(std::move(done)) {}
        bool event(QEvent *e) override
        {
            std::coroutine_handle<> awaiting;
            {
                // Before the event is read: the worker made it under the
                // lock.
                const std::lock_guard lock(_done->_mutex);
                awaiting = _done->_awaiting;
            }
            // Not under the lock: the event that deletes this waker lets go
            // of the lock's owner.
            if (e->type() != wakeType())
                return QObject::event(e);
            deleteLater();
            awaiting.resume();
            return true;
        }

    private:
        std::shared_ptr<WorkerDone> _done;
    };

    static QEvent::Type wakeType()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    static void post(QObject *waker) { QCoreApplication::postEvent(waker, new QEvent(wakeType())); }

    std::mutex _mutex;
    bool _finished = false;
    QObject *_waker = nullptr;
    std::coroutine_handle<> _awaiting;
};

class AfterWorker {
public:
    explicit AfterWorker(std::shared_ptr<WorkerDone> done) : _done(std::move(done)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) { _done->await(awaiting); }
    void await_resume() const noexcept {}

private:
    std::shared_ptr<WorkerDone> _done;
};
} // namespace detail

// `work()` run on a worker of `pool`; what it returns, or what it throws
// rethrown here, on the caller's thread. T may be void.
//
// The value is moved out of a holder the worker fills, never copied: the
// result of a worker is often large (thousands of records), so a copy (and
// freeing it later) would hold up the event loop for as long as the work it
// was moved off it to avoid. `work` itself (and what it captured) is freed
// on the worker.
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
    const auto done = std::make_shared<detail::WorkerDone>();
    auto guarded = [work = std::move(work), outcome, done]() mutable {
        try {
            if constexpr (std::is_void_v<T>)
                work();
            else
                outcome->value.emplace(work());
        } catch (...) {
            outcome->error = std::current_exception();
        }
        // What it captured goes here, before the caller is woken.
        { [[maybe_unused]] auto gone = std::move(work); }
        done->finished();
    };
    WorkerPools::start(pool, std::move(guarded));
    co_await detail::AfterWorker(done);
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
