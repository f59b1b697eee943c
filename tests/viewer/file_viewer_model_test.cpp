#include "app/kit/debounce_clock.h"
#include "app/viewer/file_viewer_model.h"
#include "app/viewer/viewer_events.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

std::vector<FileOrWebSection> webItems(int n)
{
    std::vector<FileOrWebSection> items;
    for (int i = 0; i < n; ++i)
        items.push_back(FileOrWebSection::fromWeb(QStringLiteral("https://example.org/%1").arg(i),
                                                  QStringLiteral("Plan")));
    return items;
}

// A zoomable page that counts what it was asked.
class CountingZoom : public QObject, public ZoomController {
public:
    int in = 0, out = 0, reset = 0;
    void zoomIn() override { ++in; }
    void zoomOut() override { ++out; }
    void resetZoom() override { ++reset; }
};

struct Clocked {
    std::shared_ptr<ManualDebounceClock> clock = std::make_shared<ManualDebounceClock>();
    FileViewerModel::Options options(bool fullScreen = false)
    {
        FileViewerModel::Options o;
        o.fullScreen = fullScreen;
        o.clock = clock;
        o.now = [c = clock] { return c->now(); };
        return o;
    }
};

} // namespace

TEST(FileViewerModel, TitleNamesThePositionAndAnInitialOutsideTheListOpensTheFirst)
{
    const struct {
        int initial;
        int shown;
        const char *title;
    } cases[] = {{1, 1, "Plan(2/5)"}, {0, 0, "Plan(1/5)"}, {-1, 0, "Plan(1/5)"}, {5, 0, "Plan(1/5)"}, {99, 0, "Plan(1/5)"}};
    for (const auto &c : cases) {
        FileViewerModel model(webItems(5), c.initial);
        EXPECT_EQ(model.currentPageIndex(), c.shown) << c.initial;
        EXPECT_EQ(model.pageTitle(), QString::fromLatin1(c.title)) << c.initial;
    }
    FileViewerModel model(webItems(5), 1);
    model.changePage(4);
    EXPECT_EQ(model.pageTitle(), QStringLiteral("Plan(5/5)"));
    model.changePage(5); // no such page
    EXPECT_EQ(model.currentPageIndex(), 4);
}

TEST(FileViewerModel, FullScreenHintAndTripleTap)
{
    Clocked c;
    FileViewerModel model(webItems(2), 0, c.options());
    std::vector<bool> requests;
    QObject::connect(&model, &FileViewerModel::fullScreenRequested, [&](bool on) { requests.push_back(on); });

    // Escape outside full screen does nothing, and nothing else gets it.
    EXPECT_TRUE(model.handleKey(FileViewerModel::Key::Escape));
    EXPECT_FALSE(model.isFullScreen());
    model.invertFullScreen();
    EXPECT_TRUE(model.isFullScreen());
    EXPECT_TRUE(model.showFullScreenHint());
    c.clock->advance(FileViewerModel::fullScreenHintMs - 1);
    EXPECT_TRUE(model.showFullScreenHint());
    c.clock->advance(1);
    EXPECT_FALSE(model.showFullScreenHint());

    // Taps 300 ms or more apart never leave.
    for (int i = 0; i < 5; ++i) {
        c.clock->advance(FileViewerModel::quickTapMs);
        model.tapExitArea();
    }
    EXPECT_TRUE(model.isFullScreen());
    // Four quick taps leave once: the third does it, the fourth is a tap
    // outside full screen.
    c.clock->advance(1000);
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            c.clock->advance(FileViewerModel::quickTapMs - 1);
        model.tapExitArea();
        EXPECT_EQ(model.isFullScreen(), i < 2) << i;
    }
    EXPECT_TRUE(model.showFullScreenHint());
    EXPECT_EQ(requests, (std::vector<bool>{true, false}));

    // Escape leaves full screen too.
    model.invertFullScreen();
    EXPECT_TRUE(model.handleKey(FileViewerModel::keyFor(Qt::Key_Escape, Qt::NoModifier)));
    EXPECT_FALSE(model.isFullScreen());

    // Opened already in full screen by autoplay: the hint goes after 5 s.
    FileViewerModel started(webItems(1), 0, c.options(true));
    EXPECT_TRUE(started.isFullScreen());
    c.clock->advance(FileViewerModel::fullScreenHintMs);
    EXPECT_FALSE(started.showFullScreenHint());
}

TEST(FileViewerModel, SwipeHandOverFollowsTheInnerViewersEdges)
{
    using E = ViewerScrollPhysicsChangeEvent;
    FileViewerModel model(webItems(3), 1);
    const QString path = model.currentFilePath();

    // Nothing to scroll inside: the page view takes every swipe.
    model.pointerDown(0);
    model.pointerMove(-30);
    EXPECT_TRUE(model.pageViewScrolls());

    // First page of a sideways PDF: a swipe left scrolls the document, a
    // swipe right goes back to the previous item.
    model.scrollPhysicsChanged(path, E::atStart);
    EXPECT_TRUE(model.innerScrollLock());
    model.pointerMove(10);
    EXPECT_FALSE(model.innerScrollLock());
    model.pointerUp(0);
    EXPECT_EQ(model.dragDeltaX(), 0.0);

    // In the middle (0): the inner viewer holds the swipe both ways.
    model.scrollPhysicsChanged(path, 0);
    model.pointerDown(0);
    model.pointerMove(40);
    model.pointerMove(-40);
    EXPECT_TRUE(model.innerScrollLock());
    model.pointerUp(0);

    // At the end: a swipe left turns to the next item; after it the lock
    // is taken again by a swipe back into the document.
    model.scrollPhysicsChanged(path, E::atEnd);
    model.pointerDown(0);
    model.pointerMove(-5);
    EXPECT_FALSE(model.innerScrollLock());
    model.pointerUp(0);
    model.pointerDown(0);
    model.pointerMove(5);
    EXPECT_TRUE(model.innerScrollLock());
    model.pointerUp(0);

    // Another page's report (or another viewer's) changes nothing.
    model.scrollPhysicsChanged(QStringLiteral("https://elsewhere"), E::atStart | E::atEnd);
    EXPECT_TRUE(model.innerScrollLock());

    // Two pointers stop the page view; moves are ignored until all are up.
    model.scrollPhysicsChanged(path, E::atStart | E::atEnd);
    model.pointerDown(1);
    model.pointerDown(2);
    EXPECT_TRUE(model.multiTouchActive());
    EXPECT_FALSE(model.pageViewScrolls());
    model.pointerUp(2);
    EXPECT_FALSE(model.multiTouchActive());
    model.pointerMove(-50);
    EXPECT_EQ(model.dragDeltaX(), 0.0);
    model.pointerUp(1);
    model.pointerDown(1);
    model.pointerMove(-50);
    EXPECT_EQ(model.dragDeltaX(), -50.0);
}

TEST(FileViewerModel, ZoomKeysReachTheRememberedPagesOnly)
{
    FileViewerModel model(webItems(5), 0);
    // No zoomable page: the keys do nothing.
    EXPECT_FALSE(model.handleKey(FileViewerModel::keyFor(Qt::Key_Equal, Qt::ControlModifier)));

    std::vector<std::unique_ptr<CountingZoom>> pages;
    for (int i = 0; i < 4; ++i) {
        pages.push_back(std::make_unique<CountingZoom>());
        model.changePage(i);
        model.addZoomController(i, pages.back().get());
    }
    EXPECT_EQ(model.zoomCacheCount(), FileViewerModel::zoomCacheSize);
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        FileViewerModel::Key expected;
    } keys[] = {
        {Qt::Key_Equal, Qt::ControlModifier, FileViewerModel::Key::ZoomIn},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, FileViewerModel::Key::ZoomIn},
        {Qt::Key_Minus, Qt::ControlModifier, FileViewerModel::Key::ZoomOut},
        {Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier, FileViewerModel::Key::ResetZoom},
        {Qt::Key_Equal, Qt::NoModifier, FileViewerModel::Key::Other},
        {Qt::Key_A, Qt::ControlModifier, FileViewerModel::Key::Other},
    };
    for (const auto &k : keys) {
        EXPECT_EQ(FileViewerModel::keyFor(k.key, k.modifiers), k.expected) << k.key;
        model.handleKey(FileViewerModel::keyFor(k.key, k.modifiers));
    }
    EXPECT_EQ(pages[3]->in, 2);
    EXPECT_EQ(pages[3]->out, 1);
    EXPECT_EQ(pages[3]->reset, 1);

    // The fourth page pushed the first out.
    model.changePage(0);
    EXPECT_EQ(model.currentZoomController(), nullptr);
    // A page that is gone is never called: the cache holds it weakly.
    model.changePage(2);
    EXPECT_EQ(model.currentZoomController(), pages[2].get());
    pages[2].reset();
    EXPECT_EQ(model.currentZoomController(), nullptr);
    EXPECT_FALSE(model.handleKey(FileViewerModel::Key::ZoomIn));
}
