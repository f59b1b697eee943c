// The studio opens the question book page through the port the shell's
// wiring hands it: the page must come up over the window's navigator, the
// call must last until the page is closed, and nothing may open once the
// window's scope is gone.

#include "support/run_task.h"

#include "app/kit/navigator.h"
#include "app/session/state_scope.h"
#include "app/shell/studio_wiring.h"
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
