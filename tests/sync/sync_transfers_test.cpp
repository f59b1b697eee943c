// File, cover and Office transfers that the synchronisation queues.

#include "sync/sync_env.h"
#include "sync/queue_manager.h"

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
    QFile cover(*BookFolderTree::coverPath(*book->id));
    ASSERT_TRUE(cover.open(QIODevice::ReadOnly));
    env.server.putBlob(FolvanexServer::storageKey(*book->id, QStringLiteral("Cover.png")), cover.readAll());
    cover.close();
    env.serverPut(book);
    BookFolderTree::removeBookFolder(*book->id);
    env.runSync();
    ASSERT_TRUE(QFileInfo::exists(*BookFolderTree::coverPath(*book->id)));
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
