/*
 * Carries a worker's figures to the receiver's thread as posted calls, which are dropped if the
 * receiver is destroyed first.
 */
#include "base/workers/worker_progress.h"

#include "base/workers/worker_pools.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

WorkerProgress::WorkerProgress(Report progress) : _receiver(std::make_shared<QObject>()), _progress(std::move(progress))
{
}

WorkerProgress::Report WorkerProgress::reporter() const
{
    if (!_progress)
        return {};
    QPointer<QObject> target(_receiver.get());
    Report progress = _progress;
    return [target, progress](qint64 done, qint64 total) {
        if (QObject *receiver = target.data())
            WorkerPools::postTo(receiver, [progress, done, total] { progress(done, total); });
    };
}

// Sends only this receiver's pending events, so other work queued on the loop does not run here.
void WorkerProgress::flush() { QCoreApplication::sendPostedEvents(_receiver.get()); }
