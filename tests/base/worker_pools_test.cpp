#include "support/run_task.h"
#include "support/temp_home.h"
#include "base/async.h"
#include "base/workers/md5_queue_manager.h"
#include "base/workers/worker_task.h"
#include "media/thumbnail_util.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {
struct Limit {
    WorkerPool pool;
    int maxThreads;
};
} // namespace

// Each named pool keeps the limit its work had before it moved there; a
// wrong one lets work run side by side that must not (one list parse, one
// batch commit at a time), or starves it (the PDF index's run and its worker
// per core).
TEST(WorkerPools, EachNamedPoolHasTheLimitOfItsWork)
{
    const int cores = QThread::idealThreadCount();
    const std::vector<Limit> limits = {
        {WorkerPool::Shared, cores},
        {WorkerPool::Md5, MD5QueueManager::maxRunning},
        {WorkerPool::ListParse, 1},
        {WorkerPool::PdfText, cores + 1},
        {WorkerPool::DbBatch, 1},
        {WorkerPool::QuestionRead, 1},
        {WorkerPool::ContentRead, std::max(2, cores / 2)},
        {WorkerPool::Thumbnails, 2 * ThumbnailUtil::maxRunning},
        {WorkerPool::PreviewRender, 2},
        {WorkerPool::Covers, 2},
        {WorkerPool::PictureDecode, 2},
        {WorkerPool::BookText, 1},
        {WorkerPool::PdfRender, std::max(2, cores)},
        {WorkerPool::DbCheckpoint, 1},
        {WorkerPool::Log, 1},
    };
    for (const Limit &limit : limits) {
        QThreadPool &pool = WorkerPools::pool(limit.pool);
        SCOPED_TRACE(pool.objectName().toStdString());
        EXPECT_EQ(pool.maxThreadCount(), limit.maxThreads);
        // Made once: every caller shares the same limit.
        EXPECT_EQ(&WorkerPools::pool(limit.pool), &pool);
        EXPECT_NE(&pool, QThreadPool::globalInstance());
    }
}

// The list-parse pool hands work out one at a time, in the order it was
// given: a later reply never overtakes an earlier one.
TEST(WorkerPools, AOneThreadPoolRunsItsWorkOneAtATimeInOrder)
{
    QMutex mutex;
    std::vector<int> order;
    int running = 0;
    int mostAtOnce = 0;
    std::vector<QCoro::Task<int>> tasks;
    for (int i = 0; i < 6; ++i) {
        auto work = [&, i] {
            {
                QMutexLocker lock(&mutex);
                mostAtOnce = std::max(mostAtOnce, ++running);
                order.push_back(i);
            }
            QThread::msleep(5);
            QMutexLocker lock(&mutex);
            --running;
            return i;
        };
        tasks.push_back(onWorker<int>(std::move(work), WorkerPool::ListParse));
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(testing_support::runTask(std::move(tasks[std::size_t(i)])), i);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(mostAtOnce, 1);
}

namespace {
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

QCoro::Task<Qt::HANDLE> threadThatResumed(Qt::HANDLE *worker)
{
    auto work = [worker] { *worker = QThread::currentThreadId(); };
    co_await onWorker<void>(std::move(work), WorkerPool::Md5);
    co_return QThread::currentThreadId();
}
} // namespace

// The work runs on a worker and the caller goes on on its own thread, with
// what the work threw rethrown as it was (not wrapped by QtConcurrent).
TEST(OnWorker, ResumesOnTheCallersThreadAndRethrowsTheWorkersOwnException)
{
    Qt::HANDLE worker = nullptr;
    EXPECT_EQ(testing_support::runTask(threadThatResumed(&worker)), QThread::currentThreadId());
    EXPECT_NE(worker, QThread::currentThreadId());

    auto refuse = []() -> int { throw Refused("no such file"); };
    try {
        testing_support::runTask(onWorker<int>(std::move(refuse)));
        FAIL() << "nothing was thrown";
    } catch (const Refused &e) {
        EXPECT_STREQ(e.what(), "no such file");
    }
}

// Work that is done before it is awaited still hands its result over in a
// later turn of the event loop, never inside the call that started it (a
// widget's constructor would emit before anyone could connect).
namespace {
QCoro::Task<int> afterFinishedWork()
{
    auto done = std::make_shared<detail::WorkerDone>();
    done->finished();
    co_await detail::AfterWorker(done);
    co_return 7;
}
} // namespace

TEST(OnWorker, NeverResumesInsideTheCallThatStartedIt)
{
    QCoro::Task<int> finished = afterFinishedWork();
    EXPECT_FALSE(finished.isReady());
    EXPECT_EQ(testing_support::runTask(std::move(finished)), 7);

    auto quick = [] { return 8; };
    QCoro::Task<int> task = onWorker<int>(std::move(quick), WorkerPool::Covers);
    WorkerPools::pool(WorkerPool::Covers).waitForDone();
    EXPECT_FALSE(task.isReady());
    EXPECT_EQ(testing_support::runTask(std::move(task)), 8);
}

// Work nobody awaits hands what it throws to the error capture, on the
// application's thread.
TEST(RunOnWorker, WhatItThrowsReachesTheErrorCaptureOnTheApplicationsThread)
{
    TempHome home;
    QString error;
    Qt::HANDLE reportedOn = nullptr;
    ErrorCapture::setListener([&](const QString &e, const QString &) {
        error = e;
        reportedOn = QThread::currentThreadId();
    });
    runOnWorker([] { throw Refused("cache unreadable"); }, WorkerPool::ContentRead);
    const bool reported = waitUntil([&] { return !error.isEmpty(); });
    ErrorCapture::setListener({});
    ASSERT_TRUE(reported);
    EXPECT_EQ(error, QStringLiteral("cache unreadable"));
    EXPECT_EQ(reportedOn, QThread::currentThreadId());
}

// A split job runs every part once and hands what the parts wrote to the
// caller; a caller on a worker of a full pool takes every part itself rather
// than waiting for a free thread; a part's failure reaches the caller.
TEST(WorkerPools, ForEachRunsEveryPartOnceAlsoWhenThePoolIsFull)
{
    QThreadPool &shared = WorkerPools::pool(WorkerPool::Shared);
    std::atomic<bool> release = false;
    std::atomic<int> blocked = 0;
    const int busy = shared.maxThreadCount() - 1;
    for (int i = 0; i < busy; ++i)
        runOnWorker([&] {
            ++blocked;
            while (!release)
                QThread::msleep(1);
            --blocked; // the last touch of this test's locals
        });
    ASSERT_TRUE(waitUntil([&] { return blocked.load() == busy; }));
    std::vector<int> calls(200);
    auto split = [&calls] { WorkerPools::forEach(calls.size(), [&calls](std::size_t i) { calls[i] += int(i); }); };
    testing_support::runTask(onWorker<void>(std::move(split)));
    release = true;
    // The blocked workers are done with this test's locals before it goes
    // on (and before any failure below ends it): the pool's own wait at the
    // end is made of Qt's internal locks, which ThreadSanitizer cannot see,
    // so it found the workers' last read racing the stack's next use.
    ASSERT_TRUE(waitUntil([&] { return blocked.load() == 0; }));
    for (std::size_t i = 0; i < calls.size(); ++i)
        ASSERT_EQ(calls[i], int(i)) << i;

    std::fill(calls.begin(), calls.end(), 0);
    WorkerPools::forEach(calls.size(), [&calls](std::size_t i) { calls[i] += 1; });
    EXPECT_EQ(calls, std::vector<int>(200, 1));
    EXPECT_THROW(WorkerPools::forEach(3,
                                      [](std::size_t i) {
                                          if (i == 1)
                                              throw Refused("part failed");
                                      }),
                 Refused);
    shared.waitForDone();
}

// An owner that goes waits for its work under way (which may use what it
// holds) and skips its work not started yet, as clearing and waiting for a
// pool of its own did.
TEST(WorkerJobs, StopWaitsForTheWorkUnderWayAndSkipsTheRest)
{
    std::atomic<bool> release = false;
    std::atomic<bool> started = false;
    std::atomic<bool> firstDone = false;
    std::atomic<bool> secondRan = false;
    auto jobs = std::make_unique<WorkerJobs>();
    auto first = [&] {
        started = true;
        while (!release)
            QThread::msleep(1);
        firstDone = true;
        return 1;
    };
    auto second = [&] {
        secondRan = true;
        return 2;
    };
    // One worker: the second waits for the first.
    QCoro::Task<int> running = onWorker<int>(jobs->wrap(std::move(first), -1), WorkerPool::ListParse);
    QCoro::Task<int> queued = onWorker<int>(jobs->wrap(std::move(second), -1), WorkerPool::ListParse);
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    std::thread releaser([&] {
        QThread::msleep(50);
        release = true;
    });
    jobs->stop();
    EXPECT_TRUE(firstDone);
    releaser.join();
    jobs.reset();
    EXPECT_EQ(testing_support::runTask(std::move(running)), 1);
    EXPECT_EQ(testing_support::runTask(std::move(queued)), -1);
    EXPECT_FALSE(secondRan);
}
