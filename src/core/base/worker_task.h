#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

// `work()` run on a worker of `pool` (the global pool when none is given);
// what it returns, or what it throws rethrown here, on the caller's thread.
// QtConcurrent alone would turn an exception that is not a QException into
// QUnhandledException and lose what it said.
//
// The value is moved out of a holder the worker fills, never read through
// QFuture::result(): that copies it on the caller's thread, and the result
// of a worker is often large (thousands of records), so the copy (and
// freeing the future's own copy later) would hold up the event loop for as
// long as the work it was moved off it to avoid.
template <typename T, typename Work>
QCoro::Task<T> onWorker(Work work, QThreadPool *pool = nullptr)
{
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    const auto outcome = std::make_shared<Outcome>();
    auto guarded = [work = std::move(work), outcome]() mutable {
        try {
            outcome->value.emplace(work());
        } catch (...) {
            outcome->error = std::current_exception();
        }
    };
    QFuture<void> running = QtConcurrent::run(pool ? pool : QThreadPool::globalInstance(), std::move(guarded));
    co_await running;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return std::move(*outcome->value);
}
