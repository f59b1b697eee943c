// Another account signs in while a synchronisation of the first one is at
// work. What the run queued is the first account's: none of it is asked for
// or sent in the second one's session, no content goes up once the second
// has signed in, and the first account's next run does what was left.

#include "sync_env.h"

#include <functional>
#include <memory>

namespace {

// Signs Bob in while the server holds its answer to the `nth` request whose
// path contains `path` (the test's server answers on the client's thread, so
// the sign-in comes between two events of the client, as a real one does).
// `*at` becomes the number of requests the server had seen then, `*cookie`
// Bob's login cookie.
void switchWhileWaiting(SyncEnv &env, const QString &path, int nth, std::shared_ptr<qsizetype> at,
                        std::shared_ptr<QByteArray> cookie)
{
    auto seen = std::make_shared<int>(0);
    FolvanexServer::Fault fault;
    fault.times = 100000;
    fault.whileWaiting = [&env, seen, nth, at, cookie] {
        if (++*seen != nth)
            return;
        *at = env.server.requests().size();
        *cookie = env.switchTo(env.otherId);
    };
    env.server.addFault(path, fault);
}

// Requests the server received in Bob's session, and content stored from
// request `from` on; one line each.
QStringList sentForAnn(SyncEnv &env, const QByteArray &bobCookie, qsizetype from)
{
    QStringList out;
    const QList<FolvanexServer::Request> all = env.server.requests();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const FolvanexServer::Request &r = all[i];
        if (!bobCookie.isEmpty() && r.header("Cookie") == bobCookie)
            out << QStringLiteral("in Bob's session: ") + r.path;
        else if (i >= from && r.method == "PUT" && r.path.startsWith(QLatin1String("/storage/")))
            out << QStringLiteral("after the switch: PUT ") + r.path;
    }
    return out;
}

struct Library {
    std::vector<BookPtr> books;
    // Item files by storage key, with their content.
    std::map<QString, QByteArray> files;
};

// Ann's books made here and never sent, a file each: two chunks of merges.
Library unsentBooks(SyncEnv &env)
{
    Library library;
    for (int i = 0; i < SynchronizationService::kChunkSize + 10; ++i) {
        BookPtr book = env.makeBook(QStringLiteral("Offline %1").arg(i), 10);
        SectionsPtr section = env.addSection(book, QStringLiteral("Notes"), 10, 1);
        const QByteArray content = "Ann's notes " + QByteArray::number(i);
        AttachmentsPtr item = env.addFile(book, section, QStringLiteral("notes.txt"), content, 10, 1);
        env.storeLocal(book);
        library.files[FolvanexServer::storageKey(*item->file->attachmentPath, *item->file->originalFileName)] = content;
        library.books.push_back(book);
    }
    return library;
}

// Ann's own books on the server with their covers, not yet here: more covers
// than run at once.
Library booksWithCovers(SyncEnv &env)
{
    Library library;
    for (int i = 0; i < 5; ++i) {
        BookPtr book = env.makeBook(QStringLiteral("Remote %1").arg(i), 10);
        env.addSection(book, QStringLiteral("Intro"), 10);
        book->coverUpdateTime = SyncEnv::t(10);
        SyncEnv::writeCover(book);
        QFile cover(book->cover());
        EXPECT_TRUE(cover.open(QIODevice::ReadOnly));
        env.server.putBlob(FolvanexServer::storageKey(*book->id, QStringLiteral("Cover.png")), cover.readAll());
        cover.close();
        env.serverPut(book);
        BookFolderTree::removeBookFolder(*book->id);
        library.books.push_back(book);
    }
    return library;
}

struct Step {
    const char *name;
    std::function<Library(SyncEnv &)> make;
    const char *path; // the request during which Bob signs in
    int nth;
};

TEST(AccountSwitchTransfers, NothingOfTheRunGoesOutInTheNextAccountsSessionAndItsNextRunDoesTheRest)
{
    const std::vector<Step> steps = {
        // The first file's upload address is asked for while the merge of
        // the library still runs: the rest of the merge queues nothing more,
        // and the addresses answered after the switch are not used.
        {"files of a run still merging", unsentBooks, "/api/getUploadRepositoryContentUrl", 1},
        // Cover downloads outlive a clearing of the queues, not a switch.
        {"cover downloads", booksWithCovers, "/api/getDownloadRepositoryContentUrl", 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        SyncEnv env;
        const QString ann = env.userId;
        const Library library = step.make(env);
        auto at = std::make_shared<qsizetype>(-1);
        auto bobCookie = std::make_shared<QByteArray>();
        switchWhileWaiting(env, QString::fromLatin1(step.path), step.nth, at, bobCookie);

        env.runSync();
        ASSERT_GE(*at, 0) << "the switch never came";
        EXPECT_EQ(sentForAnn(env, *bobCookie, *at), QStringList());
        env.server.clearFaults();
        // Ann's session of the first run: requests it sent before the switch
        // may still reach the server after it.
        QByteArray annBefore;
        for (const FolvanexServer::Request &r : env.server.requests())
            if (r.path.startsWith(QLatin1String("/api/")) && annBefore.isEmpty())
                annBefore = r.header("Cookie");

        // Ann's next run sends and fetches what was left, in her session.
        const QByteArray annCookie = env.switchTo(ann);
        env.server.clearRequests();
        env.runSync();
        for (const auto &[key, content] : library.files)
            EXPECT_EQ(env.server.blob(key), std::optional<QByteArray>(content)) << key.toStdString();
        for (const BookPtr &book : library.books) {
            ASSERT_TRUE(env.repo.items().count(*book->id));
            EXPECT_EQ(env.repo.items().at(*book->id).ownerId, ann);
            if (book->coverUpdateTime)
                EXPECT_TRUE(QFileInfo::exists(env.local(*book->id)->cover())) << book->title().toStdString();
        }
        for (const FolvanexServer::Request &r : env.server.requests())
            if (r.path.startsWith(QLatin1String("/api/"))) {
                EXPECT_NE(r.header("Cookie"), *bobCookie) << r.path.toStdString();
                EXPECT_TRUE(r.header("Cookie") == annCookie || r.header("Cookie") == annBefore)
                    << r.path.toStdString() << " " << r.header("Cookie").toStdString();
            }
        env.expectBothSidesAgree();
    }
}

// A cover whose upload is retried later: the retry that comes once Bob is
// signed in sends nothing, and Ann's next run sends the cover.
TEST(AccountSwitchTransfers, ACoverRetryAfterTheSwitchWaitsForItsAccountsNextRun)
{
    SyncEnv env;
    const QString ann = env.userId;
    std::vector<std::function<void()>> retries;
    TransferQueue::_getInstance()->scheduleRetry = [&retries](std::chrono::milliseconds, std::function<void()> retry) {
        retries.push_back(std::move(retry));
    };
    BookPtr book = env.makeBook(QStringLiteral("With a cover"), 10);
    env.addSection(book, QStringLiteral("Intro"), 10, 1);
    book->coverUpdateTime = SyncEnv::t(10);
    SyncEnv::writeCover(book);
    env.storeLocal(book);
    FolvanexServer::Fault refused;
    refused.status = 503;
    env.server.addFault(QStringLiteral("/api/getUploadRepositoryContentUrl"), refused);
    env.runSync();
    ASSERT_EQ(retries.size(), 1u);
    ASSERT_TRUE(env.repo.items().count(*book->id)) << "the book itself went up";

    const qsizetype at = env.server.requests().size();
    const QByteArray bobCookie = env.switchTo(env.otherId);
    for (auto &retry : std::exchange(retries, {}))
        retry();
    env.settle();
    EXPECT_EQ(sentForAnn(env, bobCookie, at), QStringList());
    EXPECT_FALSE(env.server.blob(FolvanexServer::storageKey(*book->id, QStringLiteral("Cover.png"))));

    env.switchTo(ann);
    env.runSync();
    // The cover goes up beside the run, not inside it.
    const QString key = FolvanexServer::storageKey(*book->id, QStringLiteral("Cover.png"));
    ASSERT_TRUE(waitUntil([&] { return env.server.blob(key).has_value(); }));
    QFile cover(book->cover());
    ASSERT_TRUE(cover.open(QIODevice::ReadOnly));
    EXPECT_EQ(env.server.blob(key), std::optional<QByteArray>(cover.readAll()));
    // Sent once: later runs owe nothing.
    env.server.clearRequests();
    env.runSync();
    EXPECT_EQ(env.server.requestCount(QStringLiteral("/api/getUploadRepositoryContentUrl")), 0);
}

} // namespace
