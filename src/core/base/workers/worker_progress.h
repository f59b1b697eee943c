#pragma once

#include <QObject>
#include <QtGlobal>

#include <functional>
#include <memory>

// Figures a worker thread reports, delivered on the thread that made this
// object (the caller's event loop) while it lives; figures posted after it is
// gone are dropped rather than delivered to a finished caller.
class WorkerProgress {
public:
    using Report = std::function<void(qint64 done, qint64 total)>;

    explicit WorkerProgress(Report progress);
    // What the worker calls, from any thread; empty when nobody listens.
    Report reporter() const;
    // Delivers what the worker has posted so far; call once it has ended,
    // before the caller acts on its result.
    void flush();

private:
    std::shared_ptr<QObject> _receiver;
    Report _progress;
};
