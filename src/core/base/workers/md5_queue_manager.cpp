/*
 * Queues digest requests and answers each through its promise. addTask() adds a request and, when
 * a place is free, starts _processNext(), which hands the path to the MD5 pool, resumes with the
 * outcome, answers the requests for that path and starts further ones. The queue and the two maps
 * keyed by ticket are touched only outside the worker's lambda, so they have no lock.
 */
#include "base/workers/md5_queue_manager.h"

#include "base/async.h"
#include "base/stack_trace.h"
#include "base/workers/worker_task.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPointer>

#include <algorithm>
#include <exception>

namespace {
struct Outcome {
    QString digest;
    std::exception_ptr error;
};

void answer(const std::shared_ptr<QPromise<QString>> &completer, const Outcome &outcome)
{
    if (outcome.error)
        completer->setException(outcome.error);
    else
        completer->addResult(outcome.digest);
    completer->finish();
}

std::exception_ptr cancelled()
{
    return std::make_exception_ptr(AppError(QString::fromUtf8(MD5QueueManager::cancelledMessage)));
}
} // namespace

MD5QueueManager::MD5QueueManager() : _compute(&MD5QueueManager::_computeMD5Chunk) {}

MD5QueueManager::~MD5QueueManager()
{
    // Nobody may wait for ever on a manager that is gone.
    for (MD5Task &task : _queue)
        answer(task.completer, {QString(), cancelled()});
    _queue.clear();
    for (auto &entry : _runningCompleters)
        answer(entry.second, {QString(), cancelled()});
    _runningCompleters.clear();
    WorkerPools::pool(WorkerPool::Md5).waitForDone();
}

MD5QueueManager &MD5QueueManager::instance()
{
    MD5QueueManager *manager = requireLive("MD5QueueManager");
    return *manager;
}

void MD5QueueManager::setComputeForTesting(Compute compute)
{
    // An empty function brings the default digest back.
    _compute = compute ? std::move(compute) : Compute(&MD5QueueManager::_computeMD5Chunk);
}

QString MD5QueueManager::_computeMD5Chunk(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot open file: %1 (%2)").arg(path, file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        // A file of 2.5 MiB gives two full chunks, one of half a MiB, then 0 for the end. Only the
        // `n` bytes read are hashed, as the buffer's tail may hold older data.
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            throw AppError(QStringLiteral("Cannot read file: %1 (%2)").arg(path, file.errorString()));
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), n));
    }
    return QString::fromLatin1(hash.result().toHex());
}

QFuture<QString> MD5QueueManager::addTask(const QString &path)
{
    // Only waiting requests are matched here. The first request for a path already running gets an
    // entry of its own, and later ones share that entry's future.
    for (const MD5Task &waiting : _queue) {
        if (waiting.path == path)
            return waiting.future;
    }
    MD5Task task;
    task.path = path;
    task.completer = std::make_shared<QPromise<QString>>();
    task.completer->start();
    task.future = task.completer->future();
    // Copied out first, because the task is moved into the queue below.
    const QFuture<QString> future = task.future;
    const bool pathRunning = std::any_of(_running.begin(), _running.end(),
                                         [&](const auto &entry) { return entry.second == path; });
    _queue.push_back(std::move(task));
    // A request for a running path is answered by that computation.
    if (!pathRunning && int(_running.size()) < maxRunning)
        _startNext();
    return future;
}

void MD5QueueManager::clearQueue()
{
    while (!_queue.empty()) {
        MD5Task task = std::move(_queue.front());
        _queue.pop_front();
        answer(task.completer, {QString(), cancelled()});
    }
    // Frees the places but leaves _runningCompleters alone, so the destructor can still answer
    // computations that are under way.
    _running.clear();
}

void MD5QueueManager::_startNext() { fireAndForget(_processNext()); }

QCoro::Task<> MD5QueueManager::_processNext()
{
    // Checked on each call, so callers may start more than there is work or room for.
    if (_queue.empty() || int(_running.size()) >= maxRunning)
        co_return;
    // The first waiting request whose path is not being digested already.
    const auto next = std::find_if(_queue.begin(), _queue.end(), [&](const MD5Task &task) {
        return std::none_of(_running.begin(), _running.end(),
                            [&](const auto &entry) { return entry.second == task.path; });
    });
    if (next == _queue.end())
        co_return;
    MD5Task task = std::move(*next);
    _queue.erase(next);
    const quint64 ticket = _nextTicket++;
    _running.emplace(ticket, task.path);
    _runningCompleters.emplace(ticket, task.completer);

    // The worker gets copies and never touches the manager, which may be replaced or destroyed
    // meanwhile.
    const Compute compute = _compute;
    const QString path = task.path;
    // On the MD5 pool, which runs as many at once as maxRunning allows.
    auto work = [compute, path] {
        Outcome outcome;
        try {
            outcome.digest = compute(path);
        } catch (...) {
            // A failure is kept as part of the outcome, so the same error can answer several
            // requests.
            outcome.error = std::current_exception();
        }
        return outcome;
    };
    QPointer<MD5QueueManager> self(this);
    const Outcome outcome = co_await onWorker<Outcome>(std::move(work), WorkerPool::Md5);
    // The destructor has already answered this promise, and no member may be used any more.
    if (!self)
        co_return;

    _runningCompleters.erase(ticket);
    answer(task.completer, outcome);
    // Requests that joined the queue while this path was being digested get the same outcome, be
    // it a digest or an error.
    for (auto it = _queue.begin(); it != _queue.end();) {
        if (it->path == path) {
            answer(it->completer, outcome);
            it = _queue.erase(it);
        } else {
            ++it;
        }
    }
    // Does nothing if clearQueue() has dropped the ticket already. With none left running, two
    // places are free and both are offered.
    _running.erase(ticket);
    if (!_queue.empty()) {
        // Start as many as the free places allow (a clearQueue may have
        // freed more than one).
        const int free = maxRunning - int(_running.size());
        for (int i = 0; i < free; ++i)
            _startNext();
    }
}
