// Another account signs in while the question-book work of the first one
// waits for the server. Whatever is still to do belongs to the first account:
// nothing more goes out in the second one's session, nothing lands in the
// second one's folders or rows, and what was not done is done by the first
// account's next run.

#include "question_sync_env.h"

#include "studio/exam_result_list.h"
#include "studio/questionnaire_result_list.h"

#include <QDirIterator>

#include <memory>

namespace {

// Signs Bob in while the server answers the `nth` request whose path
// contains `path`; `*at` becomes the number of requests the server had seen
// by then.
void switchAt(QuestionSyncEnv &env, const QString &path, int nth, std::shared_ptr<qsizetype> at)
{
    auto seen = std::make_shared<int>(0);
    FolvanexServer::Fault fault;
    fault.times = 1000;
    fault.whileWaiting = [&env, seen, nth, at] {
        if (++*seen != nth)
            return;
        *at = env.server.requests().size();
        env.signInAs(env.otherId);
    };
    env.server.addFault(path, fault);
}

// The API requests the server received after the switch.
QStringList apiCallsAfter(QuestionSyncEnv &env, qsizetype at)
{
    QStringList out;
    const QList<FolvanexServer::Request> all = env.server.requests();
    for (qsizetype i = at; i < all.size(); ++i)
        if (all[i].path.startsWith(QLatin1String("/api/")))
            out << all[i].path;
    return out;
}

// Files anywhere under Bob's published folder.
QStringList filesOfBob(QuestionSyncEnv &env)
{
    QStringList out;
    QDirIterator it(QuestionDirs::publishedUserPath(env.otherId), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

struct BookStep {
    const char *name;
    const char *path; // the request during which Bob signs in
    int nth;
};

TEST(QuestionAccountSwitch, BookTasksStopInTheirOwnAccountAtEveryWait)
{
    const std::vector<BookStep> steps = {
        {"create", "/api/getDownloadRepositoryContentUrl", 1},
        {"create", "/storage/", 1},
        {"create", "/api/getDownloadRepositoryContentUrl", 2},
        {"download", "/api/getDownloadRepositoryContentUrl", 1},
        {"download", "/storage/", 1},
        {"download", "/api/getDownloadRepositoryContentUrl", 3},
        {"upload", "/api/uploadRepositoryItem", 1},
        {"upload", "/api/getUploadRepositoryContentUrl", 1},
        {"upload", "/storage/", 2},
        {"conflict", "/api/uploadRepositoryItem", 1},
    };
    for (const BookStep &step : steps) {
        SCOPED_TRACE(std::string(step.name) + " at " + step.path + " #" + std::to_string(step.nth));
        QuestionSyncEnv env;
        const QString ann = env.userId;
        const QString kind = QString::fromLatin1(step.name);
        std::function<QCoro::Task<>()> work;
        if (kind == QLatin1String("create")) {
            auto shared = env.makeBook(env.otherId, env.t(30));
            env.serverPutBook(shared, QStringLiteral("v1"), 1, {{ann, 1}});
            work = [shared] { return QuestionBookSync::getInstance().createLocalQuestionBook(shared); };
        } else if (kind == QLatin1String("download")) {
            env.storeLocal(env.makeBook(env.otherId, env.t(10)), QStringLiteral("v1"), 1);
            auto newer = env.makeBook(env.otherId, env.t(20), QStringLiteral("v2"));
            env.serverPutBook(newer, QStringLiteral("v2"), 2, {{ann, 1}});
            auto local = env.localBook();
            work = [local, newer] { return QuestionBookSync::getInstance().downloadQuestionBookFromServer(local, newer); };
        } else {
            if (kind == QLatin1String("conflict")) {
                env.serverPutBook(env.makeBook(ann, env.t(10)), QStringLiteral("v1"), 5);
                env.storeLocal(env.makeBook(ann, env.t(50)), QStringLiteral("v1"), 2);
            } else {
                env.storeLocal(env.makeBook(ann, env.t(10)), QStringLiteral("v1"));
            }
            auto local = env.localBook();
            work = [local]() -> QCoro::Task<> { co_await QuestionBookSync::getInstance().uploadQuestionBookToServer(local, nullptr); };
        }
        auto at = std::make_shared<qsizetype>(-1);
        switchAt(env, QString::fromLatin1(step.path), step.nth, at);
        try {
            runTask(work());
        } catch (const std::exception &) {
            // A step that stops says why; the run logs it.
        }
        env.settleQuestions();
        ASSERT_GE(*at, 0) << "the switch never came";
        EXPECT_EQ(apiCallsAfter(env, *at), QStringList()) << "sent in Bob's session";
        EXPECT_EQ(filesOfBob(env), QStringList()) << "stored in Bob's folder";
        EXPECT_FALSE(runTask(PublishedQuestionBookDatabase().getBook(env.bookId, env.otherId)));
        env.server.clearFaults();

        // Ann's next run does what was left.
        env.signInAs(ann);
        env.runQuestionSync();
        ASSERT_TRUE(env.localBook());
        EXPECT_TRUE(env.localBook()->existsImages());
    }
}

void writeResult(QuestionSyncEnv &env, const QString &name, const QString &resultId)
{
    Json result{{"id", resultId.toStdString()}, {"score", 5}, {"perfectScore", 10}, {"answers", Json::array()}};
    Json request{{"bookId", env.bookId.toStdString()}, {"revisionId", 1}, {"date", "2026-01-02T10:00:00.000Z"},
                 {"overwritable", true}, {"resultId", resultId.toStdString()},
                 {"result", QByteArray::fromStdString(result.dump()).toBase64().toStdString()}};
    const QString dir = QuestionDirs::publishedResultUserPath(env.userId);
    QDir().mkpath(dir);
    QFile f(dir + QLatin1Char('/') + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(request.dump()));
}

QStringList resultFiles(const QString &userId)
{
    return QDir(QuestionDirs::publishedResultUserPath(userId)).entryList(QDir::Files, QDir::Name);
}

TEST(QuestionAccountSwitch, StoredResultsAreSentOnlyInTheirOwnAccountsSession)
{
    for (int nth : {1, 2}) {
        SCOPED_TRACE(nth);
        QuestionSyncEnv env;
        const QString ann = env.userId;
        env.serverPutBook(env.makeBook(env.otherId, env.t(30)), QStringLiteral("v1"), 1, {{ann, 1}});
        env.runQuestionSync();
        runTask(PublishedQuestionBookDatabase().setAdditionalValue(env.bookId, ann, QStringLiteral("alreadySendResult"), Json(1)));
        writeResult(env, QStringLiteral("a.json"), QStringLiteral("r1"));
        writeResult(env, QStringLiteral("b.json"), QStringLiteral("r2"));

        auto at = std::make_shared<qsizetype>(-1);
        switchAt(env, QStringLiteral("/api/saveQAEXResult"), nth, at);
        runTask(QuestionBookSync::getInstance()._sendQuestionResults());
        ASSERT_GE(*at, 0);
        EXPECT_EQ(apiCallsAfter(env, *at), QStringList()) << "a result went out in Bob's session";
        for (const Json &r : env.server.results())
            EXPECT_EQ(r.value("userId", ""), ann.toStdString()) << "Ann's answers were stored as Bob's";
        // The file whose reply came after the switch stays, as does every
        // later one.
        EXPECT_EQ(resultFiles(ann), nth == 1 ? (QStringList{QStringLiteral("a.json"), QStringLiteral("b.json")})
                                             : QStringList{QStringLiteral("b.json")});
        env.server.clearFaults();

        // Back with Ann, the rest is settled: sent or found already there.
        env.signInAs(ann);
        const QuestionBookSync::ResultReport report = runTask(QuestionBookSync::getInstance()._sendQuestionResults());
        EXPECT_EQ(report.kept + report.broken, 0);
        EXPECT_EQ(resultFiles(ann), QStringList());
        // The server keeps each user's latest answer to a book: Ann's.
        ASSERT_EQ(env.server.results().size(), 1);
        EXPECT_EQ(env.server.results()[0].value("resultId", ""), "r2");
        EXPECT_EQ(env.server.results()[0].value("userId", ""), ann.toStdString());
        EXPECT_EQ(env.localBook()->alreadySendResult(), 2);
    }
}

// A summary list reloaded for Ann that arrives once Bob is signed in is
// shown to nobody.
TEST(QuestionAccountSwitch, ResultListsShowNoSummariesOfAnAccountNoLongerSignedIn)
{
    QuestionSyncEnv env;
    const QString ann = env.userId;
    env.serverPutBook(env.makeBook(ann, env.t(10)), QStringLiteral("v1"), 1, {{env.otherId, 1}});
    env.signInAs(env.otherId);
    Json result{{"id", "r1"}, {"score", 5}, {"perfectScore", 10}, {"answers", Json::array()}};
    Json request{{"bookId", env.bookId.toStdString()}, {"revisionId", 1}, {"date", "2026-01-02T10:00:00.000Z"},
                 {"overwritable", true}, {"resultId", "r1"},
                 {"result", QByteArray::fromStdString(result.dump()).toBase64().toStdString()}};
    ASSERT_EQ(runTask(ApiService::_getInstance().sendQuestionResult(request)).code, 200);
    env.signInAs(ann);

    ExamResultList exams({}, nullptr, false);
    runTask(exams.reload());
    ASSERT_EQ(exams.state().size(), 1u) << "Ann's summary";

    auto at = std::make_shared<qsizetype>(-1);
    switchAt(env, QStringLiteral("/api/getLastExaminationResult"), 1, at);
    runTask(exams.reload());
    ASSERT_GE(*at, 0);
    EXPECT_TRUE(exams.state().empty()) << "Ann's summaries shown to Bob";

    // Bob's own reload shows his (none: he owns no book).
    runTask(exams.reload());
    EXPECT_TRUE(exams.state().empty());
    env.signInAs(ann);
    runTask(exams.reload());
    EXPECT_EQ(exams.state().size(), 1u);

    QuestionnaireResultList questionnaires({}, nullptr, false);
    env.server.setReply(QStringLiteral("/api/getLastQuestionnaireResult"),
                        Json{{"code", 200}, {"message", "success"}, {"response", Json::array({Json::object()})}});
    runTask(questionnaires.reload());
    ASSERT_EQ(questionnaires.state().size(), 1u);
    switchAt(env, QStringLiteral("/api/getLastQuestionnaireResult"), 1, at);
    runTask(questionnaires.reload());
    EXPECT_TRUE(questionnaires.state().empty());
}

} // namespace
