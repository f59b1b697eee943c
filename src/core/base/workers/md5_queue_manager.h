#pragma once

#include "base/live_instance.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>

#include <QCoroTask>

#include <deque>
#include <functional>
#include <map>
#include <memory>

// One request for a digest: the file's path and the promise that answers it.
struct MD5Task {
    QString path;
    std::shared_ptr<QPromise<QString>> completer;
    QFuture<QString> future;
};

// MD5 digests of files (32 lower-case hexadecimal digits), computed at most
// two at a time on the workers of the MD5 pool (WorkerPool::Md5); concurrent
// requests for one path share one computation. Bookkeeping runs on the UI
// thread. The program's core (CoreServices) owns the manager; when it goes,
// every request still waiting fails as cancelled and the computations
// running on the pool are waited for.
class MD5QueueManager : public QObject, public LiveInstance<MD5QueueManager> {
    Q_OBJECT
public:
    static constexpr int maxRunning = 2;
    static constexpr const char *cancelledMessage = "任务已取消";

    MD5QueueManager();

    // The live core's manager.
    static MD5QueueManager &instance();

    // The digest of the file at the path. The future fails (AppError) when
    // the file cannot be read or the request is cancelled.
    QFuture<QString> addTask(const QString &path);
    // Fails every waiting request with "任务已取消". Running computations
    // go on and answer their own requests, but no longer count against the
    // limit.
    void clearQueue();

    int runningCount() const { return int(_running.size()); }
    int waitingCount() const { return int(_queue.size()); }

    // Streams the file chunk by chunk into the digest, so a file of any size
    // is digested without being held in memory. Throws AppError.
    static QString _computeMD5Chunk(const QString &path);

    // What a worker computes for a path (the streamed digest by default).
    // Runs on a worker thread; throws on failure.
    using Compute = std::function<QString(const QString &path)>;
    void setComputeForTesting(Compute compute);

    ~MD5QueueManager() override;

private:
    void _startNext();
    QCoro::Task<> _processNext();

    Compute _compute;
    std::deque<MD5Task> _queue;
    // Running computations by ticket, so one cancelled by clearQueue never
    // removes a later computation of the same path from the count.
    std::map<quint64, QString> _running;
    std::map<quint64, std::shared_ptr<QPromise<QString>>> _runningCompleters;
    quint64 _nextTicket = 1;
};
