// The studio page's frame and the questions tab's actions, without widgets:
// the view state and tab row, the case-sensitive filter, selection counted
// over the shown questions but acting on the whole library, and the editor,
// import and export hooks.

#include "studio/studio_fixture.h"

#include "app/studio/home/questions_home_logic.h"
#include "app/studio/library/questions_tab_logic.h"
#include "studio/question_list.h"
#include "base/stack_trace.h"

#include <QSignalSpy>

namespace {

// Runs the page's home logic and the tab logic built on it against one StateScope, which holds the
// question list, the view state and the search text that both work from. SetUp stores three
// questions and waits until the list has read them, so a test body starts with a loaded library.
// The tab's delete prompt and editor are replaced by hooks that record their calls, and tests look
// at those records, the scope and the database. The logic objects refer to the scope, which has to
// outlive them.
class QuestionsLogicTest : public StudioFixture {
protected:
    StateHolderBase global;
    std::unique_ptr<StateScope> scope;
    std::unique_ptr<QuestionsHomeLogic> home;
    std::unique_ptr<QuestionsTabLogic> tab;
    Question abc, upper, other;
    int confirmations = 0;
    // Read each time the prompt is asked, so a test can cancel one delete and accept the next.
    bool confirmAnswer = true;
    std::vector<std::pair<QuestionType, QString>> opened;

    void SetUp() override
    {
        StudioFixture::SetUp();
        // The first two descriptions differ in the case of "abc" and the third has neither form,
        // so a filter singles out one question. Each has its own type, so a recorded editor type
        // tells which question was opened.
        abc = store(question(QStringLiteral("Select"), QStringLiteral("the abc of it")));
        upper = store(question(QStringLiteral("Order"), QStringLiteral("ABC in capitals")));
        other = store(question(QStringLiteral("Scale"), QStringLiteral("something else")));
        scope = std::make_unique<StateScope>();
        home = std::make_unique<QuestionsHomeLogic>(*scope, &global, studio);
        tab = std::make_unique<QuestionsTabLogic>(*home);
        tab->confirmDelete = [this]() -> QCoro::Task<bool> {
            ++confirmations;
            co_return confirmAnswer;
        };
        tab->editQuestion = [this](QuestionType type, Question q) -> QCoro::Task<> {
            opened.emplace_back(type, q.questionId.value_or(QString()));
            co_return;
        };
        // Storing writes to the database, not to this list; the rows arrive after the draw. A
        // failed wait is fatal, so the test body is then not run.
        home->draw(QSizeF(800, 600));
        ASSERT_TRUE(waitUntil([&] { return list().state().size() == 3; }));
    }
    void TearDown() override
    {
        // Released in reverse order of building, since the tab logic was made from the home and
        // the home from the scope, and all of it before the base fixture is torn down.
        tab.reset();
        home.reset();
        scope.reset();
        StudioFixture::TearDown();
    }
    QuestionList &list() { return scope->questionList(); }
    QStringList shown()
    {
        QStringList out;
        // The filter yields row numbers into the list's state, not questions, so each is looked up
        // in that same list.
        for (int row : home->filteredQuestions())
            out << list().state()[size_t(row)].description.value_or(QString());
        return out;
    }
    void filter(const QString &text) { scope->_questionListFilter.set(text); }
};

TEST_F(QuestionsLogicTest, TabsSwitchTheViewAndTheHighlightedTabDoesNothing)
{
    QSignalSpy changed(&scope->questionsViewStateProvider, &StateHolderBase::changed);
    EXPECT_EQ(home->viewState(), QuestionsViewState::view);
    home->tapTab(QuestionsTabState::questions);
    EXPECT_EQ(changed.count(), 0);
    home->tapTab(QuestionsTabState::books);
    EXPECT_EQ(home->viewState(), QuestionsViewState::books);
    home->tapTab(QuestionsTabState::results);
    EXPECT_EQ(home->viewState(), QuestionsViewState::question_result);
    home->tapTab(QuestionsTabState::results);
    // Three taps but two changes: books, then results; the second tap on results publishes
    // nothing.
    EXPECT_EQ(changed.count(), 2);
    home->tapTab(QuestionsTabState::questions);
    EXPECT_EQ(home->viewState(), QuestionsViewState::view);
    // The edit views belong to no tab, so the lookup comes back empty for both.
    EXPECT_FALSE(QuestionsHomeLogic::tabFor(QuestionsViewState::edit_view));
    EXPECT_FALSE(QuestionsHomeLogic::tabFor(QuestionsViewState::edit_books));
}

TEST_F(QuestionsLogicTest, TheSearchIsACaseSensitiveSubstringThatOutlivesTabSwitches)
{
    filter(QStringLiteral("abc"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("the abc of it")});
    home->tapTab(QuestionsTabState::books);
    home->tapTab(QuestionsTabState::questions);
    EXPECT_EQ(shown(), QStringList{QStringLiteral("the abc of it")});
    filter(QStringLiteral("ABC"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("ABC in capitals")});
    filter(QString());
    EXPECT_EQ(shown().size(), 3);
}

TEST_F(QuestionsLogicTest, SelectAllAndDeleteReachQuestionsTheSearchHides)
{
    tab->enterEdit();
    EXPECT_EQ(home->viewState(), QuestionsViewState::edit_view);
    filter(QStringLiteral("abc"));
    // Nothing shown is selected: Delete asks nothing.
    list().toggle(*other.questionId);
    // The marked question is hidden by the filter "abc", so it is missing from the shown count
    // although its mark exists.
    EXPECT_EQ(tab->selectedCount(), 0);
    EXPECT_FALSE(tab->deleteApplies());
    runTask(tab->deleteSelected());
    EXPECT_EQ(confirmations, 0);
    EXPECT_EQ(stored(annId).size(), 3u);

    // "Unselect all" is offered once something shown is marked; "Select
    // All" marks every question of the library.
    list().unselectAll();
    // No shown card is marked, so this press selects: one mark is visible, three exist in the
    // library. The next press finds a shown mark and clears all three.
    tab->selectAllOrNone();
    EXPECT_EQ(tab->selectedCount(), 1);
    EXPECT_EQ(tab->selectedInLibrary(), 3);
    tab->selectAllOrNone();
    EXPECT_EQ(tab->selectedInLibrary(), 0);
    tab->selectAllOrNone();

    // Cancel keeps them; OK deletes all three, the hidden ones too.
    confirmAnswer = false;
    runTask(tab->deleteSelected());
    EXPECT_EQ(stored(annId).size(), 3u);
    confirmAnswer = true;
    runTask(tab->deleteSelected());
    // One prompt for the cancelled delete and one for the accepted one; the earlier attempt with
    // nothing shown marked never asked.
    EXPECT_EQ(confirmations, 2);
    EXPECT_TRUE(waitUntil([&] { return list().state().empty(); }));
    EXPECT_TRUE(stored(annId).empty());
}

TEST_F(QuestionsLogicTest, TwoSelectedOpenNoEditorButDuplicateBoth)
{
    tab->enterEdit();
    list().toggle(*abc.questionId);
    EXPECT_TRUE(tab->editorApplies());
    EXPECT_TRUE(tab->duplicateApplies());
    list().toggle(*upper.questionId);
    EXPECT_FALSE(tab->editorApplies());
    EXPECT_FALSE(tab->duplicateApplies());
    EXPECT_TRUE(tab->deleteApplies());
    runTask(tab->editSelected());
    EXPECT_TRUE(opened.empty());

    // Runs although duplicateApplies is false with two marks: 3 questions plus 2 copies make 5.
    // The call is not awaited here, so the test waits for the list to grow.
    tab->duplicateSelected();
    EXPECT_TRUE(waitUntil([&] { return list().state().size() == 5; }));
    EXPECT_EQ(tab->selectedInLibrary(), 0);

    // One shown but another hidden one marked: Editor does nothing either.
    filter(QStringLiteral("abc"));
    list().toggle(*abc.questionId);
    list().toggle(*other.questionId);
    // The copy of this question also matches the filter but is unmarked, so one is counted among
    // those shown while the library has two marks. The editor opens only after the hidden mark is
    // taken off.
    EXPECT_EQ(tab->selectedCount(), 1);
    runTask(tab->editSelected());
    EXPECT_TRUE(opened.empty());
    list().toggle(*other.questionId);
    runTask(tab->editSelected());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, QuestionType::Select);
    EXPECT_EQ(opened[0].second, *abc.questionId);
}

TEST_F(QuestionsLogicTest, DoneEmptiesTheSearchClearsTheMarksAndReturnsToTheList)
{
    tab->enterEdit();
    filter(QStringLiteral("abc"));
    // Marks all three questions, including the two the filter hides, so the zero below shows that
    // hidden marks are cleared too.
    tab->selectAllOrNone();
    tab->done();
    EXPECT_EQ(home->viewState(), QuestionsViewState::view);
    EXPECT_TRUE(scope->_questionListFilter.value().isEmpty());
    EXPECT_EQ(tab->selectedInLibrary(), 0);
    EXPECT_EQ(shown().size(), 3);
}

TEST_F(QuestionsLogicTest, ACardOpensItsEditorInTheListAndTogglesInTheEditView)
{
    runTask(tab->tapCard(*upper.questionId));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, QuestionType::Order);
    EXPECT_EQ(tab->selectedInLibrary(), 0);

    tab->enterEdit();
    runTask(tab->tapCard(*upper.questionId));
    // Still the one opening from the list view: in the edit view the same tap only marks the card.
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(tab->selectedInLibrary(), 1);
}

TEST_F(QuestionsLogicTest, AQuestionWithoutAnEditorFailsWithAnErrorAndOpensNothing)
{
    // An empty message means only the error's type is checked. The lower-case "select" fails where
    // "Select" opens an editor, so type names are matched by case.
    for (const auto &[type, message] :
         {std::pair{QStringLiteral("None"), QStringLiteral("Not impl QuestionType.None editor.")},
          std::pair{QStringLiteral("TextArea"), QString()}, std::pair{QStringLiteral("select"), QString()}}) {
        Question q = question(type, QStringLiteral("broken"));
        try {
            runTask(tab->showEditDialog(q));
            // Reports the failure without leaving the loop, so the remaining types are still
            // tried.
            ADD_FAILURE() << "no error for " << type.toStdString();
        } catch (const AppError &error) {
            if (!message.isEmpty()) {
                EXPECT_EQ(error.message(), message);
            }
        }
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(QuestionsLogicTest, ACardAndTheNewButtonOpenTheEditorsTheShellHandsOver)
{
    // The studio's ports as handed over: a card opens the editor of its own
    // type, the new button the template picker, Import and Export the
    // archive ports (what those do has its own tests).
    QuestionsTabLogic plain(*home);
    // This tab logic keeps its default hooks, so its calls end in the fixture's ports, which count
    // them in reached, and not in the recorder set on the other tab.
    runTask(plain.tapCard(*abc.questionId));
    runTask(plain.createQuestion());
    EXPECT_EQ(reached->edits, std::vector<QuestionType>{QuestionType::Select});
    EXPECT_EQ(reached->newQuestions, 1);
    runTask(plain.importQuestions());
    runTask(plain.exportQuestions());
    EXPECT_EQ(reached->questionImports, 1);
    EXPECT_EQ(reached->questionExports, 1);

    // The editor the shell hands the studio is what a card opens.
    std::optional<QuestionType> seen;
    StudioPorts ports = studio;
    ports.showEditDialog = [&seen](QuestionType type, Question) -> QCoro::Task<> {
        seen = type;
        co_return;
    };
    // The ports are given to the home logic when it is built, so a changed port needs a new one.
    // It shares the scope and so finds the questions already loaded.
    QuestionsHomeLogic withEditor(*scope, &global, ports);
    QuestionsTabLogic edited(withEditor);
    runTask(edited.tapCard(*other.questionId));
    EXPECT_EQ(seen, QuestionType::Scale);
}

} // namespace
