// Upload runs: one at a time, later requests waiting and replacing each
// other, conflict passes (bounded), permission errors, and clearing.

#include "sync/sync_env.h"
#include "sync/queue_manager.h"

#include <QTest>

namespace {

struct Outcome {
    bool done = false;
    UploadResult result;
};

QCoro::Task<> collect(QCoro::Task<UploadResult> task, std::shared_ptr<Outcome> out)
{
    out->result = co_await std::move(task);
    out->done = true;
}

std::shared_ptr<Outcome> start(SynchronizationService &sync, std::vector<BookUploadRequest> requests)
{
    auto out = std::make_shared<Outcome>();
    collect(sync.uploadBooks(std::move(requests), CurrentUser::id()), out);
    return out;
}

BookUploadRequest requestOf(const BookPtr &book, qint64 base)
{
    return SynchronizationService::requestFor(*book, base, book->updateTime);
}

QString uploadedTitle(const FolvanexServer::Request &request, int index = 0)
{
    const Json body = request.json();
    const Json metadata = Json::parse(body["items"][index]["metadata"].get<std::string>());
    return QString::fromStdString(metadata["title"].get<std::string>());
}

} // namespace

TEST(UploadRuns, RequestsDuringARunWaitAndTheLastOneForABookGoesOut)
{
    SyncEnv env;
    BookPtr first = env.makeBook("First", 10);
    BookPtr book = env.makeBook("v1", 10);
    env.storeLocal(first);
    env.storeLocal(book);
    FolvanexServer::Fault slow;
    slow.delayMs = 200;
    env.server.addFault("/api/uploadRepositoryItem", slow);

    auto running = start(env.sync(), {requestOf(first, 0)});
    ASSERT_TRUE(env.sync().uploading);
    std::vector<std::shared_ptr<Outcome>> waiting;
    for (const char *title : {"v1", "v2", "v3"}) {
        book->setTitle(QString::fromLatin1(title));
        waiting.push_back(start(env.sync(), {requestOf(book, 0)}));
    }
    ASSERT_EQ(env.sync().pendingUploads.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return waiting.back()->done; }));
    EXPECT_TRUE(running->done);
    for (const auto &w : waiting) {
        EXPECT_TRUE(w->done);
        EXPECT_FALSE(w->result.has_value());
    }
    const auto uploads = env.server.requests("/api/uploadRepositoryItem");
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_EQ(uploads[1].json()["items"].size(), 1u);
    EXPECT_EQ(uploadedTitle(uploads[1]), "v3");
    EXPECT_FALSE(env.sync().uploading);
}

TEST(UploadRuns, AcceptedWhileANewerUploadWaitsKeepsThePendingStatuses)
{
    SyncEnv env;
    BookPtr book = env.makeBook("Book", 10);
    SectionsPtr s = env.addSection(book, "New", 10, 1);
    env.storeLocal(book);
    FolvanexServer::Fault slow;
    slow.delayMs = 200;
    slow.times = 2; // the waiting upload is still on its way when the first is checked
    env.server.addFault("/api/uploadRepositoryItem", slow);
    auto first = start(env.sync(), {requestOf(book, 0)});
    // A newer edit's upload waits while the first one is under way.
    auto second = start(env.sync(), {requestOf(book, 1)});
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    // The first was accepted: new base revision, but the section is still
    // marked for the waiting upload.
    ASSERT_FALSE(second->done);
    EXPECT_EQ(runTask(SQLIteService::getInstance().getItems())[*book->id].baseRevision, 1);
    EXPECT_EQ(env.local(*book->id)->sections->front()->status, 1);
    ASSERT_TRUE(waitUntil([&] { return second->done; }));
    EXPECT_EQ(env.local(*book->id)->sections->front()->status, 0);
    EXPECT_EQ(env.repo.item(*book->id)->baseRevision, 2);
    (void)s;
}

// A server whose revision moves on before every upload: the conflict passes
// stop after a bounded number and the caller is answered.
TEST(UploadRuns, AConflictLoopStopsAfterBoundedPassesAndLeavesTheRestToTheNextRun)
{
    SyncEnv env;
    BookPtr book = env.makeBook("Book", 10);
    env.storeLocal(book);
    env.runSync();
    BookPtr local = env.local(*book->id);
    local->setTitle(QStringLiteral("Edited"));
    local->updateTime = SyncEnv::t(50);
    env.storeLocal(local);

    env.sync().maxConflictPasses = 3;
    int uploads = 0;
    env.server.route("/api/uploadRepositoryItem",
                     [&](const FolvanexServer::Request &request, const std::optional<QString> &user) {
                         ++uploads;
                         // Someone else saved a new revision just before.
                         BookPtr other = Book::fromJson(env.repo.book(*book->id));
                         env.repo.putBook(env.userId, other->toJson());
                         return FolvanexServer::Reply::json(env.repo.uploadRepositoryItem(*user, request.json()));
                     });
    env.server.clearRequests();
    env.runSync();
    EXPECT_EQ(uploads, 3);
    EXPECT_FALSE(env.sync().uploading);

    // The server calms down: the next run sends the edit.
    env.repo.install(env.server);
    env.runSync();
    EXPECT_EQ(env.repo.book(*book->id)["title"], "Edited");
    env.expectBothSidesAgree();
}

TEST(UploadRuns, PermissionErrorsRevertOrRemoveAndReportTheFirst)
{
    SyncEnv env;
    BookPtr readOnly = env.makeBook("Read only", 10, env.otherId);
    BookPtr deleted = env.makeBook("Deleted", 10, env.otherId);
    env.serverPut(readOnly, env.otherId);
    env.serverPut(deleted, env.otherId);
    env.repo.share(*readOnly->id, env.userId, 3);
    env.repo.share(*deleted->id, env.userId, 3);
    env.runSync();

    // The user loses edit rights and changes the book anyway; the other book
    // is deleted on the server.
    env.repo.share(*readOnly->id, env.userId, SyncRepository::kRead);
    BookPtr local = env.local(*readOnly->id);
    local->setTitle(QStringLiteral("Changed locally"));
    local->updateTime = SyncEnv::t(50);
    SectionsPtr added = env.addSection(local, "Added locally", 50, 1);
    env.addFile(local, added, "added.txt", "added", 50, 1);
    env.storeLocal(local);
    env.repo.deleteItem(*deleted->id);

    const auto items = runTask(SQLIteService::getInstance().getItems());
    BookUploadRequest a = requestOf(env.local(*deleted->id), items.value(*deleted->id).baseRevision.value_or(0));
    BookUploadRequest b = requestOf(env.local(*readOnly->id), items.value(*readOnly->id).baseRevision.value_or(0));
    std::vector<BookUploadRequest> both{a, b};
    UploadResult result = runTask(env.sync().uploadBooks(both, env.userId));
    // The first refusal decides the result; both books are handled.
    EXPECT_EQ(result, ErrorState::deleted);
    EXPECT_EQ(env.local(*deleted->id), nullptr);
    EXPECT_EQ(env.local(*readOnly->id)->title(), "Read only");
    // The server's copy replaces the local one whole: what only the local
    // copy had goes, with its files.
    EXPECT_TRUE(env.local(*readOnly->id)->sections->empty());
    EXPECT_FALSE(QFileInfo::exists(*BookFolderTree::sectionFolder(*readOnly->id, *added->id)));

    std::vector<BookUploadRequest> again{requestOf(local, items.value(*readOnly->id).baseRevision.value_or(0))};
    result = runTask(env.sync().uploadBooks(again, env.userId));
    EXPECT_EQ(result, ErrorState::uneditable);
}

TEST(UploadRuns, ClearingTheQueuesAnswersWaitingCallersAndForgetsPendingUploads)
{
    SyncEnv env;
    BookPtr a = env.makeBook("A", 10);
    BookPtr b = env.makeBook("B", 10);
    env.storeLocal(a);
    env.storeLocal(b);
    FolvanexServer::Fault slow;
    slow.delayMs = 300;
    env.server.addFault("/api/uploadRepositoryItem", slow);
    auto running = start(env.sync(), {requestOf(a, 0)});
    auto waiting = start(env.sync(), {requestOf(b, 0)});
    ASSERT_FALSE(running->done);

    QueueManager::instance().clearAllQueues();
    // Both callers resume (on the next turn of the event loop) with no error
    // state, long before the reply of the request already sent.
    ASSERT_TRUE(waitUntil([&] { return running->done && waiting->done; }, 150));
    EXPECT_FALSE(running->result.has_value());
    EXPECT_FALSE(env.sync().uploading);
    EXPECT_TRUE(env.sync().pendingUploads.empty());
    // The reply of the request already sent arrives for a user who is gone:
    // nothing of it is applied, and no waiting upload follows.
    QTest::qWait(400);
    EXPECT_EQ(env.server.requestCount("/api/uploadRepositoryItem"), 1);
    EXPECT_TRUE(runTask(SQLIteService::getInstance().getItems()).empty());
}

// The program stops while an upload is on its way: the run stops at its next
// step on the service it holds (nothing resumes into a service that is
// gone), the caller still waiting resumes with nothing once the core is
// gone, not while it goes, and the next core's synchronisation starts idle
// and uploads.
TEST(UploadRuns, ARunOnItsWayWhenTheCoreGoesEndsAndItsWaitingCallerGetsNothing)
{
    SyncEnv env;
    BookPtr a = env.makeBook("A", 10);
    BookPtr b = env.makeBook("B", 10);
    env.storeLocal(a);
    env.storeLocal(b);
    FolvanexServer::Fault slow;
    slow.delayMs = 200;
    env.server.addFault("/api/uploadRepositoryItem", slow);
    auto running = start(env.sync(), {requestOf(a, 0)});
    auto waiting = start(env.sync(), {requestOf(b, 0)});
    ASSERT_EQ(env.sync().pendingUploads.size(), 1u);

    env.core.restart();
    EXPECT_FALSE(waiting->done);
    EXPECT_FALSE(env.sync().uploading);
    EXPECT_EQ(env.sync().waitingCallers(), 0u);
    signInClient(env.core, env.userId, env.cookie, env.server.baseUrl()); // the program starts again
    ASSERT_TRUE(waitUntil([&] { return running->done && waiting->done; }, 3000));
    EXPECT_FALSE(waiting->result.has_value());

    auto next = start(env.sync(), {requestOf(b, 0)});
    ASSERT_TRUE(waitUntil([&] { return next->done; }, 3000));
    EXPECT_FALSE(next->result.has_value());
    EXPECT_NE(env.repo.item(*b->id), nullptr);
}

// A caller whose waiting request the running upload drops (a conflict pass
// re-sends the book itself, or the server refuses it) is answered by that
// run, once, with its result; callers of later runs get their own.
TEST(UploadRuns, AWaitingRequestThatTheRunDropsIsAnsweredByThatRun)
{
    struct Case {
        const char *name;
        bool refused; // the server refuses the book (read only) instead of a conflict
        UploadResult expected;
    };
    for (const Case &c : {Case{"conflict", false, std::nullopt}, Case{"refused", true, ErrorState::uneditable}}) {
        SCOPED_TRACE(c.name);
        SyncEnv env;
        BookPtr book = env.makeBook("Book", 10, c.refused ? env.otherId : QString());
        env.serverPut(book, c.refused ? env.otherId : env.userId);
        if (c.refused)
            env.repo.share(*book->id, env.userId, SyncRepository::kRead);
        env.runSync();
        if (!c.refused) {
            // Another device saves a newer revision: the upload below conflicts.
            BookPtr other = Book::fromJson(env.repo.book(*book->id));
            other->setTitle(QStringLiteral("Elsewhere"));
            env.serverPut(other);
        }
        BookPtr local = env.local(*book->id);
        local->setTitle(QStringLiteral("Edited"));
        local->updateTime = SyncEnv::t(50);
        env.storeLocal(local);

        FolvanexServer::Fault slow;
        slow.delayMs = 200;
        env.server.addFault("/api/uploadRepositoryItem", slow);
        auto running = start(env.sync(), {requestOf(local, 1)});
        auto waiting = start(env.sync(), {requestOf(local, 1)});
        ASSERT_EQ(env.sync().pendingUploads.size(), 1u);
        ASSERT_TRUE(waitUntil([&] { return running->done && waiting->done; }, 3000));
        EXPECT_EQ(running->result, c.expected);
        EXPECT_EQ(waiting->result, c.expected);
        EXPECT_FALSE(env.sync().uploading);

        // Later callers are answered by their own runs.
        BookPtr a = env.makeBook("A", 60);
        BookPtr b = env.makeBook("B", 60);
        env.storeLocal(a);
        env.storeLocal(b);
        env.server.addFault("/api/uploadRepositoryItem", slow);
        auto next = start(env.sync(), {requestOf(a, 0)});
        auto afterIt = start(env.sync(), {requestOf(b, 0)});
        ASSERT_TRUE(waitUntil([&] { return next->done && afterIt->done; }, 3000));
        EXPECT_FALSE(next->result.has_value());
        EXPECT_FALSE(afterIt->result.has_value());
        EXPECT_EQ(waiting->result, c.expected);
        EXPECT_NE(env.repo.item(*b->id), nullptr);
        EXPECT_FALSE(env.sync().uploading);
        EXPECT_EQ(env.sync().waitingCallers(), 0u);
    }
}
