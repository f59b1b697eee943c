/*
 * Checks what becomes of a finished book's result when it is sent: the server takes it, it is kept
 * as a file for a later synchronisation, or it can be neither sent nor kept. Each test publishes a
 * one-question book, lets finishedRequest answer it and build the request, and then sends that
 * request under changed conditions on the server, the disk or the database. The end is read from
 * the report, from the book's alreadySendResult state (2 sent, 1 kept, 0 neither) and from the
 * user's result folder. The request is built before anything is spoiled, so a failure meets the
 * sending and not the run of the book.
 */
#include "runner_env.h"

#include "runner/result_sender.h"
#include "runner/answer_states/selection_result.h"

#include <gtest/gtest.h>

using namespace runner_fixture;

namespace {

// Runs the published book to its end with the first answer of every Select
// question picked, and builds its request.
Json finishedRequest(RunnerServerEnv &env, const PublishedQuestionBookPtr &book)
{
    // With identity as the random source nothing is shuffled, so the same book runs the same way
    // each time.
    ExecQuestionModel model(book, identity());
    model.initQuestionsNow();
    // The loop ends when advance has passed the last question and currentQuestion gives null.
    while (const Question *current = model.currentQuestion()) {
        // A state of another kind fails the cast and stays as it started. A Select question needs
        // at least one answer here, because front is read unchecked.
        if (auto state = std::dynamic_pointer_cast<SelectionResult>(model.currentResult()))
            state->resluts[current->answers->front().id] = true;
        model.advance();
    }
    // The record may refer into the model, so the request is built while the model still lives;
    // the Json leaves by value.
    const QuestionBookResult &record = model.getQuestionBookResult(env.userId, UserEnvironment());
    return ResultSender::createRequest(model, record);
}

} // namespace

// Each case gets an environment of its own, so faults, stored rows and result files do not leak
// into the next one.
TEST(ResultSending, RepliesDecideBetweenSentAndKept)
{
    struct Case {
        const char *name;
        std::optional<FolvanexServer::Fault> fault;
        ResultSender::Outcome outcome;
        // The expected alreadySendResult value after the first attempt.
        qint64 state;
    };
    // This fault sets a failure code in the body alone, while httpError below also sets the HTTP
    // status. Both must lead to a kept result. The message matters too: a 500 saying that the
    // result already exists counts as sent, as the next test shows.
    FolvanexServer::Fault other;
    other.body = Json{{"code", 500}, {"message", "database is busy"}};
    FolvanexServer::Fault httpError;
    httpError.status = 500;
    httpError.body = Json{{"code", 500}, {"message", "Internal error"}};
    FolvanexServer::Fault drop;
    drop.drop = true;
    drop.times = 10; // every attempt of the client's retries
    const std::vector<Case> cases{
        {"accepted", std::nullopt, ResultSender::Outcome::sent, 2},
        {"500 with another message", other, ResultSender::Outcome::kept, 1},
        {"HTTP 500", httpError, ResultSender::Outcome::kept, 1},
        {"dropped connection", drop, ResultSender::Outcome::kept, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunnerServerEnv env;
        const Question q = question("Select", {choice("A", "a", true), choice("B", "b")}, {}, false, 3);
        PublishedQuestionBookPtr book = env.publish({q}, {{*q.questionId, 3}});
        const Json request = finishedRequest(env, book);
        // The accepted case carries no fault, so the local server answers in its normal way.
        if (c.fault)
            env.server.addFault(QStringLiteral("/api/saveQAEXResult"), *c.fault);
        ResultSender sender(ApiService::_getInstance());
        const ResultSender::Report report = runTask(sender.send(request, book, env.userId));
        EXPECT_EQ(report.outcome, c.outcome);
        // Stops the test here on a null book, which the next line would dereference.
        ASSERT_TRUE(report.book);
        EXPECT_EQ(report.book->alreadySendResult(), c.state);
        EXPECT_EQ(env.localBook()->alreadySendResult(), c.state);
        const QString resultId = QString::fromStdString(request["resultId"].get<std::string>());
        if (c.outcome == ResultSender::Outcome::sent) {
            EXPECT_TRUE(env.resultFiles().isEmpty());
            continue;
        }
        // Kept exactly as the request, and the next synchronisation sends it
        // and deletes it.
        ASSERT_EQ(env.resultFiles(), QStringList{resultId + QStringLiteral(".json")});
        const QByteArray file = RunnerServerEnv::read(QuestionDirs::publishedResultUserPath(env.userId)
                                                      + QLatin1Char('/') + env.resultFiles().front());
        // Compares the raw text, so a change of formatting alone would fail as well.
        EXPECT_EQ(file.toStdString(), request.dump());
        // The dropped connection is set for 10 times and may have some left, which would hit the
        // resend too.
        env.server.clearFaults();
        const QuestionBookSync::ResultReport resent = runTask(QuestionBookSync::getInstance()._sendQuestionResults());
        EXPECT_EQ(resent.sent, 1);
        EXPECT_TRUE(env.resultFiles().isEmpty());
        EXPECT_EQ(env.localBook()->alreadySendResult(), 2);
    }
}

// The book is published with limitToOne, so one user may answer it once. A refusal because the
// server already holds a result must end as sent, or the client would keep a file that can never
// be accepted.
TEST(ResultSending, AResultTheServerHoldsAlreadyCountsAsSent)
{
    RunnerServerEnv env;
    const Question q = question("Select", {choice("A", "a", true)}, {}, false, 1);
    PublishedQuestionBookPtr book = env.publish({q}, {{*q.questionId, 1}}, true, true);
    const Json request = finishedRequest(env, book);
    ResultSender sender(ApiService::_getInstance());
    // The first sending has to succeed, otherwise the second one would not be a repeat.
    ASSERT_EQ(runTask(sender.send(request, book, env.userId)).outcome, ResultSender::Outcome::sent);
    // The same result again: the server answers 500 "result already exists".
    runTask(PublishedQuestionBookDatabase().setAdditionalValue(env.bookId, env.userId,
                                                               QStringLiteral("alreadySendResult"), Json(0)));
    const ResultSender::Report again = runTask(sender.send(request, book, env.userId));
    EXPECT_EQ(again.outcome, ResultSender::Outcome::sent);
    // The stored state was put back to 0 before the repeat, so the 2 found here comes from the
    // second sending.
    EXPECT_EQ(env.localBook()->alreadySendResult(), 2);
    EXPECT_TRUE(env.resultFiles().isEmpty());
    // A second answer of a once-only book is refused the same way.
    const Json second = finishedRequest(env, book);
    EXPECT_EQ(runTask(sender.send(second, book, env.userId)).outcome, ResultSender::Outcome::sent);
    EXPECT_TRUE(env.resultFiles().isEmpty());
}

// Sending and keeping both fail here: the connection drops, and the result folder cannot be made
// because a file has its name.
TEST(ResultSending, AFileThatCannotBeWrittenLeavesTheBookUnmarked)
{
    RunnerServerEnv env;
    const Question q = question("Select", {choice("A", "a", true)}, {}, false, 1);
    PublishedQuestionBookPtr book = env.publish({q}, {{*q.questionId, 1}});
    const Json request = finishedRequest(env, book);
    // The user's result folder is taken by a plain file.
    const QString folder = QuestionDirs::publishedResultUserPath(env.userId);
    // Creates just the parent folder, which leaves the last part of the path free for the blocking
    // file.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FolvanexServer::Fault drop;
    drop.drop = true;
    drop.times = 10; // every attempt of the client's retries
    env.server.addFault(QStringLiteral("/api/saveQAEXResult"), drop);
    ResultSender sender(ApiService::_getInstance());
    const ResultSender::Report report = runTask(sender.send(request, book, env.userId));
    EXPECT_EQ(report.outcome, ResultSender::Outcome::notKept);
    EXPECT_FALSE(report.error.isEmpty());
    // State 1 goes with a kept file. No file exists here, so the state stays 0.
    EXPECT_EQ(env.localBook()->alreadySendResult(), 0);
}

TEST(ResultSending, TheStateReachesTheBookHandedInWhateverTheRowDoes)
{
    // The book handed in is the book list's own entry: it carries the state
    // in every case, and a row that cannot take it is reported, not thrown.
    struct Case {
        const char *name;
        const char *spoil; // SQL run on the book's row before the sending
        // Whether the report must carry a text in stateError. The outcome is sent either way,
        // because the server has taken the result.
        bool stateError;
        bool rowHoldsState;
    };
    // The cases differ in where the row fails. Broken additional values are replaced by the write;
    // missing scores let the write pass without an error but spoil reading the row again; a
    // deleted row or the aborting trigger stops the write itself.
    const std::vector<Case> cases{
        {"plain", nullptr, false, true},
        {"additional values that cannot be read", "UPDATE PUBLISHED_QUESTION_BOOK SET additionalValues = '{not json'",
         false, true},
        {"a row that cannot be read again", "UPDATE PUBLISHED_QUESTION_BOOK SET scores = NULL", false, false},
        {"the row gone", "DELETE FROM PUBLISHED_QUESTION_BOOK", true, false},
        {"a database that refuses the write",
         "CREATE TRIGGER refuse BEFORE UPDATE ON PUBLISHED_QUESTION_BOOK BEGIN SELECT RAISE(ABORT, 'disk full'); END",
         true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunnerServerEnv env;
        const Question q = question("Select", {choice("A", "a", true)}, {}, false, 1);
        PublishedQuestionBookPtr book = env.publish({q}, {{*q.questionId, 1}}, true, true);
        const Json request = finishedRequest(env, book);
        // Runs after publishing and after the request is built, since both need a sound row. The
        // statements name no book, which is enough while the fresh environment holds one.
        if (c.spoil)
            PublishedQuestionBookDatabase().databaseNow().execute(QString::fromLatin1(c.spoil), {});
        ResultSender sender(ApiService::_getInstance());
        ResultSender::Report report;
        // The report is declared outside the macro so that the checks below can still read it.
        ASSERT_NO_THROW(report = runTask(sender.send(request, book, env.userId)));
        EXPECT_EQ(report.outcome, ResultSender::Outcome::sent);
        // Looks at the very object passed to send, not at a copy read back from the database.
        EXPECT_EQ(book->alreadySendResult(), 2);
        ASSERT_TRUE(report.book);
        EXPECT_EQ(report.book->alreadySendResult(), 2);
        EXPECT_EQ(!report.stateError.isEmpty(), c.stateError) << report.stateError.toStdString();
        // The row is read just where it can hold the state; in the other cases it is gone,
        // unreadable or unchanged.
        if (c.rowHoldsState) {
            EXPECT_EQ(env.localBook()->alreadySendResult(), 2);
            EXPECT_NE(report.book, book) << "read again from its row";
        }
    }
}
