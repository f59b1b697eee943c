// The section logic opens the read-only preview of a section's items (the
// map view's way into a section of several items) through the section host:
// the host the shell's wiring makes must carry it, or such a tap would open
// nothing.

#include "support/run_task.h"

#include "app/kit/navigator.h"
#include "app/sections/items/item_preview_page.h"
#include "app/sections/section_host.h"
#include "app/shell/wiring/section_wiring.h"
#include "base/async.h"
#include "books/sections.h"

#include <gtest/gtest.h>

#include <memory>

#include <QPointer>
#include <QToolButton>

TEST(SectionWiring, ThePreviewOpensOverTheNavigatorUntilClosed)
{
    auto navigator = std::make_unique<Navigator>();
    Navigator *nav = navigator.get();
    nav->resize(800, 600);
    nav->push(new QWidget, Navigator::homeRoute());
    ASSERT_FALSE(SectionHost().openSectionPreview);

    QObject owner;
    std::shared_ptr<SectionHost> host = makeSectionHost(&owner, nullptr);
    const auto open = host->openSectionPreview;
    ASSERT_TRUE(open);

    Sections::Args args;
    args.title = QStringLiteral("Two items");
    const SectionsPtr section = Sections::create(args);
    bool done = false;
    auto run = [](std::function<QCoro::Task<>(QString, SectionsPtr)> open, SectionsPtr section,
                  bool &flag) -> QCoro::Task<> {
        co_await open(QStringLiteral("Atlas"), std::move(section));
        flag = true;
    };
    fireAndForget(run(open, section, done));
    auto *page = qobject_cast<ItemPreviewPage *>(nav->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title, "Atlas");
    EXPECT_EQ(page->section, section);
    EXPECT_FALSE(done);

    page->findChild<QToolButton *>(QStringLiteral("previewClose"))->click();
    EXPECT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(nav->routeCount(), 1);

    // The host keeps the function without keeping itself alive through it:
    // once the pages and the shell let go, nothing opens.
    host.reset();
    bool late = false;
    fireAndForget(run(open, section, late));
    EXPECT_TRUE(waitUntil([&] { return late; }));
    EXPECT_EQ(nav->routeCount(), 1);
    navigator.reset();
}
