// File, cover and Office transfers that the synchronisation queues.

#include "sync/sync_env.h"
#include "sync/queue_manager.h"

#include <QTest>

namespace {

int storageGets(SyncEnv &env, const QString &name)
{
    int n = 0;
    for (const auto &r : env.server.requests())
        if (r.method == "GET" && r.path.startsWith("/storage/") && r.path.contains(name))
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
    env.server.putBlob(TestServer::storageKey(*file->attachmentPath, "report.v2.pdf"), "%PDF rendition");
    runTask(env.sync().syncOffice(file));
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
        runTask(env.sync().syncOffice(file));
        ASSERT_TRUE(waitUntil([&] { return env.sync().officePdfRetries.empty(); }));
        EXPECT_EQ(storageGets(env, "report.v2.pdf"), 3);
    }
    {
        SyncEnv env;
        env.sync().officeRetryDelay = std::chrono::milliseconds(60);
        BookPtr book;
        FilePtr file = wordFile(env, book);
        runTask(env.sync().syncOffice(file));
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
    TestServer::Fault wrong;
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
