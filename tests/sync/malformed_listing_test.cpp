// A listing that holds one record the client cannot read (its title a
// number): the rest of the run goes on, and the unreadable book is neither
// overwritten nor removed locally.

#include "sync/sync_env.h"

#include "base/log.h"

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
    Log::flushLog();
    QFile log(Log::logFilePath(QDate::currentDate()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(("Repository item " + *shared->id + " skipped").toUtf8()));
}

// A listing whose text is broken (cut short, something after it, a bad
// escape inside a book text the run would not even read) stops the run
// before it writes anything: nothing local is lost, the last fetch stays,
// and an edit made meanwhile goes up with the next good run.
TEST(SyncMalformedListing, ABrokenListingTextStopsTheRunAndLosesNothing)
{
    SyncEnv env;
    BookPtr mine = env.makeBook("Mine", 10);
    env.storeLocal(mine);
    BookPtr shared = env.makeBook("Shared", 10, env.otherId);
    env.serverPut(shared, env.otherId);
    env.repo.share(*shared->id, env.userId, SyncRepository::kRead | SyncRepository::kEdit);
    env.runSync();
    ASSERT_EQ(env.localBooks().size(), 2u);
    const QVariant fetched = env.queryLocal("SELECT lastFetch FROM User WHERE userId = ?", {env.userId});

    // The reply the server would send now, broken in different ways.
    const QByteArray good = env.repo.downloadRepositoryItemText(env.userId, Json::object());
    const QByteArray cleanShared = QByteArray("\\\"title\\\":\\\"Shared\\\"");
    ASSERT_TRUE(good.contains(cleanShared));
    QByteArray badEscape = good;
    badEscape.replace(cleanShared, "\\\"title\\\":\\\"Sh\\qared\\\"");
    const struct {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"cut short", good.left(good.size() * 2 / 3)},
        {"something after it", good + " []"},
        {"a bad escape in an unchanged book's text", badEscape},
    };
    int time = 40;
    for (const auto &c : cases) {
        BookPtr local = env.local(*mine->id);
        local->setTitle(QStringLiteral("Mine, renamed %1").arg(time));
        local->updateTime = SyncEnv::t(time++);
        env.storeLocal(local);
        FolvanexServer::Fault fault;
        fault.text = c.text;
        env.server.addFault("/api/downloadRepositoryItem", fault);
        env.server.clearRequests();
        env.runSync();
        EXPECT_EQ(env.server.requestCount("/api/uploadRepositoryItem"), 0) << c.name;
        EXPECT_EQ(env.queryLocal("SELECT lastFetch FROM User WHERE userId = ?", {env.userId}), fetched) << c.name;
        ASSERT_EQ(env.localBooks().size(), 2u) << c.name;
        EXPECT_EQ(env.local(*shared->id)->title(), QStringLiteral("Shared")) << c.name;
        EXPECT_EQ(env.local(*mine->id)->title(), local->title()) << c.name;
    }
    env.runSync();
    EXPECT_EQ(env.repo.book(*mine->id)["title"], toStd(QStringLiteral("Mine, renamed %1").arg(time - 1)));
    env.expectBothSidesAgree();
}

// A book listed at the revision the run merged last is not read again: its
// text is not even looked at, and its permission is still taken from the
// listing.
TEST(SyncMalformedListing, AnUnchangedBookIsNotReadAgainButItsPermissionIsRefreshed)
{
    SyncEnv env;
    BookPtr shared = env.makeBook("Shared", 10, env.otherId);
    env.serverPut(shared, env.otherId);
    env.repo.share(*shared->id, env.userId, SyncRepository::kRead | SyncRepository::kEdit);
    env.runSync();
    ASSERT_EQ(env.local(*shared->id)->permission, 3);

    // Same revision, a text no run could read, and the right to edit taken.
    env.repo.item(*shared->id)->metadata = "{\"title\":42}";
    env.repo.share(*shared->id, env.userId, SyncRepository::kRead);
    env.runSync();
    const BookPtr kept = env.local(*shared->id);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->title(), QStringLiteral("Shared"));
    EXPECT_EQ(kept->permission, 1);
    EXPECT_FALSE(SyncEnv::logText().contains(("Repository item " + *shared->id + " skipped").toUtf8()));
}
