#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <memory>

class QTimer;

// Where the waits of the controls come from: the real event-loop timers in
// the program, a clock that tests move by hand so that a 500-ms wait takes no
// time.
class DebounceClock {
public:
    using Handle = quint64;

    virtual ~DebounceClock() = default;
    // Runs fn once, ms milliseconds from now, unless cancelled first.
    virtual Handle schedule(int ms, std::function<void()> fn) = 0;
    // Forgets a pending call; an unknown or finished handle is ignored.
    virtual void cancel(Handle handle) = 0;

    // The event-loop clock the program uses.
    static std::shared_ptr<DebounceClock> system();
};

// Single-shot QTimers on the calling thread's event loop.
class SystemDebounceClock : public QObject, public DebounceClock {
    Q_OBJECT
public:
    Handle schedule(int ms, std::function<void()> fn) override;
    void cancel(Handle handle) override;

private:
    Handle next_ = 0;
    std::map<Handle, QTimer *> timers_;
};

// A clock that stands still until advance() moves it (tests).
class ManualDebounceClock : public DebounceClock {
public:
    Handle schedule(int ms, std::function<void()> fn) override;
    void cancel(Handle handle) override;

    // Moves time forward, running every call that falls due, in order.
    void advance(int ms);
    qint64 now() const { return now_; }
    int pending() const { return int(calls_.size()); }

private:
    struct Call {
        qint64 due;
        std::function<void()> fn;
    };
    qint64 now_ = 0;
    Handle next_ = 0;
    std::map<Handle, Call> calls_;
};
