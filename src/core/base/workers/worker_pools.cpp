#include "base/workers/worker_pools.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace {

struct PoolSettings {
    const char *name;
    int maxThreads;
    // How long an idle thread is kept (negative: for good); none: Qt's
    // default.
    std::optional<int> expiryMs = std::nullopt;
};

PoolSettings settingsOf(WorkerPool which)
{
    switch (which) {
    case WorkerPool::Shared:
        // One thread per core, as Qt's global pool has, but not that pool:
        // Qt splits a smooth scaling or format conversion of a large picture
        // into parts on its global pool and waits for them there, also on
        // the UI thread (a list painting a scaled picture). With our long
        // work queued on it, a paint waited until that work was done.
        return {"Shared", QThread::idealThreadCount()};
    case WorkerPool::Md5:
        return {"Md5", 2};
    case WorkerPool::ListParse:
        return {"ListParse", 1};
    case WorkerPool::PdfText:
        // The run that writes the caches, and a worker per core that feeds
        // it pages (each waiting for a helper process of its own).
        return {"PdfText", QThread::idealThreadCount() + 1};
    case WorkerPool::DbBatch:
        return {"DbBatch", 1};
    case WorkerPool::QuestionRead:
        return {"QuestionRead", 1, 30000};
    case WorkerPool::ContentRead:
        return {"ContentRead", std::max(2, QThread::idealThreadCount() / 2)};
    case WorkerPool::Thumbnails:
        // Five generations count against the limit; a released one stops
        // counting at once but still finishes on its thread.
        return {"Thumbnails", 2 * 5, 30000};
    case WorkerPool::PreviewRender:
        return {"PreviewRender", 2, -1};
    case WorkerPool::Covers:
        return {"Covers", 2};
    case WorkerPool::PictureDecode:
        return {"PictureDecode", 2};
    case WorkerPool::BookText:
        return {"BookText", 1};
    case WorkerPool::PdfRender:
        // A thread for each renderer at work (a viewer's page view and its
        // strip, one picture at a time each), up to one per core.
        return {"PdfRender", std::max(2, QThread::idealThreadCount())};
    case WorkerPool::DbCheckpoint:
        return {"DbCheckpoint", 1};
    case WorkerPool::Log:
        return {"Log", 1};
    }
    return {"Shared", QThread::idealThreadCount()};
}

QThreadPool *made(WorkerPool which)
{
    const PoolSettings settings = settingsOf(which);
    auto *pool = new QThreadPool;
    pool->setObjectName(QString::fromLatin1(settings.name));
    pool->setMaxThreadCount(settings.maxThreads);
    if (settings.expiryMs)
        pool->setExpiryTimeout(*settings.expiryMs);
    return pool;
}

constexpr int poolCount = int(WorkerPool::Log) + 1;

// The jobs handed to one pool, in the order they were started.
struct Waiting {
    std::mutex mutex;
    std::deque<std::unique_ptr<WorkerPools::Job>> jobs;
};

Waiting &waitingOf(WorkerPool which)
{
    // Never freed, as the pools: a worker may still take a job while the
    // statics go at exit.
    static auto *all = new std::array<Waiting, poolCount>;
    return (*all)[std::size_t(which)];
}

// Held while a call is posted to another thread's loop, and taken by the
// call before it reads anything it carries.
std::mutex postedCalls;

// What a pool runs for each job: the first job waiting for that pool. It
// holds no data (the pool's code reads nothing of ours), so one of each
// serves every start, and none is ever freed.
template <int Pool>
class TakeNext final : public QRunnable {
public:
    TakeNext() { setAutoDelete(false); }
    void run() override
    {
        Waiting &waiting = waitingOf(WorkerPool(Pool));
        std::unique_ptr<WorkerPools::Job> job;
        {
            const std::lock_guard lock(waiting.mutex);
            job = std::move(waiting.jobs.front());
            waiting.jobs.pop_front();
        }
        job->run();
    }
};

template <std::size_t... Pool>
std::array<QRunnable *, poolCount> makeRunners(std::index_sequence<Pool...>)
{
    return {new TakeNext<int(Pool)>()...};
}

QRunnable &runnerOf(WorkerPool which)
{
    static const std::array<QRunnable *, poolCount> runners = makeRunners(std::make_index_sequence<poolCount>());
    return *runners[std::size_t(which)];
}

} // namespace

void WorkerPools::start(WorkerPool which, std::unique_ptr<Job> job)
{
    QRunnable &runner = runnerOf(which);
    QThreadPool &threads = pool(which);
    Waiting &waiting = waitingOf(which);
    {
        const std::lock_guard lock(waiting.mutex);
        waiting.jobs.push_back(std::move(job));
    }
    threads.start(&runner);
}

void WorkerPools::postTo(QObject *context, std::function<void()> call)
{
    const std::lock_guard lock(postedCalls);
    QMetaObject::invokeMethod(
        context,
        [call = std::move(call)] {
            { const std::lock_guard seen(postedCalls); }
            call();
        },
        Qt::QueuedConnection);
}

void WorkerPools::forEach(std::size_t count, const std::function<void(std::size_t)> &each)
{
    if (count == 0)
        return;
    // Shared by the caller and the helpers; a helper that starts after the
    // last part was taken finds nothing to do and lets go of it.
    struct Parts {
        std::function<void(std::size_t)> each;
        std::size_t count = 0;
        std::mutex mutex;
        std::condition_variable allDone;
        std::size_t next = 0;
        std::size_t done = 0;
        std::exception_ptr error;

        // Takes parts until none is left.
        void work()
        {
            for (;;) {
                std::size_t part = 0;
                {
                    const std::lock_guard lock(mutex);
                    if (next == count)
                        return;
                    part = next++;
                }
                std::exception_ptr failed;
                try {
                    each(part);
                } catch (...) {
                    failed = std::current_exception();
                }
                const std::lock_guard lock(mutex);
                if (failed && !error)
                    error = failed;
                if (++done == count)
                    allDone.notify_all();
            }
        }
    };
    auto parts = std::make_shared<Parts>();
    parts->each = each;
    parts->count = count;
    const std::size_t helpers =
        std::min(count - 1, std::size_t(std::max(0, pool(WorkerPool::Shared).maxThreadCount() - 1)));
    for (std::size_t i = 0; i < helpers; ++i)
        start(WorkerPool::Shared, [parts] { parts->work(); });
    parts->work();
    std::unique_lock lock(parts->mutex);
    parts->allDone.wait(lock, [&] { return parts->done == count; });
    if (parts->error)
        std::rethrow_exception(parts->error);
}

QThreadPool &WorkerPools::pool(WorkerPool which)
{
    constexpr int count = poolCount;
    // Made together on first use (a pool starts no thread until it is
    // given work) and never freed: work may still be queued while the
    // statics of other files go, and a pool waits for its threads when it
    // is deleted.
    static const std::array<QThreadPool *, count> pools = [] {
        std::array<QThreadPool *, count> all{};
        for (int i = 0; i < count; ++i)
            all[std::size_t(i)] = made(WorkerPool(i));
        // Work without a pool of its own is finished before the application
        // object goes, as Qt does with its global pool, so that none of it
        // outlives what it reports to.
        qAddPostRoutine([] { WorkerPools::pool(WorkerPool::Shared).waitForDone(); });
        return all;
    }();
    return *pools[std::size_t(which)];
}

bool WorkerPools::onWorkerThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() != app->thread();
}
