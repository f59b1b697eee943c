#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

// A value that one side reports and one coroutine awaits. The first report
// counts and later ones are ignored; the waiter is resumed exactly once, on
// a later turn of the event loop, never inside the reporter's own call.
//
// Awaiting a signal directly resumes the waiter once per emission that was
// queued before the first one ran: a dialog that reports `finished` twice
// resumed a frame that had already moved on, or been freed and reused by
// another coroutine, which then ran ahead of what it was waiting for.
template <typename T>
class Completion {
public:
    Completion() : _state(std::make_shared<State>()) {}

    void complete(T value) const
    {
        if (_state->value)
            return;
        _state->value = std::move(value);
        if (std::coroutine_handle<> waiter = std::exchange(_state->waiter, {}))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    bool isComplete() const { return _state->value.has_value(); }

    auto operator co_await() const noexcept
    {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->value.has_value(); }
            void await_suspend(std::coroutine_handle<> waiting) noexcept { state->waiter = waiting; }
            T await_resume() const { return *state->value; }
        };
        return Awaiter{_state};
    }

private:
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> _state;
};
