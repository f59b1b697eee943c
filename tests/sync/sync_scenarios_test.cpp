// Synchronisation rules as scenarios: change the local side and/or the
// server side, run, compare both sides.

#include "sync/sync_env.h"

#include <QTest>

namespace {

int sectionStatus(const BookPtr &book, const QString &sectionId)
{
    for (const auto &s : *book->sections)
        if (s->id == sectionId)
            return s->status;
    return -99;
}

bool hasSection(const Json &book, const QString &sectionId)
{
    for (const auto &s : book["sections"])
        if (s["id"] == sectionId.toStdString())
            return true;
    return false;
}

} // namespace

TEST(SyncScenarios, NewLocalBookGoesUpWithItsFilesAndSettles)
{
    SyncEnv env;
    BookPtr book = env.makeBook("Local", 10);
    SectionsPtr s = env.addSection(book, "S1", 10, 1);
    env.addFile(book, s, "a.pdf", "%PDF-1.4 a", 10, 1);
    env.addHeadline(book, s, "Part one", 10, 1);
    env.storeLocal(book);

    env.runSync();
    env.expectBothSidesAgree();
    BookPtr after = env.local(*book->id);
    EXPECT_EQ(sectionStatus(after, *s->id), 0); // accepted: no longer pending
    for (const auto &item : after->sections->front()->attachments)
        EXPECT_EQ(item->status, 0);
    EXPECT_EQ(env.repo.item(*book->id)->baseRevision, 1);

    // A second run with nothing changed sends nothing.
    env.server.clearRequests();
    env.runSync();
    EXPECT_EQ(env.server.requestCount("/api/uploadRepositoryItem"), 0);
    EXPECT_EQ(env.server.requestCount("/api/getUploadRepositoryContentUrl"), 0);
}

TEST(SyncScenarios, ServerOnlyBooksComeInFirstInOrderAndDownloadTheirFiles)
{
    SyncEnv env;
    BookPtr mine = env.makeBook("Mine", 5);
    mine->manualOrder = 0;
    env.storeLocal(mine);
    std::vector<BookPtr> remote;
    for (int i = 0; i < 3; ++i) {
        BookPtr b = env.makeBook(QStringLiteral("Remote %1").arg(i), 20 + i);
        SectionsPtr s = env.addSection(b, "S", 20);
        env.addFile(b, s, "r.txt", QByteArray("remote ") + QByteArray::number(i), 20, 0, true);
        env.serverPut(b);
        env.serverFiles(b);
        // The local copy of the content goes: the run must fetch it.
        BookFolderTree::removeBookFolder(*b->id);
        remote.push_back(b);
    }
    env.runSync();
    env.expectBothSidesAgree();
    std::map<QString, int> order;
    for (const BookPtr &b : runTask(SQLIteService::getInstance().getBooks()))
        order[*b->id] = b->manualOrder.value_or(-1);
    // The book inserted last comes first; the local book moved down once per
    // inserted book.
    EXPECT_EQ(order[*mine->id], 3);
    std::set<int> positions{order[*remote[0]->id], order[*remote[1]->id], order[*remote[2]->id]};
    EXPECT_EQ(positions, (std::set<int>{0, 1, 2}));
    for (const BookPtr &b : remote) {
        BookPtr local = env.local(*b->id);
        EXPECT_EQ(local->newBook, 2);
        const auto &file = *local->sections->front()->attachments.front()->file;
        EXPECT_TRUE(QFileInfo::exists(*BookFolderTree::filePath(*file.attachmentPath, *file.originalFileName)));
    }
}

TEST(SyncScenarios, TiesGoToTheLocalBookButToTheServersSectionsAndItems)
{
    SyncEnv env;
    BookPtr book = env.makeBook("Book", 10);
    SectionsPtr s = env.addSection(book, "Local title", 10);
    env.addHeadline(book, s, "Local headline", 10);
    env.storeLocal(book);
    env.runSync(); // now both sides know revision 1

    // Same times on both sides, different content.
    BookPtr server = Book::fromJson(env.repo.book(*book->id));
    server->setTitle(QStringLiteral("Server book title"));
    server->sections->front()->title = QStringLiteral("Server title");
    server->sections->front()->attachments.front()->headline->headlineTitle = QStringLiteral("Server headline");
    env.serverPut(server);
    BookPtr local = env.local(*book->id);
    local->setTitle(QStringLiteral("Local book title"));
    env.storeLocal(local);

    env.runSync();
    BookPtr merged = env.local(*book->id);
    EXPECT_EQ(merged->title(), "Local book title");
    EXPECT_EQ(merged->sections->front()->title, "Server title");
    EXPECT_EQ(merged->sections->front()->attachments.front()->headline->headlineTitle, "Server headline");
    env.expectBothSidesAgree();
}

TEST(SyncScenarios, WithoutEditPermissionEveryLocalChangeIsDropped)
{
    SyncEnv env;
    BookPtr book = env.makeBook("Shared", 10, env.otherId);
    SectionsPtr kept = env.addSection(book, "Kept", 10);
    SectionsPtr gone = env.addSection(book, "Deleted locally", 10);
    env.serverPut(book, env.otherId);
    env.repo.share(*book->id, env.userId, SyncRepository::kRead);
    env.runSync();

    // Local edits of a read-only book, and a server change.
    BookPtr local = env.local(*book->id);
    local->updateTime = SyncEnv::t(100);
    local->sections->at(1)->status = -1;
    local->sections->front()->title = QStringLiteral("Edited locally");
    local->sections->front()->status = 1;
    SectionsPtr extra = env.addSection(local, "Local only", 100, 1);
    env.storeLocal(local);
    book->sections->front()->updateTime = SyncEnv::t(50);
    book->updateTime = SyncEnv::t(50);
    env.serverPut(book, env.otherId);

    env.runSync();
    BookPtr merged = env.local(*book->id);
    ASSERT_EQ(merged->sections->size(), 2u);
    EXPECT_EQ(merged->sections->front()->title, "Kept");
    EXPECT_EQ(sectionStatus(merged, *gone->id), 0); // came back
    EXPECT_EQ(sectionStatus(merged, *extra->id), -99);
    EXPECT_EQ(env.server.requestCount("/api/uploadRepositoryItem"), 0);
    EXPECT_EQ(merged->permission, SyncRepository::kRead);
}

TEST(SyncScenarios, ASectionDeletedLocallyStaysDeletedThoughTheServerChangedIt)
{
    SyncEnv env;
    BookPtr book = env.makeBook("Book", 10);
    SectionsPtr s1 = env.addSection(book, "One", 10);
    SectionsPtr s2 = env.addSection(book, "Two", 10);
    env.addFile(book, s2, "two.txt", "two", 10, 0);
    env.storeLocal(book);
    env.runSync();

    BookPtr server = Book::fromJson(env.repo.book(*book->id));
    server->sections->at(1)->title = QStringLiteral("Two, changed on the server");
    server->sections->at(1)->updateTime = SyncEnv::t(60);
    server->updateTime = SyncEnv::t(60);
    env.serverPut(server);
    env.execLocal("UPDATE Section SET status = -1 WHERE id = ?", {*s2->id});
    env.execLocal("UPDATE Book SET updateTime = ? WHERE id = ?", {SyncEnv::t(70), *book->id});

    env.runSync();
    EXPECT_FALSE(hasSection(env.repo.book(*book->id), *s2->id));
    EXPECT_EQ(sectionStatus(env.local(*book->id), *s2->id), -99); // row gone once accepted
    EXPECT_TRUE(hasSection(env.repo.book(*book->id), *s1->id));
    env.expectBothSidesAgree();
}

// A local section that a merge kept while the server's record won reaches
// the server in a later run without another edit.
TEST(SyncScenarios, AKeptLocalChangeReachesTheServerWithoutAnotherEdit)
{
    SyncEnv env;
    BookPtr book = env.makeBook("Book", 10);
    env.addSection(book, "One", 10);
    env.storeLocal(book);
    env.runSync();

    // The server's copy moves on; locally a section is added, at an earlier time.
    BookPtr server = Book::fromJson(env.repo.book(*book->id));
    server->setTitle(QStringLiteral("Renamed on the server"));
    server->updateTime = SyncEnv::t(90);
    env.serverPut(server);
    BookPtr local = env.local(*book->id);
    SectionsPtr added = env.addSection(local, "Added locally", 50, 1);
    env.addFile(local, added, "new.txt", "new content", 50, 1);
    local->updateTime = SyncEnv::t(50);
    env.storeLocal(local);

    runTask(env.sync().synchronizeWithServer());
    env.settle();
    BookPtr merged = env.local(*book->id);
    EXPECT_EQ(merged->title(), "Renamed on the server");
    EXPECT_EQ(sectionStatus(merged, *added->id), 1); // kept, still pending
    EXPECT_FALSE(hasSection(env.repo.book(*book->id), *added->id));

    env.runSync(); // no edit in between
    EXPECT_TRUE(hasSection(env.repo.book(*book->id), *added->id));
    EXPECT_EQ(sectionStatus(env.local(*book->id), *added->id), 0);
    env.expectBothSidesAgree();
}

TEST(SyncScenarios, BooksDeletedOrNoLongerSharedAreRemovedLocally)
{
    SyncEnv env;
    BookPtr deleted = env.makeBook("Deleted", 10);
    BookPtr shared = env.makeBook("Shared", 10, env.otherId);
    BookPtr stillShared = env.makeBook("Still shared", 10, env.otherId);
    env.serverPut(deleted);
    env.serverPut(shared, env.otherId);
    env.serverPut(stillShared, env.otherId);
    env.repo.share(*shared->id, env.userId, 3);
    env.repo.share(*stillShared->id, env.userId, 3);
    env.runSync();
    ASSERT_EQ(env.localBooks().size(), 3u);

    env.repo.deleteItem(*deleted->id);
    env.repo.unshare(*shared->id, env.userId);
    env.runSync();
    std::vector<BookPtr> books = env.localBooks();
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(*books.front()->id, *stillShared->id);
    EXPECT_FALSE(QFileInfo::exists(*BookFolderTree::bookFolder(*deleted->id)));
}

TEST(SyncScenarios, ABookDeletedLocallyIsDeletedOnTheServerEvenAfterAFailedTry)
{
    SyncEnv env;
    BookPtr book = env.makeBook("To delete", 10);
    env.storeLocal(book);
    env.runSync();
    // The book list deletes the book and marks its index row.
    env.execLocal("DELETE FROM Book WHERE id = ?", {*book->id});
    env.execLocal("UPDATE Item SET deleted = 1 WHERE uuid = ?", {*book->id});

    env.server.route("/api/uploadRepositoryItem", [](const TestServer::Request &, const std::optional<QString> &) {
        return TestServer::Reply::envelope(500, QStringLiteral("down"), nullptr);
    });
    env.runSync();
    EXPECT_FALSE(env.repo.item(*book->id)->deleted);
    env.repo.install(env.server);
    env.runSync();
    EXPECT_TRUE(env.repo.item(*book->id)->deleted);
}

TEST(SyncScenarios, ALocalBookThatDoesNotSyncIsMergedButNeverSent)
{
    SyncEnv env;
    BookPtr book = env.makeBook("Private", 10);
    book->isCanSync = false;
    env.addSection(book, "S", 10, 1);
    env.storeLocal(book);
    env.runSync();
    EXPECT_EQ(env.repo.item(*book->id), nullptr);
    EXPECT_EQ(env.server.requestCount("/api/uploadRepositoryItem"), 0);
}

TEST(SyncScenarios, ALongListingIsReadOffTheEventLoopAndGivesTheSameBooks)
{
    SyncEnv env;
    for (int i = 0; i < 31; ++i)
        env.serverPut(env.makeBook(QStringLiteral("Remote %1").arg(i), 20));
    env.runSync();
    EXPECT_EQ(env.localBooks().size(), 31u);
    env.expectBothSidesAgree();
}
