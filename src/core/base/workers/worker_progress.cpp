#include "base/workers/worker_progress.h"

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
        QMetaObject::invokeMethod(
            target.data(),
            [target, progress, done, total] {
                if (target)
                    progress(done, total);
            },
            Qt::QueuedConnection);
    };
}

void WorkerProgress::flush() { QCoreApplication::sendPostedEvents(_receiver.get()); }
