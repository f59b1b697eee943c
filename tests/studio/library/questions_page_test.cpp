// The studio page and its questions tab as widgets, offscreen: the list
// shows the library through the model/view list, the buttons reach their
// logic, the edit view draws its buttons in the colours of the selection,
// and the keyboard works the list.

#include "studio/studio_fixture.h"

#include "app/studio/books/question_books_tab.h"
#include "app/studio/library/question_card_delegate.h"
#include "app/studio/library/question_list_model.h"
#include "app/studio/library/question_list_view.h"
#include "app/studio/home/questions_home_page.h"
#include "app/studio/library/questions_tab.h"
#include "app/studio/home/studio_app_bar.h"
#include "app/studio/home/studio_bottom_bar.h"
#include "app/studio/home/studio_search_bar.h"
#include "app/studio/home/studio_style.h"
#include "app/studio/home/studio_tab_row.h"
#include "studio/question_list.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

class QuestionsPageTest : public StudioFixture {
protected:
    StateHolderBase global;
    std::unique_ptr<StateScope> scope;
    std::unique_ptr<QuestionsHomePage> page;
    std::vector<QString> opened;
    StudioPorts ports = studio;

    void SetUp() override
    {
        StudioFixture::SetUp();
        ports.showEditDialog = [this](QuestionType, Question q) -> QCoro::Task<> {
            opened.push_back(q.questionId.value_or(QString()));
            co_return;
        };
        scope = std::make_unique<StateScope>();
    }
    void TearDown() override
    {
        page.reset();
        scope.reset();
        StudioFixture::TearDown();
    }
    void open(int count)
    {
        for (int i = 0; i < count; ++i)
            store(question(i % 2 ? QStringLiteral("Select") : QStringLiteral("Connect"),
                           QStringLiteral("Question %1").arg(i)));
        page = std::make_unique<QuestionsHomePage>(*scope, &global, ports);
        page->resize(420, 700);
        page->show();
        ASSERT_TRUE(waitUntil([&] { return tab().listModel()->rowCount() == count; }));
        QApplication::processEvents();
    }
    QuestionsTab &tab() { return *page->questionsTab(); }
    QuestionList &list() { return scope->questionList(); }
    void clickRow(int row)
    {
        QuestionListView *view = tab().listView();
        view->scrollTo(tab().listModel()->index(row));
        QApplication::processEvents();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cellRect(row).center());
        QApplication::processEvents();
    }
};

TEST_F(QuestionsPageTest, TheListShowsTheLibraryAndATapOpensTheEditor)
{
    open(3);
    EXPECT_EQ(page->shownView(), &tab());
    EXPECT_FALSE(tab().editing());
    EXPECT_TRUE(tab().appBar()->isVisible());
    EXPECT_FALSE(tab().bottomBar()->isVisible());
    EXPECT_EQ(tab().appBar()->title(), QStringLiteral("Question Studio"));
    clickRow(1);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0], list().state()[1].questionId);

    // Typing filters at once.
    QTest::keyClicks(tab().searchBar()->field(), QStringLiteral("tion 2"));
    EXPECT_EQ(scope->_questionListFilter.value(), QStringLiteral("tion 2"));
    EXPECT_EQ(tab().listModel()->rowCount(), 1);
}

// Opening the studio shows the view the state names at once and reads each
// list once, for the signed-in user: the result lists ask the server once
// each, not once when made and again at the first drawing.
TEST_F(QuestionsPageTest, OpeningShowsItsViewAtOnceAndReadsEachListOnce)
{
    store(question(QStringLiteral("Select"), QStringLiteral("Ann's")));
    scope->questionsViewStateProvider.set(QuestionsViewState::books);
    page = std::make_unique<QuestionsHomePage>(*scope, &global, ports);
    EXPECT_EQ(page->shownView(), page->booksTab());
    page->resize(420, 700);
    page->show();
    const QString paths[] = {QStringLiteral("/api/getLastExaminationResult"),
                             QStringLiteral("/api/getLastQuestionnaireResult")};
    ASSERT_TRUE(waitUntil([&] {
        return list().state().size() == 1 && server.requests(paths[0]).size() >= 1
               && server.requests(paths[1]).size() >= 1 && LoadingManager::count() == 0;
    }));
    // Whatever was started late has time to arrive.
    waitUntil([] { return false; }, 300);
    for (const QString &path : paths)
        EXPECT_EQ(server.requests(path).size(), 1) << path.toStdString();
    EXPECT_EQ(list().loginUser().userId, annId);
    EXPECT_EQ(page->shownView(), page->booksTab());
}

TEST_F(QuestionsPageTest, TheEditViewMarksCardsAndColoursItsButtons)
{
    open(4);
    QTest::mouseClick(tab().editButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return tab().bottomBar()->isVisible(); }));
    EXPECT_FALSE(tab().tabRow()->isVisible());
    EXPECT_EQ(tab().selectAllButton()->text(), QStringLiteral("Select All"));
    StudioBottomBar *bar = tab().bottomBar();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bar->colour(i), StudioStyle::inactive);

    clickRow(0);
    ASSERT_TRUE(waitUntil([&] { return tab().selectAllButton()->text() == QStringLiteral("Unselect all"); }));
    EXPECT_TRUE(list().state()[0].isSelect);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(bar->colour(0), StudioStyle::active);
    EXPECT_EQ(bar->colour(1), StudioStyle::active);
    EXPECT_EQ(bar->colour(2), StudioStyle::deleteActive);

    clickRow(3);
    ASSERT_TRUE(waitUntil([&] { return bar->colour(0) == StudioStyle::inactive; }));
    EXPECT_EQ(bar->colour(1), StudioStyle::inactive);
    EXPECT_EQ(bar->colour(2), StudioStyle::deleteActive);

    // Duplicate acts on both, whatever its colour.
    QTest::mouseClick(bar->button(1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return tab().listModel()->rowCount() == 6; }));

    // Escape leaves the edit view as Done does.
    list().selectAll();
    tab().setFocus();
    QTest::keyClick(&tab(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return tab().appBar()->isVisible(); }));
    EXPECT_EQ(scope->questionsViewStateProvider.value(), QuestionsViewState::view);
    EXPECT_EQ(tab().logic().selectedInLibrary(), 0);
}

TEST_F(QuestionsPageTest, TheKeyboardMovesThroughTheCardsAndOpensOne)
{
    open(3);
    QuestionListView *view = tab().listView();
    view->setFocus();
    view->setCurrentIndex(tab().listModel()->index(0));
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0], list().state()[1].questionId);
}

TEST_F(QuestionsPageTest, TheImportButtonCallsTheTabsImportHookAndTheTabRowShowsTheBooks)
{
    open(1);
    int imports = 0;
    tab().logic().onImport = [&imports]() -> QCoro::Task<> {
        ++imports;
        co_return;
    };
    QTest::mouseClick(tab().importButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return imports == 1; }));

    QTest::mouseClick(tab().tabRow()->button(QuestionsTabState::books), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->shownView() != &tab(); }));
    EXPECT_EQ(page->shownView(), page->booksTab());
    EXPECT_EQ(page->shownView()->objectName(), QStringLiteral("questionBooksView"));
}

TEST_F(QuestionsPageTest, ALargeLibraryIsOneListViewNotAWidgetPerCard)
{
    open(0);
    std::vector<Question> many;
    for (int i = 0; i < 5000; ++i) {
        Question q = question(QStringLiteral("Select"), QStringLiteral("Question number %1 of the big library").arg(i));
        q.userId = annId;
        many.push_back(std::move(q));
    }
    QuestionDatabase database(annId);
    runTask(database.insertQuestions(std::move(many)));
    emit global.changed();
    ASSERT_TRUE(waitUntil([&] { return tab().listModel()->rowCount() == 5000; }, 30000));
    QuestionListView *view = tab().listView();
    // The layout runs in batches between events; once done, the last card
    // is in reach at the bottom.
    EXPECT_TRUE(waitUntil(
        [&] {
            view->scrollToBottom();
            const QModelIndex bottom = view->indexAt(QPoint(view->viewport()->width() / 2, view->viewport()->height() - 30));
            return bottom.isValid() && bottom.row() == 4999;
        },
        30000));
    // The cards are painted, not built: the tab holds a handful of widgets.
    EXPECT_LT(tab().findChildren<QWidget *>().size(), 60);
}

} // namespace

// The lines of a card are spaced closer than Japanese fonts reach above and
// below: the descenders of "p" and "g" in a Japanese description are drawn
// whole, below the line's slot, not cut at it.
TEST(QuestionCardLines, DescendersOfAJapaneseLineAreDrawnWhole)
{
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("設問 pg gp pg")));
    const QModelIndex index = model.index(0, 0);
    QuestionCardDelegate delegate(nullptr);
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), delegate.sizeHint(option, index));
    QImage painted(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::white);
    {
        QPainter p(&painted);
        delegate.paint(&p, option, index);
    }
    const QRect card = QuestionCardDelegate::cardRect(option.rect);
    const int lineHeight = qRound(QuestionCardDelegate::textPixelSize * 1.1 + 0.5);
    const int slotBottom = card.center().y() - lineHeight / 2 + lineHeight;
    int lowestInk = -1;
    for (int y = card.top(); y <= card.bottom(); ++y)
        for (int x = card.left() + 56; x < card.right() - 12; ++x)
            if (qGray(painted.pixel(x, y)) < 100)
                lowestInk = y;
    EXPECT_GE(lowestInk, slotBottom);
    EXPECT_LT(lowestInk, card.bottom());
}

// A card's text is laid out in at most three lines; a closing line break (old
// archives end each paragraph with one) is no line of its own, so the text
// stays centred on the card.
TEST(QuestionCardLines, TrailingBreaksMakeNoLineAndLongTextsAreCut)
{
    struct Case {
        QString text;
        qsizetype count;
    };
    const Case cases[] = {
        {QStringLiteral("Which way is north?"), 1},
        {QStringLiteral("Which way is north?\n"), 1},
        {QStringLiteral("First paragraph\nSecond paragraph\n \n"), 2},
        {QStringLiteral("a\nb\nc\nd\ne"), 3},
    };
    for (const Case &c : cases) {
        const QStringList shown = QuestionCardDelegate::lines(c.text, 600);
        EXPECT_EQ(shown.size(), c.count) << c.text.toStdString();
        EXPECT_FALSE(shown.isEmpty() || shown.back().isEmpty()) << c.text.toStdString();
    }
}
