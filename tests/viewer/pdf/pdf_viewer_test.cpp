#include "pdf_fixture.h"
#include "support/open_files.h"

#include "app/viewer/navigation_controls.h"
#include "app/viewer/pdf/pdf_page_view.h"
#include "app/viewer/pdf/pdf_render_worker.h"
#include "app/viewer/pdf/pdf_thumbnail_strip.h"
#include "app/viewer/pdf/pdf_viewer_model.h"
#include "app/viewer/pdf/pdf_viewer_page.h"
#include "app/viewer/viewer_error_view.h"
#include "app/viewer/viewer_events.h"
#include "support/fixtures.h"
#include "support/many_page_pdf.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPageSize>
#include <QPdfDocument>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QWheelEvent>

#include <memory>

namespace {

// A PDF page shown offscreen at a fixed size, with the flags it fires on the
// event bus.
struct ShownPdf {
    explicit ShownPdf(const QString &path, const QString &direction = QStringLiteral("Horizontal"),
                      const QString &mode = QStringLiteral("Multiple"), PdfNavigationControls *controls = nullptr,
                      std::function<void()> onFullScreen = {}, int initialPage = 0)
    {
        subscription = EventBus::instance().on<ViewerScrollPhysicsChangeEvent>().listen(
            [this](const ViewerScrollPhysicsChangeEvent &event) {
                if (event.path == this->path)
                    flags << event.flags;
            });
        this->path = path;
        page = std::make_unique<PdfViewerPage>(
            PdfPageArgs{path, direction, mode, controls ? controls : &fallback, std::move(onFullScreen), initialPage});
        page->resize(600, 500);
        page->show();
    }
    bool waitLoaded() { return waitUntil([this] { return page->view()->pageCount() > 0 || page->showsError(); }); }
    // The last flags fired, once the bus has delivered them.
    int lastFlags()
    {
        QCoreApplication::processEvents();
        return flags.isEmpty() ? -1 : flags.last();
    }
    // The colour in the middle of the page on screen, once it is rendered.
    QColor centreColour()
    {
        EXPECT_TRUE(waitUntil([this] { return page->view()->currentPageRendered(); }));
        QWidget *viewport = page->view()->viewport();
        const QImage shot = viewport->grab().toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() / 2);
    }

    QString path;
    PdfNavigationControls fallback;
    std::unique_ptr<PdfViewerPage> page;
    QList<int> flags;
    EventSubscription subscription;
};

} // namespace

TEST(PdfViewerModel, ZoomStepsStayWithinOneToFive)
{
    const struct {
        double from, step, to;
    } steps[] = {{1.0, 0.25, 1.25}, {4.9, 0.25, 5.0}, {1.0, -0.25, 1.0}, {1.1, -0.25, 1.0}, {5.0, 0.25, 5.0}};
    for (const auto &s : steps)
        EXPECT_DOUBLE_EQ(PdfViewerModel::steppedZoom(s.from, s.step), s.to) << s.from << " " << s.step;
    // A double tap goes to 2 from about 1, back to 1 from anywhere else.
    EXPECT_DOUBLE_EQ(PdfViewerModel::toggledZoom(1.0), 2.0);
    EXPECT_DOUBLE_EQ(PdfViewerModel::toggledZoom(1.05), 2.0);
    EXPECT_DOUBLE_EQ(PdfViewerModel::toggledZoom(1.1), 1.0);
    EXPECT_DOUBLE_EQ(PdfViewerModel::toggledZoom(2.0), 1.0);
    EXPECT_FALSE(PdfViewerModel::zoomDiffers(1.0, 1.005));
    EXPECT_TRUE(PdfViewerModel::zoomDiffers(1.0, 1.02));
}

TEST(PdfViewerModel, EdgeFlagsFollowTheLayoutAndThePage)
{
    // Vertical documents and single pages leave sideways swipes to the viewer.
    PdfViewerModel vertical(QStringLiteral("Vertical"), QStringLiteral("Multiple"));
    EXPECT_EQ(vertical.loaded(5), 3);
    EXPECT_FALSE(vertical.viewMoved(5, 0).has_value());

    PdfViewerModel onePage(QStringLiteral("Vertical"), QStringLiteral("Multiple"));
    EXPECT_EQ(onePage.loaded(1), 3);
    EXPECT_EQ(onePage.direction(), PdfViewerModel::Direction::horizontal);
    EXPECT_TRUE(onePage.singlePage());

    PdfViewerModel sideways(QStringLiteral("Horizontal"), QStringLiteral("Multiple"));
    EXPECT_EQ(sideways.loaded(5), 1);
    EXPECT_EQ(sideways.viewMoved(1, 0), std::optional<int>(1));
    EXPECT_FALSE(sideways.viewMoved(1, 0).has_value());
    // Page 1 scrolled away from its left edge no longer shows the start.
    EXPECT_EQ(sideways.viewMoved(1, 30), std::optional<int>(0));
    EXPECT_EQ(sideways.viewMoved(5, 2400), std::optional<int>(2));
    EXPECT_EQ(sideways.viewMoved(4, 1800), std::optional<int>(0));
    // Back on page 1 at its edge the swipe to the previous item works at once.
    EXPECT_EQ(sideways.viewMoved(1, 0), std::optional<int>(1));
}

TEST(PdfViewerPage, PagesThroughASidewaysDocumentReportingItsEdges)
{
    QTemporaryDir dir;
    ShownPdf shown(PdfFixture::write(dir.filePath(QStringLiteral("five.pdf")), 5));
    ASSERT_TRUE(shown.waitLoaded());
    PdfPageView *view = shown.page->view();
    EXPECT_EQ(view->pageCount(), 5);
    EXPECT_EQ(view->pageNumber(), 1);
    EXPECT_EQ(shown.lastFlags(), 1);
    EXPECT_TRUE(PdfFixture::near(shown.centreColour(), PdfFixture::pageColour(0)));

    for (int i = 0; i < 4; ++i)
        view->nextPage();
    EXPECT_EQ(view->pageNumber(), 5);
    EXPECT_EQ(shown.lastFlags(), 2);
    EXPECT_TRUE(PdfFixture::near(shown.centreColour(), PdfFixture::pageColour(4)));
    EXPECT_EQ(shown.page->model()->selectedPageIndex(), 4);
    view->nextPage();
    EXPECT_EQ(view->pageNumber(), 5);

    view->previousPage();
    EXPECT_EQ(shown.lastFlags(), 0);
    view->jumpToPage(1);
    EXPECT_EQ(shown.lastFlags(), 1);

    // A drag sideways scrolls the pages themselves.
    QWidget *viewport = view->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(400, 200));
    for (int x = 380; x >= 0; x -= 20)
        QTest::mouseMove(viewport, QPoint(x, 200));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(0, 200));
    EXPECT_GT(view->horizontalOffset(), 0);
    EXPECT_EQ(shown.lastFlags(), 0);
}

namespace {

// Drags the view's pages sideways by `by` pixels (negative: towards the
// next page) in steps, as a mouse does, and lets go.
void dragSideways(QWidget *viewport, int by)
{
    const QPoint from(viewport->width() / 2 + (by < 0 ? 200 : -200), viewport->height() / 2);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    const int steps = 10;
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(viewport, from + QPoint(by * i / steps, 0));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(by, 0));
}

void wheel(QWidget *viewport, int angle)
{
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &event);
}

} // namespace

// A sideways document never stays between two pages: a drag let go there
// settles on the page that shows most of itself, the wheel turns whole
// pages, and a zoomed page can still be dragged about within itself.
TEST(PdfViewerPage, ADragOrTheWheelSettlesOnAPage)
{
    QTemporaryDir dir;
    ShownPdf shown(PdfFixture::write(dir.filePath(QStringLiteral("five.pdf")), 5));
    ASSERT_TRUE(shown.waitLoaded());
    PdfPageView *view = shown.page->view();
    QWidget *viewport = view->viewport();
    const int width = viewport->width();

    // Less than half a page: back to where it was.
    dragSideways(viewport, -width / 3);
    EXPECT_EQ(view->horizontalOffset(), 0);
    EXPECT_EQ(view->pageNumber(), 1);
    EXPECT_EQ(shown.lastFlags(), 1);
    // More than half: on the next page, whole.
    dragSideways(viewport, -width * 2 / 3);
    EXPECT_EQ(view->horizontalOffset(), width);
    EXPECT_EQ(view->pageNumber(), 2);
    EXPECT_EQ(shown.lastFlags(), 0);
    EXPECT_TRUE(PdfFixture::near(shown.centreColour(), PdfFixture::pageColour(1)));
    // Back past the middle, across two pages' worth, from page 3.
    view->jumpToPage(3);
    dragSideways(viewport, width * 3 / 5);
    EXPECT_EQ(view->horizontalOffset(), width);
    EXPECT_EQ(view->pageNumber(), 2);

    // A notch of the wheel is one page; small steps add up to one.
    wheel(viewport, -120);
    EXPECT_EQ(view->pageNumber(), 3);
    EXPECT_EQ(view->horizontalOffset(), 2 * width);
    for (int i = 0; i < 3; ++i)
        wheel(viewport, 40);
    EXPECT_EQ(view->pageNumber(), 2);
    EXPECT_EQ(view->horizontalOffset(), width);

    // Zoomed in, a drag within the page stays where it is let go.
    view->setZoomLevel(3.0);
    const int zoomedAt = int(view->horizontalOffset());
    dragSideways(viewport, -100);
    EXPECT_EQ(view->horizontalOffset(), zoomedAt + 100);
    EXPECT_EQ(view->pageNumber(), 2);
}

// Opened for a page (a search hit on it), the document shows that page
// first, in every layout, and reports that page's edges; a page past the
// end opens the first.
TEST(PdfViewerPage, OpensAtTheGivenPage)
{
    QTemporaryDir dir;
    const QString path = PdfFixture::write(dir.filePath(QStringLiteral("five.pdf")), 5);
    const struct {
        const char *direction, *mode;
        int initial, number, flags;
    } cases[] = {
        {"Horizontal", "Multiple", 2, 3, 0},
        {"Vertical", "Multiple", 4, 5, -1},
        {"Horizontal", "Single", 4, 5, 2},
        {"Horizontal", "Multiple", 9, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.direction, c.mode).arg(c.initial).toStdString());
        ShownPdf shown(path, QString::fromLatin1(c.direction), QString::fromLatin1(c.mode), nullptr, {}, c.initial);
        ASSERT_TRUE(shown.waitLoaded());
        EXPECT_EQ(shown.page->view()->pageNumber(), c.number);
        EXPECT_TRUE(PdfFixture::near(shown.centreColour(), PdfFixture::pageColour(c.number - 1)));
        if (c.flags >= 0) {
            EXPECT_EQ(shown.lastFlags(), c.flags);
        }
    }
}

TEST(PdfViewerPage, VerticalAndOnePageDocumentsReportBothEdges)
{
    QTemporaryDir dir;
    {
        ShownPdf shown(PdfFixture::write(dir.filePath(QStringLiteral("v.pdf")), 3), QStringLiteral("Vertical"));
        ASSERT_TRUE(shown.waitLoaded());
        EXPECT_EQ(shown.lastFlags(), 3);
        EXPECT_TRUE(shown.page->view()->isVertical());
        shown.page->view()->jumpToPage(3);
        EXPECT_EQ(shown.page->view()->pageNumber(), 3);
        EXPECT_EQ(shown.flags, QList<int>{3});
    }
    ShownPdf one(PdfFixture::write(dir.filePath(QStringLiteral("one.pdf")), 1), QStringLiteral("Vertical"));
    ASSERT_TRUE(one.waitLoaded());
    EXPECT_EQ(one.lastFlags(), 3);
    EXPECT_FALSE(one.page->view()->isVertical());
    EXPECT_TRUE(one.page->view()->isSinglePage());
}

TEST(PdfViewerPage, ZoomsInStepsByKeysAndByDoubleTap)
{
    QTemporaryDir dir;
    ShownPdf shown(PdfFixture::write(dir.filePath(QStringLiteral("z.pdf")), 2));
    ASSERT_TRUE(shown.waitLoaded());
    ZoomController *zoom = zoomControllerOf(shown.page.get());
    ASSERT_NE(zoom, nullptr);
    zoom->zoomOut();
    EXPECT_DOUBLE_EQ(shown.page->getCurrentZoom(), 1.0);
    for (int i = 0; i < 20; ++i)
        zoom->zoomIn();
    EXPECT_DOUBLE_EQ(shown.page->getCurrentZoom(), 5.0);
    // Far in, only what is in view is rendered, and it is still the page.
    EXPECT_TRUE(PdfFixture::near(shown.centreColour(), PdfFixture::pageColour(0)));
    zoom->zoomOut();
    EXPECT_DOUBLE_EQ(shown.page->getCurrentZoom(), 4.75);
    zoom->resetZoom();
    EXPECT_DOUBLE_EQ(shown.page->getCurrentZoom(), 1.0);

    QTest::mouseDClick(shown.page->view()->viewport(), Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_DOUBLE_EQ(shown.page->getCurrentZoom(), 2.0);
    QTest::mouseDClick(shown.page->view()->viewport(), Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_DOUBLE_EQ(shown.page->getCurrentZoom(), 1.0);
}

TEST(PdfViewerPage, AZoomedPageHasScrollBarsAndStaysPutOnAClick)
{
    QTemporaryDir dir;
    const QString path = PdfFixture::write(dir.filePath(QStringLiteral("z.pdf")), 3);
    for (const QString &direction : {QStringLiteral("Vertical"), QStringLiteral("Horizontal")}) {
        ShownPdf shown(path, direction);
        ASSERT_TRUE(shown.waitLoaded());
        PdfPageView *view = shown.page->view();
        QScrollBar *across = view->horizontalScrollBar();
        QScrollBar *down = view->verticalScrollBar();
        ZoomController *zoom = zoomControllerOf(shown.page.get());
        // At the size that fits no horizontal bar stands under the pages,
        // sideways ones included: they are turned, not scrolled.
        ASSERT_TRUE(waitUntil([&] { return view->pageRendered(0); })) << direction.toStdString();
        EXPECT_FALSE(across->isVisible()) << direction.toStdString();
        for (int i = 0; i < 4; ++i)
            zoom->zoomIn();
        ASSERT_DOUBLE_EQ(shown.page->getCurrentZoom(), 2.0);
        // Twice the size that fits: both bars show, so the user can reach
        // every part of the page.
        ASSERT_TRUE(waitUntil([&] { return across->isVisible() && down->isVisible(); })) << direction.toStdString();
        EXPECT_GT(down->maximum(), 0);
        // The view is on the page, not on the desk or blank paper.
        EXPECT_TRUE(PdfFixture::near(shown.centreColour(), PdfFixture::pageColour(0))) << direction.toStdString();

        // A click (no drag) moves nothing.
        QTest::qWait(50);
        const int x = across->value();
        const int y = down->value();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->viewport()->rect().center() + QPoint(40, 30));
        QTest::qWait(50);
        EXPECT_EQ(across->value(), x) << direction.toStdString();
        EXPECT_EQ(down->value(), y) << direction.toStdString();
        EXPECT_EQ(view->pageNumber(), 1);

        // Back at 1 the bars the page no longer needs go.
        zoom->resetZoom();
        EXPECT_TRUE(waitUntil([&] { return !across->isVisible(); })) << direction.toStdString();
        // Turning the sideways pages still works without the bar.
        view->nextPage();
        EXPECT_EQ(view->pageNumber(), 2) << direction.toStdString();
    }
}

TEST(PdfViewerPage, AppBarButtonsTurnPagesAndWorkTheStrip)
{
    QTemporaryDir dir;
    PdfNavigationControls controls;
    int fullScreens = 0;
    ShownPdf shown(PdfFixture::write(dir.filePath(QStringLiteral("c.pdf")), 4), QStringLiteral("Horizontal"),
                   QStringLiteral("Single"), &controls, [&] { ++fullScreens; });
    ASSERT_TRUE(shown.waitLoaded());
    EXPECT_TRUE(controls.isBound());
    controls.nextPage();
    controls.nextPage();
    EXPECT_EQ(shown.page->view()->pageNumber(), 3);
    EXPECT_TRUE(PdfFixture::near(shown.centreColour(), PdfFixture::pageColour(2)));
    controls.previousPage();
    EXPECT_EQ(shown.page->view()->pageNumber(), 2);

    PdfThumbnailStrip *strip = shown.page->thumbnailStrip();
    EXPECT_FALSE(strip->isVisible());
    controls.toggleThumbnails();
    EXPECT_TRUE(strip->isVisible());
    // Full screen closes the strip first.
    controls.fullScreen();
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(fullScreens, 1);

    // Once the page is gone the buttons do nothing.
    shown.page.reset();
    EXPECT_FALSE(controls.isBound());
    controls.nextPage();
}

TEST(PdfViewerPage, ThumbnailStripMarksThePageShownAndJumpsOnTap)
{
    QTemporaryDir dir;
    ShownPdf shown(PdfFixture::write(dir.filePath(QStringLiteral("t.pdf")), 6));
    ASSERT_TRUE(shown.waitLoaded());
    shown.page->toggleThumbnailsDisplay(true);
    PdfThumbnails *pictures = shown.page->thumbnails();
    ASSERT_TRUE(waitUntil([&] { return pictures->renderedCount() == 6; }));
    for (int page = 0; page < 6; ++page) {
        const QImage picture = pictures->picture(page);
        EXPECT_EQ(picture.size(), PdfThumbnails::pictureSize);
        EXPECT_TRUE(PdfFixture::near(picture.pixelColor(35, 50), PdfFixture::pageColour(page))) << page;
    }
    PdfThumbnailStrip *strip = shown.page->thumbnailStrip();
    // The page shown gets the wider box.
    EXPECT_EQ(strip->pageRect(0).width(), 80);
    EXPECT_EQ(strip->pageRect(1).width(), 60);

    QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->pageRect(2).center());
    EXPECT_EQ(shown.page->view()->pageNumber(), 3);
    ASSERT_TRUE(waitUntil([&] { return strip->pageRect(2).width() == 80; }));
    EXPECT_EQ(strip->pageRect(0).width(), 60);
}

TEST(PdfThumbnails, RenderOnAWorkerOnlyThePagesAskedFor)
{
    QTemporaryDir dir;
    const QString path = PdfFixture::write(dir.filePath(QStringLiteral("many.pdf")), 120, QSizeF(100, 140));
    PdfThumbnails pictures;
    QList<int> order;
    QList<QThread *> threads;
    QObject::connect(&pictures, &QAbstractItemModel::dataChanged, [&](const QModelIndex &at) {
        order << at.row();
        threads << QThread::currentThread();
    });
    pictures.start(path, 120);
    pictures.wantPages(90, 99);
    ASSERT_TRUE(waitUntil([&] { return pictures.renderedCount() == 10; }, 30000));
    QTest::qWait(200);
    QList<int> wished;
    for (int page = 90; page <= 99; ++page)
        wished << page;
    // Those pages and nothing else.
    EXPECT_EQ(order, wished);
    EXPECT_TRUE(pictures.picture(0).isNull());
    for (QThread *thread : threads)
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}

TEST(PdfViewerPage, ThumbnailsOfALongDocumentAreMadeWhereTheStripIsAndKeptBounded)
{
    // The strip of a long document renders what it shows and a screen
    // either side, as it is scrolled, and never holds more than its cache.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    ASSERT_TRUE(ManyPagePdf::write(path, 5000));
    ShownPdf shown(path, QStringLiteral("Vertical"));
    ASSERT_TRUE(shown.waitLoaded());
    ASSERT_EQ(shown.page->view()->pageCount(), 5000);
    PdfThumbnails *pictures = shown.page->thumbnails();
    PdfThumbnailStrip *strip = shown.page->thumbnailStrip();
    int made = 0;
    QObject::connect(pictures, &QAbstractItemModel::dataChanged, [&] { ++made; });
    shown.page->toggleThumbnailsDisplay(true);
    const QModelIndex firstShown = strip->indexAt(QPoint(1, strip->height() / 2));
    ASSERT_TRUE(firstShown.isValid());
    ASSERT_TRUE(waitUntil([&] { return !pictures->picture(0).isNull() && !pictures->picture(5).isNull(); }, 30000));
    QTest::qWait(200);
    EXPECT_LT(pictures->renderedCount(), 60);

    // Scrolled through the whole strip in steps, as a user drags it.
    QScrollBar *bar = strip->horizontalScrollBar();
    for (int step = 1; step <= 40; ++step) {
        bar->setValue(bar->maximum() * step / 40);
        const int shownNow = strip->indexAt(QPoint(strip->viewport()->width() / 2, strip->height() / 2)).row();
        ASSERT_TRUE(waitUntil([&] { return !pictures->picture(shownNow).isNull(); }, 30000)) << step;
        EXPECT_LE(pictures->renderedCount(), PdfThumbnails::cacheLimit);
    }
    EXPECT_TRUE(waitUntil([&] { return !pictures->picture(4999).isNull(); }, 30000));
    EXPECT_LE(pictures->renderedCount(), PdfThumbnails::cacheLimit);
    EXPECT_TRUE(pictures->picture(0).isNull());
    // Far fewer pictures made than pages.
    EXPECT_LT(made, 2500);
}

TEST(PdfViewerPage, TheSizesOfALongDocumentsLaterPagesAreReadAsTheyComeNear)
{
    // Pages past those read at opening are laid out as the first page until
    // they come near the view; then they take their own size.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mixed.pdf"));
    const int pages = PdfPageView::sizesAtOpen + 300;
    const int wide = PdfPageView::sizesAtOpen + 250;
    // Written by hand: Qt's PDF writer takes minutes for these many pages
    // under the sanitizers.
    ASSERT_TRUE(ManyPagePdf::write(path, pages, [=](int page) {
        return page == wide ? QSizeF(600, 200) : QSizeF(300, 400);
    }));
    ShownPdf shown(path, QStringLiteral("Vertical"));
    ASSERT_TRUE(shown.waitLoaded());
    PdfPageView *view = shown.page->view();
    ASSERT_EQ(view->pageCount(), pages);
    EXPECT_TRUE(view->pageSizeKnown(0));
    EXPECT_FALSE(view->pageSizeKnown(wide));
    EXPECT_EQ(view->pageSize(wide), QSizeF(300, 400));

    view->jumpToPage(wide + 1);
    ASSERT_TRUE(waitUntil([&] { return view->pageSizeKnown(wide); }));
    EXPECT_EQ(view->pageSize(wide), QSizeF(600, 200));
    EXPECT_EQ(view->pageNumber(), wide + 1);
    ASSERT_TRUE(waitUntil([&] { return view->currentPageRendered(); }));
    // Far pages are still not read.
    EXPECT_FALSE(view->pageSizeKnown(PdfPageView::sizesAtOpen + 5));
}

TEST(PdfViewerPage, DamagedOrMissingFilesShowTheErrorViewAndTheNextOpens)
{
    QTemporaryDir dir;
    const QString good = PdfFixture::write(dir.filePath(QStringLiteral("good.pdf")), 3);
    const QByteArray bytes = fixtures::readFile(good);
    const struct {
        const char *name;
        QByteArray content;
    } broken[] = {
        {"truncated.pdf", bytes.left(bytes.size() / 3)},
        {"empty.pdf", QByteArray()},
        {"text.pdf", QByteArray("this is not a PDF at all")},
    };
    for (const auto &b : broken) {
        const QString path = fixtures::writeFile(dir.filePath(QString::fromLatin1(b.name)), b.content);
        ShownPdf shown(path);
        ASSERT_TRUE(shown.waitLoaded()) << b.name;
        EXPECT_TRUE(shown.page->showsError()) << b.name;
        EXPECT_NE(shown.page->findChild<ViewerErrorView *>(), nullptr);
        EXPECT_TRUE(shown.flags.isEmpty());
    }
    ShownPdf missing(dir.filePath(QStringLiteral("missing.pdf")));
    ASSERT_TRUE(missing.waitLoaded());
    EXPECT_TRUE(missing.page->showsError());

    ShownPdf next(good);
    ASSERT_TRUE(next.waitLoaded());
    EXPECT_FALSE(next.page->showsError());
    EXPECT_EQ(next.page->view()->pageCount(), 3);
}

TEST(PdfRenderWorker, PagesAreLaidOnWhitePaper)
{
    // What a page leaves unpainted (its margin, around the text's edges) is
    // paper; what it paints keeps its colour. Whole pages in four bytes a
    // pixel, thumbnails in three.
    QTemporaryDir dir;
    const QString path = PdfFixture::write(dir.filePath(QStringLiteral("p.pdf")), 2);
    QPdfDocument document;
    ASSERT_EQ(document.load(path), QPdfDocument::Error::None);
    const struct {
        QSize size;
        QImage::Format format;
    } cases[] = {{QSize(600, 800), QImage::Format_RGB32}, {QSize(150, 200), QImage::Format_RGB888}};
    for (const auto &c : cases) {
        const QImage picture = PdfRenderWorker::renderOn(document, PdfRenderRequest{1, c.size, QRect()});
        ASSERT_EQ(picture.size(), c.size);
        EXPECT_EQ(picture.format(), c.format);
        const double scale = c.size.width() / 300.0;
        EXPECT_EQ(picture.pixelColor(int(5 * scale), int(5 * scale)), QColor(Qt::white)) << c.size.width();
        EXPECT_TRUE(PdfFixture::near(picture.pixelColor(int(150 * scale), int(300 * scale)), PdfFixture::pageColour(1)))
            << c.size.width();
        // No pixel darker than the ink, and none left see-through black.
        int dark = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width() / 2; ++x)
                dark += qGray(picture.pixel(x, y)) < 64;
        EXPECT_GT(dark, 0) << c.size.width();
        EXPECT_LT(dark, picture.width() * picture.height() / 20) << c.size.width();
    }
    // A clip of the page is rendered at the clip's size.
    const QImage clip = PdfRenderWorker::renderOn(document, PdfRenderRequest{0, QSize(1200, 1600), QRect(0, 0, 512, 512)});
    EXPECT_EQ(clip.size(), QSize(512, 512));
    EXPECT_EQ(clip.pixelColor(10, 10), QColor(Qt::white));
}

TEST(PdfViewerPage, AStripShownAfterPagesWereTurnedShowsThePageOnScreen)
{
    // Turned while the strip was hidden, the page on screen gets its wider
    // box and is scrolled into the strip once the strip is shown.
    QTemporaryDir dir;
    ShownPdf shown(PdfFixture::write(dir.filePath(QStringLiteral("t.pdf")), 40));
    ASSERT_TRUE(shown.waitLoaded());
    shown.page->view()->jumpToPage(30);
    QCoreApplication::processEvents();
    shown.page->toggleThumbnailsDisplay(true);
    PdfThumbnailStrip *strip = shown.page->thumbnailStrip();
    ASSERT_TRUE(waitUntil([&] { return strip->isVisible() && strip->pageRect(29).width() == 80; }));
    EXPECT_EQ(strip->pageRect(0).width(), 60);
    EXPECT_TRUE(strip->viewport()->rect().intersects(strip->pageRect(29))) << strip->pageRect(29).x();
}


// The document goes with its page, off the event loop: with the strip open
// beside it, and when the page is closed while its first page is still being
// made. Nothing of the file stays open.
TEST(PdfViewerPage, AClosedPageLetsGoOfItsDocument)
{
    QTemporaryDir dir;
    const QString path = PdfFixture::write(dir.filePath(QStringLiteral("d.pdf")), 30);
    {
        ShownPdf shown(path);
        ASSERT_TRUE(shown.waitLoaded());
        shown.page->view()->jumpToPage(12);
        shown.page->toggleThumbnailsDisplay(true);
        ASSERT_TRUE(waitUntil([&] { return !shown.page->thumbnails()->picture(11).isNull(); }));
        // One document for the page and its strip.
        EXPECT_EQ(openCopies(path), 1);
    }
    EXPECT_TRUE(waitUntil([&] { return openCopies(path) == 0; }));

    for (int i = 0; i < 3; ++i) {
        auto shown = std::make_unique<ShownPdf>(path);
        QCoreApplication::processEvents();
        shown.reset();
    }
    EXPECT_TRUE(waitUntil([&] { return openCopies(path) == 0; }));
}
