#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

// A gate a test opens by hand: coroutines that await it resume once it is
// open. Its signal carries no argument at all: awaiting a signal of Qt's
// own that carries the private tag argument (objectNameChanged, timeout)
// hands the awaiter a reference bound to null.
class Gate : public QObject {
    Q_OBJECT
public:
    void open()
    {
        _open = true;
        emit opened();
    }
    bool isOpen() const { return _open; }

    // Resumes at once when the gate is open already.
    QCoro::Task<> wait()
    {
        if (!_open)
            co_await qCoro(this, &Gate::opened);
    }

signals:
    void opened();

private:
    bool _open = false;
};
