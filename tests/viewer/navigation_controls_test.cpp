/*
 * Checks when the viewer's scroll event holds back page scrolling, and that the navigation bars
 * act only through what they were given. The bars reach the outside through callbacks, so the
 * tests record each call in a list, click the buttons and compare. Clicks must be harmless both
 * before a bar is bound and after its page is gone.
 */
#include "app/viewer/navigation_controls.h"
#include "app/viewer/viewer_events.h"

#include <gtest/gtest.h>

#include <QToolButton>
#include <QUrl>

TEST(ViewerEvents, OnlyBothEdgesInViewLetThePageViewScroll)
{
    // Each edge has its own bit, 1 and 2, so only 3, both together, leaves scrolling on.
    const struct {
        int flags;
        bool disable;
    } cases[] = {{0, true}, {1, true}, {2, true}, {3, false}};
    for (const auto &c : cases)
        EXPECT_EQ(ViewerScrollPhysicsChangeEvent(QStringLiteral("/a.pdf"), c.flags).shouldDisableScroll(), c.disable)
            << c.flags;
}

TEST(PdfNavigationControls, ActNoMoreOnceTheBoundPageIsGone)
{
    PdfNavigationControls controls;
    QStringList calls;
    // Unbound: every button does nothing (the Office preview's case).
    for (auto *b : controls.findChildren<QToolButton *>())
        b->click();
    EXPECT_TRUE(calls.isEmpty());

    auto *page = new QObject;
    // The thumbnail callback takes three values: true shows, false hides, and no value toggles.
    controls.bind(page, {[&] { calls << QStringLiteral("previous"); }, [&] { calls << QStringLiteral("next"); },
                         [&](std::optional<bool> show) {
                             calls << (show ? (*show ? QStringLiteral("show") : QStringLiteral("hide"))
                                            : QStringLiteral("toggle"));
                         },
                         [&] { calls << QStringLiteral("fullScreen"); }});
    // Clicked by name to fix the order; four clicks give five calls, as full screen makes two.
    for (const char *name : {"thumbnails", "fullScreen", "previousPage", "nextPage"})
        controls.findChild<QToolButton *>(QString::fromLatin1(name))->click();
    // Full screen closes the thumbnail strip first.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("toggle"), QStringLiteral("hide"), QStringLiteral("fullScreen"),
                                  QStringLiteral("previous"), QStringLiteral("next")}));

    // Nothing unbinds the controls: deleting the page must be enough.
    delete page;
    calls.clear();
    for (auto *b : controls.findChildren<QToolButton *>())
        b->click();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(controls.isBound());
}

TEST(NavigationControls, BrowserButtonOpensOnlyWebAddressesAndUnboundButtonsDoNothing)
{
    std::vector<QUrl> opened;
    for (const QString &address :
         {QStringLiteral("https://example.org/a?b=1"), QStringLiteral("file:///etc/passwd"), QStringLiteral("x")}) {
        NavigationControls controls(address);
        // Replaces the real opener, so no browser starts. Every button is clicked for each
        // address, yet only the https one may arrive here.
        controls.openExternal = [&](const QUrl &url) { opened.push_back(url); };
        for (auto *b : controls.findChildren<QToolButton *>())
            b->click(); // home, back, forward, reload: no view bound
    }
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.org/a?b=1")));
}
