#include "viewer_fixtures.h"
#include "pdf/pdf_fixture.h"

#include "app/kit/thumbnails/document_preview_service.h"
#include "app/kit/debounce_clock.h"
#include "app/viewer/file_viewer.h"
#include "app/viewer/picture/image_viewer_page.h"
#include "app/viewer/navigation_controls.h"
#include "app/viewer/picture/text_viewer_page.h"
#include "app/viewer/viewer_error_view.h"
#include "app/viewer/viewer_events.h"

#include "support/fixtures.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace viewer_test;

namespace {

// Stands in for the PDF page through the viewer's seam: zooms and records
// what it was given.
class SeamPdfPage : public QWidget, public ZoomController {
public:
    explicit SeamPdfPage(const PdfPageArgs &args) : path(args.path), initialPage(args.initialPage) {}
    QString path;
    int initialPage;
    int zoomIns = 0;
    void zoomIn() override { ++zoomIns; }
    void zoomOut() override {}
    void resetZoom() override {}
};

struct SeamCounts {
    int pdf = 0, web = 0, media = 0;
    std::vector<WebPageArgs> webArgs;
    ViewerPageKinds kinds()
    {
        ViewerPageKinds k;
        k.pdf = [this](const PdfPageArgs &args) -> QWidget * {
            ++pdf;
            return new SeamPdfPage(args);
        };
        k.web = [this](const WebPageArgs &args) -> QWidget * {
            ++web;
            webArgs.push_back(args);
            return new QLabel(args.url);
        };
        k.media = [this](const MediaPageArgs &) -> QWidget * {
            ++media;
            return new QWidget;
        };
        return k;
    }
};

// A horizontal drag across the page on screen, as a mouse does it.
void swipe(FileViewer &viewer, int dx)
{
    QWidget *area = viewer.pageArea();
    QWidget *target = viewer.currentPage() ? viewer.currentPage() : area;
    const QPoint from = target->mapFrom(area, QPoint(area->width() / 2 - dx / 2, area->height() / 3));
    QTest::mousePress(target, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(target, from + QPoint(dx * step / 4, 0));
    QTest::mouseRelease(target, Qt::LeftButton, {}, from + QPoint(dx, 0));
}

void ctrlKey(FileViewer &viewer, Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : viewer.pageArea(), key,
                    Qt::ControlModifier);
}

template <typename Page>
Page *shown(FileViewer &viewer)
{
    return qobject_cast<Page *>(viewer.currentPage());
}

} // namespace

TEST(FileViewer, KeysPointerTitleZoomAndFullScreenOverSeveralItems)
{
    TempHome home;
    SeamCounts seam;
    auto clock = std::make_shared<ManualDebounceClock>();
    FileViewer::Options options;
    options.kinds = seam.kinds();
    options.clock = clock;
    options.now = [clock] { return clock->now(); };
    std::vector<FileOrWebSection> items{
        localItem("a.png", "Image", "Picture", png(300, 200)),
        localItem("notes.txt", "Text", "Notes", "Line one\nLine two\n"),
        localItem("doc.pdf", "PDF", "Manual", "%PDF-1.4 seam"),
        FileOrWebSection::fromWeb(QStringLiteral("https://example.org/"), QStringLiteral("Site")),
    };
    // Opened from a search hit on its third page.
    items[2].pdfPage = 2;
    FileViewer viewer(items, 0, options);
    viewer.resize(800, 600);
    viewer.show();
    QApplication::setActiveWindow(&viewer);
    EXPECT_EQ(viewer.pageTitle(), QStringLiteral("Picture(1/4)"));
    ASSERT_TRUE(shown<ImageViewerPage>(viewer));
    ASSERT_TRUE(waitUntil([&] { return shown<ImageViewerPage>(viewer)->isLoaded(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return viewer.model()->currentZoomController(); }, 10000));

    // Ctrl "=" zooms the picture one step.
    ctrlKey(viewer, Qt::Key_Equal);
    EXPECT_DOUBLE_EQ(shown<ImageViewerPage>(viewer)->scale(), 1.25);
    ctrlKey(viewer, Qt::Key_0);
    EXPECT_DOUBLE_EQ(shown<ImageViewerPage>(viewer)->scale(), 1.0);
    ctrlKey(viewer, Qt::Key_Equal);

    // A swipe to the left turns to the text; the PDF beyond it is not
    // built while it is only a neighbour.
    swipe(viewer, -300);
    EXPECT_EQ(viewer.pageTitle(), QStringLiteral("Notes(2/4)"));
    ASSERT_TRUE(shown<TextViewerPage>(viewer));
    EXPECT_EQ(viewer.pageAt(2), nullptr);
    EXPECT_EQ(seam.pdf, 0);
    ASSERT_TRUE(waitUntil([&] { return viewer.model()->currentZoomController() == shown<TextViewerPage>(viewer); }, 10000));
    ctrlKey(viewer, Qt::Key_Equal);
    EXPECT_DOUBLE_EQ(shown<TextViewerPage>(viewer)->scaleFactor(), 1.25);
    ctrlKey(viewer, Qt::Key_Minus);
    ctrlKey(viewer, Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(shown<TextViewerPage>(viewer)->scaleFactor(), 0.75);

    // Back to the picture: it starts anew, at its own size.
    swipe(viewer, 300);
    EXPECT_EQ(viewer.pageTitle(), QStringLiteral("Picture(1/4)"));
    ASSERT_TRUE(waitUntil([&] { return shown<ImageViewerPage>(viewer) && shown<ImageViewerPage>(viewer)->isLoaded(); }, 10000));
    EXPECT_DOUBLE_EQ(shown<ImageViewerPage>(viewer)->scale(), 1.0);
    // A short drag turns nothing; there is nothing before the first item.
    swipe(viewer, -20);
    swipe(viewer, 300);
    EXPECT_EQ(viewer.model()->currentPageIndex(), 0);

    // The PDF is built once it is the page on screen, over the file (which
    // it opens itself), and takes the zoom keys; its neighbour, the web link,
    // is built beside it with its own controls.
    viewer.changePage(2);
    EXPECT_EQ(viewer.pageTitle(), QStringLiteral("Manual(3/4)"));
    ASSERT_TRUE(waitUntil([&] { return seam.pdf == 1; }, 10000));
    auto *pdf = dynamic_cast<SeamPdfPage *>(viewer.currentPage());
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->path, bookPathOf(items[2].file));
    EXPECT_EQ(pdf->initialPage, 2);
    ASSERT_TRUE(waitUntil([&] { return viewer.model()->currentZoomController() == pdf; }, 10000));
    ctrlKey(viewer, Qt::Key_Equal);
    EXPECT_EQ(pdf->zoomIns, 1);
    EXPECT_TRUE(qobject_cast<PdfNavigationControls *>(viewer.controlsOf(2)));
    ASSERT_EQ(seam.webArgs.size(), 1u);
    EXPECT_EQ(seam.webArgs[0].url, QStringLiteral("https://example.org/"));
    EXPECT_FALSE(seam.webArgs[0].localFile);
    EXPECT_EQ(seam.webArgs[0].navigationControls, viewer.controlsOf(3)->findChild<NavigationControls *>());

    // The web page zooms nothing: Ctrl "=" there is no step anywhere.
    swipe(viewer, -300);
    EXPECT_EQ(viewer.pageTitle(), QStringLiteral("Site(4/4)"));
    EXPECT_EQ(viewer.pageAt(2), nullptr); // the PDF is dropped once left
    QTest::qWait(0);
    EXPECT_EQ(viewer.model()->currentZoomController(), nullptr);
    ctrlKey(viewer, Qt::Key_Equal);
    EXPECT_EQ(seam.web, 1); // kept while it stays next to the current page

    // Full screen: the app bar goes, the exit area comes; Escape leaves.
    viewer.controlsOf(3)->findChild<QToolButton *>(QStringLiteral("fullScreen"))->click();
    EXPECT_TRUE(viewer.model()->isFullScreen());
    EXPECT_TRUE(viewer.window()->windowState() & Qt::WindowFullScreen);
    EXPECT_FALSE(viewer.appBar()->isVisible());
    EXPECT_TRUE(viewer.exitArea()->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(viewer.model()->isFullScreen());
    EXPECT_FALSE(viewer.window()->windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(viewer.appBar()->isVisible());

    // Again, and out by three quick taps in the corner; the hint has gone
    // after five seconds but the corner still counts.
    viewer.invertFullScreen();
    clock->advance(FileViewerModel::fullScreenHintMs);
    EXPECT_FALSE(viewer.exitArea()->findChild<QLabel *>()->isVisible());
    QTest::qWait(0);
    const QPoint corner = viewer.exitArea()->geometry().center();
    QWidget *below = viewer.pageArea()->childAt(corner);
    ASSERT_TRUE(below);
    clock->advance(1000);
    for (int i = 0; i < 3; ++i) {
        clock->advance(100);
        QTest::mouseClick(below, Qt::LeftButton, {}, below->mapFrom(viewer.pageArea(), corner));
    }
    EXPECT_FALSE(viewer.model()->isFullScreen());
    EXPECT_EQ(viewer.pageTitle(), QStringLiteral("Site(4/4)"));
}

TEST(FileViewer, ZoomedPictureKeepsTheSwipeUntilItsEdgeAndTheLaserMovesNoPage)
{
    TempHome home;
    SeamCounts seam;
    FileViewer::Options options;
    options.kinds = seam.kinds();
    FileViewer viewer({localItem("a.txt", "Text", "First", "first"), localItem("b.png", "Image", "Wide", png(400, 300)),
                       localItem("c.txt", "Text", "Last", "last")},
                      1, options);
    viewer.resize(800, 600);
    viewer.show();
    auto *image = shown<ImageViewerPage>(viewer);
    ASSERT_TRUE(image);
    ASSERT_TRUE(waitUntil([&] { return image->isLoaded(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return viewer.model()->currentZoomController(); }, 10000));
    // Four times as large, then dragged to its left edge: the picture
    // reports its start, so a swipe to the left pans the picture.
    for (int i = 0; i < 12; ++i)
        ctrlKey(viewer, Qt::Key_Equal);
    image->panBy(QPointF(10000, 0));
    ASSERT_TRUE(waitUntil([&] { return viewer.model()->innerScrollLock(); }, 10000));
    EXPECT_TRUE(viewer.model()->innerAtStart());
    swipe(viewer, -300);
    EXPECT_EQ(viewer.model()->currentPageIndex(), 1);
    EXPECT_LT(image->drawnRect().left(), 0.0);
    // Back at the left edge, a swipe to the right goes to the previous item.
    image->panBy(QPointF(10000, 0));
    ASSERT_TRUE(waitUntil([&] { return image->lastSentFlags() == 1; }, 10000));
    swipe(viewer, 300);
    EXPECT_EQ(viewer.pageTitle(), QStringLiteral("First(1/3)"));

    // With the laser on, a drag moves the dot and no page.
    viewer.laserButton()->click();
    EXPECT_TRUE(viewer.laserLayer()->isVisible());
    QWidget *layer = viewer.laserLayer();
    QTest::mousePress(layer, Qt::LeftButton, {}, QPoint(500, 200));
    QTest::mouseMove(layer, QPoint(300, 200));
    QTest::mouseMove(layer, QPoint(100, 200));
    QTest::mouseRelease(layer, Qt::LeftButton, {}, QPoint(100, 200));
    EXPECT_EQ(viewer.model()->currentPageIndex(), 0);
    viewer.laserButton()->click();
    EXPECT_FALSE(viewer.laserLayer()->isVisible());
}

TEST(FileViewer, HearsOnlyItsCurrentPagesEdgeEventsLaterAndStopsListeningWhenItGoes)
{
    using E = ViewerScrollPhysicsChangeEvent;
    TempHome home;
    SeamCounts seam;
    FileViewer::Options options;
    options.kinds = seam.kinds();
    EventBus &bus = EventBus::instance();
    const int listenersBefore = bus.listenerCount();
    auto viewer = std::make_unique<FileViewer>(
        std::vector<FileOrWebSection>{localItem("a.txt", "Text", "First", "first"),
                                      localItem("b.txt", "Text", "Second", "second")},
        0, options);
    viewer->resize(800, 600);
    viewer->show();
    EXPECT_EQ(bus.listenerCount(), listenersBefore + 1);
    const QString current = viewer->model()->currentFilePath();
    FileViewerModel *model = viewer->model();

    // Another page's edges, and a viewer event that carries no edges,
    // change nothing; the current page's arrive in a later turn.
    bus.fire<E>(current + QStringLiteral(".other"), int(E::atStart));
    bus.fire<ViewerEvent>(current);
    bus.fire<E>(current, int(E::atStart));
    EXPECT_FALSE(model->innerScrollLock());
    ASSERT_TRUE(waitUntil([&] { return model->innerScrollLock(); }));
    EXPECT_TRUE(model->innerAtStart());
    EXPECT_FALSE(model->innerAtEnd());

    // Fired just before the viewer goes: never delivered to it.
    bus.fire<E>(current, int(E::atEnd));
    viewer.reset();
    EXPECT_EQ(bus.listenerCount(), listenersBefore);
    QCoreApplication::processEvents();
}

TEST(FileViewer, CorruptItemsShowTheirErrorAndTheNextItemStillOpens)
{
    TempHome home;
    SeamCounts seam;
    FileViewer::Options options;
    options.kinds = seam.kinds();
    FileViewer viewer({localItem("broken.png", "Image", "Broken", "GIF89a garbage"),
                       localItem("huge.png", "Image", "Huge", pngHeaderOnly(100000, 100000)),
                       localItem("latin.txt", "Text", "Latin", QByteArray("caf\xe9")),
                       localItem("bad.pdf", "PDF", "Empty PDF", QByteArray()),
                       localItem("fine.txt", "Text", "Fine", "all good")},
                      0, options);
    viewer.resize(640, 480);
    viewer.show();
    ASSERT_TRUE(waitUntil([&] { return shown<ImageViewerPage>(viewer)->failed(); }, 10000));
    swipe(viewer, -300);
    ASSERT_TRUE(waitUntil([&] { return shown<ImageViewerPage>(viewer)->failed(); }, 10000));
    swipe(viewer, -300);
    auto *latin = shown<TextViewerPage>(viewer);
    ASSERT_TRUE(latin);
    ASSERT_TRUE(waitUntil([&] { return !latin->isLoading(); }, 10000));
    EXPECT_TRUE(latin->content().startsWith(QStringLiteral("Error loading file: ")));
    // An empty PDF says so on its page.
    swipe(viewer, -300);
    EXPECT_EQ(viewer.pageTitle(), QStringLiteral("Empty PDF(4/5)"));
    auto *empty = shown<ViewerErrorView>(viewer);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), ViewerErrorView::emptyFileText());
    EXPECT_EQ(seam.pdf, 0);
    swipe(viewer, -300);
    auto *fine = shown<TextViewerPage>(viewer);
    ASSERT_TRUE(fine);
    ASSERT_TRUE(waitUntil([&] { return !fine->isLoading(); }, 10000));
    EXPECT_EQ(fine->content(), QStringLiteral("all good"));
}

TEST(FileViewer, ArrowPageAndHomeEndKeysTurnPdfPagesThenItems)
{
    TempHome home;
    QTemporaryDir dir;
    const QByteArray pdf = fixtures::readFile(PdfFixture::write(dir.filePath(QStringLiteral("m.pdf")), 3));
    FileViewer viewer({localItem("a.txt", "Text", "Intro", "first"), localItem("m.pdf", "PDF", "Manual.pdf", pdf),
                       localItem("c.txt", "Text", "Last", "last")},
                      0);
    viewer.resize(800, 600);
    viewer.show();
    auto press = [&](Qt::Key key) { QTest::keyClick(viewer.pageArea(), key); };
    auto *controls = qobject_cast<PdfNavigationControls *>(viewer.controlsOf(1));
    ASSERT_TRUE(controls);

    press(Qt::Key_Right);
    EXPECT_EQ(viewer.model()->currentPageIndex(), 1);
    ASSERT_TRUE(waitUntil([&] { return controls->pageCount() == 3; }, 10000));
    // The title keeps the item's place; the PDF's page is shown beside its
    // buttons.
    EXPECT_EQ(viewer.pageTitle(), QStringLiteral("Manual.pdf(2/3)"));
    EXPECT_EQ(controls->pageText(), QStringLiteral("Page 1 / 3"));
    EXPECT_TRUE(controls->findChild<QLabel *>(QStringLiteral("pdfPage"))->isVisible());

    const struct {
        Qt::Key key;
        int item;
        int pdfPage;
    } steps[] = {
        {Qt::Key_Right, 1, 2},     {Qt::Key_PageDown, 1, 3}, {Qt::Key_Home, 1, 1},  {Qt::Key_End, 1, 3},
        {Qt::Key_PageUp, 1, 2},    {Qt::Key_Left, 1, 1},
        // Past the first page the keys move to the items, as a swipe does.
        {Qt::Key_Left, 0, 0},      {Qt::Key_End, 2, 0},      {Qt::Key_End, 2, 0},   {Qt::Key_Home, 0, 0},
        {Qt::Key_PageDown, 1, 1},
    };
    for (const auto &s : steps) {
        press(s.key);
        EXPECT_EQ(viewer.model()->currentPageIndex(), s.item) << s.key;
        if (s.item == 1) {
            ASSERT_TRUE(waitUntil([&] { return controls->pageNumber() == s.pdfPage; }, 10000)) << s.key;
            EXPECT_EQ(controls->pageText(), QStringLiteral("Page %1 / 3").arg(s.pdfPage));
            EXPECT_EQ(viewer.pageTitle(), QStringLiteral("Manual.pdf(2/3)"));
        }
    }
    // With Ctrl the arrows move nothing.
    QTest::keyClick(viewer.pageArea(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(viewer.model()->currentPageIndex(), 1);
}

TEST(FileViewer, HugePicturesAndTheirNeighboursDecodeAtScreenSizeAndOneOverTheCapSaysSo)
{
    TempHome home;
    FileViewer::Options options;
    SeamCounts seam;
    options.kinds = seam.kinds();
    const QByteArray drawing = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"14000\" height=\"14000\">"
                               "<rect width=\"14000\" height=\"14000\" fill=\"#3080c0\"/>"
                               "<circle cx=\"7000\" cy=\"7000\" r=\"5000\" fill=\"yellow\"/></svg>";
    // Opened on the middle picture: the page shown and both neighbours
    // decode at once.
    FileViewer viewer({localItem("a.svg", "Image", "A", drawing), localItem("b.svg", "Image", "B", drawing),
                       localItem("c.svg", "Image", "C", drawing),
                       localItem("d.png", "Image", "D", pngClaiming(14000, 14000))},
                      1, options);
    viewer.resize(640, 480);
    viewer.show();
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize box = screen->size() * screen->devicePixelRatio();
    for (int index = 0; index < 3; ++index) {
        auto *page = qobject_cast<ImageViewerPage *>(viewer.pageAt(index));
        ASSERT_TRUE(page) << index;
        ASSERT_TRUE(waitUntil([&] { return page->isLoaded() || page->failed(); }, 20000)) << index;
        ASSERT_TRUE(page->isLoaded()) << index;
        EXPECT_EQ(page->pictureSize(), QSize(14000, 14000)) << index;
        EXPECT_LE(page->decodedSize().width(), box.width()) << index;
        EXPECT_LE(page->decodedSize().height(), box.height()) << index;
    }
    // Shown fitted to the page as the picture's own size says.
    auto *middle = shown<ImageViewerPage>(viewer);
    EXPECT_NEAR(middle->drawnRect().height(), viewer.pageArea()->height(), 1.0);

    // A picture decoded whole that would pass the cap is refused, and the
    // page says why, with its size.
    swipe(viewer, -300);
    swipe(viewer, -300);
    auto *huge = shown<ImageViewerPage>(viewer);
    ASSERT_TRUE(huge);
    ASSERT_TRUE(waitUntil([&] { return huge->failed(); }, 10000));
    EXPECT_TRUE(huge->tooLarge());
    EXPECT_EQ(ImageViewerPage::tooLargeText(huge->pictureSize()),
              QStringLiteral("This picture is too large to show: 14000 × 14000 pixels."));
    huge->zoomIn();
    EXPECT_DOUBLE_EQ(huge->scale(), 1.0);
}

TEST(FileViewer, AnOfficeDocumentWithoutRenditionOrPreviewServiceOffersTheSystemsApplication)
{
    TempHome home;
    SeamCounts seam;
    FileViewer::Options options;
    options.kinds = seam.kinds();
    QList<QUrl> opened;
    bool opens = false;
    options.openExternal = [&](const QUrl &address) {
        opened.append(address);
        return opens;
    };
    const FileOrWebSection memo = localItem("memo.docx", "Word", "Memo", "PK\x03\x04 a document");
    ASSERT_FALSE(DocumentPreviewService::isSet());
    FileViewer viewer({memo}, 0, options);
    viewer.resize(640, 480);
    viewer.show();
    auto *page = shown<OfficeWithoutPreviewView>(viewer);
    ASSERT_TRUE(page);
    // No address of a preview service is loaded.
    EXPECT_EQ(seam.web, 0);
    EXPECT_EQ(page->message()->text(), OfficeWithoutPreviewView::noServiceText());
    ASSERT_TRUE(page->openButton()->isVisible());

    // No application takes the document: the page says so.
    QTest::mouseClick(page->openButton(), Qt::LeftButton);
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(bookPathOf(memo.file))});
    EXPECT_EQ(page->message()->text(), OfficeWithoutPreviewView::notOpenedText());
    // Once one does, the page is as it was.
    opens = true;
    QTest::mouseClick(page->openButton(), Qt::LeftButton);
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(page->message()->text(), OfficeWithoutPreviewView::noServiceText());
}

// Three quick presses on one spot of the exit area, as a mouse delivers
// them (the second press comes as a double click), leave full screen; Escape
// outside full screen does nothing and goes no further than the viewer, so
// the page around it stays open.
TEST(FileViewer, QuickPressesOnOneSpotLeaveFullScreenAndEscapeStaysInTheViewer)
{
    TempHome home;
    SeamCounts seam;
    auto clock = std::make_shared<ManualDebounceClock>();
    FileViewer::Options options;
    options.kinds = seam.kinds();
    options.clock = clock;
    options.now = [clock] { return clock->now(); };
    struct Host : QWidget {
        int escapes = 0;
        void keyPressEvent(QKeyEvent *event) override
        {
            if (event->key() == Qt::Key_Escape)
                ++escapes;
        }
    } host;
    auto *viewer = new FileViewer({localItem("a.txt", "Text", "Notes", "Line one\n")}, 0, options);
    viewer->setParent(&host);
    host.resize(800, 600);
    viewer->resize(800, 600);
    host.show();
    QApplication::setActiveWindow(&host);
    QTest::qWait(0);

    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : viewer->pageArea();
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_EQ(host.escapes, 0);
    EXPECT_FALSE(viewer->model()->isFullScreen());

    viewer->invertFullScreen();
    ASSERT_TRUE(viewer->model()->isFullScreen());
    QTest::qWait(0);
    const QPoint corner = viewer->exitArea()->geometry().center();
    QWidget *below = viewer->pageArea()->childAt(corner);
    ASSERT_TRUE(below);
    const QPoint at = below->mapFrom(viewer->pageArea(), corner);
    const QPointF global = below->mapToGlobal(QPointF(at));
    clock->advance(1000);
    ulong stamp = 1000;
    auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), global, Qt::LeftButton, buttons, Qt::NoModifier);
        event.setTimestamp(stamp += 40);
        QApplication::sendEvent(below, &event);
    };
    // Press, release; double click, release; press, release.
    for (QEvent::Type press : {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick, QEvent::MouseButtonPress}) {
        clock->advance(80);
        send(press, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    }
    EXPECT_FALSE(viewer->model()->isFullScreen());
}
