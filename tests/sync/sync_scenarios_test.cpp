// Synchronisation rules as scenarios: change the local side and/or the
// server side, run, compare both sides.

#include "sync/sync_env.h"
#include "sync/queue_manager.h"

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
    env.addHeadline(book, s, "Introduction", 10, 1);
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
    // Ids that sort the other way round from the order the books are made.
    const QStringList ids{QStringLiteral("c0000000-0000-4000-8000-000000000000"),
                          QStringLiteral("b0000000-0000-4000-8000-000000000000"),
                          QStringLiteral("a0000000-0000-4000-8000-000000000000")};
    for (int i = 0; i < 3; ++i) {
        BookPtr b = env.makeBook(QStringLiteral("Remote %1").arg(i), 20 + i);
        b->id = ids[i];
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
    // The server lists the books in the order they were made, which is not
    // their id order: the last one listed comes first; the local book moved
    // down once per inserted book.
    EXPECT_EQ(order[*mine->id], 3);
    EXPECT_EQ(order[*remote[2]->id], 0);
    EXPECT_EQ(order[*remote[1]->id], 1);
    EXPECT_EQ(order[*remote[0]->id], 2);
    for (const BookPtr &b : remote) {
        BookPtr local = env.local(*b->id);
        EXPECT_EQ(local->newBook, 2);
        const auto &file = *local->sections->front()->attachments.front()->file;
        EXPECT_TRUE(QFileInfo::exists(*BookFolderTree::filePath(*file.attachmentPath, *file.originalFileName)));
    }
}

// Books made on another device: a file already in this computer's folders
// stays as it is, one missing from a folder that is here, and every file of a
// book that has no folder here, is fetched.
TEST(SyncScenarios, ServerOnlyBooksFetchOnlyTheFilesNotAlreadyHere)
{
    SyncEnv env;
    BookPtr partly = env.makeBook("Partly here", 20);
    SectionsPtr s = env.addSection(partly, "S", 20);
    const AttachmentsPtr kept = env.addFile(partly, s, "kept.txt", "server kept", 20, 0, true);
    const AttachmentsPtr gone = env.addFile(partly, s, "gone.txt", "server gone", 20, 0, true);
    BookPtr absent = env.makeBook("Not here", 21);
    SectionsPtr t = env.addSection(absent, "T", 21);
    const AttachmentsPtr fetched = env.addFile(absent, t, "all.txt", "server all", 21, 0, true);
    for (const BookPtr &b : {partly, absent}) {
        env.serverPut(b);
        env.serverFiles(b);
    }
    const QString keptPath = *BookFolderTree::filePath(*kept->file->attachmentPath, *kept->file->originalFileName);
    QFile keptFile(keptPath);
    ASSERT_TRUE(keptFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    keptFile.write("local kept");
    keptFile.close();
    ASSERT_TRUE(QFile::remove(*BookFolderTree::filePath(*gone->file->attachmentPath, *gone->file->originalFileName)));
    BookFolderTree::removeBookFolder(*absent->id);

    env.server.clearRequests();
    env.runSync();
    const auto fetches = [&](const AttachmentsPtr &item) {
        int n = 0;
        for (const FolvanexServer::Request &r : env.server.requests())
            if (r.method == "GET" && r.url.toString().contains(*item->id))
                ++n;
        return n;
    };
    EXPECT_EQ(fetches(kept), 0);
    EXPECT_GE(fetches(gone), 1);
    EXPECT_GE(fetches(fetched), 1);
    EXPECT_EQ(SyncEnv::readLocal(*kept->file), QByteArray("local kept"));
    EXPECT_EQ(SyncEnv::readLocal(*gone->file), QByteArray("server gone"));
    EXPECT_EQ(SyncEnv::readLocal(*fetched->file), QByteArray("server all"));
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

    env.server.route("/api/uploadRepositoryItem", [](const FolvanexServer::Request &, const std::optional<QString> &) {
        return FolvanexServer::Reply::envelope(500, QStringLiteral("down"), nullptr);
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

// An edit of an existing section or item (its status stays 0) made offline,
// while another device changed the book later: the merge keeps the newer
// local content over the server's record, and it must reach the server even
// when the first upload after it fails.
TEST(SyncScenarios, AnOfflineEditTheMergeKeepsReachesTheServer)
{
    enum class Edit { SectionText, ItemText, SectionOrder, ItemOrder };
    for (Edit edit : {Edit::SectionText, Edit::ItemText, Edit::SectionOrder, Edit::ItemOrder}) {
        SCOPED_TRACE(int(edit));
        SyncEnv env;
        BookPtr book = env.makeBook("Book", 10);
        SectionsPtr s1 = env.addSection(book, "One", 10);
        env.addHeadline(book, s1, "First", 10);
        env.addHeadline(book, s1, "Second", 10);
        SectionsPtr s2 = env.addSection(book, "Two", 10);
        env.storeLocal(book);
        env.runSync();

        // Offline edit at t=50.
        BookPtr local = env.local(*book->id);
        SectionsPtr ls1 = local->sections->at(0), ls2 = local->sections->at(1);
        switch (edit) {
        case Edit::SectionText:
            ls1->title = QStringLiteral("One, edited offline");
            ls1->updateTime = SyncEnv::t(50);
            break;
        case Edit::ItemText:
            ls1->attachments.front()->headline->headlineTitle = QStringLiteral("First, edited offline");
            ls1->attachments.front()->updateTime = SyncEnv::t(50);
            break;
        case Edit::SectionOrder:
            ls1->manualOrder = 1;
            ls2->manualOrder = 0;
            local->reorderUpdateTime = SyncEnv::t(50);
            break;
        case Edit::ItemOrder:
            ls1->attachments.at(0)->manualOrder = 1;
            ls1->attachments.at(1)->manualOrder = 0;
            ls1->reorderUpdateTime = SyncEnv::t(50);
            break;
        }
        local->updateTime = SyncEnv::t(50);
        env.storeLocal(local);
        // Another device renames the book at t=90.
        BookPtr server = Book::fromJson(env.repo.book(*book->id));
        server->setTitle(QStringLiteral("Renamed elsewhere"));
        server->updateTime = SyncEnv::t(90);
        env.serverPut(server);

        FolvanexServer::Fault down;
        down.status = 500;
        down.body = Json{{"code", 500}, {"message", "down"}};
        down.times = 100;
        env.server.addFault("/api/uploadRepositoryItem", down);
        env.runSync();
        env.server.clearFaults();
        env.runSync();
        env.runSync();

        const Json onServer = env.repo.book(*book->id);
        EXPECT_EQ(onServer["title"], "Renamed elsewhere");
        const Json &first = onServer["sections"][0];
        switch (edit) {
        case Edit::SectionText:
            EXPECT_EQ(first["title"], "One, edited offline");
            break;
        case Edit::ItemText:
            EXPECT_EQ(first["attachments"][0]["headline"]["headlineTitle"], "First, edited offline");
            break;
        case Edit::SectionOrder:
            EXPECT_EQ(first["id"], toStd(*s2->id));
            break;
        case Edit::ItemOrder:
            EXPECT_EQ(first["attachments"][0]["headline"]["headlineTitle"], "Second");
            break;
        }
        env.expectBothSidesAgree();
    }
}

// A book the user may only read holds exactly the server's sections and
// items after a merge: items added locally and items the owner removed go.
TEST(SyncScenarios, AReadOnlyBookTakesTheServersItemsAsTheyAre)
{
    SyncEnv env;
    BookPtr book = env.makeBook("Shared", 10, env.otherId);
    SectionsPtr s = env.addSection(book, "S", 10);
    env.addHeadline(book, s, "Kept", 10);
    AttachmentsPtr removed = env.addHeadline(book, s, "Removed by the owner", 10);
    env.serverPut(book, env.otherId);
    env.repo.share(*book->id, env.userId, SyncRepository::kRead);
    env.runSync();

    BookPtr local = env.local(*book->id);
    AttachmentsPtr addedHeadline = env.addHeadline(local, local->sections->front(), "Added locally", 40, 1);
    AttachmentsPtr addedFile = env.addFile(local, local->sections->front(), "local.txt", "local", 40, 1);
    env.storeLocal(local);
    book->sections->front()->attachments.pop_back();
    book->sections->front()->updateTime = SyncEnv::t(50);
    book->updateTime = SyncEnv::t(50);
    env.serverPut(book, env.otherId);

    env.runSync();
    BookPtr merged = env.local(*book->id);
    ASSERT_EQ(merged->sections->size(), 1u);
    const auto &items = merged->sections->front()->attachments;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front()->headline->headlineTitle, "Kept");
    EXPECT_FALSE(env.queryLocal("SELECT COUNT(*) FROM Attachment WHERE id IN (?, ?, ?)",
                                {*removed->id, *addedHeadline->id, *addedFile->id})
                     .toInt());
    EXPECT_FALSE(env.queryLocal("SELECT COUNT(*) FROM Headline WHERE id IN (?, ?)", {*removed->id, *addedHeadline->id})
                     .toInt());
    EXPECT_FALSE(QFileInfo::exists(*BookFolderTree::fileFolder(*addedFile->file->attachmentPath)));
    EXPECT_EQ(env.server.requestCount("/api/uploadRepositoryItem"), 0);
}

// Another account signs in while a run waits for the listing: the run
// writes nothing more (not under the new account either), the first
// account's next run fetches what it missed, and the new account's runs
// never remove the first account's books.
TEST(SyncScenarios, AChangeOfUserMidRunWritesNothingUnderTheNewUser)
{
    SyncEnv env;
    BookPtr shared = env.makeBook("Shared with Ann", 10, env.otherId);
    env.serverPut(shared, env.otherId);
    env.repo.share(*shared->id, env.userId, SyncRepository::kRead);
    env.runSync();
    const QVariant fetchedBefore = env.queryLocal("SELECT lastFetch FROM User WHERE userId = ?", {env.userId});
    BookPtr fresh = env.makeBook("New for Ann", 20);
    env.serverPut(fresh);

    const QString cat = env.server.addUser(QStringLiteral("cat@example.com"), QStringLiteral("pw"));
    FolvanexServer::Fault slow;
    slow.delayMs = 200;
    env.server.addFault("/api/downloadRepositoryItem", slow);
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        co_await env.sync().synchronizeWithServer();
        done = true;
    };
    auto task = run();
    QTest::qWait(50);
    env.signInAs(cat);
    QueueManager::instance().clearAllQueues();
    ASSERT_TRUE(waitUntil([&] { return done; }, 3000));
    env.settle();

    EXPECT_EQ(env.queryLocal("SELECT COUNT(*) FROM Item WHERE userId = ?", {cat}).toInt(), 0);
    EXPECT_EQ(env.queryLocal("SELECT COUNT(*) FROM Book WHERE userId = ?", {cat}).toInt(), 0);
    EXPECT_EQ(env.queryLocal("SELECT lastFetch FROM User WHERE userId = ?", {env.userId}), fetchedBefore);

    // The new account's own run leaves the first account's books alone.
    UserBean catRow;
    catRow.userId = cat;
    catRow.userName = QStringLiteral("cat@example.com");
    runTask(SQLIteService::getInstance().insertUser(catRow));
    env.runSync();
    EXPECT_EQ(env.queryLocal("SELECT userId FROM Book WHERE id = ?", {*shared->id}).toString(), env.userId);

    env.signInAs(env.userId);
    QueueManager::instance().clearAllQueues();
    env.runSync();
    EXPECT_NE(env.local(*fresh->id), nullptr);
    EXPECT_NE(env.local(*shared->id), nullptr);
    env.expectBothSidesAgree();
}

// A deletion from the server's storage that fails is asked for again by
// the next run.
TEST(SyncScenarios, AFailedStorageDeletionIsRetriedByTheNextRun)
{
    SyncEnv env;
    BookPtr book = env.makeBook("Book", 10);
    SectionsPtr s = env.addSection(book, "S", 10, 1);
    AttachmentsPtr item = env.addFile(book, s, "gone.txt", "to be deleted", 10, 1);
    env.storeLocal(book);
    env.runSync();
    const QString key = FolvanexServer::storageKey(*item->file->attachmentPath, "gone.txt");
    ASSERT_TRUE(env.server.blob(key).has_value());

    env.execLocal("UPDATE Attachment SET status = -1 WHERE id = ?", {*item->id});
    FolvanexServer::Fault dropped; // the server never acts on it (nor on the network layer's one resend)
    dropped.drop = true;
    dropped.times = 2;
    env.server.addFault("/api/deleteRepositoryContent", dropped);
    env.runSync();
    EXPECT_TRUE(env.server.blob(key).has_value());
    EXPECT_TRUE(env.repo.book(*book->id)["sections"][0]["attachments"].empty());

    env.runSync();
    // The retried removal follows the run's accepted upload on its own turn.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !env.server.blob(key).has_value(); }, 5000));
    env.expectBothSidesAgree();
}

// The run reads whole trees only for the books the merge works on; a
// section added to an unchanged book while the run is under way (after the
// listing, before the merge) still goes up with this run, and the other
// unchanged books are left as they are.
TEST(SyncScenarios, AnEditMadeWhileTheRunIsUnderWayGoesUpWithIt)
{
    SyncEnv env;
    BookPtr edited = env.makeBook("Edited", 10, env.otherId);
    env.addSection(edited, "S1", 10);
    BookPtr untouched = env.makeBook("Untouched", 10, env.otherId);
    env.addSection(untouched, "S1", 10);
    for (const BookPtr &book : {edited, untouched}) {
        env.serverPut(book, env.otherId);
        env.repo.share(*book->id, env.userId, SyncRepository::kRead | SyncRepository::kEdit);
    }
    env.runSync();
    const qint64 untouchedRevision = env.repo.item(*untouched->id)->baseRevision;

    SqliteDatabase *db = runTask(SQLIteService::getInstance().database());
    const QString added = FormatUtil::getUUID();
    env.sync().stepDone = [&](const char *name) {
        if (QByteArray(name) != "deletions")
            return;
        db->execute(QStringLiteral("INSERT INTO Section (id, title, bookId, manualOrder, status, createTime, updateTime, "
                                   "reorderUpdateTime) VALUES (?, 'Added', ?, 1, 1, ?, ?, ?)"),
                    {added, *edited->id, SyncEnv::t(30), SyncEnv::t(30), SyncEnv::t(30)});
    };
    env.runSync();
    env.sync().stepDone = nullptr;
    EXPECT_TRUE(hasSection(env.repo.book(*edited->id), added));
    EXPECT_EQ(sectionStatus(env.local(*edited->id), added), 0);
    EXPECT_EQ(env.repo.item(*untouched->id)->baseRevision, untouchedRevision);
    env.expectBothSidesAgree();
}
