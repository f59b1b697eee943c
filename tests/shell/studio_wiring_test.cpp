// The studio opens the question book page, the question editors and its
// archive imports through the ports the shell's wiring hands it: each must
// come up over the window's navigator, the call must last until it is
// closed, and nothing may open once the window's scope is gone.

#include "studio/studio_fixture.h"
#include "support/fake_picker.h"
#include "support/run_task.h"

#include "app/editors/question_editor_dialog.h"
#include "app/kit/navigator.h"
#include "app/session/state_scope.h"
#include "app/shell/wiring/studio_wiring.h"
#include "app/studio/archives/import_conflict_dialogs.h"
#include "app/studio/archives/question_import_result_dialog.h"
#include "app/studio/bookpage/question_book_page.h"
#include "archives/questions_import_util.h"
#include "base/async.h"
#include "l10n/app_localizations.h"

#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
QCoro::Task<> openAndMark(std::function<QCoro::Task<>()> open, bool &done)
{
    co_await open();
    done = true;
}
} // namespace

TEST(StudioWiring, OpensTheQuestionBookPageOverTheNavigatorUntilClosed)
{
    auto navigator = std::make_unique<Navigator>();
    Navigator *nav = navigator.get();
    nav->resize(800, 600);
    nav->push(new QWidget, Navigator::homeRoute());
    auto scope = std::make_unique<StateScope>();

    const StudioPorts ports = StudioWiring::ports(*scope);
    bool done = false;
    fireAndForget(openAndMark(ports.openQuestionBookPage, done));
    ASSERT_NE(qobject_cast<QuestionBookPage *>(nav->currentPage()), nullptr);
    EXPECT_EQ(nav->routeCount(), 2);
    EXPECT_FALSE(done);
    nav->pop();
    EXPECT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(nav->routeCount(), 1);

    // The window's scope went with its main page: nothing opens.
    scope.reset();
    bool late = false;
    fireAndForget(openAndMark(ports.openQuestionBookPage, late));
    EXPECT_TRUE(waitUntil([&] { return late; }));
    EXPECT_EQ(nav->routeCount(), 1);
    navigator.reset();
}

TEST(StudioWiring, OpensTheQuestionEditorsOverTheNavigatorUntilClosed)
{
    auto navigator = std::make_unique<Navigator>();
    Navigator *nav = navigator.get();
    nav->resize(800, 600);
    nav->push(new QWidget, Navigator::homeRoute());
    auto scope = std::make_unique<StateScope>();
    const StudioPorts ports = StudioWiring::ports(*scope);

    // A new question: the type picker.
    bool done = false;
    fireAndForget(openAndMark(ports.showNewQuestionDialog, done));
    ASSERT_TRUE(waitUntil([&] { return nav->topDialog() != nullptr; }));
    auto *picker = qobject_cast<QuestionEditorDialog *>(nav->topDialog());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->editorPage(), nullptr);
    EXPECT_FALSE(done);
    picker->done(0);
    EXPECT_TRUE(waitUntil([&] { return done; }));

    // A stored question: straight into its editor.
    Question question;
    question.questionId = QStringLiteral("5f0c4a8e-1111-4222-8333-0000000000aa");
    question.type = QStringLiteral("FreeText");
    question.description = QStringLiteral("Anything else?");
    bool edited = false;
    auto open = [&ports, question] { return ports.showEditDialog(QuestionType::FreeText, question); };
    fireAndForget(openAndMark(open, edited));
    ASSERT_TRUE(waitUntil([&] { return nav->topDialog() != nullptr; }));
    auto *editor = qobject_cast<QuestionEditorDialog *>(nav->topDialog());
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->editorPage(), nullptr);
    editor->done(0);
    EXPECT_TRUE(waitUntil([&] { return edited; }));

    scope.reset();
    bool late = false;
    fireAndForget(openAndMark(ports.showNewQuestionDialog, late));
    EXPECT_TRUE(waitUntil([&] { return late; }));
    EXPECT_EQ(nav->topDialog(), nullptr);
    navigator.reset();
}

namespace {

// The studio's archive ports as the program fills them, over a real library,
// archive and picker.
class StudioWiringImport : public StudioFixture {
protected:
    void SetUp() override
    {
        StudioFixture::SetUp();
        // The archive writer puts the user's names into the archive.
        current()->firstName = QStringLiteral("Ann");
        current()->lastName = QStringLiteral("Lee");
        L10n::load(QLocale(QStringLiteral("en")));
        navigator = std::make_unique<Navigator>();
        nav = navigator.get();
        nav->resize(900, 800);
        nav->push(new QWidget, Navigator::homeRoute());
        nav->show();
        scope = std::make_unique<StateScope>();
        scope->questionList().setLoginUser(user(annId));
    }
    void TearDown() override
    {
        scope.reset();
        navigator.reset();
        StudioFixture::TearDown();
    }
    template <typename Dialog>
    Dialog *shown() const
    {
        for (Dialog *d : nav->findChildren<Dialog *>())
            if (d->isVisible())
                return d;
        return nullptr;
    }

    std::unique_ptr<Navigator> navigator;
    Navigator *nav = nullptr;
    std::unique_ptr<StateScope> scope;
    FakePicker picker;
};

} // namespace

TEST_F(StudioWiringImport, TheQuestionsImportSettlesItsConflictsOverTheNavigatorAndReadsTheListAgain)
{
    const Question exit = store(question(QStringLiteral("Select"), QStringLiteral("Exit?")));
    const QString exports = home.path() + QStringLiteral("/exports");
    QDir().mkpath(exports);
    const QString archive = runTask(QuestionsImportUtil::writeQBZ(exports, {exit}, {}));
    picker.answer = QList<PickedFile>{PickedFile{QFileInfo(archive).fileName(), archive}};
    // What the window's list holds is what the import compares with.
    runTask(scope->questionList().reload());
    ASSERT_EQ(scope->questionList().state().size(), 1u);

    const StudioPorts ports = StudioWiring::ports(*scope);
    bool done = false;
    fireAndForget(openAndMark(ports.importQuestions, done));
    // The question is in the library already: its conflict, then the counts
    // of the choices, each over the window's navigator.
    ASSERT_TRUE(waitUntil([&] { return shown<QuestionImportDialog>() != nullptr; }, 20000));
    QuestionImportDialog *conflicts = shown<QuestionImportDialog>();
    EXPECT_EQ(conflicts->listView()->model()->rowCount(), 1);
    QTest::mouseClick(conflicts->bulkButtons().at(1), Qt::LeftButton); // all copy
    QTest::mouseClick(conflicts->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown<QuestionImportResultDialog>() != nullptr; }, 20000));
    EXPECT_FALSE(done);
    QTest::mouseClick(shown<QuestionImportResultDialog>()->okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return done; }, 20000));

    // The copy is stored, and the window's list has been read again.
    EXPECT_EQ(stored(annId).size(), 2u);
    EXPECT_EQ(scope->questionList().state().size(), 2u);
    EXPECT_EQ(picker.asked, 1);

    // The window's scope went with its main page: nothing is picked.
    scope.reset();
    bool late = false;
    fireAndForget(openAndMark(ports.importQuestions, late));
    EXPECT_TRUE(waitUntil([&] { return late; }));
    EXPECT_EQ(picker.asked, 1);
}
