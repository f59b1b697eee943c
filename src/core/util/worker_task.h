#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

#include <exception>
#include <utility>

// `work()` run on a worker of `pool` (the global pool when none is given);
// what it returns, or what it throws rethrown here, on the caller's thread.
// QtConcurrent alone would turn an exception that is not a QException into
// QUnhandledException and lose what it said.
template <typename T, typename Work>
QCoro::Task<T> onWorker(Work work, QThreadPool *pool = nullptr)
{
    auto guarded = [work = std::move(work)]() -> std::pair<T, std::exception_ptr> {
        try {
            return {work(), nullptr};
        } catch (...) {
            return {T(), std::current_exception()};
        }
    };
    QFuture<std::pair<T, std::exception_ptr>> running =
        QtConcurrent::run(pool ? pool : QThreadPool::globalInstance(), std::move(guarded));
    // (No structured binding: g++ 12 mishandles one in a coroutine.)
    std::pair<T, std::exception_ptr> result = co_await running;
    if (result.second)
        std::rethrow_exception(result.second);
    co_return std::move(result.first);
}
