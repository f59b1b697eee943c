#include "base/workers/worker_pools.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <array>

namespace {

struct PoolSettings {
    const char *name;
    int maxThreads;
    // How long an idle thread is kept; negative: Qt's default.
    int expiryMs = -1;
};

PoolSettings settingsOf(WorkerPool which)
{
    switch (which) {
    case WorkerPool::Shared:
        break;
    case WorkerPool::Md5:
        return {"Md5", 2};
    case WorkerPool::ListParse:
        return {"ListParse", 1};
    case WorkerPool::PdfText:
        return {"PdfText", 1};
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
    case WorkerPool::Log:
        return {"Log", 1};
    }
    return {"Shared", 0};
}

QThreadPool *made(WorkerPool which)
{
    const PoolSettings settings = settingsOf(which);
    auto *pool = new QThreadPool;
    pool->setObjectName(QString::fromLatin1(settings.name));
    pool->setMaxThreadCount(settings.maxThreads);
    if (settings.expiryMs >= 0)
        pool->setExpiryTimeout(settings.expiryMs);
    return pool;
}

} // namespace

QThreadPool &WorkerPools::pool(WorkerPool which)
{
    constexpr int count = int(WorkerPool::Log) + 1;
    // Made together on first use (a pool starts no thread until it is
    // given work) and never freed: work may still be queued while the
    // statics of other files go, and a pool waits for its threads when it
    // is deleted.
    static const std::array<QThreadPool *, count> pools = [] {
        std::array<QThreadPool *, count> all{};
        for (int i = 0; i < count; ++i)
            if (WorkerPool(i) != WorkerPool::Shared)
                all[std::size_t(i)] = made(WorkerPool(i));
        return all;
    }();
    if (which == WorkerPool::Shared)
        return *QThreadPool::globalInstance();
    return *pools[std::size_t(which)];
}

bool WorkerPools::onWorkerThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() != app->thread();
}
