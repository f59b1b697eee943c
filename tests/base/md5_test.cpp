#include "support/fixtures.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "media/common_util.h"
#include "base/workers/md5_queue_manager.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QSet>

#include <condition_variable>
#include <mutex>

namespace {
// A computation that holds each path until the test releases it, and
// records which paths started and how many ran at once. (Standard locks:
// the thread sanitizer follows them, not QWaitCondition's, which unlocks
// inside Qt.)
class Gate {
public:
    // Runs on a worker thread. The path is recorded before the wait, so a test can see a
    // computation as started while it is still held.
    QString compute(const QString &path)
    {
        std::unique_lock lock(_mutex);
        _started << path;
        ++_running;
        _maxRunning = std::max(_maxRunning, _running);
        // Waiting gives up the mutex, which lets a second computation enter and be counted. The
        // condition is tested before sleeping, so a path released in advance passes straight
        // through.
        _released.wait(lock, [&] { return _open.contains(path); });
        --_running;
        // The failure comes after the release, so a test can queue more requests for the same path
        // before it happens.
        if (path.endsWith(QStringLiteral("bad")))
            throw AppError(QStringLiteral("unreadable"));
        return QStringLiteral("digest of ") + path;
    }
    void release(const QString &path)
    {
        const std::lock_guard lock(_mutex);
        _open.insert(path);
        // Computations wait for different paths on one condition variable; waking a single one
        // could pick a thread whose path is still closed.
        _released.notify_all();
    }
    QStringList started()
    {
        const std::lock_guard lock(_mutex);
        return _started;
    }
    int maxRunning()
    {
        const std::lock_guard lock(_mutex);
        return _maxRunning;
    }

private:
    std::mutex _mutex;
    std::condition_variable _released;
    // Paths are never taken out again: once released, a path stays open for later computations
    // too.
    QSet<QString> _open;
    QStringList _started;
    int _running = 0;
    int _maxRunning = 0;
};

class MD5Queue : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Replaces the reading of files, so the paths in these tests need not exist.
        manager().setComputeForTesting([this](const QString &path) { return gate.compute(path); });
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT can leave computations blocked, and the manager
        // waits for them when it is destroyed, so those recorded are released first.
        for (const QString &p : gate.started())
            gate.release(p);
    }
    MD5QueueManager &manager() { return queue; }
    // A future that ended with an exception counts as finished as well, so this tells nothing
    // about success.
    static bool finished(const QList<QFuture<QString>> &futures)
    {
        return std::all_of(futures.begin(), futures.end(), [](const QFuture<QString> &f) { return f.isFinished(); });
    }
    // Gives the message of the exception stored in the future, or an empty string if it holds a
    // result. result() blocks until the future is finished, so callers check that first. The text
    // is read as UTF-8 because one expected message is Chinese.
    static QString errorOf(const QFuture<QString> &future)
    {
        try {
            (void)future.result();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }
    Gate gate;
    // The test's own manager, gone (its computations waited for) before the
    // gate above.
    MD5QueueManager queue;
};
} // namespace

TEST(MD5, DigestsAreLowerCaseHexOfTheWholeContent)
{
    TempHome home;
    const MD5QueueManager queue;
    const QString empty = fixtures::writeFile(home.path() + QStringLiteral("/empty"), QByteArray());
    const QString abc = fixtures::writeFile(home.path() + QStringLiteral("/abc"), "abc");
    QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized); // several chunks and a partial one
    // With i * 7 alone the bytes would repeat every 256; the shifted term adds one every 2048
    // bytes, so neighbouring stretches differ. Byte 0 is 0, and byte 2048 is 14336 + 1, which is 1
    // in a char.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + (i >> 11));
    const QString bigPath = fixtures::writeFile(home.path() + QStringLiteral("/big"), big);
    // Hashed in one go from memory, as a reference that does not depend on how the file is read.
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Md5).toHex());

    // An empty file is no error: it has the digest of zero bytes.
    EXPECT_EQ(runTask(CommonUtil::getFileMD5(empty)), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(runTask(CommonUtil::getFileMD5(abc)), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(runTask(CommonUtil::getFileMD5(bigPath)), expected);
    EXPECT_EQ(runTask(CommonUtil::getMD5(bigPath)), expected);
    EXPECT_EQ(runTask(CommonUtil::getMD5(empty)), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));

    EXPECT_THROW(runTask(CommonUtil::getFileMD5(home.path() + QStringLiteral("/missing"))), AppError);
    EXPECT_THROW(runTask(CommonUtil::getMD5(home.path() + QStringLiteral("/missing"))), AppError);
    // The queue goes on after a failure.
    EXPECT_EQ(runTask(CommonUtil::getFileMD5(abc)), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
}

TEST_F(MD5Queue, RequestsForOnePathShareOneComputation)
{
    const QList<QFuture<QString>> futures = {manager().addTask(QStringLiteral("/f")), manager().addTask(QStringLiteral("/f")),
                                             manager().addTask(QStringLiteral("/f"))};
    // The computation is now held in the gate, so the next request is certain to arrive while it
    // runs.
    ASSERT_TRUE(waitUntil([&] { return gate.started().size() == 1; }));
    // A further request while it runs waits and starts nothing.
    QList<QFuture<QString>> all = futures;
    all << manager().addTask(QStringLiteral("/f"));
    EXPECT_EQ(manager().runningCount(), 1);
    gate.release(QStringLiteral("/f"));
    ASSERT_TRUE(waitUntil([&] { return finished(all); }));
    for (const QFuture<QString> &f : all)
        EXPECT_EQ(f.result(), QStringLiteral("digest of /f"));
    // Four requests were answered by a single start.
    EXPECT_EQ(gate.started(), QStringList{QStringLiteral("/f")});
    EXPECT_EQ(manager().waitingCount(), 0);
}

TEST_F(MD5Queue, AtMostTwoRunAndTheRestStartInRequestOrder)
{
    QList<QFuture<QString>> futures;
    for (const char *p : {"/1", "/2", "/3", "/4", "/5"})
        futures << manager().addTask(QString::fromLatin1(p));
    ASSERT_TRUE(waitUntil([&] { return gate.started().size() == 2; }));
    // The two run side by side: which worker records first is open.
    const QStringList firstTwo = gate.started();
    EXPECT_EQ(QSet<QString>(firstTwo.begin(), firstTwo.end()), (QSet<QString>{QStringLiteral("/1"), QStringLiteral("/2")}));
    // Five requests less the two running.
    EXPECT_EQ(manager().waitingCount(), 3);

    // Each place that frees up goes to the oldest waiting request.
    gate.release(QStringLiteral("/2"));
    ASSERT_TRUE(waitUntil([&] { return gate.started().size() == 3; }));
    EXPECT_EQ(gate.started().last(), QStringLiteral("/3"));
    EXPECT_EQ(futures[1].result(), QStringLiteral("digest of /2"));
    // /1 is still held although a later request has finished: results need not come in request
    // order.
    EXPECT_FALSE(futures[0].isFinished());
    gate.release(QStringLiteral("/1"));
    ASSERT_TRUE(waitUntil([&] { return gate.started().size() == 4; }));
    EXPECT_EQ(gate.started().last(), QStringLiteral("/4"));
    gate.release(QStringLiteral("/3"));
    ASSERT_TRUE(waitUntil([&] { return gate.started().size() == 5; }));
    EXPECT_EQ(gate.started().last(), QStringLiteral("/5"));

    gate.release(QStringLiteral("/4"));
    gate.release(QStringLiteral("/5"));
    ASSERT_TRUE(waitUntil([&] { return finished(futures); }));
    for (int i = 0; i < futures.size(); ++i)
        EXPECT_EQ(futures[i].result(), QStringLiteral("digest of /%1").arg(i + 1));
    // The gate lowers its running count before a computation returns, so handing a place from /2
    // to /3 cannot be counted as three at once.
    EXPECT_EQ(gate.maxRunning(), 2);
}

TEST_F(MD5Queue, AFailureAnswersEveryRequestOfThatPathAndTheQueueGoesOn)
{
    const QFuture<QString> bad1 = manager().addTask(QStringLiteral("/bad"));
    ASSERT_TRUE(waitUntil([&] { return gate.started().size() == 1; }));
    // Joins the computation already held in the gate, while /good takes the second place.
    const QFuture<QString> bad2 = manager().addTask(QStringLiteral("/bad"));
    const QFuture<QString> good = manager().addTask(QStringLiteral("/good"));
    gate.release(QStringLiteral("/bad"));
    gate.release(QStringLiteral("/good"));
    ASSERT_TRUE(waitUntil([&] { return finished({bad1, bad2, good}); }));
    EXPECT_EQ(errorOf(bad1), QStringLiteral("unreadable"));
    EXPECT_EQ(errorOf(bad2), QStringLiteral("unreadable"));
    EXPECT_EQ(good.result(), QStringLiteral("digest of /good"));
    // The second request received the first one's error; it did not cause another attempt.
    EXPECT_EQ(gate.started().count(QStringLiteral("/bad")), 1);
}

TEST_F(MD5Queue, ClearQueueCancelsWaitingRequestsOnly)
{
    const QFuture<QString> runningA = manager().addTask(QStringLiteral("/a"));
    const QFuture<QString> runningB = manager().addTask(QStringLiteral("/b"));
    ASSERT_TRUE(waitUntil([&] { return gate.started().size() == 2; }));
    // /a and /b fill both places, so /c and /d wait for a turn. The last request waits for the
    // running /a, and it is cancelled too, even though that computation goes on.
    const QList<QFuture<QString>> waiting = {manager().addTask(QStringLiteral("/c")), manager().addTask(QStringLiteral("/d")),
                                             manager().addTask(QStringLiteral("/a"))};
    manager().clearQueue();
    for (const QFuture<QString> &f : waiting) {
        // Checked without waiting: clearQueue has to finish the cancelled futures before it
        // returns.
        ASSERT_TRUE(f.isFinished());
        EXPECT_EQ(errorOf(f), QStringLiteral("任务已取消"));
    }
    // The count drops to 0 at once, although both computations are still held in the gate. The
    // requests that started them get their digests below.
    EXPECT_EQ(manager().runningCount(), 0);
    EXPECT_EQ(manager().waitingCount(), 0);

    gate.release(QStringLiteral("/a"));
    gate.release(QStringLiteral("/b"));
    ASSERT_TRUE(waitUntil([&] { return finished({runningA, runningB}); }));
    EXPECT_EQ(runningA.result(), QStringLiteral("digest of /a"));
    EXPECT_EQ(runningB.result(), QStringLiteral("digest of /b"));

    // Afterwards the queue works as before.
    const QFuture<QString> later = manager().addTask(QStringLiteral("/e"));
    // May come before the worker reaches the gate; the path is then already open and the
    // computation does not block.
    gate.release(QStringLiteral("/e"));
    ASSERT_TRUE(waitUntil([&] { return later.isFinished(); }));
    EXPECT_EQ(later.result(), QStringLiteral("digest of /e"));
}
