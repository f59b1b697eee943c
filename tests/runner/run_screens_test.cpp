#include "exec_fixture.h"

#include "app/runner/choice_row.h"
#include "app/runner/exec_answer_pages.h"
#include "app/runner/run_logic.h"
#include "app/runner/start_logic.h"
#include "base/log.h"
#include "runner/answer_states/selection_result.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>

using namespace runner_fixture;

namespace {

std::vector<Question> fourPages()
{
    Question selective = question("Selective", {choice("s1", "Morning"), choice("s2", "Evening")}, {}, true);
    selective.setSubtype(QStringLiteral("Radio"));
    return {question("Select", {choice("A", "Helmet", true), choice("B", "Tie")}, {}, false, 4),
            question("Scale", {}), selective, question("FreeText", {}, {}, true)};
}

} // namespace

TEST(RunScreens, APublishedBookRunsWithAPauseAndIsSent)
{
    ExecScreensEnv env;
    const std::vector<Question> questions = fourPages();
    PublishedQuestionBookPtr book = env.publish(questions, {{*questions[0].questionId, 4}}, false);
    QuestionBookStartPage *start = env.openStart(book);
    EXPECT_FALSE(start->resumeBox());

    // Select: nothing picked asks for an answer; Cancel stays.
    env.startRun(start);
    auto *select = env.shown<ExecSelectQuestionsPage>();
    ASSERT_TRUE(select);
    ASSERT_EQ(select->rows().size(), 2u);
    select->nextButton()->click();
    ASSERT_TRUE(env.dialog());
    EXPECT_TRUE(env.dialog()->button(ExecDialogs::choseSkip)) << "an exam question may be skipped";
    env.choose(ExecDialogs::choseCancel);
    EXPECT_EQ(env.shown<ExecSelectQuestionsPage>(), select);
    emit select->rows()[0]->clicked();
    select->nextButton()->click();

    // Scale: moved to 7, then the run is paused.
    auto *scale = env.shown<ExecScaleQuestionsPage>();
    ASSERT_TRUE(scale);
    EXPECT_EQ(scale->slider()->value(), 1);
    {
        // A press on the track at a value takes that value, a drag follows
        // the pointer. The handle is 16 wide: its centre runs from 8 to
        // width - 8.
        QSlider *slider = scale->slider();
        ASSERT_GT(slider->width(), 200);
        auto at = [slider](int value) {
            return QPoint(8 + (value - 1) * (slider->width() - 16) / 9, slider->height() / 2);
        };
        QTest::mousePress(slider, Qt::LeftButton, {}, at(9));
        EXPECT_EQ(slider->value(), 9);
        QTest::mouseMove(slider, at(3));
        EXPECT_EQ(slider->value(), 3);
        QTest::mouseMove(slider, at(7));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, at(7));
        EXPECT_EQ(slider->value(), 7);
    }
    scale->pauseButton()->click();
    env.choose(ExecDialogs::chosePause);
    ASSERT_TRUE(waitUntil([&] { return env.nav->currentPage() == start && start->resumeBox(); }));
    EXPECT_TRUE(start->resumeBox()->isChecked());

    // Resumed at the Scale question, showing the value it had.
    env.startRun(start);
    scale = env.shown<ExecScaleQuestionsPage>();
    ASSERT_TRUE(scale);
    EXPECT_EQ(scale->slider()->value(), 7);
    EXPECT_TRUE(runTask(env.pauses->getData(env.userId, env.bookId)) == std::nullopt) << "a started run removes the record";
    scale->nextButton()->click();

    // Selective, required: no Skip, and no pick keeps the user there.
    auto *selective = env.shown<ExecSelectiveQuestionsPage>();
    ASSERT_TRUE(selective);
    EXPECT_EQ(selective->skipButton(), nullptr);
    selective->nextButton()->click();
    ASSERT_TRUE(env.dialog());
    EXPECT_FALSE(env.dialog()->button(ExecDialogs::choseSkip));
    env.choose(ExecDialogs::choseCancel);
    emit selective->rows()[1]->clicked();
    emit selective->rows()[0]->clicked(); // radio: the second is cleared
    selective->nextButton()->click();

    // Free text: an emptied field is an empty answer.
    auto *text = env.shown<ExecFreeTextQuestionsPage>();
    ASSERT_TRUE(text);
    text->field()->setPlainText(QStringLiteral("written"));
    text->field()->clear();
    text->nextButton()->click();
    env.choose(ExecDialogs::choseCancel);
    text->field()->setPlainText(QStringLiteral("More practice\nplease"));
    text->nextButton()->click();

    // The result screen; done sends and closes.
    auto *run = qobject_cast<ExecQuestionsPage *>(env.nav->currentPage());
    ASSERT_TRUE(waitUntil([&] { return run->resultScreen() != nullptr; }));
    run->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return env.nav->currentPage() == start; }, 10000));
    EXPECT_EQ(env.server.requestCount(QStringLiteral("/api/saveQAEXResult")), 1);
    EXPECT_EQ(env.localBook()->alreadySendResult(), 2);
    EXPECT_TRUE(env.resultFiles().isEmpty());
    const ExecQuestionModelPtr finished = env.scope.currentExecQuestionModel.value();
    const QuestionBookResult &record = finished->getQuestionBookResult(env.userId, UserEnvironment());
    ASSERT_EQ(record.answers.size(), 4u);
    EXPECT_EQ(record.answers[0].indexes, (QList<qint64>{0}));
    EXPECT_EQ(record.answers[1].indexes, (QList<qint64>{7}));
    EXPECT_EQ(record.answers[2].indexes, (QList<qint64>{0}));
    EXPECT_EQ(record.answers[3].values, (QStringList{QStringLiteral("More practice\nplease")}));
}

TEST(RunScreens, AFailedSendingIsKeptBeforeTheUserIsTold)
{
    ExecScreensEnv env;
    const Question q = question("Select", {choice("A", "Yes", true)}, {}, false, 1);
    PublishedQuestionBookPtr book = env.publish({q}, {{*q.questionId, 1}}, true, true);
    FolvanexServer::Fault drop;
    drop.drop = true;
    drop.times = 10; // every attempt of the client's retries
    env.server.addFault(QStringLiteral("/api/saveQAEXResult"), drop);
    QuestionBookStartPage *start = env.openStart(book);
    env.startRun(start);
    auto *select = env.shown<ExecSelectQuestionsPage>();
    ASSERT_TRUE(select);
    emit select->rows()[0]->clicked();
    select->nextButton()->click();
    auto *run = qobject_cast<ExecQuestionsPage *>(env.nav->currentPage());
    ASSERT_TRUE(waitUntil([&] { return run->resultScreen() != nullptr; }));
    run->doneButton()->click();
    // While the failure dialog shows, the file is there and the book marked.
    ASSERT_TRUE(env.dialog());
    EXPECT_EQ(env.resultFiles().size(), 1);
    EXPECT_EQ(env.localBook()->alreadySendResult(), 1);
    env.choose(ExecDialogs::choseClose);
    ASSERT_TRUE(waitUntil([&] { return env.nav->currentPage() == start && start->answeredLabel(); }));
    EXPECT_EQ(start->answeredLabel()->text(), QStringLiteral("Already answered(sending is pending)."));
    EXPECT_FALSE(start->startButton());
}

TEST(RunScreens, StartPageFollowsTheBooksState)
{
    ExecScreensEnv env;
    const Question q = question("Select", {choice("A", "Yes", true)});
    struct Case {
        const char *name;
        bool onceOnly;
        qint64 sent;
        bool questions;
        const char *answered; // none: the start button shows
        bool startEnabled;
    };
    for (const Case &c : {Case{"once-only, sent", true, 2, true, "Already answered.", false},
                          Case{"once-only, pending", true, 1, true, "Already answered(sending is pending).", false},
                          Case{"once-only, never answered", true, 0, true, nullptr, true},
                          Case{"answered, may answer again", false, 2, true, nullptr, true},
                          Case{"no questions", false, 0, false, nullptr, false}}) {
        SCOPED_TRACE(c.name);
        PublishedQuestionBookPtr book = env.publish(c.questions ? std::vector<Question>{q} : std::vector<Question>{},
                                                    {}, true, c.onceOnly);
        book->setAlreadySendResult(c.sent);
        env.scope.currentPublishedQuestionBookProvider.set(book);
        QuestionBookStartPage page(env.context(), false);
        EXPECT_EQ(page.onceOnlyLabel() != nullptr, c.onceOnly);
        if (c.answered) {
            ASSERT_TRUE(page.answeredLabel());
            EXPECT_EQ(page.answeredLabel()->text(), QString::fromLatin1(c.answered));
            EXPECT_FALSE(page.startButton());
        } else {
            ASSERT_TRUE(page.startButton());
            EXPECT_EQ(page.startButton()->isEnabled(), c.startEnabled);
        }
    }
}

TEST(RunScreens, AStaleOrHostilePauseRecordStartsAfresh)
{
    ExecScreensEnv env;
    const std::vector<Question> questions = fourPages();
    PublishedQuestionBookPtr book = env.publish(questions, {}, false);
    ExecQuestionModel paused(book, identity());
    paused.initQuestionsNow();
    paused.currentIndex = 2;
    // How often the daily log says so: the user's report must carry it.
    const auto startedAfresh = [&] {
        Log::flushLog();
        QFile log(Log::logFilePath(QDate::currentDate()));
        const QString text = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        return text.count(QStringLiteral("\t\tthe paused run of %1 does not fit the book; it starts afresh\n").arg(env.bookId));
    };
    for (const auto &[name, spoil] : std::vector<std::pair<const char *, std::function<void(Json &)>>>{
             {"an older revision", [](Json &j) { j["version"] = 0; }},
             {"an index past the end", [](Json &j) { j["index"] = 99; }}}) {
        SCOPED_TRACE(name);
        Json record = paused.pauseRecord().toJson();
        spoil(record);
        SPUtil *sp = runTask(SPUtil::getInstance());
        ASSERT_TRUE(runTask(sp->setObject(ResultDataHandler::storeKey(env.userId, env.bookId), record)));
        QuestionBookStartPage *start = env.openStart(book);
        // The box shows whenever a readable record is kept.
        waitUntil([&] { return start->resumeBox() != nullptr; }, 1000);
        const qsizetype loggedBefore = startedAfresh();
        env.startRun(start);
        auto *first = env.shown<ExecSelectQuestionsPage>();
        ASSERT_TRUE(first) << "the run starts at the first question";
        EXPECT_FALSE(runTask(env.pauses->getData(env.userId, env.bookId)));
        EXPECT_EQ(startedAfresh(), loggedBefore + 1);
        first->abortButton()->click();
        env.choose(ExecDialogs::choseAbort);
        ASSERT_TRUE(waitUntil([&] { return env.nav->currentPage() == start; }));
        env.nav->pop();
        QApplication::processEvents();
    }
}

TEST(RunScreens, SelectiveFormsShowWhatIsPicked)
{
    ExecScreensEnv env;
    Question drop = question("Selective", {choice("x", "Room 101"), choice("y", "Hall B")});
    drop.setSubtype(QStringLiteral("DropDown"));
    Question bare = question("Selective", {choice("p", "Yes"), choice("q", "No")}, {}, true);
    auto book = std::make_shared<QuestionBook>(QStringLiteral("Survey"), QStringLiteral("Ques"), 5, std::nullopt,
                                               std::vector<Question>{drop, bare});
    ExecQuestionModel model = ExecQuestionModel::preview(book, identity());
    model.initQuestionsNow();
    RunLogic logic(env.context());

    ExecSelectiveQuestionsPage dropDown(logic, model);
    EXPECT_EQ(dropDown.form(), QStringLiteral("DropDown"));
    ASSERT_TRUE(dropDown.dropDown());
    EXPECT_EQ(dropDown.dropDown()->currentIndex(), -1) << "nothing picked shows no candidate";
    EXPECT_EQ(dropDown.dropDown()->currentText(), QString());
    EXPECT_EQ(ExecSelectiveQuestionsPage::dropDownWidth(drop), 25 * 8 + 54);
    emit dropDown.dropDown()->activated(1);
    auto state = std::dynamic_pointer_cast<SelectionResult>(model.resultFor(drop));
    EXPECT_EQ(state->resluts.value("y"), true);
    EXPECT_EQ(state->resluts.value("x"), false);
    EXPECT_EQ(dropDown.dropDown()->currentIndex(), 1);

    // A required question without a subtype still offers its candidates.
    model.advance();
    ExecSelectiveQuestionsPage radio(logic, model);
    EXPECT_EQ(radio.form(), QStringLiteral("Radio"));
    EXPECT_EQ(radio.rows().size(), 2u);
    EXPECT_EQ(radio.skipButton(), nullptr);
    EXPECT_FALSE(radio.pauseButton()->isEnabled()) << "a preview cannot be paused";
}

TEST(RunScreens, APreviewSendsNothing)
{
    ExecScreensEnv env;
    auto book = std::make_shared<QuestionBook>(QStringLiteral("Draft"), QStringLiteral("Ques"), 5, std::nullopt,
                                               std::vector<Question>{question("FreeText", {})});
    env.scope.currentQuestionBookProvider.set(book);
    auto *start = new QuestionBookStartPage(env.context(), true);
    env.nav->push(start);
    env.startRun(start);
    auto *text = env.shown<ExecFreeTextQuestionsPage>();
    ASSERT_TRUE(text);
    text->nextButton()->click(); // not required: an empty answer goes on
    auto *run = qobject_cast<ExecQuestionsPage *>(env.nav->currentPage());
    ASSERT_TRUE(waitUntil([&] { return run->resultScreen() != nullptr; }));
    run->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return env.nav->currentPage() == start; }));
    EXPECT_EQ(env.server.requestCount(QStringLiteral("/api/saveQAEXResult")), 0);
    EXPECT_TRUE(env.resultFiles().isEmpty());
}

TEST(RunScreens, AScaleStartsFromItsOwnAnswerInEveryRun)
{
    ExecScreensEnv env;
    auto book = std::make_shared<QuestionBook>(QStringLiteral("Draft"), QStringLiteral("Ques"), 5, std::nullopt,
                                               std::vector<Question>{question("Scale", {}), question("Scale", {})});
    env.scope.currentQuestionBookProvider.set(book);
    auto *start = new QuestionBookStartPage(env.context(), true);
    env.nav->push(start);
    // The first run is left while its slider stands at 7.
    env.startRun(start);
    auto *scale = env.shown<ExecScaleQuestionsPage>();
    ASSERT_TRUE(scale);
    scale->slider()->setValue(7);
    scale->abortButton()->click();
    env.choose(ExecDialogs::choseAbort);
    ASSERT_TRUE(waitUntil([&] { return env.nav->currentPage() == start; }));
    // The next run starts at 1, and so does its second Scale question.
    env.startRun(start);
    scale = env.shown<ExecScaleQuestionsPage>();
    ASSERT_TRUE(scale);
    EXPECT_EQ(scale->slider()->value(), 1);
    scale->slider()->setValue(4);
    scale->nextButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        auto *shown = env.shown<ExecScaleQuestionsPage>();
        return shown && shown->headerLabel()->text().contains(QStringLiteral("2/2"));
    }));
    EXPECT_EQ(env.shown<ExecScaleQuestionsPage>()->slider()->value(), 1);
}

// Two accounts on one computer and one once-only book, opened each time from
// the same book object (the book list's own entry): the paused answers stay
// with the account that gave them, and the finished book offers no Start
// again, in this session or after the next sign-in.
TEST(RunScreens, APausedRunStaysWithItsAccountAndAOnceOnlyBookRunsOnce)
{
    ExecScreensEnv env;
    const std::vector<Question> questions = fourPages();
    PublishedQuestionBookPtr listed = env.publish(questions, {{*questions[0].questionId, 4}}, false, true);
    const QString ann = env.userId;
    const QString bob = QStringLiteral("bob-on-the-same-computer");

    // Ann answers the first question, moves the scale to 7 and pauses.
    QuestionBookStartPage *start = env.openStart(listed);
    env.startRun(start);
    auto *select = env.shown<ExecSelectQuestionsPage>();
    ASSERT_TRUE(select);
    emit select->rows()[0]->clicked();
    select->nextButton()->click();
    auto *scale = env.shown<ExecScaleQuestionsPage>();
    ASSERT_TRUE(scale);
    scale->slider()->setValue(7);
    scale->pauseButton()->click();
    env.choose(ExecDialogs::chosePause);
    ASSERT_TRUE(waitUntil([&] { return env.nav->currentPage() == start && start->resumeBox(); }));
    env.nav->pop();

    // Bob is offered nothing, starts afresh, and leaving his run does not
    // touch Ann's record.
    env.userId = bob;
    start = env.openStart(listed);
    waitUntil([&] { return start->resumeBox() != nullptr; }, 300);
    EXPECT_FALSE(start->resumeBox());
    env.startRun(start);
    select = env.shown<ExecSelectQuestionsPage>();
    ASSERT_TRUE(select) << "Bob starts at the first question";
    const auto bobsFirst = std::dynamic_pointer_cast<SelectionResult>(
        env.scope.currentExecQuestionModel.value()->resultFor(questions[0]));
    ASSERT_TRUE(bobsFirst);
    EXPECT_FALSE(bobsFirst->anySelected()) << "none of Ann's answers";
    select->abortButton()->click();
    env.choose(ExecDialogs::choseAbort);
    ASSERT_TRUE(waitUntil([&] { return env.nav->currentPage() == start; }));
    EXPECT_TRUE(runTask(env.pauses->getData(ann, env.bookId)));
    env.nav->pop();

    // Ann resumes her own answers and finishes.
    env.userId = ann;
    start = env.openStart(listed);
    ASSERT_TRUE(waitUntil([&] { return start->resumeBox() != nullptr; }));
    EXPECT_TRUE(start->resumeBox()->isChecked());
    env.startRun(start);
    scale = env.shown<ExecScaleQuestionsPage>();
    ASSERT_TRUE(scale) << "Ann goes on at the Scale question";
    EXPECT_EQ(scale->slider()->value(), 7);
    scale->nextButton()->click();
    auto *selective = env.shown<ExecSelectiveQuestionsPage>();
    ASSERT_TRUE(selective);
    emit selective->rows()[0]->clicked();
    selective->nextButton()->click();
    auto *text = env.shown<ExecFreeTextQuestionsPage>();
    ASSERT_TRUE(text);
    text->field()->setPlainText(QStringLiteral("Done"));
    text->nextButton()->click();
    auto *run = qobject_cast<ExecQuestionsPage *>(env.nav->currentPage());
    ASSERT_TRUE(waitUntil([&] { return run->resultScreen() != nullptr; }));
    run->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return env.nav->currentPage() == start && start->answeredLabel(); }, 10000));
    EXPECT_FALSE(start->startButton());
    const ExecQuestionModelPtr finished = env.scope.currentExecQuestionModel.value();
    EXPECT_EQ(finished->getQuestionBookResult(ann, UserEnvironment()).answers[0].indexes, (QList<qint64>{0}))
        << "Ann's own first answer went out";
    env.nav->pop();

    // The same list entry opened again in this session, and the book as the
    // list reads it after a sign-out and sign-in: answered, no Start.
    EXPECT_EQ(listed->alreadySendResult(), 2);
    for (const PublishedQuestionBookPtr &book : {listed, env.localBook()}) {
        start = env.openStart(book);
        ASSERT_TRUE(start->answeredLabel());
        EXPECT_EQ(start->answeredLabel()->text(), QStringLiteral("Already answered."));
        EXPECT_FALSE(start->startButton());
        env.nav->pop();
    }
    EXPECT_EQ(env.server.requestCount(QStringLiteral("/api/saveQAEXResult")), 1);
}

// Whatever fails after Done is shown, and the result screen can be left; a
// failure before anything reached the server leaves Done for another try.
TEST(RunScreens, DoneAlwaysLeadsSomewhere)
{
    ExecScreensEnv env;
    const Question q = question("Select", {choice("A", "Yes", true)}, {}, false, 1);
    PublishedQuestionBookPtr listed = env.publish({q}, {{*q.questionId, 1}}, true, true);
    // The book's row refuses every change: the sending state cannot be
    // written once the server holds the result.
    PublishedQuestionBookDatabase().databaseNow().execute(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE ON PUBLISHED_QUESTION_BOOK BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    // The first hand-over fails before anything is sent.
    int handOvers = 0;
    RunnerPorts context = env.context();
    context.sendResult = [&handOvers](Json request, PublishedQuestionBookPtr book,
                                      QString user) -> QCoro::Task<ResultSender::Report> {
        if (++handOvers == 1)
            throw std::runtime_error("no connection object");
        co_return co_await ExecScreensEnv::send(std::move(request), std::move(book), std::move(user));
    };
    env.scope.currentPublishedQuestionBookProvider.set(listed);
    auto *start = new QuestionBookStartPage(context, false);
    env.nav->push(start);
    env.startRun(start);
    auto *select = env.shown<ExecSelectQuestionsPage>();
    ASSERT_TRUE(select);
    emit select->rows()[0]->clicked();
    select->nextButton()->click();
    auto *run = qobject_cast<ExecQuestionsPage *>(env.nav->currentPage());
    ASSERT_TRUE(waitUntil([&] { return run->resultScreen() != nullptr; }));

    run->doneButton()->click();
    ASSERT_TRUE(env.dialog());
    EXPECT_TRUE(env.dialog()->findChild<QLabel *>() != nullptr);
    env.choose(ExecDialogs::choseClose);
    EXPECT_EQ(env.nav->currentPage(), run) << "nothing was sent: the result screen stays";
    EXPECT_EQ(env.server.requestCount(QStringLiteral("/api/saveQAEXResult")), 0);

    run->doneButton()->click();
    ASSERT_TRUE(env.dialog()) << "the state that could not be recorded is told";
    env.choose(ExecDialogs::choseClose);
    ASSERT_TRUE(waitUntil([&] { return env.nav->currentPage() == start; }, 10000));
    EXPECT_EQ(env.server.requestCount(QStringLiteral("/api/saveQAEXResult")), 1);
    // The server holds the result: the book says so in this session.
    EXPECT_EQ(listed->alreadySendResult(), 2);
    ASSERT_TRUE(waitUntil([&] { return start->answeredLabel() != nullptr; }));
    EXPECT_FALSE(start->startButton());
}

// Two clicks that arrive before the run page has rebuilt reach the same
// answer page: the run steps once per page, on Next as on Skip, and the
// question behind the page is never passed unseen.
TEST(RunScreens, TwoQuickClicksStepOnce)
{
    ExecScreensEnv env;
    const std::vector<Question> questions = {question("Select", {choice("A", "Helmet", true), choice("B", "Tie")}),
                                             question("Scale", {}), question("FreeText", {}),
                                             question("FreeText", {})};
    PublishedQuestionBookPtr book = env.publish(questions, {}, false);
    QuestionBookStartPage *start = env.openStart(book);
    env.startRun(start);
    auto *select = env.shown<ExecSelectQuestionsPage>();
    ASSERT_TRUE(select);
    emit select->rows()[0]->clicked();
    QTest::mouseClick(select->nextButton(), Qt::LeftButton);
    QTest::mouseClick(select->nextButton(), Qt::LeftButton);
    auto *scale = env.shown<ExecScaleQuestionsPage>();
    ASSERT_TRUE(scale);
    ExecQuestionModelPtr run = env.scope.currentExecQuestionModel.value();
    EXPECT_EQ(run->currentIndex, 1);
    EXPECT_FALSE(run->resultFor(questions[1])->skip);
    EXPECT_EQ(env.nav->topDialog(), nullptr);

    // Skip on a questionnaire question goes at once: twice is still one step.
    ASSERT_TRUE(scale->skipButton());
    QTest::mouseClick(scale->skipButton(), Qt::LeftButton);
    QTest::mouseClick(scale->skipButton(), Qt::LeftButton);
    ASSERT_TRUE(env.shown<ExecFreeTextQuestionsPage>());
    run = env.scope.currentExecQuestionModel.value();
    EXPECT_EQ(run->currentIndex, 2);
    EXPECT_TRUE(run->resultFor(questions[1])->skip);
    EXPECT_FALSE(run->resultFor(questions[2])->skip) << "the question behind the page was not skipped unseen";
}

// Closing the window during a run asks as the run's own exit does, and on the
// result screen says the result has not been sent: Continue keeps the window
// and the answers, Pause keeps the record, Exit leaves without sending.
TEST(RunScreens, ClosingTheWindowMidRunAsksFirst)
{
    ExecScreensEnv env;
    const std::vector<Question> questions = {question("Scale", {}), question("FreeText", {})};
    PublishedQuestionBookPtr book = env.publish(questions, {}, false);
    QuestionBookStartPage *start = env.openStart(book);
    env.startRun(start);
    auto *scale = env.shown<ExecScaleQuestionsPage>();
    ASSERT_TRUE(scale);
    scale->slider()->setValue(6);

    EXPECT_FALSE(env.nav->close()) << "the window stays while the user chooses";
    ASSERT_TRUE(env.dialog());
    const std::unique_ptr<ExecChoiceDialog> exitDialog(ExecDialogs::makeExit(false, true));
    EXPECT_EQ(env.dialog()->findChild<QLabel *>(QStringLiteral("execDialogContent"))->text(),
              exitDialog->findChild<QLabel *>(QStringLiteral("execDialogContent"))->text());
    env.choose(ExecDialogs::choseCancel);
    EXPECT_TRUE(env.nav->isVisible());
    EXPECT_EQ(env.shown<ExecScaleQuestionsPage>(), scale);

    env.nav->close();
    env.choose(ExecDialogs::chosePause);
    ASSERT_TRUE(waitUntil([&] { return !env.nav->isVisible(); })) << "Pause stores the run, then the window closes";
    const std::optional<ResultData> kept = runTask(env.pauses->getData(env.userId, env.bookId));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->index, 0);
    ASSERT_TRUE(kept->valueFor(*questions[0].questionId));
    EXPECT_EQ(kept->valueFor(*questions[0].questionId)->get<int>(), 6) << "the answer on screen is kept";

    // Run again to the result screen; closing there says nothing was sent.
    env.nav->show();
    ASSERT_TRUE(waitUntil([&] { return env.nav->currentPage() == start && start->startButton() && start->resumeBox(); }))
        << "the paused run is offered again";
    start->resumeBox()->setChecked(false);
    env.startRun(start);
    scale = env.shown<ExecScaleQuestionsPage>();
    ASSERT_TRUE(scale);
    scale->nextButton()->click();
    auto *text = env.shown<ExecFreeTextQuestionsPage>();
    ASSERT_TRUE(text);
    text->nextButton()->click();
    auto *run = qobject_cast<ExecQuestionsPage *>(env.nav->currentPage());
    ASSERT_TRUE(run);
    ASSERT_TRUE(waitUntil([&] { return run->resultScreen() != nullptr; }));
    env.nav->close();
    ASSERT_TRUE(env.dialog());
    EXPECT_TRUE(env.dialog()->findChild<QLabel *>(QStringLiteral("execDialogContent"))->text().contains(
        QStringLiteral("has not been sent")));
    env.choose(ExecDialogs::choseCancel);
    EXPECT_TRUE(env.nav->isVisible());
    EXPECT_EQ(env.nav->currentPage(), run);
    env.nav->close();
    env.choose(ExecDialogs::choseAbort);
    ASSERT_TRUE(waitUntil([&] { return !env.nav->isVisible(); }));
    EXPECT_EQ(env.server.requestCount(QStringLiteral("/api/saveQAEXResult")), 0);
    EXPECT_EQ(env.localBook()->alreadySendResult(), 0);
}

// The free-text box shows one line at first and grows with the text as it is
// shown, wrapped lines included and at a new width, up to ten lines; a
// longer text scrolls inside it, whole. Enter breaks the line.
TEST(RunScreens, TheFreeTextBoxGrowsWithItsLines)
{
    ExecScreensEnv env;
    auto book = std::make_shared<QuestionBook>(QStringLiteral("Draft"), QStringLiteral("Ques"), 5, std::nullopt,
                                               std::vector<Question>{question("FreeText", {})});
    env.scope.currentQuestionBookProvider.set(book);
    auto *start = new QuestionBookStartPage(env.context(), true);
    env.nav->push(start);
    env.startRun(start);
    auto *page = env.shown<ExecFreeTextQuestionsPage>();
    ASSERT_TRUE(page);
    QPlainTextEdit *field = page->field();
    ASSERT_TRUE(waitUntil([&] { return field->isVisible() && field->viewport()->width() > 200; }));
    const int line = QFontMetrics(field->font()).lineSpacing();
    const int one = field->height();
    EXPECT_LT(one, 2 * line + 30) << "one line at first";

    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("first"));
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClicks(field, QStringLiteral("second"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("first\nsecond"));
    const int two = field->height();
    EXPECT_EQ(two - one, line);

    // One paragraph wider than the box: its wrapped lines count.
    const QString paragraph = QStringLiteral("word ").repeated(60).trimmed();
    field->setPlainText(paragraph);
    const int wrapped = field->height();
    EXPECT_GE(wrapped - one, 2 * line) << "a paragraph of several shown lines";
    env.nav->resize(env.nav->width() - 200, env.nav->height());
    ASSERT_TRUE(waitUntil([&] { return field->height() > wrapped; })) << "a narrower box shows more lines";

    // Thirty lines: ten show, the rest scroll, nothing is cut.
    QStringList lines;
    for (int i = 1; i <= 30; ++i)
        lines << QStringLiteral("line %1").arg(i);
    field->setPlainText(lines.join(QLatin1Char('\n')));
    EXPECT_EQ(field->height() - one, 9 * line);
    QApplication::processEvents();
    EXPECT_GT(field->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(field->toPlainText(), lines.join(QLatin1Char('\n')));
}
