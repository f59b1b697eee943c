/*
 * Checks that an unfinished run can be written to the preference store and picked up again. A
 * shared fixture builds one book and gives out either an untouched run or one with answers, skips,
 * a position and 90 seconds spent. pauseRecord turns a run into a record, the record passes
 * through a ResultDataHandler or plain JSON, and restore puts it into a newly initialised run of
 * the same book. States are compared as JSON text. Further tests damage single fields of a good
 * record, or check which account a stored record is offered to.
 */
#include "runner_env.h"

#include "runner/result_data_handler.h"
#include "base/sp_util.h"
#include "runner/answer_states/connect_question_exec_result.h"
#include "runner/answer_states/fill_blank_exec_result.h"
#include "runner/answer_states/free_text_question_exec_result.h"
#include "runner/answer_states/order_question_exec_result.h"
#include "runner/random_pick.h"
#include "runner/answer_states/scale_question_exec_result.h"
#include "runner/answer_states/selection_result.h"

#include <gtest/gtest.h>

using namespace runner_fixture;

namespace {

// A published book with one question of every kind, with answers given to
// all but the last.
struct PausedRun {
    PublishedQuestionBookPtr book = std::make_shared<PublishedQuestionBook>();
    // The tests address these questions by position, for example 5 for Connect and 8 for Scale, so
    // a change of order here means changing the indexes in answered() and in the tests too.
    std::vector<Question> questions{
        question("Select", {choice("A", "a", true), choice("B", "b")}),
        question("SelPic", {choice("A", "a", true), choice("B", "b")}),
        question("Point", {choice("A", "a", true), choice("B", "b")}),
        question("Selective", {choice("A", "a", true), choice("B", "b")}),
        question("Order", {choice("o1", "1"), choice("o2", "2"), choice("o3", "3")}),
        question("Connect", {pairOf("1", "a", "x"), pairOf("11", "b", "y")}),
        question("FillBlank", {blank("b1", {"x"}), blank("b2", {"y"})}),
        question("FreeText", {}),
        question("Scale", {}),
    };

    PausedRun()
    {
        book->id = QStringLiteral("0a0a0a0a-1111-4222-8333-444455556666");
        book->revisionId = 5;
        book->type = QStringLiteral("Exam");
        book->setQuestionRecords(questions);
    }
    ExecQuestionModel fresh(RandomPick random = identity()) const
    {
        ExecQuestionModel model(book, std::move(random));
        model.initQuestionsNow();
        return model;
    }
    ExecQuestionModel answered() const
    {
        ExecQuestionModel model = fresh();
        // The first four kinds share one state type. For another index the cast would give null,
        // and the answer could not be set through it.
        auto sel = [&](int i) { return std::dynamic_pointer_cast<SelectionResult>(model.resultFor(questions[size_t(i)])); };
        sel(0)->resluts[QStringLiteral("B")] = true;
        sel(1)->resluts[QStringLiteral("A")] = true;
        sel(2)->resluts[QStringLiteral("B")] = true;
        // Selective starts with A already chosen, so moving the answer to B means clearing A too.
        sel(3)->resluts[QStringLiteral("A")] = false;
        sel(3)->resluts[QStringLiteral("B")] = true;
        auto order = std::dynamic_pointer_cast<OrderQuestionExecResult>(model.resultFor(questions[4]));
        // Swapping the ends gives an order other than the initial one, so a restore that lost it
        // would show up.
        std::swap(order->resluts[0], order->resluts[2]);
        std::dynamic_pointer_cast<ConnectQuestionExecResult>(model.resultFor(questions[5]))->pairs = {{"r_11", "l_1"}};
        std::dynamic_pointer_cast<FillBlankExecResult>(model.resultFor(questions[6]))->resluts = {{"b1", "x"}};
        std::dynamic_pointer_cast<FreeTextQuestionExecResult>(model.resultFor(questions[7]))->text =
            QStringLiteral("途中\nまで");
        std::dynamic_pointer_cast<ScaleQuestionExecResult>(model.resultFor(questions[8]))->value = 5;
        // These two questions also hold answers, so the skip mark must be kept beside the value
        // and not instead of it.
        model.resultFor(questions[1])->skip = true;
        model.resultFor(questions[4])->skip = true;
        model.currentIndex = 8;
        // Starting 90 seconds in the past makes the record's duration at least 90000 ms, without
        // waiting in the test.
        model.startTime = QDateTime::currentDateTime().addSecs(-90);
        return model;
    }
};

// What a state keeps, to compare two runs.
std::string kept(const ExecQuestionModel &model)
{
    // Covers the id, value and skip mark of the states, in the model's order. Position and start
    // time are left out and need their own checks.
    Json all = Json::array();
    for (const auto &[id, state] : model.results->entries())
        all.push_back({toStd(id), *state->extractValue(), state->skip});
    return all.dump();
}

} // namespace

TEST(PauseStore, EveryKindComesBackThroughTheStore)
{
    TempHome home;
    const SPUtil prefs;
    const PausedRun run;
    const ExecQuestionModel paused = run.answered();
    const ResultData record = paused.pauseRecord();
    const Json json = record.toJson();
    EXPECT_EQ(json["skipped"], Json::array({toStd(*run.questions[1].questionId), toStd(*run.questions[4].questionId)}));
    EXPECT_EQ(json["index"], 8);
    EXPECT_GE(json["duration"].get<qint64>(), 90000);
    // The decimal point matters on the way back: an integer in this place makes restore drop the
    // answer, as a later test shows.
    EXPECT_EQ(json["results"][toStd(*run.questions[8].questionId)].dump(), "5.0"); // a real number, also when whole
    EXPECT_EQ(json["results"][toStd(*run.questions[5].questionId)].dump(), R"([{"rightKey":"r_11","leftKey":"l_1"}])");

    const QString user = QStringLiteral("user-a");
    ResultDataHandler store;
    runTask(store.addData(user, record));
    // Another handler over the same store, as after a restart.
    ResultDataHandler later;
    const std::optional<ResultData> read = runTask(later.getData(user, run.book->id.value()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->toJson().dump(), json.dump());

    // The resumed run gets another random source than the paused one, so equal states have to come
    // from the record and not from an equal start.
    ExecQuestionModel resumed = run.fresh(scripted({0, 0, 0}));
    ASSERT_TRUE(resumed.restore(*read));
    EXPECT_EQ(kept(resumed), kept(paused));
    EXPECT_EQ(resumed.currentIndex, 8);
    // restore moves the start to now minus the time spent. The difference is therefore the
    // recorded 90 seconds plus the time the test itself took, for which 5 seconds are allowed.
    EXPECT_LE(resumed.startTime.msecsTo(QDateTime::currentDateTime()), 95000);
    EXPECT_GE(resumed.startTime.msecsTo(QDateTime::currentDateTime()), 90000);

    // Deleting is done when it completes: nothing finds the record again.
    runTask(later.deleteData(user, run.book->id.value()));
    // Read through the first handler although the second one deleted, so a handler answering from
    // its own copy would fail here.
    EXPECT_FALSE(runTask(store.getData(user, run.book->id.value())));
    runTask(later.deleteData(user, QStringLiteral("never-paused")));
}

TEST(PauseStore, APauseAtTheStartKeepsTheInitialStates)
{
    const PausedRun run;
    const ExecQuestionModel model = run.fresh();
    const Json json = model.pauseRecord().toJson();
    EXPECT_EQ(json["index"], 0);
    EXPECT_EQ(json["skipped"], Json::array());
    const Json &results = json["results"];
    // An unanswered question still has a value in the record, its starting state: no choice set
    // for Select, A set for Selective, no links, no text and 1.0 for Scale.
    EXPECT_EQ(results[toStd(*run.questions[0].questionId)].dump(), R"({"A":false,"B":false})");
    EXPECT_EQ(results[toStd(*run.questions[3].questionId)].dump(), R"({"A":true,"B":false})");
    EXPECT_EQ(results[toStd(*run.questions[5].questionId)].dump(), "[]");
    EXPECT_EQ(results[toStd(*run.questions[7].questionId)].dump(), R"("")");
    EXPECT_EQ(results[toStd(*run.questions[8].questionId)].dump(), "1.0");
}

TEST(PauseStore, AValueThatDoesNotFitLosesThatAnswerOnly)
{
    const PausedRun run;
    const ExecQuestionModel paused = run.answered();
    const Json good = paused.pauseRecord().toJson();
    const std::string select = toStd(*run.questions[0].questionId);
    const std::string scale = toStd(*run.questions[8].questionId);
    const std::string blanks = toStd(*run.questions[6].questionId);
    const std::string links = toStd(*run.questions[5].questionId);
    const std::string order = toStd(*run.questions[4].questionId);
    const std::string text = toStd(*run.questions[7].questionId);
    struct Case {
        const char *name;
        size_t question; // the one answer lost
        std::function<void(Json &)> spoil;
    };
    // Values are checked by their JSON type: for a scale, integer 7 and text "5" are refused
    // although the real number 5.0 is accepted. The type alone is not enough, since 1e300 and -1.5
    // are real numbers and fail too. In a selection one bad entry loses the whole answer,
    // including the good entry beside it.
    const std::vector<Case> cases{
        {"scale of 1e300", 8, [scale](Json &j) { j["results"][scale] = 1e300; }},
        {"scale of -1.5", 8, [scale](Json &j) { j["results"][scale] = -1.5; }},
        {"scale as an integer", 8, [scale](Json &j) { j["results"][scale] = 7; }},
        {"scale as a text", 8, [scale](Json &j) { j["results"][scale] = "5"; }},
        {"selection holding a number", 0, [select](Json &j) { j["results"][select]["A"] = 1; }},
        {"selection holding a text", 0, [select](Json &j) { j["results"][select]["B"] = "true"; }},
        {"selection as a list", 0, [select](Json &j) { j["results"][select] = Json::array({true}); }},
        {"blank holding true", 6, [blanks](Json &j) { j["results"][blanks]["b1"] = true; }},
        {"blank holding an object", 6, [blanks](Json &j) { j["results"][blanks]["b1"] = Json::object(); }},
        {"link without a left key", 5, [links](Json &j) { j["results"][links] = Json::array({{{"rightKey", "r_1"}}}); }},
        {"order item without an id", 4, [order](Json &j) { j["results"][order] = Json::array({42}); }},
        {"text as a number", 7, [text](Json &j) { j["results"][text] = 3; }},
    };
    const ExecQuestionModel fresh = run.fresh();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json spoilt = good;
        c.spoil(spoilt);
        ExecQuestionModel model = run.fresh();
        ASSERT_TRUE(model.restore(ResultData::fromJson(spoilt)));
        // The position, the time already spent and the skips come back.
        EXPECT_EQ(model.currentIndex, 8);
        EXPECT_GE(model.startTime.msecsTo(QDateTime::currentDateTime()), 90000);
        EXPECT_TRUE(model.resultFor(run.questions[1])->skip);
        EXPECT_TRUE(model.resultFor(run.questions[4])->skip);
        for (size_t i = 0; i < run.questions.size(); ++i) {
            SCOPED_TRACE(i);
            // The damaged question must look as in a run never answered, the other eight as in the
            // paused run.
            const ExecQuestionModel &from = i == c.question ? fresh : paused;
            EXPECT_EQ(model.resultFor(run.questions[i])->extractValue()->dump(),
                      from.resultFor(run.questions[i])->extractValue()->dump());
        }
    }
}

TEST(PauseStore, HostileRecordsGiveAFreshStart)
{
    const PausedRun run;
    const Json good = run.answered().pauseRecord().toJson();
    struct Case {
        const char *name;
        std::function<void(Json &)> spoil;
    };
    // These fields concern the whole run, so one bad field refuses the entire record. Nine
    // questions allow the positions 0 to 8. Some values would pass or change if they were
    // narrowed: 1 << 40 cut to 32 bits is 0, a valid position, and the largest unsigned 64-bit
    // number read as signed is -1. The version must equal the book's revision, which is 5 here.
    const std::vector<Case> cases{
        {"index past the end", [](Json &j) { j["index"] = 99; }},
        {"index -1", [](Json &j) { j["index"] = -1; }},
        {"index as a text", [](Json &j) { j["index"] = "3"; }},
        {"index beyond an int", [](Json &j) { j["index"] = qint64(1) << 40; }},
        {"negative duration", [](Json &j) { j["duration"] = -5; }},
        {"duration of 1e15 ms", [](Json &j) { j["duration"] = qint64(1000000000000000); }},
        {"duration as a real number", [](Json &j) { j["duration"] = 1e15; }},
        {"duration beyond 64 bits", [](Json &j) { j["duration"] = std::numeric_limits<quint64>::max(); }},
        {"another revision", [](Json &j) { j["version"] = 4; }},
        {"another book", [](Json &j) { j["id"] = "1b1b1b1b-1111-4222-8333-444455556666"; }},
        {"skipped holding a number", [](Json &j) { j["skipped"] = Json::array({1}); }},
        {"results as a list", [](Json &j) { j["results"] = Json::array(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json hostile = good;
        c.spoil(hostile);
        ExecQuestionModel model = run.fresh();
        const std::string before = kept(model);
        bool restored = false;
        // A record can be refused in two ways: PauseRecordError is thrown, or restore returns
        // false. Both leave restored false, while another type of exception makes the test fail.
        try {
            restored = model.restore(ResultData::fromJson(hostile));
        } catch (const PauseRecordError &) {
        }
        EXPECT_FALSE(restored);
        // A refusal must leave nothing half done: position and states are those from before the
        // call, and the 90 seconds already spent are not carried over.
        EXPECT_EQ(model.currentIndex, 0);
        EXPECT_EQ(kept(model), before);
        EXPECT_LE(model.startTime.msecsTo(QDateTime::currentDateTime()), 5000);
    }
    // The untouched record does come back.
    ExecQuestionModel model = run.fresh();
    EXPECT_TRUE(model.restore(ResultData::fromJson(good)));

    // A blank kept as a number (an edited store) comes back as its text.
    const std::string blanks = toStd(*run.questions[6].questionId);
    Json edited = good;
    // Numbers are the exception for blanks: true or an object in the same place loses the answer.
    edited["results"][blanks] = {{"b1", 42}, {"b2", "y"}};
    ExecQuestionModel withNumber = run.fresh();
    ASSERT_TRUE(withNumber.restore(ResultData::fromJson(edited)));
    EXPECT_EQ(std::dynamic_pointer_cast<FillBlankExecResult>(withNumber.resultFor(run.questions[6]))->resluts.value("b1"),
              QStringLiteral("42"));
}

TEST(PauseStore, UnreadableStoredRecordIsAnErrorNotACrash)
{
    TempHome home;
    const SPUtil prefs;
    SPUtil *sp = runTask(SPUtil::getInstance());
    ResultDataHandler store;
    const QString user = QStringLiteral("user-a");
    // Writing through sp puts malformed JSON under the key that getData reads, which addData could
    // not do since it takes a ResultData. Here the duration is a text and the other fields are
    // absent.
    runTask(sp->setObject(ResultDataHandler::storeKey(user, QStringLiteral("book-1")),
                          Json{{"id", "book-1"}, {"duration", "long"}}));
    // Complete and well typed, but its id names book-1 while the key names book-2.
    runTask(sp->setObject(ResultDataHandler::storeKey(user, QStringLiteral("book-2")),
                          Json{{"id", "book-1"}, {"duration", 1}, {"version", 1}, {"index", 0},
                               {"results", Json::object()}, {"skipped", Json::array()}}));
    EXPECT_THROW(runTask(store.getData(user, QStringLiteral("book-1"))), PauseRecordError);
    // A record kept under one book is never offered for another.
    EXPECT_THROW(runTask(store.getData(user, QStringLiteral("book-2"))), PauseRecordError);
}

TEST(PauseStore, ARecordBelongsToTheAccountThatPaused)
{
    TempHome home;
    const SPUtil prefs;
    const PausedRun run;
    const QString bookId = run.book->id.value();
    const ResultData record = run.answered().pauseRecord();
    ResultDataHandler store;
    runTask(store.addData(QStringLiteral("user-a"), record));
    // Another account of the same computer: nothing offered, and deleting
    // its (absent) record leaves the first account's alone.
    EXPECT_FALSE(runTask(store.getData(QStringLiteral("user-b"), bookId)));
    runTask(store.deleteData(QStringLiteral("user-b"), bookId));
    EXPECT_TRUE(runTask(store.getData(QStringLiteral("user-a"), bookId)));
    // Ids that would climb out of their place in the store stay in it.
    EXPECT_FALSE(runTask(store.getData(QStringLiteral("user-a/") + bookId, bookId)));
    EXPECT_FALSE(runTask(store.getData(QStringLiteral("user-a"), QStringLiteral("../") + bookId)));
    // Nobody signed in keeps nothing and finds nothing.
    EXPECT_THROW(runTask(store.addData(QStringLiteral("-1"), record)), AppError);
    EXPECT_FALSE(runTask(store.getData(QStringLiteral("-1"), bookId)));
}

TEST(PauseStore, ARecordOfTheOlderFormGoesOnlyToTheOneAccountHoldingTheBook)
{
    // Records of an older version were kept under the book id alone.
    RunnerServerEnv env;
    const SPUtil prefs;
    SPUtil *sp = runTask(SPUtil::getInstance());
    const Question q = question("Select", {choice("A", "a", true), choice("B", "b")});
    PublishedQuestionBookPtr book = env.publish({q}, {});
    ExecQuestionModel model(book, identity());
    model.initQuestionsNow();
    const ResultData record = model.pauseRecord();
    const QString bob = QStringLiteral("bob-on-the-same-computer");
    ResultDataHandler store;

    // Held by two accounts: either could have paused it, so neither is
    // offered it, and it stays.
    PublishedQuestionBook bobsCopy = *book;
    bobsCopy.userId = bob;
    runTask(PublishedQuestionBookDatabase().insert(bobsCopy, true));
    ASSERT_TRUE(runTask(sp->setObject(env.bookId, record.toJson())));
    for (const QString &user : {env.userId, bob}) {
        EXPECT_FALSE(runTask(store.getData(user, env.bookId)));
        runTask(store.deleteData(user, env.bookId));
    }
    EXPECT_TRUE(sp->getObject(env.bookId));

    // Held by one account: that one takes it over, and nobody else sees it.
    runTask(PublishedQuestionBookDatabase().deleteBook(env.bookId, bob));
    // Bob asks first, while the old record is still in place, so the lookup has to check who holds
    // the book and must not hand the record to whoever comes first.
    EXPECT_FALSE(runTask(store.getData(bob, env.bookId)));
    EXPECT_TRUE(sp->getObject(env.bookId));
    // Reading has a side effect here: getData moves the record from the bare book id to the
    // account's own key, so the old key is empty afterwards.
    const std::optional<ResultData> taken = runTask(store.getData(env.userId, env.bookId));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->toJson().dump(), record.toJson().dump());
    EXPECT_FALSE(sp->getObject(env.bookId)) << "moved to the account's own key";
    EXPECT_TRUE(sp->getObject(ResultDataHandler::storeKey(env.userId, env.bookId)));
}
