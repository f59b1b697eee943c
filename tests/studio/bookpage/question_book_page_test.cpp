// The question book page: edit mode works on a list of its own and only
// Done writes the book (real QUESTION_BOOK.db, real folders); Cancel, and a
// Done that fails, leave the stored book, the record shown and the folder
// tree as they were. Then the page as a widget: rows dragged by the handle
// and moved from the keyboard, points typed into a field that keeps digits.

#include "studio/studio_fixture.h"

#include "app/session/studio_ports.h"
#include "app/studio/books/question_book_card_delegate.h"
#include "app/studio/bookpage/question_book_page.h"
#include "app/studio/bookpage/question_book_page_logic.h"
#include "app/studio/bookpage/question_book_question_model.h"
#include "app/studio/bookpage/question_book_question_view.h"
#include "app/studio/home/studio_app_bar.h"
#include "questions/question_book_database.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

using QuestionBookPageState::ReorderableQuestion;

// Each test starts from a stored book with three questions and one picture on disk, shown through
// the scope's current book provider. Tests compare up to four places: the logic's edit list, the
// record shown, the database and the folder tree.
class QuestionBookPageTest : public StudioFixture {
protected:
    std::unique_ptr<StateScope> scope;
    // `fill` has a picture and 5 points, `order` is an exam question without points, and `scale`
    // is a questionnaire question, whose points are not shown.
    Question fill, order, scale;
    QString bookId;
    // Messages caught by the hook that quiet() installs.
    std::vector<QString> reported;

    void SetUp() override
    {
        StudioFixture::SetUp();
        scope = std::make_unique<StateScope>();
        scope->questionBookList().setLoginUser(user(annId));
        fill = question(QStringLiteral("FillBlank"), QStringLiteral("Fill ((1))"), QStringLiteral("a.png"));
        order = question(QStringLiteral("Order"), QStringLiteral("Order these"));
        scale = question(QStringLiteral("Scale"), QStringLiteral("How much?"));
        QuestionBook book(QStringLiteral("Safety"), QStringLiteral("Exam"), 30, std::nullopt,
                          std::vector<Question>{fill, order, scale});
        book.userId = annId;
        book.owner = annId;
        // Only `fill` gets an entry; the other two go without so that the tests can see the
        // default of 0.
        book.scores.insert(*fill.questionId, 5);
        QuestionBookDatabase database;
        // The id and the folder are taken from the record that the insert returns, not from the
        // local `book`.
        const QuestionBook stored = runTask(database.insertQuestionBook(book));
        bookId = *stored.id;
        // Gives tree() a real file to compare, in the folder named after its question.
        write(stored.baseDirPath() + QLatin1Char('/') + *fill.questionId + QStringLiteral("/a.png"), "picture");
        // The record shown is read back from the database, so it can be compared with later reads
        // by storedBook().
        scope->currentQuestionBookProvider.set(std::make_shared<QuestionBook>(storedBook()));
    }
    void TearDown() override
    {
        // The scope goes before the base fixture is torn down, the reverse of the order in
        // SetUp().
        scope.reset();
        StudioFixture::TearDown();
    }
    // Reads through a database object of its own on each call, so it returns what is stored and
    // not what the scope holds. The book must exist, as the result is dereferenced unchecked; the
    // test that deletes it queries the database directly.
    QuestionBook storedBook()
    {
        QuestionBookDatabase database;
        return *runTask(database.getQuestionBook(annId, bookId));
    }
    static QStringList ids(const std::vector<Question> &questions)
    {
        QStringList out;
        for (const Question &q : questions)
            out << *q.questionId;
        return out;
    }
    // The order of the working list, which differs from the record's order between a move and Done
    // or Cancel.
    static QStringList editIds(QuestionBookPageLogic &logic)
    {
        QStringList out;
        for (const ReorderableQuestion &entry : logic.editList().state())
            out << *entry.q.questionId;
        return out;
    }
    // Must be called before a run that may report. The hook records the message and ends at once,
    // so confirmEdit() can finish without anyone closing a message.
    void quiet(QuestionBookPageLogic &logic)
    {
        logic.report = [this](QString message) -> QCoro::Task<> {
            reported.push_back(message);
            co_return;
        };
    }
    // Every path in the account's question folders with its bytes.
    static QStringList tree()
    {
        QStringList out;
        QDirIterator it(QuestionDirs::questionsDir().path() + QLatin1Char('/') + annId,
                        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            // A file is listed as its path followed by its bytes in hex, a folder as its path
            // alone because it cannot be opened for reading. A file added, removed, renamed or
            // changed thus alters the list.
            out << path + (file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toHex()) : QString());
        }
        // QDirIterator promises no order, so two listings can be compared only after sorting.
        out.sort();
        return out;
    }
};

TEST_F(QuestionBookPageTest, EditModeStartsFromTheBookAndMovesAndRenumbersRows)
{
    QuestionBookPageLogic logic(*scope, studio);
    EXPECT_TRUE(logic.viewMode());
    EXPECT_TRUE(logic.canStart());
    logic.enterEdit();
    ASSERT_FALSE(logic.viewMode());
    // A reference to the logic's own list: the checks after reorder() read the moved rows through
    // it.
    const auto &rows = logic.editList().state();
    ASSERT_EQ(rows.size(), 3u);
    // A question without an entry in the points starts at 0.
    EXPECT_EQ(rows[0].score, 5);
    EXPECT_EQ(rows[1].score, 0);
    EXPECT_EQ(rows[2].score, 0);

    // The first of three dragged below the third.
    logic.reorder(0, 2);
    // The target is the row's final index: taking `fill` out leaves order, scale, and putting it
    // in at 2 makes it the last.
    EXPECT_EQ(editIds(logic), (QStringList{*order.questionId, *scale.questionId, *fill.questionId}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rows[size_t(i)].index, i);
    // Out of range: nothing.
    logic.reorder(0, 3);
    // Valid indexes are 0 to 2, so the target 3 above and the source -1 here are both refused.
    logic.reorder(-1, 0);
    EXPECT_EQ(editIds(logic), (QStringList{*order.questionId, *scale.questionId, *fill.questionId}));
}

TEST_F(QuestionBookPageTest, TypedPointsKeepTheLastNumberTyped)
{
    QuestionBookPageLogic logic(*scope, studio);
    logic.enterEdit();
    const QString id = *order.questionId;
    // Looks the entry up again on each call, since typing changes the list's state. `order` stays
    // at index 1 throughout.
    auto score = [&] { return logic.editList().state()[1].score; };
    struct Typed {
        const char *text;
        qint64 expected;
    };
    // Deleting the digits of 10 one by one leaves 1; letters are dropped; a
    // number too long for the points keeps the last one.
    const Typed steps[] = {{"10", 10}, {"1", 1}, {"", 1}, {"1a2", 12}, {"abc", 12}, {"99999999999999999999", 12}, {"007", 7}};
    // The steps build on each other: the empty text keeps the 1 typed before it, "1a2" becomes 12,
    // and both "abc" and the long row of nines leave that 12 standing. Leading zeros are dropped,
    // so "007" gives 7.
    for (const Typed &step : steps) {
        logic.typePoints(id, QString::fromLatin1(step.text));
        EXPECT_EQ(score(), step.expected) << step.text;
    }
}

TEST_F(QuestionBookPageTest, CancelLeavesTheDatabaseTheFoldersAndTheRecordAsTheyWere)
{
    // Snapshots of the database, the files and the record shown, taken before editing starts.
    const QuestionBook before = storedBook();
    const QStringList filesBefore = tree();
    const QuestionBookPtr shown = scope->currentQuestionBookProvider.value();
    QuestionBookPageLogic logic(*scope, studio);
    logic.enterEdit();
    logic.reorder(0, 2);
    logic.typePoints(*fill.questionId, QStringLiteral("40"));
    logic.cancelEdit();

    EXPECT_TRUE(logic.viewMode());
    // Compares pointers: Cancel must leave the very same object in place. The next two checks look
    // at its contents, because an edit made in place would keep the pointer.
    EXPECT_EQ(scope->currentQuestionBookProvider.value(), shown);
    EXPECT_EQ(ids(*shown->questions), ids(*before.questions));
    EXPECT_EQ(shown->scores.value(*fill.questionId), 5);
    const QuestionBook after = storedBook();
    // Compares the database form of the whole record, not only the order and the points.
    EXPECT_EQ(after.toDBJson(), before.toDBJson());
    EXPECT_EQ(tree(), filesBefore);

    // The next edit mode starts from the book again.
    logic.enterEdit();
    // Neither the moved row nor the 40 typed before Cancel may come back.
    EXPECT_EQ(editIds(logic), ids(*before.questions));
    EXPECT_EQ(logic.editList().state()[0].score, 5);
}

TEST_F(QuestionBookPageTest, DoneStoresTheOrderAndPointsOfEveryQuestionAndShowsTheStoredRecord)
{
    const QuestionBookPtr shown = scope->currentQuestionBookProvider.value();
    const QString timeBefore = *shown->updateTime;
    QuestionBookPageLogic logic(*scope, studio);
    quiet(logic);
    logic.enterEdit();
    logic.reorder(0, 2);
    logic.typePoints(*fill.questionId, QStringLiteral("25"));
    // The condition never holds, so this only lets a little time pass. Without it the save could
    // get the same update time as the insert, and the comparison of the times below would fail by
    // chance.
    waitUntil([] { return false; }, 5); // a later time stamp
    ASSERT_TRUE(runTask(logic.confirmEdit()));

    EXPECT_TRUE(logic.viewMode());
    EXPECT_TRUE(reported.empty());
    const QuestionBook stored = storedBook();
    const QStringList expected{*order.questionId, *scale.questionId, *fill.questionId};
    EXPECT_EQ(ids(*stored.questions), expected);
    // Every question gets an entry, the questionnaire one included.
    EXPECT_EQ(stored.scores.keys(), expected);
    EXPECT_EQ(stored.scores.value(*fill.questionId), 25);
    EXPECT_EQ(stored.scores.value(*scale.questionId), 0);
    EXPECT_NE(*stored.updateTime, timeBefore);
    // The page shows the record read back from the list.
    const QuestionBookPtr now = scope->currentQuestionBookProvider.value();
    // Done puts a new object into the provider instead of changing the one shown.
    EXPECT_NE(now, shown);
    EXPECT_EQ(ids(*now->questions), expected);
    EXPECT_EQ(now->updateTime, stored.updateTime);
    // The scope's book list must hold the new order as well, not just the current book.
    ASSERT_TRUE(scope->questionBookList().get(bookId));
    EXPECT_EQ(ids(*scope->questionBookList().get(bookId)->questions), expected);
}

TEST_F(QuestionBookPageTest, ADoneThatCannotStoreIsReportedAndChangesNothing)
{
    // Another window deleted the book meanwhile: nothing is written.
    QuestionBookPageLogic logic(*scope, studio);
    quiet(logic);
    const QuestionBookPtr shown = scope->currentQuestionBookProvider.value();
    // A copy by value, because a change made in place to the record behind `shown` could not be
    // noticed through the pointer.
    const QuestionBook before = *shown;
    logic.enterEdit();
    // The last row moves to the front: fill, order, scale becomes scale, fill, order.
    logic.reorder(2, 0);
    {
        // Deletes behind the logic's back: the scope still shows the book when Done runs. The
        // block ends this database object before that.
        QuestionBookDatabase database;
        runTask(database.deleteQuestionBook(bookId));
    }
    EXPECT_FALSE(runTask(logic.confirmEdit()));
    ASSERT_EQ(reported.size(), 1u);
    // Only the opening sentence is compared; whatever follows it is left open.
    EXPECT_TRUE(reported[0].startsWith(QStringLiteral("The question book could not be saved.")));
    // Still editing, with the list as it was; the record shown untouched.
    EXPECT_FALSE(logic.viewMode());
    EXPECT_EQ(editIds(logic), (QStringList{*scale.questionId, *fill.questionId, *order.questionId}));
    EXPECT_EQ(scope->currentQuestionBookProvider.value(), shown);
    EXPECT_EQ(shown->toDBJson(), before.toDBJson());
    QuestionBookDatabase database;
    // A failed Done must not bring the deleted book back by inserting it anew.
    EXPECT_FALSE(runTask(database.getQuestionBook(annId, bookId)));
}

TEST_F(QuestionBookPageTest, AnEmptyBookOffersNoStartAndStoresEmptyLists)
{
    auto empty = std::make_shared<QuestionBook>(storedBook());
    // Only the record shown is emptied, while the database still holds three questions. The empty
    // lists found there at the end can therefore come only from Done.
    empty->questions = std::vector<Question>{};
    empty->scores = {};
    scope->currentQuestionBookProvider.set(empty);
    QuestionBookPageLogic logic(*scope, studio);
    quiet(logic);
    EXPECT_FALSE(logic.canStart());
    int started = 0;
    logic.startPreview = [&started]() -> QCoro::Task<> {
        ++started;
        co_return;
    };
    // start() is called although canStart() is false: it has to refuse by itself and not rely on a
    // disabled or hidden button.
    runTask(logic.start());
    EXPECT_EQ(started, 0);
    logic.enterEdit();
    ASSERT_TRUE(runTask(logic.confirmEdit()));
    const QuestionBook stored = storedBook();
    EXPECT_TRUE(stored.questions->empty());
    EXPECT_TRUE(stored.scores.keys().isEmpty());
}

TEST_F(QuestionBookPageTest, AddQuestionsShowsTheSavedBookAndStartGoesToTheRunnerPort)
{
    QuestionBookPageLogic logic(*scope, studio);
    const QuestionBookPtr shown = scope->currentQuestionBookProvider.value();
    // A dialog that does not save changes nothing.
    logic.addQuestionsDialog = [](QuestionBookPtr) -> QCoro::Task<bool> { co_return false; };
    runTask(logic.addQuestions());
    EXPECT_EQ(scope->currentQuestionBookProvider.value(), shown);
    // One that saves changed the record in place: the page draws a copy.
    logic.addQuestionsDialog = [](QuestionBookPtr book) -> QCoro::Task<bool> {
        // Changes the object it was handed, as a saving dialog would, leaving two of the three
        // questions.
        book->questions->pop_back();
        co_return true;
    };
    // Created after the dialog that did not save, so it counts only the redraws of the second one.
    QSignalSpy redraws(&logic, &QuestionBookPageLogic::changed);
    runTask(logic.addQuestions());
    const QuestionBookPtr now = scope->currentQuestionBookProvider.value();
    EXPECT_NE(now, shown);
    EXPECT_EQ(now->questions->size(), 2u);
    EXPECT_GE(redraws.count(), 1);

    // The start runs the preview the shell hands over, and says nothing itself.
    QSignalSpy toasts(LoadingManager::instance(), &LoadingManager::plainToast);
    runTask(logic.start());
    EXPECT_EQ(reached->previews, 1);
    EXPECT_EQ(toasts.count(), 0);
    int started = 0;
    // A copy of the ports, so the replaced preview affects only the second logic and `studio`
    // keeps its own.
    StudioPorts ports = studio;
    ports.startQuestionBookPreview = [&started]() -> QCoro::Task<> {
        ++started;
        co_return;
    };
    QuestionBookPageLogic running(*scope, ports);
    runTask(running.start());
    EXPECT_EQ(started, 1);
    // Still 1: the second start went through its own port and not through the fixture's.
    EXPECT_EQ(reached->previews, 1);
    EXPECT_EQ(toasts.count(), 0);
}

// ---- the page as a widget ----

class QuestionBookPageWidgetTest : public QuestionBookPageTest {
protected:
    // Built from the scope, so it is created after the base SetUp() and destroyed before the base
    // TearDown() resets the scope.
    std::unique_ptr<QuestionBookPage> page;

    void SetUp() override
    {
        QuestionBookPageTest::SetUp();
        page = std::make_unique<QuestionBookPage>(*scope, studio);
        page->resize(480, 700);
        page->show();
        // Lets the pending show and layout events run, because the mouse tests depend on real row
        // rectangles.
        QApplication::processEvents();
    }
    void TearDown() override
    {
        page.reset();
        QuestionBookPageTest::TearDown();
    }
    // Reads the order from the model behind the view, so it checks what the page shows and not
    // what the logic holds.
    QStringList shownIds()
    {
        QStringList out;
        QAbstractItemModel *model = page->listModel();
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row, 0).data(QuestionBookQuestionModel::QuestionIdRole).toString();
        return out;
    }
    // Null when the row has no editor or its editor has no points field, as in a questionnaire
    // row. Tests look the field up again after a move or a new edit mode instead of keeping the
    // old pointer.
    QLineEdit *fieldOf(int row)
    {
        QWidget *editor = page->listView()->indexWidget(page->listModel()->index(row, 0));
        return editor ? editor->findChild<QLineEdit *>(QStringLiteral("pointsField")) : nullptr;
    }
};

TEST_F(QuestionBookPageWidgetTest, TheViewModeShowsPointsOfExamQuestionsOnly)
{
    EXPECT_TRUE(page->appBar()->isVisible());
    EXPECT_FALSE(page->editAppBar()->isVisible());
    EXPECT_TRUE(page->startButton()->isVisible());
    QAbstractItemModel *model = page->listModel();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->index(0, 0).data(QuestionBookQuestionModel::PointsRole).toLongLong(), 5);
    // `order` has no entry in the points but still shows them; whether they are shown depends on
    // the kind of question.
    EXPECT_TRUE(model->index(1, 0).data(QuestionBookQuestionModel::ShowsPointsRole).toBool());
    EXPECT_FALSE(model->index(2, 0).data(QuestionBookQuestionModel::ShowsPointsRole).toBool());
    // Positions count from 1, so the row at index 2 shows 3.
    EXPECT_EQ(model->index(2, 0).data(QuestionBookQuestionModel::PositionRole).toInt(), 3);
}

TEST_F(QuestionBookPageWidgetTest, RowsMoveByTheirHandleAndFromTheKeyboard)
{
    page->editButton()->click();
    ASSERT_TRUE(page->editAppBar()->isVisible());
    // Exam rows have a field; the questionnaire row none.
    ASSERT_TRUE(fieldOf(0));
    ASSERT_TRUE(fieldOf(1));
    EXPECT_FALSE(fieldOf(2));
    EXPECT_EQ(fieldOf(0)->text(), QStringLiteral("5"));

    // Pressing the text of a card drags nothing.
    QuestionBookQuestionView *view = page->listView();
    const QRect first = view->cellRect(0);
    // 100 pixels left of the centre lies on the card's text, away from the handle. The same way
    // down to the third row must then move nothing.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, first.center() - QPoint(100, 0));
    QTest::mouseMove(view->viewport(), view->cellRect(2).center());
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, view->cellRect(2).center());
    EXPECT_EQ(shownIds(), (QStringList{*fill.questionId, *order.questionId, *scale.questionId}));

    // The first row dragged by its handle below the third.
    const QPoint handle = QuestionBookCardDelegate::handleRect(first).center();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, handle);
    // The pointer goes down in two steps, past the second row and then to the third, and stays in
    // the handle's column.
    QTest::mouseMove(view->viewport(), QPoint(handle.x(), view->cellRect(1).center().y()));
    QTest::mouseMove(view->viewport(), QPoint(handle.x(), view->cellRect(2).center().y()));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(handle.x(), view->cellRect(2).center().y()));
    const QStringList dragged{*order.questionId, *scale.questionId, *fill.questionId};
    EXPECT_EQ(shownIds(), dragged);
    // The drag must reach the logic's edit list too, since Done stores that list and not the
    // model's rows.
    EXPECT_EQ(editIds(page->logic()), dragged);
    // The field went with its row.
    ASSERT_TRUE(fieldOf(2));
    EXPECT_EQ(fieldOf(2)->text(), QStringLiteral("5"));
    EXPECT_EQ(page->listModel()->index(0, 0).data(QuestionBookQuestionModel::PositionRole).toInt(), 1);

    // Ctrl+Up on the current (last) row moves it back up.
    view->setFocus();
    // After the drag the last row is `fill`, the one the key press moves.
    view->setCurrentIndex(page->listModel()->index(2, 0));
    QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(shownIds(), (QStringList{*order.questionId, *fill.questionId, *scale.questionId}));
    // The current row follows the question from 2 to 1, so pressing the keys again would move the
    // same question further.
    EXPECT_EQ(view->currentIndex().row(), 1);
    // Cancel: back to the book's order; nothing stored.
    page->cancelButton()->click();
    EXPECT_TRUE(page->logic().viewMode());
    EXPECT_EQ(shownIds(), (QStringList{*fill.questionId, *order.questionId, *scale.questionId}));
    // The drag and the key press were both undone on the page, and the database never saw them.
    EXPECT_EQ(ids(*storedBook().questions), shownIds());
}

TEST_F(QuestionBookPageWidgetTest, APointsFieldKeepsDigitsAndDoneStoresThem)
{
    page->editButton()->click();
    QLineEdit *field = fieldOf(1);
    ASSERT_TRUE(field);
    field->setFocus();
    // The typed text replaces the selected content; without the selection the digits would be
    // added to what is already there.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("1x5"));
    EXPECT_EQ(field->text(), QStringLiteral("15"));
    // The number reaches the edit list while typing, without Enter or leaving the field.
    EXPECT_EQ(page->logic().editList().state()[1].score, 15);
    // Escape in edit mode is Cancel.
    QTest::keyClick(page.get(), Qt::Key_Escape);
    EXPECT_TRUE(page->logic().viewMode());

    page->editButton()->click();
    // Fetched anew, because the field of the earlier edit mode need not exist any longer.
    field = fieldOf(1);
    ASSERT_TRUE(field);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("30"));
    page->doneButton()->click();
    // The click only starts the save, and the return to view mode marks its end. The database is
    // read after that.
    ASSERT_TRUE(waitUntil([&] { return page->logic().viewMode(); }));
    EXPECT_EQ(storedBook().scores.value(*order.questionId), 30);
    // The row shows the stored points in view mode too, not just in the field.
    EXPECT_EQ(page->listModel()->index(1, 0).data(QuestionBookQuestionModel::PointsRole).toLongLong(), 30);
}

} // namespace
