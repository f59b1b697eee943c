// Work begun for one account whose answer comes after another account has
// signed in: the answer is written into its own account's copy or dropped
// (and fetched again at that account's next run); it never lands in the
// other account's copy or index. Ann and Bob both hold a book Bob shares
// with Ann, so one of their copies is live and the other parked.

#include "sync_env.h"

#include "base/async.h"
#include "books/book_copy_files.h"
#include "library/book_service.h"

#include <QBuffer>

namespace {

QByteArray pngOf(Qt::GlobalColor colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray coverBytesAt(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytesAt(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Both accounts are known on this computer, and Bob's book, shared with Ann
// for editing, is on the server with `cover` as its cover (none: without).
struct SharedBook {
    QString ann;
    QString bob;
    BookPtr book;
    QString id;
};

SharedBook sharedByBob(SyncEnv &env, const std::optional<QByteArray> &cover)
{
    SharedBook out{env.userId, env.otherId, nullptr, QString()};
    for (const QString &id : {out.ann, out.bob}) {
        UserBean row;
        row.userId = id;
        row.userName = env.server.user(id)->userName;
        runTask(SQLIteService::getInstance().insertUser(row));
    }
    out.book = env.makeBook(QStringLiteral("Shared Notes"), 10, out.bob);
    out.book->userId = out.bob;
    env.addSection(out.book, QStringLiteral("Ideas"), 10);
    out.id = *out.book->id;
    if (cover) {
        out.book->coverUpdateTime = SyncEnv::t(10);
        env.server.putBlob(FolvanexServer::storageKey(out.id, QStringLiteral("Cover.png")), *cover);
    }
    env.serverPut(out.book, out.bob);
    env.repo.share(out.id, out.ann, SyncRepository::kRead | SyncRepository::kEdit);
    return out;
}

// Bob synchronises, then changes his copy here without sending it: a new
// title, and a new cover when given.
void bobChangesHisCopy(SyncEnv &env, const SharedBook &shared, const std::optional<QByteArray> &cover)
{
    env.switchTo(shared.bob);
    env.runSync();
    BookPtr his = env.local(shared.id);
    ASSERT_TRUE(his);
    his->setTitle(QStringLiteral("Bob's unsent title"));
    his->updateTime = SyncEnv::t(50);
    if (cover) {
        writeBytesAt(his->cover(), *cover);
        his->coverUpdateTime = SyncEnv::t(50);
    }
    runTask(SQLIteService::getInstance().updateBook(his));
}

// Bob's copy, live again (reading it takes his parked copy back).
BookPtr bobsCopy(SyncEnv &env, const SharedBook &shared)
{
    env.switchTo(shared.bob);
    return env.local(shared.id);
}

TEST(AccountBoundResults, ACoverFetchedForAnnThatArrivesAfterBobSignedInStaysOutOfBobsCopy)
{
    SyncEnv env;
    const QByteArray serverCover = pngOf(Qt::red);
    const QByteArray bobsCover = pngOf(Qt::blue);
    const SharedBook shared = sharedByBob(env, serverCover);
    bobChangesHisCopy(env, shared, bobsCover);
    // Each account's copy keeps its cover at its own address.
    const QString coverPath = *BookCopyFiles::coverPath(shared.id, shared.bob);
    const QString annsCoverPath = *BookCopyFiles::coverPath(shared.id, shared.ann);
    ASSERT_EQ(coverBytesAt(coverPath), bobsCover);

    // Ann's first run here makes her copy live (Bob's is parked with his
    // cover) and fetches the server's cover; Bob signs in while the picture
    // is on its way, and his copy is live again before it arrives.
    env.switchTo(shared.ann);
    FolvanexServer::Fault switchMidway;
    bool switched = false;
    switchMidway.whileWaiting = [&] {
        switched = true;
        env.switchTo(shared.bob);
        fireAndForget([]() -> QCoro::Task<> { co_await SQLIteService::getInstance().getBookBeans(); }());
        EXPECT_TRUE(QTest::qWaitFor([&] { return coverBytesAt(coverPath) == bobsCover; }, 10000));
    };
    env.server.addFault(QStringLiteral("Cover.png"), switchMidway);
    env.runSync();
    ASSERT_TRUE(switched) << "the cover was never fetched";

    // Bob's unsent cover is his still.
    EXPECT_EQ(coverBytesAt(coverPath), bobsCover);
    BookPtr his = env.local(shared.id);
    ASSERT_TRUE(his);
    EXPECT_EQ(his->coverUpdateTime, SyncEnv::t(50));

    // Ann's next run gives her copy the server's cover ...
    env.server.clearFaults();
    env.switchTo(shared.ann);
    env.runSync();
    EXPECT_EQ(coverBytesAt(annsCoverPath), serverCover);
    // ... and Bob's copy keeps his.
    EXPECT_EQ(bobsCopy(env, shared)->coverUpdateTime, SyncEnv::t(50));
    EXPECT_EQ(coverBytesAt(coverPath), bobsCover);
}

TEST(AccountBoundResults, ABookRefreshAnsweredAfterBobSignedInLeavesBobsCopyAndIndexAlone)
{
    struct Case {
        const char *name;
        // The server has a newer revision than Ann's copy is based on.
        bool serverMovedOn;
    };
    for (const Case &c : {Case{"same revision", false}, Case{"newer revision", true}}) {
        SCOPED_TRACE(c.name);
        SyncEnv env;
        const SharedBook shared = sharedByBob(env, std::nullopt);
        bobChangesHisCopy(env, shared, std::nullopt);
        const qint64 bobsRevision =
            env.queryLocal("SELECT baseRevision FROM Item WHERE uuid = ? AND userId = ?", {shared.id, shared.bob})
                .toLongLong();
        ASSERT_GT(bobsRevision, 0);

        env.switchTo(shared.ann);
        env.runSync();
        BookPtr annsCopy = env.local(shared.id);
        ASSERT_TRUE(annsCopy);
        ASSERT_EQ(annsCopy->title(), QStringLiteral("Shared Notes"));
        if (c.serverMovedOn) {
            shared.book->setTitle(QStringLiteral("Shared Notes, second edition"));
            shared.book->updateTime = SyncEnv::t(60);
            env.serverPut(shared.book, shared.bob);
        }

        // Ann refreshes the book from its page; Bob signs in while the server
        // holds its answer.
        FolvanexServer::Fault switchMidway;
        switchMidway.whileWaiting = [&] { env.switchTo(shared.bob); };
        env.server.addFault(QStringLiteral("/api/downloadRepositoryItem"), switchMidway);
        const BookService::Refresh refreshed = runTask(BookService::refresh(annsCopy));
        env.settle();
        EXPECT_EQ(refreshed.outcome, BookService::Refresh::Outcome::otherAccount);
        EXPECT_FALSE(refreshed.server);

        // Bob's copy is in his list, his own, with his unsent title, and his
        // index is where his content is.
        BookPtr his = env.local(shared.id);
        ASSERT_TRUE(his);
        EXPECT_EQ(his->title(), QStringLiteral("Bob's unsent title"));
        EXPECT_EQ(his->userId, std::optional<QString>(shared.bob));
        EXPECT_EQ(his->ownerId, std::optional<QString>(shared.bob));
        QStringList listed;
        for (const BookPtr &book : env.localBooks())
            listed << *book->id;
        EXPECT_TRUE(listed.contains(shared.id));
        EXPECT_EQ(env.queryLocal("SELECT baseRevision FROM Item WHERE uuid = ? AND userId = ?", {shared.id, shared.bob})
                      .toLongLong(),
                  bobsRevision);

        // Ann's next run brings her copy to the server's revision.
        env.server.clearFaults();
        env.switchTo(shared.ann);
        env.runSync();
        EXPECT_EQ(env.local(shared.id)->title(), c.serverMovedOn ? QStringLiteral("Shared Notes, second edition")
                                                                 : QStringLiteral("Shared Notes"));
    }
}

} // namespace
