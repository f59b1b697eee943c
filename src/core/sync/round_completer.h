#pragma once

#include "sync/error_state.h"

#include <QObject>
#include <QCoroSignal>
#include <QCoroTask>

#include <memory>

// The result of one upload run, shared by every caller whose requests go out
// in that run. Completing it twice keeps the first result.
class RoundCompleter : public QObject {
    Q_OBJECT
public:
    void complete(UploadResult result)
    {
        if (_done)
            return;
        _done = true;
        _result = result;
        emit completed();
    }
    bool isDone() const { return _done; }

    // Waits for the run's end; the completer is kept alive while waiting.
    static QCoro::Task<UploadResult> wait(std::shared_ptr<RoundCompleter> self)
    {
        if (!self->_done)
            co_await qCoro(self.get(), &RoundCompleter::completed);
        co_return self->_result;
    }

signals:
    void completed();

private:
    bool _done = false;
    UploadResult _result;
};
