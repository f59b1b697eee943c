/*
 * Runs question-book synchronisation against a test server and checks the local rows, the local
 * files and the server's items afterwards. A test places a book here, on the server or on both
 * sides with chosen times and revisions, then starts a whole run or calls one QuestionBookSync
 * step directly. The later update time decides which side is copied, and the base revision decides
 * whether an upload is taken or answered with a conflict. Stored answer files are a second strand:
 * _sendQuestionResults() sends them and moves the book row's alreadySendResult mark from 1
 * (pending) to 2 (sent). Work started without being awaited must be drained with settleQuestions()
 * before rows are read.
 */
#include "question_sync_env.h"

#include "net/records/file_download_request.h"
#include "base/async.h"

namespace {

TEST(QuestionBookSync, OwnBookIsUploadedWithItsFilesOnceAndNotAgain)
{
    QuestionSyncEnv env;
    // No base revision is given, so the server has not seen this book yet. Its first accepted
    // upload makes revision 1, which the run must write back into the local row.
    env.storeLocal(env.makeBook(env.userId, env.t(10)), QStringLiteral("v1"));
    env.runQuestionSync();

    const auto item = env.server.item(env.bookId);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->metatype, 2);
    EXPECT_EQ(item->ownerId, env.userId);
    for (const QString &name : env.fileNames(QStringLiteral("v1")))
        EXPECT_EQ(env.server.blob(FolvanexServer::storageKey(env.bookId, name)), "content of " + name.toUtf8()) << qPrintable(name);
    const auto local = env.localBook();
    EXPECT_EQ(local->baseRevision(), 1);
    EXPECT_EQ(local->updateTime, env.t(10)) << "the server's answer does not change the book's time";

    // Unchanged on both sides: the next runs send nothing.
    const int sent = env.uploads();
    // Two runs rather than one, so that a run which itself alters the row or its time, and so
    // causes an upload in the run after it, is caught as well.
    env.runQuestionSync();
    env.runQuestionSync();
    EXPECT_EQ(env.uploads(), sent);
}

TEST(QuestionBookSync, NewerServerCopyIsFetchedKeepingTheServersTime)
{
    QuestionSyncEnv env;
    env.storeLocal(env.makeBook(env.userId, env.t(10)), QStringLiteral("v1"), 1);
    // The list position is set on the local row only. Fetching the server's copy must therefore
    // merge into this row; replacing the row as a whole would lose the 4.
    DbRow local;
    local.insert(QStringLiteral("manualOrder"), 4);
    local.insert(QStringLiteral("isCanSync"), 1);
    runTask(PublishedQuestionBookDatabase().update(env.bookId, env.userId, local, true));

    // Published again on another machine: a new picture, the same cover.
    auto newer = env.makeBook(env.userId, env.t(20), QStringLiteral("v1"));
    // q is a reference into newer's own question list, so this edit has to come before
    // serverPutBook() for the server's copy to name the new picture.
    Json &q = (*newer->questions)[0];
    q["imageFileName"] = "v2-q.png";
    newer->setTitle(QStringLiteral("Fire drill, second edition"));
    // The book moves on to t(20) while its cover stays at t(10). That difference tells the sync
    // that the book changed but its cover did not, so the cover need not be fetched.
    newer->coverUpdateTime = env.t(10);
    env.serverPutBook(newer, QStringLiteral("v1"), 3);
    env.server.putBlob(FolvanexServer::storageKey(env.bookId, QStringLiteral("v2-q.png")), "server v2");
    env.runQuestionSync();

    const auto stored = env.localBook();
    EXPECT_EQ(stored->title(), QStringLiteral("Fire drill, second edition"));
    EXPECT_EQ(stored->updateTime, env.t(20)) << "the server's time, not now";
    EXPECT_EQ(stored->baseRevision(), 3);
    EXPECT_EQ(stored->manualOrder, 4) << "the list position stays";
    EXPECT_EQ(QuestionSyncEnv::read(env.localFile(QStringLiteral("v2-q.png"))), "server v2");
    // The text shows which side a file came from: storeLocal() writes "content of" plus the name,
    // serverPutBook() writes "server content of" plus the name. A cover fetched without need would
    // carry the server's text.
    EXPECT_EQ(QuestionSyncEnv::read(env.localFile(QStringLiteral("v1-cover.png"))), "content of v1-cover.png")
        << "an unchanged cover stays";

    // Equal times from now on: neither side sends.
    const int sent = env.uploads();
    env.runQuestionSync();
    EXPECT_EQ(env.uploads(), sent);
    EXPECT_EQ(env.localBook()->updateTime, env.t(20));
}

TEST(QuestionBookSync, SharedBookIsCreatedAndRemovedWhenNoLongerListed)
{
    QuestionSyncEnv env;
    // The last argument lists who the book is shared with and at which permission. The 1 given
    // here is the permission expected on the created row.
    env.serverPutBook(env.makeBook(env.otherId, env.t(30)), QStringLiteral("v1"), 2, {{env.userId, 1}});
    env.runQuestionSync();

    const auto created = env.localBook();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->owner, env.otherId);
    EXPECT_EQ(created->permission, 1);
    EXPECT_EQ(created->updateTime, env.t(30));
    EXPECT_EQ(created->baseRevision(), 2);
    for (const QString &name : env.fileNames(QStringLiteral("v1")))
        EXPECT_EQ(QuestionSyncEnv::read(env.localFile(name)), "server content of " + name.toUtf8()) << qPrintable(name);
    EXPECT_TRUE(created->existsImages());
    const int sent = env.uploads();
    env.runQuestionSync();
    EXPECT_EQ(env.uploads(), sent) << "someone else's book is never sent";

    // Ending the share only takes the book out of this user's listing. A book that is someone
    // else's and no longer listed must lose both its row and its folder.
    env.repo.unshare(env.bookId, env.userId);
    env.runQuestionSync();
    EXPECT_FALSE(env.localBook());
    EXPECT_FALSE(QFileInfo::exists(QuestionDirs::publishedBookDirPath(env.userId, env.bookId)));
}

TEST(QuestionBookSync, DeletedOnTheServerIsDeletedHere)
{
    QuestionSyncEnv env;
    env.serverPutBook(env.makeBook(env.otherId, env.t(30)), QStringLiteral("v1"), 1, {{env.userId, 1}});
    env.runQuestionSync();
    // Proves the book had arrived. Without this, the two checks after the deletion would also pass
    // if the first run had stored nothing.
    ASSERT_TRUE(env.localBook());
    env.repo.deleteItem(env.bookId);
    env.runQuestionSync();
    EXPECT_FALSE(env.localBook());
    EXPECT_FALSE(QFileInfo::exists(QuestionDirs::publishedBookDirPath(env.userId, env.bookId)));
}

TEST(QuestionBookSync, ConflictIsResentOverTheServersRevisionAndCapped)
{
    QuestionSyncEnv env;
    // The server holds revision 5; the local copy was based on 2.
    env.serverPutBook(env.makeBook(env.userId, env.t(10)), QStringLiteral("v1"), 5);
    // The local copy is later, t(50) against t(10), so the run uploads it. Based on 2 while the
    // server holds 5, it is answered with a conflict, takes over 5 as its base and is sent again,
    // which makes revision 6.
    env.storeLocal(env.makeBook(env.userId, env.t(50)), QStringLiteral("v1"), 2);
    env.runQuestionSync();
    EXPECT_EQ(env.localBook()->baseRevision(), 6) << "sent again over 5 and taken";
    EXPECT_EQ(QString::fromStdString(env.repo.book(env.bookId)["updateTime"].get<std::string>()), env.t(50));

    // A server that answers every send with a conflict gets a bounded number.
    const int before = env.uploads();
    // A conflict arrives with the success code 200 and is told apart only by the "conflict" array,
    // so a sender that looked at the code alone would take the book as stored.
    Json conflict = Json::parse(R"({"code": 200, "message": "success", "response": [], "permissionError": []})");
    conflict["conflict"] = Json::array({Json{{"uuid", env.bookId.toStdString()}, {"baseRevision", 99}}});
    FolvanexServer::Fault fault;
    fault.body = conflict;
    // The count has to outlast the cap on passes. If the fault ran out first, the server would
    // handle the next send normally and the loop would end by success instead of by the cap.
    fault.times = 100;
    env.server.addFault(QStringLiteral("/api/uploadRepositoryItem"), fault);
    auto book = env.localBook();
    const bool taken = runTask(QuestionBookSync::getInstance().uploadQuestionBookToServer(book, nullptr));
    EXPECT_FALSE(taken);
    EXPECT_EQ(env.uploads() - before, env.sync().maxConflictPasses);
    // The revision named in the conflict is kept locally even though the upload was not taken, so
    // a later attempt starts from the server's number.
    EXPECT_EQ(env.localBook()->baseRevision(), 99);
    env.server.clearFaults();
}

TEST(QuestionBookSync, AFailedFileDownloadIsFetchedByTheNextRun)
{
    QuestionSyncEnv env;
    env.serverPutBook(env.makeBook(env.otherId, env.t(30)), QStringLiteral("v1"), 1, {{env.userId, 1}});
    FolvanexServer::Fault drop;
    drop.status = 500;
    // Exactly one request for this picture fails. The run must still store the book, and the
    // failure must last until the next run for the checks below to hold.
    drop.times = 1;
    env.server.addFault(QStringLiteral("v1-a.png"), drop);
    env.runQuestionSync();
    ASSERT_TRUE(env.localBook());
    EXPECT_FALSE(QFileInfo::exists(env.localFile(QStringLiteral("v1-a.png"))));
    // Both sides now have the same update time, so time alone gives no reason to fetch again. The
    // row saying that its images are incomplete is what lets the next run pick up the file.
    EXPECT_FALSE(env.localBook()->existsImages());

    env.runQuestionSync();
    EXPECT_EQ(QuestionSyncEnv::read(env.localFile(QStringLiteral("v1-a.png"))), "server content of v1-a.png");
    EXPECT_TRUE(env.localBook()->existsImages());
}

// A run decides for the account signed in when it starts. Another account
// that signs in before a book's turn comes keeps its own rows: the work left
// is dropped, and a download decided for the first account does nothing
// while the other is signed in (its folders and session are the other's).
TEST(QuestionBookSync, AnAccountChangeMidRunTouchesNeitherAccountsRowsWrongly)
{
    QuestionSyncEnv env;
    // The book shared with both accounts, stored for each; the server has a
    // newer copy.
    const QString annId = env.userId;
    env.storeLocal(env.makeBook(env.otherId, env.t(10)), QStringLiteral("v1"), 1);
    auto bobs = env.makeBook(env.otherId, env.t(10));
    // Rows belong to a pair of book and user. Changing only userId gives the same book a second
    // row, Bob's, which a careless write for Ann could hit.
    bobs->userId = env.otherId;
    runTask(PublishedQuestionBookDatabase().insert(*bobs, true));
    auto newer = env.makeBook(env.otherId, env.t(20));
    newer->setTitle(QStringLiteral("Fire drill, second edition"));
    env.serverPutBook(newer, QStringLiteral("v1"), 2, {{annId, 1}});
    // The listing is fetched here instead of inside a full run, so that the account can be
    // switched between the decision and the book's turn.
    const auto listing = runTask(ApiService::_getInstance().getAllBooksOptimized(BookRequestBean(), annId));
    ASSERT_TRUE(listing && !listing->empty());

    // Decided for Ann; Bob signs in before the book's turn.
    fireAndForget(QuestionBookSync::getInstance().syncQuestionBooks(*listing, std::nullopt));
    // The sync was started but not awaited, so its work is still pending when the account changes.
    // Awaiting it first would finish the download for Ann and test nothing.
    env.signInAs(env.otherId);
    env.settleQuestions();
    const auto bobsRow = runTask(PublishedQuestionBookDatabase().getBook(env.bookId, env.otherId));
    ASSERT_TRUE(bobsRow);
    EXPECT_EQ(bobsRow->title(), QStringLiteral("Fire drill"));
    EXPECT_EQ(bobsRow->updateTime, env.t(10));
    EXPECT_EQ(runTask(PublishedQuestionBookDatabase().getBook(env.bookId, annId))->updateTime, env.t(10))
        << "the dropped work wrote nothing for Ann either";

    auto annsLocal = runTask(PublishedQuestionBookDatabase().getBook(env.bookId, annId));
    auto server = env.makeBook(env.otherId, env.t(20));
    server->setTitle(QStringLiteral("Fire drill, second edition"));
    // Both books passed in name Ann, so they agree with each other. The only thing left to refuse
    // is that Bob is signed in, and the step must throw rather than return as if it had stored the
    // book.
    server->userId = annId;
    EXPECT_ANY_THROW(runTask(QuestionBookSync::getInstance().downloadQuestionBookFromServer(annsLocal, server)));
    env.settleQuestions();
    EXPECT_EQ(runTask(PublishedQuestionBookDatabase().getBook(env.bookId, annId))->title(), QStringLiteral("Fire drill"));
    EXPECT_EQ(runTask(PublishedQuestionBookDatabase().getBook(env.bookId, env.otherId))->title(), QStringLiteral("Fire drill"));

    // Back with Ann, her run fetches it.
    env.signInAs(annId);
    // The dropped work left Ann's row at t(10) against the server's t(20), so a fresh run comes to
    // the same decision again and carries it out.
    env.runQuestionSync();
    EXPECT_EQ(runTask(PublishedQuestionBookDatabase().getBook(env.bookId, annId))->title(),
              QStringLiteral("Fire drill, second edition"));
}

TEST(QuestionBookSync, ServerNamesThatCouldLeaveTheFolderAreRefused)
{
    QuestionSyncEnv env;
    auto hostile = env.makeBook(env.otherId, env.t(30));
    // One bad file name refuses the whole book, not just its cover: the run must leave no row for
    // it.
    hostile->additionalValues["coverFileName"] = "../../../escape.png";
    env.serverPutBook(hostile, QStringLiteral("v1"), 1, {{env.userId, 1}});
    env.runQuestionSync();
    EXPECT_FALSE(env.localBook()) << "nothing of it is stored";
    EXPECT_FALSE(QFileInfo::exists(QuestionDirs::publishedDir().path() + QStringLiteral("/../escape.png")));

    auto badQuestion = env.makeBook(env.otherId, env.t(40));
    (*badQuestion->questions)[0]["id"] = "../questions";
    // unsafeReason() returns an empty string for an acceptable book and a reason otherwise. It
    // looks at question ids and the book id as well as file names.
    EXPECT_FALSE(QuestionBookSync::unsafeReason(*badQuestion).isEmpty());
    auto badId = env.makeBook(env.otherId, env.t(40));
    badId->id = QStringLiteral("..");
    EXPECT_FALSE(QuestionBookSync::unsafeReason(*badId).isEmpty());
}

TEST(QuestionBookSync, OwnBooksAreDeletedOnTheServerOnRequest)
{
    QuestionSyncEnv env;
    env.storeLocal(env.makeBook(env.userId, env.t(10)), QStringLiteral("v1"));
    env.runQuestionSync();
    ASSERT_TRUE(env.server.item(env.bookId));
    // The returned list holds the ids that could not be deleted, so an empty list means success.
    // The server keeps the item and marks it deleted, which is why it can still be looked up
    // below.
    const QStringList failed =
        runTask(QuestionBookSync::getInstance().deleteQuestionBooksFromServer(QStringList{env.bookId}));
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_TRUE(env.server.item(env.bookId)->deleted);

    // A refusal is reported to the caller.
    FolvanexServer::Fault refuse;
    // Deletion goes through the same request as an upload, so a fault on that path hits it. The
    // book is already marked deleted, yet the second call still sends a request and reports its
    // failure.
    refuse.status = 500;
    env.server.addFault(QStringLiteral("/api/uploadRepositoryItem"), refuse);
    EXPECT_EQ(runTask(QuestionBookSync::getInstance().deleteQuestionBooksFromServer(QStringList{env.bookId})),
              QStringList{env.bookId});
}

// ---------------------------------------------------------------- stored results

void writeResult(QuestionSyncEnv &env, const QString &name, const QByteArray &text)
{
    const QString dir = QuestionDirs::publishedResultUserPath(env.userId);
    QDir().mkpath(dir);
    // The file is flushed and closed when f goes out of scope, so it is complete on disk before a
    // test starts to send results.
    QFile f(dir + QLatin1Char('/') + name);
    f.open(QIODevice::WriteOnly);
    f.write(text);
}

// Builds the text of a stored answer file. The result is itself JSON, written out, encoded as
// base64 and embedded as a string in the outer request; the result id stands in both layers and
// has to match.
QByteArray resultRequest(const QString &bookId, const QString &resultId, int score)
{
    Json result{{"id", resultId.toStdString()}, {"score", score}, {"perfectScore", 10}, {"answers", Json::array()}};
    Json request{{"bookId", bookId.toStdString()}, {"revisionId", 1}, {"date", "2026-01-02T10:00:00.000Z"},
                 {"overwritable", true}, {"resultId", resultId.toStdString()},
                 {"result", QByteArray::fromStdString(result.dump()).toBase64().toStdString()}};
    return QByteArray::fromStdString(request.dump());
}

TEST(QuestionBookSync, StoredResultsAreResentAndDeletedOnceTaken)
{
    QuestionSyncEnv env;
    env.serverPutBook(env.makeBook(env.otherId, env.t(30)), QStringLiteral("v1"), 1, {{env.userId, 1}});
    env.runQuestionSync();
    auto book = env.localBook();
    book->setAlreadySendResult(1);
    const DbRow mark = book->toDBJsonOnlyAdditionalValues();
    runTask(PublishedQuestionBookDatabase().updateAlreadySendRequestFlag(env.bookId, env.userId, 1, mark));

    const QString dir = QuestionDirs::publishedResultUserPath(env.userId);
    writeResult(env, QStringLiteral("r1.json"), resultRequest(env.bookId, QStringLiteral("r1"), 7));
    // Already on the server: the server answers "result already exists".
    env.server.putResult(Json{{"resultId", "r2"}, {"bookId", env.bookId.toStdString()}, {"userId", env.otherId.toStdString()}});
    writeResult(env, QStringLiteral("r2.json"), resultRequest(env.bookId, QStringLiteral("r2"), 5));
    // For a book the server does not know: refused, kept.
    writeResult(env, QStringLiteral("r3.json"),
                resultRequest(QStringLiteral("9f9f9f9f-1111-4222-8333-444455556666"), QStringLiteral("r3"), 1));
    // A file that cannot be parsed must neither stop the others from being sent nor be deleted.
    writeResult(env, QStringLiteral("broken.json"), "{not json");
    QDir().mkpath(dir + QStringLiteral("/folder.json"));

    env.runQuestionSync();
    // Only r1 (sent) and r2 (already on the server) are settled and removed. QDir::Files leaves
    // out folder.json, which is a directory despite its name, and sorting by name makes the exact
    // comparison possible.
    QStringList left = QDir(dir).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left, (QStringList{QStringLiteral("broken.json"), QStringLiteral("r3.json")}));
    // r2's "already exists" answer counts as done, and r3 belongs to another book, so nothing
    // holds this book's mark at pending.
    EXPECT_EQ(env.localBook()->alreadySendResult(), 2);
    bool stored = false;
    for (const Json &r : env.server.results())
        stored = stored || r.value("resultId", "") == "r1";
    EXPECT_TRUE(stored);

    // What was refused and what is broken are tried again at every run.
    const QuestionBookSync::ResultReport again = runTask(QuestionBookSync::getInstance()._sendQuestionResults());
    EXPECT_EQ(again.sent, 0);
    EXPECT_EQ(again.kept, 1);
    EXPECT_EQ(again.broken, 1);
}

// The result is sent while a book task of the same run waits for the
// server; the task, holding the row as the run read it, must not write the
// old "pending" mark back once the result file is gone.
TEST(QuestionBookSync, AResultSentDuringABookTaskStaysSent)
{
    for (const char *step : {"download", "upload", "conflict"}) {
        SCOPED_TRACE(step);
        QuestionSyncEnv env;
        const QString kind = QString::fromLatin1(step);
        // Stays null for the two upload cases, and later selects both which step is called and
        // which outcome is checked.
        PublishedQuestionBookPtr server;
        if (kind == QLatin1String("download")) {
            env.storeLocal(env.makeBook(env.otherId, env.t(10)), QStringLiteral("v1"), 1);
            server = env.makeBook(env.otherId, env.t(20));
            server->setTitle(QStringLiteral("Fire drill, second edition"));
            env.serverPutBook(server, QStringLiteral("v1"), 2, {{env.userId, 1}});
        } else {
            // Ann's own book, answered by Ann herself.
            if (kind == QLatin1String("conflict"))
                env.serverPutBook(env.makeBook(env.userId, env.t(10)), QStringLiteral("v1"), 5);
            else
                env.serverPutBook(env.makeBook(env.userId, env.t(5)), QStringLiteral("v1"), 1);
            // At t(50) the local copy is later than the server's t(10) or t(5). Its base revision
            // 1 matches the server in the upload case and lags behind revision 5 in the conflict
            // case.
            env.storeLocal(env.makeBook(env.userId, env.t(50)), QStringLiteral("v1"), 1);
        }
        runTask(PublishedQuestionBookDatabase().setAdditionalValue(env.bookId, env.userId,
                                                                   QStringLiteral("alreadySendResult"), Json(1)));
        // Taken before the result is sent, so it keeps the mark 1 while the row moves on to 2.
        // Handing this old copy to the book task replays the overlap in a fixed order, without
        // depending on timing.
        const PublishedQuestionBookPtr snapshot = env.localBook();
        ASSERT_EQ(snapshot->alreadySendResult(), 1);

        writeResult(env, QStringLiteral("r1.json"), resultRequest(env.bookId, QStringLiteral("r1"), 7));
        const QuestionBookSync::ResultReport report = runTask(QuestionBookSync::getInstance()._sendQuestionResults());
        ASSERT_EQ(report.sent, 1);
        ASSERT_EQ(env.localBook()->alreadySendResult(), 2);

        if (server) {
            runTask(QuestionBookSync::getInstance().downloadQuestionBookFromServer(snapshot, server));
        } else {
            EXPECT_TRUE(runTask(QuestionBookSync::getInstance().uploadQuestionBookToServer(snapshot, nullptr)));
        }
        env.settleQuestions();
        const auto after = env.localBook();
        EXPECT_EQ(after->alreadySendResult(), 2) << "the pending mark came back";
        if (server) {
            EXPECT_EQ(after->title(), QStringLiteral("Fire drill, second edition"));
        } else {
            // The upload over revision 1 makes 2. The conflict is sent again over 5 and makes 6.
            // This also shows that the task really wrote to the row, so the mark did not survive
            // merely because nothing was stored.
            EXPECT_EQ(after->baseRevision(), kind == QLatin1String("conflict") ? 6 : 2);
        }
    }
}

TEST(QuestionBookSync, AnUnansweredResultStaysAndTheBookStaysUnmarked)
{
    QuestionSyncEnv env;
    env.serverPutBook(env.makeBook(env.otherId, env.t(30)), QStringLiteral("v1"), 1, {{env.userId, 1}});
    env.runQuestionSync();
    writeResult(env, QStringLiteral("r1.json"), resultRequest(env.bookId, QStringLiteral("r1"), 7));
    FolvanexServer::Fault drop;
    drop.drop = true;
    drop.times = 10; // the client tries a dropped request again
    env.server.addFault(QStringLiteral("/api/saveQAEXResult"), drop);
    const QuestionBookSync::ResultReport report = runTask(QuestionBookSync::getInstance()._sendQuestionResults());
    EXPECT_EQ(report.kept, 1);
    EXPECT_TRUE(QFileInfo::exists(QuestionDirs::publishedResultUserPath(env.userId) + QStringLiteral("/r1.json")));
    // Without a reply nobody knows whether the server took the result, so the file is kept for
    // another try and the mark must not move to 2.
    EXPECT_EQ(env.localBook()->alreadySendResult(), 0);
}

} // namespace
