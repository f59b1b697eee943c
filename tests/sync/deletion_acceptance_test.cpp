// A section or item deleted locally loses its stored files on the server
// only once the server has accepted the book without it: an upload that is
// refused or fails must leave the server's book whole, with every file it
// lists still stored.

#include "sync/sync_env.h"

#include <QTest>

namespace {

enum class ServerAnswer { Accepted, ServerError, ReadOnly };

struct Case {
    const char *name;
    bool wholeSection; // delete the section, or one item of it
    ServerAnswer answer;
};

QString keyOf(const AttachmentsPtr &item)
{
    return FolvanexServer::storageKey(*item->file->attachmentPath, *item->file->originalFileName);
}

// What the section and item screens do after a deletion: merge the book as
// stored, without a server copy, and upload it.
UploadResult mergeAndUpload(SyncEnv &env, const QString &bookId)
{
    BookPtr local = env.local(bookId);
    BookPtr merged = runTask(env.sync().mergeBook(local, nullptr));
    const qint64 revision = runTask(SQLIteService::getInstance().getBaseRevisionById(bookId));
    std::vector<BookUploadRequest> requests{SynchronizationService::requestFor(*merged, revision, merged->updateTime)};
    UploadResult result = runTask(env.sync().uploadBooks(std::move(requests), env.userId));
    env.settle();
    return result;
}

QString owedDeletions(SyncEnv &env)
{
    return env.queryLocal("SELECT value FROM Config WHERE id = 'storageDeletionsToRetry'").toString();
}

} // namespace

TEST(DeletionAcceptance, ServerFilesGoOnlyOnceTheUploadWithoutThemIsAccepted)
{
    const Case cases[] = {
        {"section, accepted", true, ServerAnswer::Accepted},
        {"item, accepted", false, ServerAnswer::Accepted},
        {"section, server error", true, ServerAnswer::ServerError},
        {"item, server error", false, ServerAnswer::ServerError},
        {"section, read-only now", true, ServerAnswer::ReadOnly},
        {"item, read-only now", false, ServerAnswer::ReadOnly},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SyncEnv env;
        // Bob's book, shared with Ann for editing.
        BookPtr book = env.makeBook("Shared", 10, env.otherId);
        SectionsPtr kept = env.addSection(book, "Kept", 10);
        env.addFile(book, kept, "kept.txt", "kept", 10);
        SectionsPtr target = env.addSection(book, "Target", 10);
        AttachmentsPtr first = env.addFile(book, target, "a.txt", "first", 10);
        AttachmentsPtr second = env.addFile(book, target, "b.txt", "second", 10);
        env.shareFromOther(book);

        // Ann deletes, as the section and item screens do.
        const std::vector<AttachmentsPtr> gone =
            c.wholeSection ? std::vector<AttachmentsPtr>{first, second} : std::vector<AttachmentsPtr>{first};
        if (c.wholeSection) {
            env.execLocal("UPDATE Section SET status = -1 WHERE id = ?", {*target->id});
            BookFolderTree::removeSectionFolder(*book->id, *target->id);
        } else {
            env.execLocal("UPDATE Attachment SET status = -1 WHERE id = ?", {*first->id});
            BookFolderTree::removeFileFolder(*first->file->attachmentPath);
        }
        env.execLocal("UPDATE Book SET updateTime = ?, reorderUpdateTime = ? WHERE id = ?",
                      {SyncEnv::t(100), SyncEnv::t(100), *book->id});
        auto stillListed = [&] {
            const Json onServer = env.repo.book(*book->id);
            return SyncEnv::lists(onServer, c.wholeSection ? *target->id : *first->id);
        };

        if (c.answer == ServerAnswer::ServerError) {
            env.server.route("/api/uploadRepositoryItem", [](const FolvanexServer::Request &, const std::optional<QString> &) {
                return FolvanexServer::Reply::envelope(500, QStringLiteral("down"), nullptr);
            });
        } else if (c.answer == ServerAnswer::ReadOnly) {
            env.repo.share(*book->id, env.userId, SyncRepository::kRead);
        }
        const UploadResult result = mergeAndUpload(env, *book->id);

        if (c.answer == ServerAnswer::Accepted) {
            EXPECT_FALSE(result.has_value());
            EXPECT_FALSE(stillListed());
            // The files go after the accepted upload, on turns of their own.
            for (const auto &item : gone)
                EXPECT_TRUE(QTest::qWaitFor([&] { return !env.server.blob(keyOf(item)).has_value(); }, 5000))
                    << item->file->originalFileName->toStdString();
            EXPECT_EQ(env.queryLocal("SELECT COUNT(*) FROM Attachment WHERE id = ?", {*first->id}).toInt(), 0);
            // Done, so nothing is left owed for a later run.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !owedDeletions(env).contains(*first->id); }, 5000));
            EXPECT_TRUE(env.server.blob(keyOf(second)).has_value() == !c.wholeSection);
            env.expectBothSidesAgree();
            continue;
        }

        // Refused or failed: the server's book still lists what was deleted
        // here, and every file it lists is still stored, nor owed for later.
        EXPECT_TRUE(stillListed());
        for (const auto &item : gone)
            EXPECT_TRUE(env.server.blob(keyOf(item)).has_value()) << item->file->originalFileName->toStdString();
        EXPECT_EQ(env.server.requestCount("/api/deleteRepositoryContent"), 0);
        EXPECT_FALSE(owedDeletions(env).contains(*first->id));

        if (c.answer == ServerAnswer::ServerError) {
            env.repo.install(env.server);
            // The next run sends the deletion again; once accepted, the files go.
            env.runSync();
            EXPECT_FALSE(stillListed());
            // The files go after the accepted upload, on turns of their own.
            for (const auto &item : gone)
                EXPECT_TRUE(QTest::qWaitFor([&] { return !env.server.blob(keyOf(item)).has_value(); }, 5000))
                    << item->file->originalFileName->toStdString();
            env.expectBothSidesAgree();
        } else {
            // The refusal brought the server's rows back here; with the edit
            // right restored nothing is deleted on either side.
            EXPECT_EQ(result, ErrorState::uneditable);
            env.repo.share(*book->id, env.userId, SyncRepository::kRead | SyncRepository::kEdit);
            env.runSync();
            EXPECT_TRUE(stillListed());
            for (const auto &item : gone)
                EXPECT_TRUE(env.server.blob(keyOf(item)).has_value());
            EXPECT_EQ(env.server.requestCount("/api/deleteRepositoryContent"), 0);
            EXPECT_NE(env.queryLocal("SELECT status FROM Attachment WHERE id = ?", {*first->id}).toInt(), -1);
        }
    }
}

// The server's copy moved on meanwhile: the conflict pass merges and sends
// the book again; the files go once that upload is accepted, not before.
TEST(DeletionAcceptance, AConflictPassDeletesOnlyAfterTheResentBookIsAccepted)
{
    SyncEnv env;
    BookPtr book = env.makeBook("Book", 10);
    SectionsPtr target = env.addSection(book, "Target", 10);
    AttachmentsPtr item = env.addFile(book, target, "a.txt", "content", 10);
    env.storeLocal(book);
    env.runSync();
    ASSERT_TRUE(env.server.blob(keyOf(item)).has_value());

    BookPtr server = Book::fromJson(env.repo.book(*book->id));
    server->setTitle(QStringLiteral("Renamed elsewhere"));
    server->updateTime = SyncEnv::t(50);
    env.serverPut(server);
    env.execLocal("UPDATE Section SET status = -1 WHERE id = ?", {*target->id});
    env.execLocal("UPDATE Book SET updateTime = ? WHERE id = ?", {SyncEnv::t(100), *book->id});

    // Every upload is answered with a conflict: the book is never accepted.
    int uploads = 0;
    env.server.route("/api/uploadRepositoryItem", [&](const FolvanexServer::Request &request,
                                                      const std::optional<QString> &user) {
        ++uploads;
        const Json uuid = request.json()["items"][0]["uuid"];
        const Json listed = env.repo.downloadRepositoryItem(*user, Json{{"uuids", Json::array({uuid})}});
        Json reply{{"code", 200}, {"message", "success"}, {"response", Json::array()}};
        reply["conflict"] = listed["response"];
        reply["permissionError"] = Json::array();
        return FolvanexServer::Reply::json(reply);
    });
    mergeAndUpload(env, *book->id);
    EXPECT_GT(uploads, 1);
    EXPECT_TRUE(SyncEnv::lists(env.repo.book(*book->id), *target->id));
    EXPECT_TRUE(env.server.blob(keyOf(item)).has_value());

    env.repo.install(env.server);
    env.runSync();
    EXPECT_FALSE(SyncEnv::lists(env.repo.book(*book->id), *target->id));
    // The file's removal follows the accepted upload on its own turn.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !env.server.blob(keyOf(item)).has_value(); }, 5000));
}
