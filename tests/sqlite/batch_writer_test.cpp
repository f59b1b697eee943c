// Large batches of books.db commit on the store's writer connection on a
// worker: the event loop runs meanwhile, writes of the main connection wait
// for the batch and land after it, a failure there rolls everything back and
// reaches the caller, and the connection goes with the store. The
// write-ahead log is folded back into the file on a worker of its own.

#include "support/test_semaphore.h"
#include "books/store_fixture.h"

#include "sqlite/db_batch.h"
#include "books/store/db_config_entry.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

class BatchWriterTest : public StoreTest {
protected:
    void TearDown() override
    {
        DbBatch::setCommitHookForTests({});
        StoreTest::TearDown();
    }

    // A batch of at least the writer's threshold of Config rows "<prefix>0",
    // "<prefix>1", ...
    DbBatch largeBatch(const QString &prefix)
    {
        DbBatch batch = runTask(store().getBatch());
        for (qsizetype i = 0; i < DbBatchWriter::threshold(); ++i)
            batch.insert(QStringLiteral("Config"),
                         DBConfigEntry(prefix + QString::number(i), QStringLiteral("v")).toDBJson());
        return batch;
    }
    int rows(const QString &prefix)
    {
        return db().queryValue(QStringLiteral("SELECT count(*) FROM Config WHERE id LIKE ?"), {prefix + QLatin1Char('%')})
            ->toInt();
    }
    // The open handles of this process on books.db and its side files.
    int openHandles() const
    {
        int open = 0;
        const QString file = QFileInfo(dbPath()).canonicalFilePath();
        for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
            open += fd.symLinkTarget().startsWith(file);
        return open;
    }
};

// The batch runs on another thread; while it holds the file, a read of the
// main connection sees the state before it, and a write there waits for it
// and then succeeds, after it (the row it updates is one the batch adds).
TEST_F(BatchWriterTest, AWriteIssuedDuringTheCommitWaitsAndLandsAfterIt)
{
    DbBatch batch = largeBatch(QStringLiteral("big"));
    TestSemaphore entered, proceed;
    std::atomic<bool> offLoop = false;
    DbBatch::setCommitHookForTests([&] {
        offLoop = QThread::currentThread() != qApp->thread();
        entered.release();
        proceed.acquire();
    });
    QCoro::Task<> running = batch.commit();
    ASSERT_TRUE(waitUntil([&] { return entered.available() > 0; }));
    EXPECT_TRUE(offLoop);
    EXPECT_EQ(rows(QStringLiteral("big")), 0);

    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        proceed.release();
    });
    const int changed = db().execute(QStringLiteral("UPDATE Config SET value = 'later' WHERE id = 'big0'"));
    release.join();
    EXPECT_EQ(changed, 1);
    runTask(std::move(running));
    EXPECT_EQ(rows(QStringLiteral("big")), int(DbBatchWriter::threshold()));
    EXPECT_EQ(db().queryValue(QStringLiteral("SELECT value FROM Config WHERE id = 'big0'"))->toString(), "later");
    EXPECT_EQ(batch.size(), 0);
}

// A failing statement or a failing hook on the worker: nothing of the batch
// is stored, the caller gets the error, the file is free again at once, and
// the next large batch commits there as usual.
TEST_F(BatchWriterTest, AFailureOnTheWorkerRollsTheWholeBatchBackAndReachesTheCaller)
{
    struct Case {
        const char *name;
        bool failingStatement;
    };
    for (const Case c : {Case{"a statement fails", true}, Case{"the hook throws", false}}) {
        SCOPED_TRACE(c.name);
        DbBatch batch = largeBatch(QStringLiteral("bad"));
        if (c.failingStatement)
            batch.insert(QStringLiteral("Config"), DBConfigEntry(QStringLiteral("bad0"), QStringLiteral("twice")).toDBJson());
        else
            DbBatch::setCommitHookForTests([] { throw std::runtime_error("disk full"); });
        EXPECT_ANY_THROW(runTask(batch.commit()));
        DbBatch::setCommitHookForTests({});
        EXPECT_EQ(rows(QStringLiteral("bad")), 0);
        // Nothing holds the write lock: a write of the main connection does
        // not wait.
        EXPECT_EQ(db().execute(QStringLiteral("INSERT INTO Config (id, value) VALUES ('free', 'x')")), 1);
        db().execute(QStringLiteral("DELETE FROM Config WHERE id = 'free'"));

        DbBatch good = largeBatch(QStringLiteral("good"));
        runTask(good.commit());
        EXPECT_EQ(rows(QStringLiteral("good")), int(DbBatchWriter::threshold()));
        db().execute(QStringLiteral("DELETE FROM Config WHERE id LIKE 'good%'"));
    }
}

// A batch committed inside a transaction of the main connection is part of
// it (the writer would wait for that transaction for ever): it goes when the
// transaction is rolled back.
TEST_F(BatchWriterTest, ABatchInsideATransactionOfTheMainConnectionStaysPartOfIt)
{
    DbBatch batch = largeBatch(QStringLiteral("inner"));
    {
        SqliteTransaction outer(db());
        runTask(batch.commit(), 10000);
        EXPECT_EQ(rows(QStringLiteral("inner")), int(DbBatchWriter::threshold()));
    }
    EXPECT_EQ(rows(QStringLiteral("inner")), 0);
}

// Closing the store waits for a commit still running on the worker, keeps
// what it wrote, and closes the writer's connection with the main one; the
// next store opens a writer of its own.
TEST_F(BatchWriterTest, TheWriterClosesWithTheStoreEvenDuringACommit)
{
    DbBatch batch = largeBatch(QStringLiteral("closing"));
    TestSemaphore entered, proceed;
    DbBatch::setCommitHookForTests([&] {
        entered.release();
        proceed.acquire();
    });
    QCoro::Task<> running = batch.commit();
    ASSERT_TRUE(waitUntil([&] { return entered.available() > 0; }));
    EXPECT_GE(openHandles(), 2);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        proceed.release();
    });
    core.restart();
    release.join();
    EXPECT_EQ(openHandles(), 0);
    runTask(std::move(running));
    DbBatch::setCommitHookForTests({});

    EXPECT_EQ(rows(QStringLiteral("closing")), int(DbBatchWriter::threshold()));
    DbBatch again = largeBatch(QStringLiteral("reopened"));
    runTask(again.commit());
    EXPECT_EQ(rows(QStringLiteral("reopened")), int(DbBatchWriter::threshold()));
}

// Commits of both connections that leave the log past the mark have it
// folded back by the checkpoint worker: the log's file stays near the mark
// however much is written (without checkpoints it holds every page written,
// here three times the mark).
TEST_F(BatchWriterTest, TheLogIsFoldedBackOnTheCheckpointWorkerAndStaysNearTheMark)
{
    const qint64 pageSize = db().queryValue(QStringLiteral("PRAGMA page_size"))->toLongLong();
    const QString wal = dbPath() + QStringLiteral("-wal");
    const QString value(64 * 1024, QLatin1Char('x'));
    qint64 written = 0;
    qint64 longest = 0;
    for (int i = 0; written < 3 * DbBatchWriter::checkpointPages * pageSize; ++i) {
        if (i % 10 == 9) {
            DbBatch large = largeBatch(QStringLiteral("large%1-").arg(i));
            runTask(large.commit());
        } else {
            DbBatch small = runTask(store().getBatch());
            small.insert(QStringLiteral("Config"), DBConfigEntry(QStringLiteral("row%1").arg(i), value).toDBJson());
            runTask(small.commit());
        }
        written += value.size();
        DbBatchWriter::waitForCheckpoints();
        longest = std::max(longest, QFileInfo(wal).size());
    }
    EXPECT_GT(longest, 0);
    EXPECT_LT(longest, (DbBatchWriter::checkpointPages + 200) * (pageSize + 24));
}

} // namespace
