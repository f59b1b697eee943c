// File, cover and Office transfers that the synchronisation queues.

#include "sync/sync_env.h"
#include "sync/queue_manager.h"
#include "books/book_copy_files.h"
#include "books/map_view.h"
#include "net/transfer_queue.h"

#include <QTest>
#include <QImage>
#include <QFileInfo>
#include <QDir>

namespace {

int storageGets(SyncEnv &env, const QString &name)
{
    int n = 0;
    for (const auto &r : env.server.requests())
        if (r.method == "GET" && r.path.startsWith("/storage/") && r.path.contains(name))
            ++n;
    return n;
}

int storagePuts(SyncEnv &env, const QString &name)
{
    int n = 0;
    for (const auto &r : env.server.requests())
        if (r.method == "PUT" && r.path.startsWith("/storage/") && r.path.contains(name))
            ++n;
    return n;
}

FilePtr wordFile(SyncEnv &env, BookPtr &book)
{
    book = env.makeBook("Office", 10);
    // On the server too: its stored files are reached through its item.
    env.server.repository().putBook(env.userId, Json{{"id", toStd(*book->id)}});
    SectionsPtr s = env.addSection(book, "S", 10);
    AttachmentsPtr item = env.addFile(book, s, "report.v2.docx", "docx bytes", 10, 0, true);
    item->file->attachmentType = QStringLiteral("Word");
    env.storeLocal(book);
    return item->file;
}

} // namespace

TEST(SyncTransfers, AReadyRenditionIsFetchedOnceAndForgotten)
{
    SyncEnv env;
    BookPtr book;
    FilePtr file = wordFile(env, book);
    env.server.putBlob(FolvanexServer::storageKey(*file->attachmentPath, "report.v2.pdf"), "%PDF rendition");
    runTask(env.sync().syncOffice(file, env.userId));
    ASSERT_TRUE(waitUntil([&] { return env.sync().officePdfRetries.empty(); }));
    EXPECT_EQ(storageGets(env, "report.v2.pdf"), 1);
    EXPECT_TRUE(QFileInfo::exists(*BookFolderTree::pdfRenditionPath(*file->attachmentPath, "report.v2.docx")));
}

TEST(SyncTransfers, RenditionAttemptsStopAtThreeAndWhenTheQueuesAreCleared)
{
    {
        SyncEnv env;
        BookPtr book;
        FilePtr file = wordFile(env, book);
        runTask(env.sync().syncOffice(file, env.userId));
        ASSERT_TRUE(waitUntil([&] { return env.sync().officePdfRetries.empty(); }));
        EXPECT_EQ(storageGets(env, "report.v2.pdf"), 3);
    }
    {
        SyncEnv env;
        env.sync().officeRetryDelay = std::chrono::milliseconds(60);
        BookPtr book;
        FilePtr file = wordFile(env, book);
        runTask(env.sync().syncOffice(file, env.userId));
        ASSERT_EQ(env.sync().officePdfRetries.size(), 1u);
        // A change of user while the first attempt's pause runs.
        QueueManager::instance().clearAllQueues();
        QTest::qWait(300);
        EXPECT_EQ(storageGets(env, "report.v2.pdf"), 1);
        EXPECT_TRUE(env.sync().officePdfRetries.empty());
    }
}

TEST(SyncTransfers, AnUploadCountsOnlyWithTheRightEtag)
{
    SyncEnv env;
    BookPtr book = env.makeBook("Book", 10);
    SectionsPtr s = env.addSection(book, "S", 10, 1);
    AttachmentsPtr item = env.addFile(book, s, "a.txt", "content", 10, 1);
    env.storeLocal(book);
    FolvanexServer::Fault wrong;
    wrong.wrongEtag = true;
    env.server.addFault("/storage/", wrong);
    env.runSync();
    EXPECT_FALSE(env.local(*book->id)->sections->front()->attachments.front()->file->isUploaded.value_or(false));

    env.runSync(); // queued again by the next merge
    EXPECT_TRUE(env.local(*book->id)->sections->front()->attachments.front()->file->isUploaded.value_or(false));
    env.expectBothSidesAgree();
    (void)item;
}

TEST(SyncTransfers, ADownloadedFileGetsItsDigestAndItsTilesRedrawn)
{
    SyncEnv env;
    BookPtr book = env.makeBook("Remote", 10);
    SectionsPtr s = env.addSection(book, "S", 10);
    env.addFile(book, s, "r.bin", "remote bytes", 10, 0, true);
    env.serverPut(book);
    env.serverFiles(book);
    BookFolderTree::removeBookFolder(*book->id);
    QStringList bookTiles, sectionTiles;
    QObject::connect(&env.sync(), &SynchronizationService::bookTileChanged, [&](const QString &id) { bookTiles << id; });
    QObject::connect(&env.sync(), &SynchronizationService::sectionTileChanged,
                     [&](const QString &id) { sectionTiles << id; });
    env.runSync();
    ASSERT_TRUE(waitUntil([&] {
        return env.local(*book->id)->sections->front()->attachments.front()->file->md5.has_value();
    }));
    EXPECT_EQ(*env.local(*book->id)->sections->front()->attachments.front()->file->md5,
              QCryptographicHash::hash("remote bytes", QCryptographicHash::Md5).toHex());
    EXPECT_TRUE(bookTiles.contains(*book->id));
    EXPECT_TRUE(sectionTiles.contains(*s->id));
}

// Content goes to the storage once: a run that starts while the uploads of
// the last one are still on their way does not send the same files again,
// and later runs send nothing that did not change, the cover included.
TEST(SyncTransfers, UnchangedContentIsUploadedOnce)
{
    SyncEnv env;
    BookPtr book = env.makeBook("Fresh", 10);
    SectionsPtr s = env.addSection(book, "S", 10, 1);
    env.addFile(book, s, "one.txt", "first content", 10, 1);
    env.addFile(book, s, "two.txt", "second content", 10, 1);
    book->coverUpdateTime = SyncEnv::t(10);
    SyncEnv::writeCover(book);
    env.storeLocal(book);

    runTask(env.sync().synchronizeWithServer());
    runTask(env.sync().synchronizeWithServer());
    env.settle();
    EXPECT_EQ(storagePuts(env, "one.txt"), 1);
    EXPECT_EQ(storagePuts(env, "two.txt"), 1);
    EXPECT_EQ(storagePuts(env, "Cover.png"), 1);
    env.expectBothSidesAgree();

    env.server.clearRequests();
    env.runSync();
    env.runSync();
    EXPECT_EQ(storagePuts(env, ".txt"), 0);
    EXPECT_EQ(storagePuts(env, "Cover.png"), 0);
}

// A book whose cover came from the server is not sent back by later runs.
TEST(SyncTransfers, ACoverFromTheServerIsNotSentBack)
{
    SyncEnv env;
    BookPtr book = env.makeBook("Remote", 10);
    env.addSection(book, "S", 10);
    book->coverUpdateTime = SyncEnv::t(10);
    SyncEnv::writeCover(book);
    QFile cover(book->cover());
    ASSERT_TRUE(cover.open(QIODevice::ReadOnly));
    env.server.putBlob(FolvanexServer::storageKey(*book->id, QStringLiteral("Cover.png")), cover.readAll());
    cover.close();
    env.serverPut(book);
    BookFolderTree::removeBookFolder(*book->id);
    BookCopyFiles::remove(*book->id, *book->userId);
    env.runSync();
    ASSERT_TRUE(QFileInfo::exists(book->cover()));
    env.runSync();
    env.runSync();
    EXPECT_EQ(storagePuts(env, "Cover.png"), 0);
}

// A cover changed here whose own upload never happened (the save was made
// offline) goes with the next run that sends the book, and only once.
TEST(SyncTransfers, ACoverChangedHereGoesWithTheNextRunOnce)
{
    SyncEnv env;
    BookPtr book = env.makeBook("Edited", 10);
    env.addSection(book, "S", 10);
    book->coverUpdateTime = SyncEnv::t(10);
    SyncEnv::writeCover(book);
    env.storeLocal(book);
    env.runSync();
    // The cover goes up beside the run, not inside it.
    ASSERT_TRUE(waitUntil([&] { return storagePuts(env, "Cover.png") == 1; }));

    BookPtr local = env.local(*book->id);
    local->coverUpdateTime = SyncEnv::t(20);
    local->updateTime = SyncEnv::t(20);
    SyncEnv::writeCover(local);
    runTask(SQLIteService::getInstance().updateBook(local));
    env.server.clearRequests();
    env.runSync();
    EXPECT_TRUE(waitUntil([&] { return storagePuts(env, "Cover.png") == 1; }));
    EXPECT_EQ(env.repo.book(*book->id)["coverUpdateTime"], SyncEnv::t(20).toStdString());
    env.runSync();
    env.settle();
    EXPECT_EQ(storagePuts(env, "Cover.png"), 1);
}

namespace {
// A book of the account with its own cover and a map view on a picture of
// its own, as the book dialog and the map editor leave them.
BookPtr bookWithPictures(SyncEnv &env, const QString &title)
{
    BookPtr book = env.makeBook(title, 10);
    env.addSection(book, QStringLiteral("S"), 10, 1);
    book->coverUpdateTime = SyncEnv::t(10);
    SyncEnv::writeCover(book);
    const QString picture = QStringLiteral("%1.png").arg(title.toLower());
    QDir().mkpath(*BookFolderTree::bookFolder(*book->id));
    QImage(4, 4, QImage::Format_RGB32).save(*BookFolderTree::mapViewPicturePath(*book->id, picture), "PNG");
    MapViewConfig::Args args;
    args.bookId = *book->id;
    args.contentFileName = picture;
    args.contentUpdateTime = SyncEnv::t(10);
    args.createTime = SyncEnv::t(10);
    args.updateTime = SyncEnv::t(10);
    args.exitCode = QStringLiteral("123456");
    book->mapView = MapViewConfig(args);
    EXPECT_TRUE(MapViewService::saveSync(*book, *book->mapView));
    return book;
}

int uploadAddresses(SyncEnv &env) { return env.server.requestCount(QStringLiteral("/api/getUploadRepositoryContentUrl")); }
} // namespace

// A run over books that did not change sends nothing: no book, no cover, no
// map-view picture, for books made here and for books that came from the
// server alike.
TEST(SyncTransfers, AnUnchangedResyncUploadsNothing)
{
    SyncEnv env;
    BookPtr mine = bookWithPictures(env, QStringLiteral("Mine"));
    env.storeLocal(mine);
    BookPtr remote = bookWithPictures(env, QStringLiteral("Remote"));
    for (const QString &name : {QStringLiteral("Cover.png"), remote->mapView->mapViewFileName}) {
        const QString local = name == QLatin1String("Cover.png")
            ? remote->cover()
            : *BookFolderTree::mapViewPicturePath(*remote->id, name);
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        env.server.putBlob(FolvanexServer::storageKey(name == QLatin1String("Cover.png") ? *remote->id
                                                                                          : *remote->id + "_book",
                                                      name),
                           f.readAll());
    }
    env.serverPut(remote);
    BookFolderTree::removeBookFolder(*remote->id);
    BookCopyFiles::remove(*remote->id, *remote->userId);
    env.runSync();
    ASSERT_TRUE(waitUntil([&] {
        return storagePuts(env, QStringLiteral("Cover.png")) == 1 && storagePuts(env, QStringLiteral("mine.png")) == 1;
    })); // Mine's, beside the run
    ASSERT_TRUE(QFileInfo::exists(env.local(*remote->id)->cover()));

    for (int run = 0; run < 2; ++run) {
        env.server.clearRequests();
        env.runSync();
        EXPECT_EQ(uploadAddresses(env), 0);
        EXPECT_EQ(env.server.requestCount(QStringLiteral("/api/uploadRepositoryItem")), 0);
        for (const auto &r : env.server.requests())
            EXPECT_NE(r.method, "PUT") << r.path.toStdString();
    }
}

// A cover and a map-view picture whose uploads were cut, twice, go up at the
// account's next run, once; the book record went up at the first.
TEST(SyncTransfers, PicturesWhoseUploadsWereCutGoUpAtTheNextRun)
{
    SyncEnv env;
    BookPtr book = bookWithPictures(env, QStringLiteral("Cut"));
    env.storeLocal(book);
    // The storage fails both uploads, twice; each run tries each once.
    FolvanexServer::Fault cut;
    cut.status = 500;
    for (int i = 0; i < 2; ++i) {
        env.server.addFault(QStringLiteral("Cover.png"), cut);
        env.server.addFault(QStringLiteral("cut.png"), cut);
    }
    for (int run = 1; run <= 2; ++run) {
        env.runSync();
        ASSERT_TRUE(waitUntil([&] {
            return storagePuts(env, QStringLiteral("Cover.png")) == run && storagePuts(env, QStringLiteral("cut.png")) == run;
        })) << run;
        QTest::qWait(100); // the failed uploads' replies are read
    }
    ASSERT_TRUE(env.repo.items().count(*book->id)) << "the book itself went up";
    const QString cover = FolvanexServer::storageKey(*book->id, QStringLiteral("Cover.png"));
    const QString picture = FolvanexServer::storageKey(*book->id + "_book", QStringLiteral("cut.png"));
    // A failed upload leaves both owed (the storage may hold bytes it did
    // not confirm).
    const auto owed = runTask(SQLIteService::getInstance().getServerPictures(*book->id, env.userId));
    ASSERT_FALSE(owed.cover);
    ASSERT_FALSE(owed.mapViewPicture);
    env.runSync();
    // They go up beside the run, not inside it; once the storage has
    // confirmed them, nothing is owed any more.
    EXPECT_TRUE(waitUntil([&] {
        const auto held = runTask(SQLIteService::getInstance().getServerPictures(*book->id, env.userId));
        return storagePuts(env, QStringLiteral("Cover.png")) == 3 && storagePuts(env, QStringLiteral("cut.png")) == 3
            && env.server.blob(cover) && env.server.blob(picture) && held.cover == book->coverUpdateTime
            && held.mapViewPicture == QStringLiteral("cut.png");
    }));
    env.server.clearRequests();
    env.runSync();
    for (const auto &r : env.server.requests(QStringLiteral("/api/getUploadRepositoryContentUrl")))
        ADD_FAILURE() << "sent again: " << r.json().dump();
}

// A cover whose upload address was refused, the program closed before its
// retry came: the account's next run after the restart sends it; another
// account's run in between sends nothing of it.
TEST(SyncTransfers, ACoverWhoseAddressWasRefusedGoesUpAfterARestartInItsAccountsRunOnly)
{
    SyncEnv env;
    const QString ann = env.userId;
    TransferQueue::_getInstance()->scheduleRetry = [](std::chrono::milliseconds, std::function<void()>) {};
    BookPtr book = env.makeBook(QStringLiteral("Refused"), 10);
    env.addSection(book, QStringLiteral("S"), 10, 1);
    book->coverUpdateTime = SyncEnv::t(10);
    SyncEnv::writeCover(book);
    env.storeLocal(book);
    FolvanexServer::Fault refused;
    refused.status = 503;
    env.server.addFault(QStringLiteral("/api/getUploadRepositoryContentUrl"), refused);
    env.runSync();
    ASSERT_TRUE(env.repo.items().count(*book->id));
    const QString key = FolvanexServer::storageKey(*book->id, QStringLiteral("Cover.png"));
    ASSERT_FALSE(env.server.blob(key));

    env.core.restart();
    signInClient(env.core, ann, env.cookie, env.server.baseUrl()); // the program starts again
    env.switchTo(env.otherId);
    env.server.clearRequests();
    env.runSync();
    EXPECT_EQ(uploadAddresses(env), 0);
    EXPECT_FALSE(env.server.blob(key));

    env.switchTo(ann);
    env.server.clearRequests();
    env.runSync();
    EXPECT_TRUE(waitUntil([&] { return env.server.blob(key).has_value(); }));
}
