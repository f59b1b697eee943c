// A listing that holds one record the client cannot read (its title a
// number): the rest of the run goes on, and the unreadable book is neither
// overwritten nor removed locally.

#include "sync/sync_env.h"

#include "util/file_util.h"

#include <QDate>

TEST(SyncMalformedListing, OneUnreadableRecordIsSkippedAndTheRunGoesOn)
{
    SyncEnv env;
    BookPtr mine = env.makeBook("Mine", 10);
    env.storeLocal(mine);
    BookPtr shared = env.makeBook("Shared", 10, env.otherId);
    env.serverPut(shared, env.otherId);
    env.repo.share(*shared->id, env.userId, 3);
    env.runSync();
    ASSERT_EQ(env.localBooks().size(), 2u);

    // The server's copy of the shared book changes into one whose title is
    // a number; the user renames their own book meanwhile.
    Json broken = shared->toJson();
    broken["title"] = 42;
    env.repo.putBook(env.otherId, broken);
    BookPtr local = env.local(*mine->id);
    local->setTitle(QStringLiteral("Mine, renamed"));
    local->updateTime = SyncEnv::t(40);
    env.storeLocal(local);

    env.runSync();
    EXPECT_EQ(env.repo.book(*mine->id)["title"], "Mine, renamed");
    const BookPtr kept = env.local(*shared->id);
    ASSERT_TRUE(kept) << "the unreadable book's local copy was removed";
    EXPECT_EQ(kept->title(), QStringLiteral("Shared"));
    FileUtil::flushLog();
    QFile log(FileUtil::logFilePath(QDate::currentDate()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(("Repository item " + *shared->id + " skipped").toUtf8()));
}
