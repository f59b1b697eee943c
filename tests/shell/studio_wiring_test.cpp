// The studio opens the question book page and the question editors through
// the ports the shell's wiring hands it: each must come up over the window's
// navigator, the call must last until it is closed, and nothing may open
// once the window's scope is gone.

#include "support/run_task.h"

#include "app/editors/question_editor_dialog.h"
#include "app/kit/navigator.h"
#include "app/session/state_scope.h"
#include "app/shell/wiring/studio_wiring.h"
#include "app/studio/bookpage/question_book_page.h"
#include "base/async.h"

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
