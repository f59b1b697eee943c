#include "exec_fixture.h"

#include "app/runner/connect_answer_page.h"
#include "app/runner/fill_blank_answer_page.h"
#include "app/runner/fill_blank_text.h"
#include "app/runner/order_answer_page.h"
#include "app/runner/run_logic.h"
#include "runner/answer_states/connect_question_exec_result.h"
#include "runner/answer_states/fill_blank_exec_result.h"
#include "runner/answer_states/order_question_exec_result.h"
#include "runner/answer_states/pair.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>

using namespace runner_fixture;

namespace {

QString orderOf(const ExecOrderQuestionsPage *page)
{
    QString out;
    for (const Answer &entry : page->list().entries())
        out += entry.id;
    return out;
}

// Drags a card by its handle and drops it over the card at `over`, in its
// upper or lower half.
void drag(ExecOrderQuestionsPage *page, int from, int over, bool lowerHalf)
{
    QApplication::processEvents();
    OrderAnswerRow *row = page->rows()[size_t(from)];
    QWidget *handle = row->handle();
    const QRect target = page->rows()[size_t(over)]->geometry();
    const QPoint drop(target.center().x(), lowerHalf ? target.bottom() - 4 : target.top() + 4);
    const QPoint at = handle->mapFrom(page->listArea(), drop);
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
    QTest::mouseMove(handle, at);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, at);
}

void pressOn(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QApplication::processEvents();
    widget->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(widget, key, modifiers);
}

} // namespace

TEST(AnswerPages, OrderConnectAndFillBlankAreAnsweredWithKeysAndDrags)
{
    ExecScreensEnv env;
    Question order = question("Order", {choice("A", "Stop work"), answer("B"), choice("C", "Report")}, {}, false, 3);
    Question links = question("Connect", {pairOf("1", "Hammer", "Nails"), pairOf("11", "Saw", "Planks"),
                                          pairOf("111", "Brush", "Paint")},
                              {}, false, 3);
    Question more = question("Connect", {pairOf("x", "Left", "Right"), pairOf("y", "Up", "Down")});
    Question blanks = question("FillBlank", {blank("b1", {"France"}), blank("b2", {"Italy", "italy"})}, {}, false, 2);
    blanks.description = QStringLiteral("Paris is in ((1)), and Rome in ((2)).");
    auto book = std::make_shared<QuestionBook>(QStringLiteral("Draft"), QStringLiteral("Exam"), 5, std::nullopt,
                                               std::vector<Question>{order, links, more, blanks});
    env.scope.currentQuestionBookProvider.set(book);
    auto *start = new QuestionBookStartPage(env.context(), true);
    env.nav->push(start);
    env.startRun(start);
    env.nav->activateWindow();

    // Order: every card is shown, the one without a text too.
    auto *orderPage = env.shown<ExecOrderQuestionsPage>();
    ASSERT_TRUE(orderPage);
    ASSERT_EQ(orderPage->rows().size(), 3u);
    EXPECT_EQ(orderOf(orderPage), QStringLiteral("ABC"));
    pressOn(orderPage->rows()[0], Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(orderOf(orderPage), QStringLiteral("BAC"));
    EXPECT_TRUE(orderPage->rows()[1]->hasFocus()) << "the moved card keeps the focus";
    pressOn(orderPage->rows()[2], Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(orderOf(orderPage), QStringLiteral("BCA"));
    pressOn(orderPage->rows()[0], Qt::Key_Up, Qt::AltModifier); // at the top already
    EXPECT_EQ(orderOf(orderPage), QStringLiteral("BCA"));
    // Drags: below the last card, and above the first.
    drag(orderPage, 0, 2, true);
    EXPECT_EQ(orderOf(orderPage), QStringLiteral("CAB"));
    drag(orderPage, 2, 1, false);
    EXPECT_EQ(orderOf(orderPage), QStringLiteral("CBA"));
    drag(orderPage, 0, 2, true);
    drag(orderPage, 0, 1, false); // dropped where it stands
    EXPECT_EQ(orderOf(orderPage), QStringLiteral("BAC"));
    pressOn(orderPage->rows()[0], Qt::Key_Down, Qt::AltModifier);
    orderPage->nextButton()->click(); // never asks
    const ExecQuestionModelPtr run = env.scope.currentExecQuestionModel.value();
    auto orderState = std::dynamic_pointer_cast<OrderQuestionExecResult>(run->resultFor(order));
    ASSERT_EQ(orderState->resluts.size(), 3u) << "the entry without a text is kept";
    EXPECT_TRUE(orderState->correct());

    // Connect, by keys only: 3C, 1A, 2B.
    auto *connectPage = env.shown<ExecConnectQuestionsPage>();
    ASSERT_TRUE(connectPage);
    ConnectBoard *board = connectPage->board();
    auto tap = [](ConnectBadge *badge) { pressOn(badge, Qt::Key_Space); };
    tap(board->leftBadges()[2]);
    EXPECT_TRUE(board->leftBadges()[2]->picked());
    tap(board->rightBadges()[2]);
    tap(board->leftBadges()[0]);
    pressOn(board->rightBadges()[0], Qt::Key_Return);
    tap(board->rightBadges()[1]);
    tap(board->leftBadges()[1]);
    EXPECT_EQ(board->lines().size(), 3u);
    EXPECT_TRUE(board->rightBadges()[0]->linked());
    EXPECT_FALSE(board->rightBadges()[0]->picked());
    auto connectState = std::dynamic_pointer_cast<ConnectQuestionExecResult>(run->resultFor(links));
    EXPECT_EQ(connectState->toUserAnswer().indexes, (QList<qint64>{1, 2, 0}));
    EXPECT_TRUE(connectState->correct());
    // A line runs from the middle of the left badge's right edge to just
    // inside the right badge's left edge.
    const QRect one = board->leftBadges()[0]->geometry();
    const QRect a = board->rightBadges()[0]->geometry();
    EXPECT_EQ(board->lines()[1], QLine(QPoint(one.x() + 26, one.y() + 13), QPoint(a.x() + 1, a.y() + 13)));
    // A pick left behind does not follow to the next question.
    tap(board->leftBadges()[0]);
    connectPage->nextButton()->click();
    ExecConnectQuestionsPage *second = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (second = env.shown<ExecConnectQuestionsPage>()) != connectPage; }));
    EXPECT_FALSE(second->links().selectedLeft());
    tap(second->board()->rightBadges()[0]);
    EXPECT_TRUE(second->links().pairs().empty()) << "one tap is a pick, not a link";
    // With a link missing, Next asks; Skip goes on with what was made.
    tap(second->board()->leftBadges()[1]);
    second->nextButton()->click();
    env.choose(ExecDialogs::choseSkip);

    // Fill-blank: the fields tab in order; an erased answer is no answer.
    auto *fill = env.shown<ExecFillBlankQuestionsPage>();
    ASSERT_TRUE(fill);
    ASSERT_EQ(fill->fields().size(), 2u);
    EXPECT_FALSE(fill->findChild<QLabel *>(QStringLiteral("execDescription"))->isVisibleTo(fill));
    fill->fields()[0]->setFocus();
    QTest::keyClicks(fill->fields()[0], QStringLiteral("France"));
    QTest::keyClick(fill->fields()[0], Qt::Key_Tab);
    EXPECT_TRUE(fill->fields()[1]->hasFocus());
    QTest::keyClicks(fill->fields()[1], QStringLiteral("Italy"));
    fill->fields()[0]->selectAll();
    QTest::keyClick(fill->fields()[0], Qt::Key_Backspace);
    auto blankState = std::dynamic_pointer_cast<FillBlankExecResult>(run->resultFor(blanks));
    EXPECT_EQ(blankState->resluts.value(QStringLiteral("b1"), QStringLiteral("missing")), QString());
    fill->nextButton()->click();
    env.choose(ExecDialogs::choseCancel);
    ASSERT_EQ(env.shown<ExecFillBlankQuestionsPage>(), fill) << "an erased blank asks for an answer";
    QTest::keyClicks(fill->fields()[0], QStringLiteral("France"));
    fill->nextButton()->click();

    auto *runPage = qobject_cast<ExecQuestionsPage *>(env.nav->currentPage());
    ASSERT_TRUE(waitUntil([&] { return runPage->resultScreen() != nullptr; }));
    const QuestionBookResult &record = run->getQuestionBookResult(env.userId, UserEnvironment());
    ASSERT_EQ(record.answers.size(), 4u);
    EXPECT_EQ(record.answers[0].indexes, (QList<qint64>{0, 1, 2}));
    EXPECT_TRUE(record.answers[0].correct);
    EXPECT_TRUE(record.answers[1].correct);
    EXPECT_TRUE(record.answers[2].skip);
    EXPECT_EQ(record.answers[3].values, (QStringList{QStringLiteral("France"), QStringLiteral("Italy")}));
    EXPECT_TRUE(record.answers[3].correct);
}

TEST(AnswerPages, HostileQuestionsAndPauseRecordsAreShownSafely)
{
    ExecScreensEnv env;
    std::vector<Answer> many;
    for (int i = 1; i <= 12; ++i)
        many.push_back(pairOf(QStringLiteral("p%1").arg(i), QStringLiteral("left %1").arg(i),
                              QStringLiteral("right %1").arg(i)));
    Question links = question("Connect", many);
    Question blanks = question("FillBlank", {blank("b1", {"x"})});
    blanks.description = QStringLiteral("((0)) ((-1))\n((99999999999))\n((1)) and (((1)))\n((1))");
    const std::vector<Question> questions{links, blanks};
    PublishedQuestionBookPtr book = env.publish(questions, {});

    // A kept run whose links name keys of no item, sides swapped, and one
    // left item twice.
    ExecQuestionModel paused(book, identity());
    paused.initQuestionsNow();
    auto kept = std::dynamic_pointer_cast<ConnectQuestionExecResult>(paused.resultFor(links));
    kept->pairs = {Pair{QStringLiteral("r_p2"), QStringLiteral("l_p1")}, Pair{QStringLiteral("r_zz"), QStringLiteral("l_p3")},
                   Pair{QStringLiteral("l_p4"), QStringLiteral("r_p4")}, Pair{QStringLiteral("r_p12"), QStringLiteral("l_p1")},
                   Pair{QStringLiteral("r_p5"), QStringLiteral("l_nobody")}};
    SPUtil *sp = runTask(SPUtil::getInstance());
    ASSERT_TRUE(runTask(sp->setObject(env.bookId, paused.pauseRecord().toJson())));
    QuestionBookStartPage *start = env.openStart(book);
    ASSERT_TRUE(waitUntil([&] { return start->resumeBox() != nullptr; }));
    env.startRun(start);

    auto *connectPage = env.shown<ExecConnectQuestionsPage>();
    ASSERT_TRUE(connectPage);
    ASSERT_EQ(connectPage->links().pairs().size(), 1u);
    EXPECT_EQ(connectPage->links().pairs()[0], (Pair{QStringLiteral("r_p12"), QStringLiteral("l_p1")}));
    const ExecQuestionModelPtr run = env.scope.currentExecQuestionModel.value();
    auto state = std::dynamic_pointer_cast<ConnectQuestionExecResult>(run->resultFor(links));
    EXPECT_EQ(state->pairs.size(), 1u) << "what the board cannot show is not kept either";
    ASSERT_EQ(connectPage->board()->rightBadges().size(), 12u);
    EXPECT_EQ(connectPage->board()->rightBadges()[10]->text(), QStringLiteral("K"));
    EXPECT_EQ(connectPage->rightLegend()[11]->text(), QStringLiteral("L"));
    EXPECT_EQ(connectPage->board()->lines().size(), 1u);
    EXPECT_FALSE(connectPage->grab().isNull());
    connectPage->skipButton()->click();
    env.choose(ExecDialogs::choseSkip);

    // Markers of no answer, a marker in parentheses and a repeat read as
    // text; the one field is the first ((1)).
    auto *fill = env.shown<ExecFillBlankQuestionsPage>();
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->fields().size(), 1u);
    QStringList texts;
    for (FillBlankText *text : fill->texts())
        texts.append(text->text());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("((0)) ((-1))\n((99999999999))\n"),
                                  QStringLiteral("and (((1)))\n((1))")}));
    EXPECT_FALSE(fill->grab().isNull());
}

TEST(AnswerPages, ALongFillBlankTextIsLaidOutAsFarAsShownAndTheRestLater)
{
    ExecScreensEnv env;
    // 300 000 characters around two blanks, in long lines and short ones.
    QString before;
    while (before.size() < 200'000)
        before += QStringLiteral("Check the guard before you start the saw. ");
    QString after;
    for (int i = 0; i < 2000; ++i)
        after += QStringLiteral("Step %1 of the list.\n").arg(i + 1);
    after += QStringLiteral("Last line");
    Question blanks = question("FillBlank", {blank("b1", {"x"}), blank("b2", {"y"})});
    blanks.description = before + QStringLiteral("((1)) ") + after + QStringLiteral(" ((2))");
    PublishedQuestionBookPtr book = env.publish({blanks}, {});
    auto model = std::make_shared<ExecQuestionModel>(book, identity());
    model->initQuestionsNow();
    env.scope.currentExecQuestionModel.set(model);
    RunLogic logic(env.context());
    ExecFillBlankQuestionsPage page(logic, *model);
    page.resize(850, 700);
    page.show();
    // The layouts placed, as the loop does before it paints, and a paint.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_FALSE(page.grab().isNull());

    ASSERT_EQ(page.texts().size(), 2u);
    ASSERT_EQ(page.fields().size(), 2u);
    EXPECT_EQ(page.texts()[0]->text(), before.trimmed());
    EXPECT_EQ(page.texts()[1]->text(), after.trimmed());
    // The first paint laid out the lines it showed, not the whole text.
    FillBlankText *first = page.texts()[0];
    EXPECT_GT(first->lineCount(), 0);
    EXPECT_FALSE(first->laidOut());
    EXPECT_EQ(page.texts()[1]->lineCount(), 0) << "far below the first screen";
    // The rest is laid out while the loop is idle, and then each block is
    // as tall as its lines: nothing cut off.
    for (FillBlankText *text : page.texts())
        EXPECT_TRUE(waitUntil([&] { return text->laidOut() && text->height() == text->heightForWidth(text->width()); }))
            << text->height() << " " << text->heightForWidth(text->width());
    // Every line break of the text is a line; the long lines wrap.
    EXPECT_EQ(page.texts()[1]->lineCount(), 2001);
    EXPECT_GT(first->lineCount(), 100);
    // The last field can be scrolled to and typed into.
    auto *scroll = page.findChild<QScrollArea *>();
    scroll->ensureWidgetVisible(page.fields()[1]);
    EXPECT_TRUE(page.fields()[1]->visibleRegion().boundingRect().height() > 0);
    page.fields()[1]->setFocus();
    QTest::keyClicks(page.fields()[1], QStringLiteral("y"));
    EXPECT_EQ(std::dynamic_pointer_cast<FillBlankExecResult>(page.state())->resluts.value(QStringLiteral("b2")),
              QStringLiteral("y"));
    EXPECT_FALSE(page.grab().isNull());
}

TEST(AnswerPages, ALongFillBlankTextIsLaidOutAChunkAtATimeAndWrapsAsOneText)
{
    // A long paragraph of words, short lines, and a long run without a
    // space, which can only be cut inside it.
    QString words;
    while (words.size() < 60'000)
        words += QStringLiteral("Keep the blade guard down while the saw runs. ");
    QString lines;
    for (int i = 0; i < 400; ++i)
        lines += QStringLiteral("Line %1\n").arg(i + 1);
    const QString full = words.trimmed() + QLatin1Char('\n') + lines + QString(9'000, QLatin1Char('w')) +
                         QStringLiteral(" end");
    FillBlankText text(full);
    text.resize(400, 300);

    // A first paint lays out the chunks it shows, none of them long.
    QImage shown(400, 300, QImage::Format_ARGB32);
    text.render(&shown);
    EXPECT_GT(text.lineCount(), 0);
    EXPECT_FALSE(text.laidOut());
    EXPECT_LE(text.longestLayout(), 4096) << "no layout is given more than a few thousand characters";
    // Every further step lays out one chunk.
    int steps = 0;
    for (bool done = false; !done; ++steps) {
        const int before = text.chunkCount();
        done = text.layOutNextChunk();
        ASSERT_EQ(text.chunkCount(), before + 1);
        ASSERT_LE(text.longestLayout(), 4096);
        ASSERT_LT(steps, 1000);
    }
    EXPECT_GT(steps, 20);

    // Cut into chunks, the text wraps as it would in one layout: the same
    // lines, the same height.
    QString whole = full;
    whole.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout reference(whole, text.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    reference.setTextOption(option);
    reference.beginLayout();
    qreal height = 0;
    for (QTextLine line = reference.createLine(); line.isValid(); line = reference.createLine()) {
        line.setLineWidth(400);
        height += line.height();
    }
    reference.endLayout();
    EXPECT_EQ(text.lineCount(), reference.lineCount());
    EXPECT_NEAR(text.heightForWidth(400), height, 1.0);
    EXPECT_FALSE(text.grab().isNull());
}

namespace {
// Presses on a badge of the board, moves over the board and releases at
// `drop` (the board's own point).
void dragBadge(ConnectBoard *board, ConnectBadge *from, QPoint drop)
{
    QApplication::processEvents();
    const QPoint start = from->rect().center();
    const QPoint at = from->mapFrom(board, drop);
    QTest::mousePress(from, Qt::LeftButton, {}, start);
    QTest::mouseMove(from, (start + at) / 2);
    QTest::mouseMove(from, at);
    QTest::mouseRelease(from, Qt::LeftButton, {}, at);
}
} // namespace

// On the Connect board a drag from an item to an item of the other column
// links the two, from either side and whatever was picked before; a drag
// that ends beside the badges or in its own column links nothing; a click
// then a click still links.
TEST(AnswerPages, ConnectBadgesAreLinkedByADrag)
{
    ExecScreensEnv env;
    Question links = question("Connect", {pairOf("1", "Hammer", "Nails"), pairOf("11", "Saw", "Planks"),
                                          pairOf("111", "Brush", "Paint")});
    auto book = std::make_shared<QuestionBook>(QStringLiteral("Draft"), QStringLiteral("Exam"), 5, std::nullopt,
                                               std::vector<Question>{links});
    env.scope.currentQuestionBookProvider.set(book);
    auto *start = new QuestionBookStartPage(env.context(), true);
    env.nav->push(start);
    env.startRun(start);
    auto *page = env.shown<ExecConnectQuestionsPage>();
    ASSERT_TRUE(page);
    ConnectBoard *board = page->board();
    if (auto *scroll = page->findChild<QScrollArea *>())
        scroll->ensureWidgetVisible(board, 0, 0);
    const auto &left = board->leftBadges();
    const auto &right = board->rightBadges();
    auto centre = [](ConnectBadge *badge) { return badge->geometry().center(); };
    auto pairsOf = [&] {
        QStringList out;
        for (const Pair &pair : page->links().pairs())
            out << pair.leftKey + QLatin1Char('-') + pair.rightKey;
        return out;
    };

    dragBadge(board, left[0], centre(right[2]));
    EXPECT_EQ(pairsOf(), (QStringList{"l_1-r_111"}));
    EXPECT_TRUE(left[0]->linked());
    EXPECT_TRUE(right[2]->linked());
    EXPECT_EQ(board->lines().size(), 1u);

    // From the right, with a left item picked before: the drag's own ends.
    QTest::mouseClick(left[2], Qt::LeftButton);
    EXPECT_TRUE(left[2]->picked());
    dragBadge(board, right[0], centre(left[1]));
    EXPECT_EQ(pairsOf(), (QStringList{"l_1-r_111", "l_11-r_1"}));
    EXPECT_FALSE(page->links().selectedLeft());

    // Beside every badge, and in the badge's own column: nothing.
    dragBadge(board, left[2], QPoint(board->width() / 2, centre(right[1]).y()));
    dragBadge(board, left[2], centre(left[0]));
    EXPECT_EQ(pairsOf().size(), 2);
    EXPECT_FALSE(left[2]->linked());

    // A new link replaces the links of both of its ends.
    dragBadge(board, left[0], centre(right[0]));
    EXPECT_EQ(pairsOf(), (QStringList{"l_1-r_1"}));

    // Click, then click.
    QTest::mouseClick(left[2], Qt::LeftButton);
    QTest::mouseClick(right[1], Qt::LeftButton);
    EXPECT_EQ(pairsOf(), (QStringList{"l_1-r_1", "l_111-r_11"}));
    auto state = std::dynamic_pointer_cast<ConnectQuestionExecResult>(
        env.scope.currentExecQuestionModel.value()->resultFor(links));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->pairs.size(), 2u) << "every link is in the answer state at once";
}
