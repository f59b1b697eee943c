// The question books tab's actions without widgets, over real question
// databases: the grid's geometry, a new exam stored with its creator, the
// header edit of the one selected book, deleting and publishing with their
// questions, a tap that hands the book to the page, and failures that are
// reported instead of swallowed.

#include "studio/studio_fixture.h"

#include "app/kit/navigator.h"
#include "app/studio/books/question_book_labels.h"
#include "app/studio/books/question_books_tab_logic.h"
#include "app/studio/home/questions_home_logic.h"
#include "studio/question_book_list.h"
#include "questions/published_question_book_database.h"
#include "questions/question_book_database.h"

#include <QSignalSpy>

namespace {

// Runs the tab's actions with its dialogs, prompts and page replaced by hooks that count their
// calls and answer from the fields below. A typical test writes books straight to the database,
// reloads the scope's list, marks some by id and runs one action to its end. It then compares the
// list, the stored rows, the counters and the alerts. The list does not notice rows written behind
// its back, so reloadBooks() has to follow storeBook() before anything can be marked or tapped.
// The tab, the home logic and the tests share one selection, which is kept in that list.
class QuestionBooksLogicTest : public StudioFixture {
protected:
    StateHolderBase global;
    std::unique_ptr<StateScope> scope;
    // Hides the StudioFixture member of the same name, whose path() other studio tests use; in
    // this class home is the logic, and the tab is built on it.
    std::unique_ptr<QuestionsHomeLogic> home;
    std::unique_ptr<QuestionBooksTabLogic> tab;
    // What the hooks saw and answer.
    int dialogs = 0;
    // Gets a null book for a new one and the selected book for an edit. Left empty, or returning
    // null, it acts as Cancel.
    std::function<QuestionBookPtr(QuestionBookPtr, QString)> dialogAnswer;
    int deleteAsked = 0;
    bool deleteAnswer = true;
    int publishAsked = 0;
    // Three answers: no value cancels, true and false are the prompt's tick box.
    std::optional<bool> publishAnswer = true;
    int pagesOpened = 0;
    QStringList alerts;

    void SetUp() override
    {
        StudioFixture::SetUp();
        // The signed-in user's names end up as the creator of a new book, so they are set before
        // any action runs.
        current()->firstName = QStringLiteral("Ann");
        current()->lastName = QStringLiteral("Lee");
        scope = std::make_unique<StateScope>();
        // Built from the bottom up: the home logic takes the scope, and the tab takes the home
        // logic.
        home = std::make_unique<QuestionsHomeLogic>(*scope, &global, studio);
        tab = std::make_unique<QuestionBooksTabLogic>(*home);
        tab->showHeaderDialog = [this](QuestionBookPtr book, QString type) -> QCoro::Task<QuestionBookPtr> {
            ++dialogs;
            // An empty std::function throws when called, so it is tested first.
            co_return dialogAnswer ? dialogAnswer(std::move(book), std::move(type)) : QuestionBookPtr();
        };
        tab->confirmDelete = [this]() -> QCoro::Task<bool> {
            ++deleteAsked;
            co_return deleteAnswer;
        };
        tab->confirmPublish = [this]() -> QCoro::Task<std::optional<bool>> {
            ++publishAsked;
            co_return publishAnswer;
        };
        tab->openBookPage = [this]() -> QCoro::Task<> {
            ++pagesOpened;
            co_return;
        };
        tab->alert = [this](QString message) -> QCoro::Task<> {
            alerts << message;
            co_return;
        };
        home->draw(QSizeF(850, 700));
    }
    void TearDown() override
    {
        // Reverse of SetUp: the tab refers to the home logic and that to the scope, so the user
        // goes before what it uses. The base fixture comes down last.
        tab.reset();
        home.reset();
        scope.reset();
        StudioFixture::TearDown();
    }
    QuestionBookList &books() { return scope->questionBookList(); }
    // Goes past the tab and its list, and returns the row as stored, whose id the tests use for
    // marking and tapping.
    QuestionBook storeBook(const QString &title, const QString &type = QStringLiteral("Exam"))
    {
        QuestionBook book(title, type, 30, std::nullopt);
        book.userId = annId;
        book.owner = annId;
        QuestionBookDatabase database(annId);
        return runTask(database.insertQuestionBook(std::move(book)));
    }
    void reloadBooks() { runTask(books().reload()); }
    // Reads the rows afresh, so a check here cannot be satisfied by the list alone. The database
    // object is a temporary that lives to the end of the statement, and runTask finishes within
    // it.
    std::vector<QuestionBook> storedBooks() { return runTask(QuestionBookDatabase(annId).getQuestionBooks(annId)); }
};

TEST(QuestionBooksGeometry, GridWidthHoldsTheWholeTilesThatFit)
{
    struct Case {
        double window, tile, grid;
    };
    // A grid of n tiles is n * tile + (n - 1) * 24 wide, for the largest n that fits the window.
    // For 1300 and 366, three tiles give 1098 + 48 = 1146 and a fourth would need 1536. For 400
    // and 268, two would need 560, so one tile remains.
    const Case cases[] = {
        {850, 366, 756},  // two tiles of 366, 24 apart
        {414, 366, 366},  // one tile
        {400, 268, 268},
        {300, 210, 210},
        {200, 210, 160},  // not even one tile: the fallback
        {1300, 366, 1146}, // three
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(QuestionBooksTabLogic::gridWidth(c.window, c.tile), c.grid) << c.window << " " << c.tile;
    EXPECT_DOUBLE_EQ(QuestionBooksTabLogic::gridMinHeight(700), 604);
    // The height is the window's less 96, so 700 gives 604; 50 would give -46 and is held at 0.
    EXPECT_DOUBLE_EQ(QuestionBooksTabLogic::gridMinHeight(50), 0);
    // Tiles are 4:3: 268 * 3 / 4 = 201.
    EXPECT_EQ(QuestionBooksTabLogic::tileSize(268), QSizeF(268, 201));
    // The limit for the detail line lies somewhere above 268 and no higher than 366.
    EXPECT_FALSE(QuestionBooksTabLogic::showsDetailLine(268));
    EXPECT_TRUE(QuestionBooksTabLogic::showsDetailLine(366));
    EXPECT_EQ(QuestionBookLabels::detailLine(QStringLiteral("30"), 5), QStringLiteral("Time: 30 Min  Question: 5"));
    EXPECT_EQ(QuestionBookLabels::typeLabel(QStringLiteral("Exam")), QStringLiteral("EXAMINATION"));
    EXPECT_EQ(QuestionBookLabels::typeLabel(QStringLiteral("Ques")), QStringLiteral("QUESTIONNAIRE"));
    // A type that is neither of the two known ones is labelled as a questionnaire.
    EXPECT_EQ(QuestionBookLabels::typeLabel(QStringLiteral("Other")), QStringLiteral("QUESTIONNAIRE"));
}

TEST_F(QuestionBooksLogicTest, ANewExamIsStoredWithItsCreatorAndShown)
{
    QString askedType;
    dialogAnswer = [&](QuestionBookPtr book, QString type) {
        EXPECT_FALSE(book);
        askedType = type;
        // The dialog's book carries no user, owner or creator; the checks below show that the tab
        // fills them in before storing.
        auto created = std::make_shared<QuestionBook>(QStringLiteral("Safety"), type, 15, std::nullopt);
        return created;
    };
    runTask(tab->addMenu(QStringLiteral("Exam")));
    EXPECT_EQ(askedType, QStringLiteral("Exam"));
    ASSERT_EQ(books().state().size(), 1u);
    const QuestionBook &stored = books().state().front();
    EXPECT_EQ(stored.title, QStringLiteral("Safety"));
    EXPECT_EQ(stored.type, QStringLiteral("Exam"));
    EXPECT_EQ(stored.userId, annId);
    EXPECT_EQ(stored.owner, annId);
    EXPECT_EQ(stored.creatorFirstName(), QStringLiteral("Ann"));
    EXPECT_EQ(stored.creatorLastName(), QStringLiteral("Lee"));
    EXPECT_TRUE(alerts.isEmpty());

    // Cancel stores nothing; an unknown menu value opens nothing.
    dialogAnswer = nullptr;
    runTask(tab->addMenu(QStringLiteral("Ques")));
    runTask(tab->addMenu(QStringLiteral("Other")));
    // Exam and Ques reached the dialog, Other did not.
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(storedBooks().size(), 1u);
}

TEST_F(QuestionBooksLogicTest, AStoreThatFailsIsReportedAndNothingShows)
{
    // Another account's row holds the id: the store is refused.
    QuestionBook foreign(QStringLiteral("Bob's"), QStringLiteral("Exam"), 10, std::nullopt);
    foreign.userId = bobId;
    foreign = runTask(QuestionBookDatabase(bobId).insertQuestionBook(std::move(foreign)));
    dialogAnswer = [&](QuestionBookPtr, QString type) {
        auto created = std::make_shared<QuestionBook>(QStringLiteral("Clash"), type, 5, std::nullopt);
        // Forcing Bob's id on the new book makes the insert collide with his row.
        created->id = foreign.id;
        return created;
    };
    runTask(tab->createBook(QStringLiteral("Exam")));
    ASSERT_EQ(alerts.size(), 1);
    // The start alone is compared, as the reason for the failure follows the colon.
    EXPECT_TRUE(alerts.front().startsWith(QStringLiteral("The question book could not be created:"))) << alerts.front().toStdString();
    EXPECT_TRUE(books().state().empty());
    EXPECT_TRUE(storedBooks().empty());
}

TEST_F(QuestionBooksLogicTest, EditorActsOnExactlyOneSelectedBook)
{
    const QuestionBook a = storeBook(QStringLiteral("A"));
    const QuestionBook b = storeBook(QStringLiteral("B"));
    reloadBooks();
    dialogAnswer = [&](QuestionBookPtr book, QString) {
        EXPECT_TRUE(book);
        // Edits the record it was handed and gives the same pointer back, which the tab takes as a
        // confirmed dialog.
        book->title = QStringLiteral("A renamed");
        return book;
    };

    // None, then two selected: no dialog.
    runTask(tab->editSelected());
    books().toggle(*a.id);
    books().toggle(*b.id);
    // With two marked, editing is off while publishing still applies: the first needs exactly one
    // book, the second takes several.
    EXPECT_FALSE(tab->editorApplies());
    EXPECT_TRUE(tab->publishApplies());
    runTask(tab->editSelected());
    // Zero here covers both calls above, the one with no mark and the one with two.
    EXPECT_EQ(dialogs, 0);

    // Takes the mark off B, leaving A as the one selected book.
    books().toggle(*b.id);
    EXPECT_TRUE(tab->editorApplies());
    runTask(tab->editSelected());
    EXPECT_EQ(dialogs, 1);
    const std::optional<QuestionBook> renamed = books().get(*a.id);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->title, QStringLiteral("A renamed"));
    // Stored anew: the reload cleared the marks.
    EXPECT_EQ(tab->selectedCount(), 0);
}

TEST_F(QuestionBooksLogicTest, DeleteAsksWhateverTheCountAndActsOnTheSelection)
{
    const QuestionBook a = storeBook(QStringLiteral("A"));
    storeBook(QStringLiteral("B"));
    reloadBooks();

    // Nothing selected: asked, and nothing goes.
    runTask(tab->deleteSelected());
    EXPECT_EQ(deleteAsked, 1);
    EXPECT_EQ(storedBooks().size(), 2u);

    books().toggle(*a.id);
    // A refusal must leave the mark in place, since the next deleteSelected() relies on it without
    // marking A again.
    deleteAnswer = false;
    runTask(tab->deleteSelected());
    EXPECT_EQ(storedBooks().size(), 2u);

    deleteAnswer = true;
    runTask(tab->deleteSelected());
    // Waits for the list to shrink instead of comparing at once, as it may catch up after the task
    // has ended.
    ASSERT_TRUE(waitUntil([&] { return books().state().size() == 1; }));
    EXPECT_EQ(books().state().front().title, QStringLiteral("B"));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(QuestionBooksLogicTest, PublishFollowsThePromptsAnswer)
{
    const QuestionBook a = storeBook(QStringLiteral("A"));
    reloadBooks();
    books().toggle(*a.id);
    PublishedQuestionBookDatabase published;

    publishAnswer = std::nullopt;
    runTask(tab->publishSelected());
    EXPECT_EQ(publishAsked, 1);
    EXPECT_TRUE(runTask(published.getBooks(annId)).empty());
    // The cancelled prompt keeps the mark, and the publish further down uses it.
    EXPECT_EQ(tab->selectedCount(), 1);

    QStringList toasts;
    QObject toastScope;
    // toastScope is the connection's context, so the connection ends with it. It is declared after
    // toasts and thus destroyed first, which keeps the lambda from outliving the list it appends
    // to.
    QObject::connect(LoadingManager::instance(), &LoadingManager::plainToast, &toastScope,
                     [&](const QString &text) { toasts << text; });
    publishAnswer = true;
    runTask(tab->publishSelected());
    // The user hears that it is done.
    EXPECT_EQ(toasts, QStringList{QuestionBooksTabLogic::publishedText()});
    EXPECT_EQ(QuestionBooksTabLogic::publishedText(), QStringLiteral("Published"));
    const auto first = runTask(published.getBooks(annId));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first.front()->revisionId, 1);
    ASSERT_EQ(books().state().size(), 1u);
    EXPECT_TRUE(books().state().front().published);
    // Publishing stamps both times alike, so the book does not look edited since it was published.
    EXPECT_EQ(books().state().front().updateTime, books().state().front().publishedTime);

    // Unticked: published again under the same revision.
    books().toggle(*a.id);
    publishAnswer = false;
    runTask(tab->publishSelected());
    const auto second = runTask(published.getBooks(annId));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second.front()->revisionId, 1);
    // Same id and still one row: the second publish replaced the first and did not add another.
    EXPECT_EQ(second.front()->id, first.front()->id);
    EXPECT_TRUE(alerts.isEmpty());
    // Every overlay shown is dismissed: the publishing's and the studio's
    // requests for the latest results.
    EXPECT_TRUE(waitUntil([] { return LoadingManager::count() == 0; }));
}

TEST_F(QuestionBooksLogicTest, ATapOpensTheBookOrTogglesItsMarkInTheEditView)
{
    const QuestionBook a = storeBook(QStringLiteral("A"));
    reloadBooks();
    runTask(tab->tapBook(*a.id));
    EXPECT_EQ(pagesOpened, 1);
    // The book travels to the page through this provider, as the openBookPage hook takes no
    // argument.
    const QuestionBookPtr current = scope->currentQuestionBookProvider.value();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->id, a.id);

    tab->enterEdit();
    EXPECT_TRUE(tab->editing());
    runTask(tab->tapBook(*a.id));
    // Still 1: in the edit view the same tap marks the book and opens nothing.
    EXPECT_EQ(pagesOpened, 1);
    EXPECT_EQ(tab->selectedCount(), 1);
    tab->done();
    EXPECT_EQ(scope->questionsViewStateProvider.value(), QuestionsViewState::books);
    // Done keeps the marks.
    EXPECT_EQ(tab->selectedCount(), 1);
    // One book of one is marked, so all are selected and the call clears them.
    tab->selectAllOrNone();
    EXPECT_EQ(tab->selectedCount(), 0);
}

TEST_F(QuestionBooksLogicTest, ExportNeedsASelectionAndATapOpensTheBookPageHandedOver)
{
    QSignalSpy toasts(LoadingManager::instance(), &LoadingManager::plainToast);
    const QuestionBook a = storeBook(QStringLiteral("A"));
    reloadBooks();
    // A tap opens the book page the shell hands the studio, on that book.
    QuestionBooksTabLogic defaults(*home);
    runTask(defaults.tapBook(*a.id));
    // With its hooks untouched, this second tab goes to the port the fixture counts in reached,
    // not to the pagesOpened hook of the first.
    EXPECT_EQ(reached->bookPages, 1);
    EXPECT_EQ(toasts.size(), 0);
    // Export needs a selection; import does not (both have their own tests).
    int exports = 0;
    int imports = 0;
    defaults.onExport = [&exports]() -> QCoro::Task<> {
        ++exports;
        co_return;
    };
    defaults.onImport = [&imports]() -> QCoro::Task<> {
        ++imports;
        co_return;
    };
    runTask(defaults.exportSelected());
    // Without a mark the export hook is not even called, so the count of 1 below comes from the
    // second attempt.
    EXPECT_EQ(exports, 0);
    books().toggle(*a.id);
    runTask(defaults.exportSelected());
    runTask(defaults.addMenu(QStringLiteral("Import")));
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(imports, 1);
    // Left as made, the tab's Export and Import are the studio's archive
    // ports the shell hands over.
    QuestionBooksTabLogic handed(*home);
    // The mark set on A still holds for this third tab, because the selection sits in the shared
    // list and not in the tab.
    runTask(handed.exportSelected());
    runTask(handed.addMenu(QStringLiteral("Import")));
    EXPECT_EQ(reached->bookExports, 1);
    EXPECT_EQ(reached->bookImports, 1);
}

} // namespace
