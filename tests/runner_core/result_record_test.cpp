/*
 * Checks the record a finished run produces and the request that carries it. One test pins the
 * JSON text byte for byte, one compares the points of an exam and a questionnaire with what their
 * records hold, and one wraps a record into a request and decodes it again. Where a model is used,
 * the states are filled first, the model is advanced past the last question, and then the record
 * is asked for.
 */
#include "runner_env.h"

#include "runner/result_sender.h"
#include "runner/answer_states/free_text_question_exec_result.h"
#include "runner/answer_states/selection_result.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace runner_fixture;

TEST(ResultRecord, JsonIsByteExact)
{
    QuestionBookResult record;
    record.id = QStringLiteral("6f1c2a9e-3b4d-4e5f-8a6b-7c8d9e0f1a2b");
    record.bookId = QStringLiteral("0a0a0a0a-1111-4222-8333-444455556666");
    record.revisionId = 3;
    record.userId = QStringLiteral("u-7");
    const QDateTime start(QDate(2025, 3, 4), QTime(5, 6, 7, 123), Qt::UTC);
    record.startTime = QuestionBookResult::timeText(start);
    // The same instant reads nine hours later in Tokyo, yet timeText has to give UTC: 05:06:07.123
    // plus 125 seconds is 05:08:12.123Z.
    record.endTime = QuestionBookResult::timeText(start.addSecs(125).toTimeZone(QTimeZone("Asia/Tokyo")));
    record.score = 5;
    record.perfectScore = 12;
    UserAnswer text(true, QStringLiteral("q-1"), QStringLiteral("FreeText"), 0, false);
    text.id = QStringLiteral("a-1");
    // Mixes characters that JSON must escape (quote, line break, tab) with ones expected to stay
    // as they are (Japanese letters and the slash).
    text.values = QStringList{QStringLiteral("東京へ \"行く\"\n二行目\t/")};
    // Passed as correct and as skipped: the golden text expects "correct":false, so skipping wins.
    UserAnswer skipped(true, QStringLiteral("q-2"), QStringLiteral("Select"), 7, true);
    skipped.id = QStringLiteral("a-2");
    skipped.score = 7; // the book's points, filled in after the answer was made
    // An empty list is written as "indexes":[], while the free text answer, which sets no indexes,
    // has no such key at all.
    skipped.indexes = QList<qint64>{};
    UserAnswer order(true, QStringLiteral("q-3"), QStringLiteral("Order"), 5, false);
    order.id = QStringLiteral("a-3");
    order.indexes = QList<qint64>{2, 0, 1};
    record.answers = {text, skipped, order};
    record.environment.OSVer = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    record.environment.folvaneVer = QStringLiteral("Folvane X 1.2.3.45");

    // The raw strings need the delimiter j because the text contains (bookworm)" and a plain raw
    // string would end there. The platform is not set above, so its value here is the default.
    const QString golden = QString::fromUtf8(
        R"j({"id":"6f1c2a9e-3b4d-4e5f-8a6b-7c8d9e0f1a2b","bookId":"0a0a0a0a-1111-4222-8333-444455556666",)j"
        R"j("revisionId":3,"userId":"u-7","startTime":"2025-03-04T05:06:07.123Z","endTime":"2025-03-04T05:08:12.123Z",)j"
        R"j("score":5,"perfectScore":12,"answers":[)j"
        R"j({"id":"a-1","questionId":"q-1","questionType":"FreeText","skip":false,"correct":true,"score":0,)j"
        R"j("values":["東京へ \"行く\"\n二行目\t/"]},)j"
        R"j({"id":"a-2","questionId":"q-2","questionType":"Select","skip":true,"correct":false,"score":7,"indexes":[]},)j"
        R"j({"id":"a-3","questionId":"q-3","questionType":"Order","skip":false,"correct":true,"score":5,"indexes":[2,0,1]}],)j"
        R"j("environment":{"platform":"Windows","OSVer":"Debian GNU/Linux 12 (bookworm)","folvaneVer":"Folvane X 1.2.3.45"}})j");
    EXPECT_EQ(record.toJsonString(), golden);
    EXPECT_EQ(record.toJsonString().toUtf8(), golden.toUtf8());
}

TEST(ResultRecord, ModelBuildsItOnceFromTheAnswers)
{
    // An exam of three questions worth 2, 3 and (not in the table) nothing:
    // the first right, the second right but skipped, the third wrong.
    const Question a = question("Select", {choice("A", "a", true), choice("B", "b")}, {}, false, 0);
    const Question b = question("SelPic", {choice("A", "a", true)}, {}, false, 0);
    const Question c = question("Select", {choice("A", "a", true), choice("B", "b")}, {}, false, 0);
    auto book = std::make_shared<QuestionBook>(QStringLiteral("Quiz"), QStringLiteral("Exam"), 10, std::nullopt,
                                               std::vector<Question>{a, b, c});
    // The third question is missing from the table and earns 0, so the most that can be reached is
    // 2 + 3 = 5.
    book->scores.insert(*a.questionId, 2);
    book->scores.insert(*b.questionId, 3);
    ExecQuestionModel model = ExecQuestionModel::preview(book, identity());
    model.initQuestionsNow();
    std::dynamic_pointer_cast<SelectionResult>(model.resultFor(a))->resluts[QStringLiteral("A")] = true;
    auto second = std::dynamic_pointer_cast<SelectionResult>(model.resultFor(b));
    second->resluts[QStringLiteral("A")] = true;
    second->skip = true;
    std::dynamic_pointer_cast<SelectionResult>(model.resultFor(c))->resluts[QStringLiteral("B")] = true;
    model.startTime = QDateTime::currentDateTime().addSecs(-59);
    for (int i = 0; i < 3; ++i)
        model.advance();
    EXPECT_EQ(model.currentIndex, -1);
    ASSERT_TRUE(model.endTime);
    EXPECT_EQ(model.exectime(), 0); // 59 seconds are 0 whole minutes
    EXPECT_EQ(model.totalScore(), 2);

    // The copy is taken before the record exists and still shares it: the record is built through
    // the copy, and the later call on model, with another user, returns the same id.
    ExecQuestionModel published = model.copy();
    const QuestionBookResult &record = published.getQuestionBookResult(QStringLiteral("-1"), UserEnvironment());
    EXPECT_EQ(record.revisionId, -1); // a preview
    EXPECT_EQ(record.userId, QStringLiteral("-1"));
    EXPECT_EQ(record.score, 2);
    EXPECT_EQ(record.perfectScore, 5);
    ASSERT_EQ(record.answers.size(), 3u);
    // The answers' points add up to 2 + 3 + 0 = 5 while the record's score is 2, because the
    // skipped 3 do not count. Summing the answers therefore does not give the score.
    EXPECT_EQ(record.answers[1].score, 3); // a skipped answer carries the book's points
    EXPECT_TRUE(record.answers[1].skip);
    EXPECT_FALSE(record.answers[1].correct);
    EXPECT_EQ(record.answers[2].score, 0);
    // Built once: every copy hands out the same record.
    EXPECT_EQ(model.getQuestionBookResult(QStringLiteral("other"), UserEnvironment()).id, record.id);

    // A questionnaire earns no total, but its record still counts the points
    // of its answers.
    book->type = QStringLiteral("Ques");
    // The changed type needs a new model, since the first one keeps the record it has already
    // built.
    ExecQuestionModel ques = ExecQuestionModel::preview(book, identity());
    ques.initQuestionsNow();
    std::dynamic_pointer_cast<SelectionResult>(ques.resultFor(a))->resluts[QStringLiteral("A")] = true;
    ques.advance();
    ques.advance();
    ques.advance();
    EXPECT_EQ(ques.totalScore(), 0);
    EXPECT_EQ(ques.getQuestionBookResult(QStringLiteral("-1"), UserEnvironment()).score, 2);
}

TEST(ResultRecord, RequestCarriesTheRecordAsBase64)
{
    auto book = std::make_shared<PublishedQuestionBook>();
    book->id = QStringLiteral("0a0a0a0a-1111-4222-8333-444455556666");
    book->revisionId = 4;
    book->type = QStringLiteral("Ques");
    book->setQuestionRecords({question("FreeText", {})});
    book->additionalValues["limitToOneResponse"] = true;
    ExecQuestionModel model(book, identity());
    model.initQuestionsNow();
    std::dynamic_pointer_cast<FreeTextQuestionExecResult>(model.currentResult())->text = QStringLiteral("はい");
    // An explicit end time makes the date in the request predictable; 6 ms must come out as .006.
    model.advance(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC));
    const QuestionBookResult &record = model.getQuestionBookResult(QStringLiteral("u-1"), UserEnvironment());
    const Json request = ResultSender::createRequest(model, record);
    // The test does not fix the result id, so it is taken from the record. The Base64 text comes
    // after the head, so it is left out of this comparison and decoded below.
    const std::string head = std::string(R"j({"bookId":"0a0a0a0a-1111-4222-8333-444455556666","revisionId":4,)j")
        + R"j("date":"2026-01-02T03:04:05.006Z","overwritable":false,"resultId":")j" + record.id.toStdString()
        + R"j(","result":")j";
    EXPECT_EQ(request.dump().substr(0, head.size()), head);
    const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(request["result"].get<std::string>()));
    EXPECT_EQ(QString::fromUtf8(decoded), record.toJsonString());
    // fromBase64 also accepts text without padding, so the decoding above would not notice if it
    // were missing; a length divisible by four does show it.
    EXPECT_EQ(request["result"].get<std::string>().size() % 4, 0u);
}
