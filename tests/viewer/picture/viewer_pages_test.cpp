#include "viewer/viewer_fixtures.h"

#include "app/viewer/picture/image_viewer_page.h"
#include "app/viewer/picture/text_viewer_page.h"
#include "app/viewer/viewer_events.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QMouseEvent>
#include <QTest>
#include <QTextCursor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <functional>
#include <memory>

using namespace viewer_test;

namespace {

QString writeFile(const TempHome &home, const QString &name, const QByteArray &bytes)
{
    const QString path = home.path() + QLatin1Char('/') + name;
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    return path;
}

void waitLoaded(TextViewerPage &page)
{
    ASSERT_TRUE(waitUntil([&] { return !page.isLoading(); }, 30000));
}

} // namespace

TEST(TextViewerPage, ZoomStepsPinchAndDoubleClickStayWithinTheLimits)
{
    TempHome home;
    TextViewerPage page(writeFile(home, "a.txt", "Hello\nworld\n"));
    waitLoaded(page);
    EXPECT_EQ(page.content(), QStringLiteral("Hello\nworld\n"));

    const struct {
        double from;
        int ins;
        int outs;
        double expected;
    } steps[] = {{1.0, 5, 0, 2.25}, {1.0, 8, 0, 3.0}, {3.0, 1, 0, 3.0}, {0.75, 0, 1, 0.5}, {0.5, 0, 1, 0.5}};
    for (const auto &s : steps) {
        page.pinchStarted();
        page.pinchUpdated(s.from); // from 1.0: a pinch straight to the start value
        page.pinchFinished();
        ASSERT_DOUBLE_EQ(page.scaleFactor(), s.from);
        for (int i = 0; i < s.ins; ++i)
            page.zoomIn();
        for (int i = 0; i < s.outs; ++i)
            page.zoomOut();
        EXPECT_DOUBLE_EQ(page.scaleFactor(), s.expected) << s.from << " " << s.ins << " " << s.outs;
        page.resetZoom();
    }

    // A pinch is relative to the scale when it started.
    page.pinchStarted();
    page.pinchUpdated(2.0);
    page.pinchFinished();
    page.pinchStarted();
    page.pinchUpdated(1.2);
    EXPECT_DOUBLE_EQ(page.scaleFactor(), 2.4);
    // While pinching the text follows at once.
    EXPECT_DOUBLE_EQ(page.shownScale(), 2.4);
    page.pinchFinished();

    // A double click returns to 1.0, animated.
    page.resize(400, 300);
    page.show();
    QTest::mouseDClick(page.view()->viewport(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(page.scaleFactor(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return page.shownScale() == 1.0; }, 10000));
    EXPECT_DOUBLE_EQ(page.view()->font().pointSizeF(), TextViewerPage::fontSize);
}

TEST(TextViewerPage, ZoomedInTheLastLineAndTheEndOfTheLongestLineCanBeScrolledIntoView)
{
    TempHome home;
    QByteArray text;
    for (int i = 0; i < 40; ++i)
        text += "Line " + QByteArray::number(i) + "\n";
    text += QByteArray("Hello ").repeated(60) + "END\n";
    for (int i = 40; i < 80; ++i)
        text += "Line " + QByteArray::number(i) + "\n";
    text += "The last line";
    TextViewerPage page(writeFile(home, "wide.txt", text));
    page.resize(400, 300);
    page.show();
    waitLoaded(page);
    QPlainTextEdit *view = page.view();
    QWidget *viewport = view->viewport();
    // The height of the ink of the text's first line, in view pixels (right
    // of the left margin, where the text cursor may blink).
    auto inkHeightOfFirstLine = [&] {
        const QImage shot = viewport->grab().toImage();
        int top = -1, bottom = -1;
        bool inkBefore = false;
        for (int y = 0; y < shot.height(); ++y) {
            bool ink = false;
            for (int x = 30; x < shot.width() && !ink; ++x)
                ink = qGray(shot.pixel(x, y)) < 128;
            if (ink) {
                bottom = y;
                if (top < 0)
                    top = y;
            } else if (inkBefore) {
                break;
            }
            inkBefore = ink;
        }
        return bottom - top + 1;
    };
    const int atOne = inkHeightOfFirstLine();
    ASSERT_GT(atOne, 4);

    // The largest zoom, by the keys' steps.
    for (int i = 0; i < 8; ++i)
        page.zoomIn();
    ASSERT_TRUE(waitUntil([&] { return page.shownScale() == 3.0 && page.layoutScale() == 3.0; }, 10000));
    QTest::qWait(20);
    EXPECT_NEAR(double(inkHeightOfFirstLine()) / atOne, 3.0, 0.4) << atOne;

    const QRectF inView = QRectF(viewport->rect());
    auto shows = [&](int position) { return inView.contains(page.drawnCursorRect(position)); };
    // Scrolled down as a user does, the end of the longest line comes into
    // view...
    const QTextBlock longest = view->document()->findBlockByNumber(40);
    ASSERT_TRUE(longest.text().endsWith(QStringLiteral("END")));
    const int endOfLongest = longest.position() + longest.length() - 1;
    QScrollBar *vertical = view->verticalScrollBar();
    bool longestEndSeen = false;
    for (int value = 0; value <= vertical->maximum() && !longestEndSeen; ++value) {
        vertical->setValue(value);
        longestEndSeen = shows(endOfLongest);
    }
    EXPECT_TRUE(longestEndSeen);
    // ...and every line it wraps into ends, as drawn, inside the page: no
    // part of it lies right of what can be seen or scrolled to.
    ASSERT_GT(longest.layout()->lineCount(), 1);
    const double drawnScale = page.shownScale() / page.layoutScale();
    const double reach = inView.width() + view->horizontalScrollBar()->maximum();
    for (int i = 0; i < longest.layout()->lineCount(); ++i) {
        const QTextLine line = longest.layout()->lineAt(i);
        EXPECT_LE((line.x() + line.naturalTextWidth()) * drawnScale, reach + 1) << "line " << i;
    }
    // At the bottom, the text's very end.
    vertical->setValue(vertical->maximum());
    const int last = view->document()->characterCount() - 1;
    EXPECT_TRUE(shows(last)) << page.drawnCursorRect(last).y() << " in " << inView.height();
    EXPECT_TRUE(shows(last - int(qstrlen("The last line"))));
}

// Zoomed, the pointer selects the text drawn under it, and the selection is
// drawn: in a short text laid out at the zoom, and in a long one drawn
// rewrapped.
TEST(TextViewerPage, TextIsSelectedAndShownSelectedWhileZoomed)
{
    QByteArray longText = "Hello world\nsecond line\n";
    for (int i = 0; i < TextViewerPage::maxZoomLayoutLines; ++i)
        longText += "Line " + QByteArray::number(i) + "\n";
    for (const QByteArray &text : {QByteArray("Hello world\nsecond line\n"), longText}) {
        SCOPED_TRACE(text.size());
        TempHome home;
        TextViewerPage page(writeFile(home, "select.txt", text));
        page.resize(600, 300);
        page.show();
        waitLoaded(page);
        QPlainTextEdit *view = page.view();
        QWidget *viewport = view->viewport();
        const bool laidOutAgain = view->document()->blockCount() <= TextViewerPage::maxZoomLayoutLines;
        for (int i = 0; i < 4; ++i)
            page.zoomIn();
        ASSERT_TRUE(waitUntil(
            [&] { return page.shownScale() == 2.0 && (!laidOutAgain || page.layoutScale() == 2.0); }, 10000));
        // Where "world" is drawn, zoomed.
        const QRectF start = page.drawnCursorRect(6);
        const QRectF end = page.drawnCursorRect(11);
        EXPECT_GT(start.height(), 30);

        // Dragged across "world" as it is drawn.
        const QPoint from = QPointF(start.left() + 1, start.center().y()).toPoint();
        const QPoint to = QPointF(end.left() + 1, end.center().y()).toPoint();
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), viewport->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
        EXPECT_EQ(view->textCursor().selectedText(), QStringLiteral("world"));

        // The selection's highlight covers the word where it is drawn.
        const QImage shot = viewport->grab().toImage();
        const QList<QColor> highlights{view->palette().color(QPalette::Active, QPalette::Highlight),
                                       view->palette().color(QPalette::Inactive, QPalette::Highlight)};
        const QRect word = QRectF(start.topLeft(), end.bottomLeft()).toRect().adjusted(2, 2, -2, -2);
        int highlighted = 0;
        for (int y = word.top(); y <= word.bottom(); ++y)
            for (int x = word.left(); x <= word.right(); ++x)
                highlighted += highlights.contains(shot.pixelColor(x, y)) ? 1 : 0;
        EXPECT_GT(highlighted, word.width() * word.height() / 3) << highlighted << " of " << word.width() * word.height();
    }
}

// A text of more lines than are laid out again at a zoom: zoomed in as far as
// it goes, its lines still wrap inside the page and scrolling reaches the end
// of its longest line and its last line.
TEST(TextViewerPage, ALongTextZoomedInWrapsInsideThePageAndScrollsToItsEnd)
{
    TempHome home;
    const int lines = TextViewerPage::maxZoomLayoutLines + 500;
    const int longestAt = lines - 20;
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += i == longestAt ? QByteArray("Hello ").repeated(60) + "END\n"
                               : QByteArray("Line ") + QByteArray::number(i) + "\n";
    text += "The last line";
    TextViewerPage page(writeFile(home, "long.txt", text));
    page.resize(400, 300);
    page.show();
    waitLoaded(page);
    QPlainTextEdit *view = page.view();
    QWidget *viewport = view->viewport();
    const double lineAtOne = page.drawnCursorRect(0).height();
    ASSERT_GT(lineAtOne, 4);

    for (int i = 0; i < 8; ++i)
        page.zoomIn();
    ASSERT_TRUE(waitUntil([&] { return page.shownScale() == 3.0; }, 10000));
    QTest::qWait(20);
    EXPECT_NEAR(page.drawnCursorRect(0).height() / lineAtOne, 3.0, 0.3);

    const QRectF inView = QRectF(viewport->rect());
    auto shows = [&](int position) { return inView.contains(page.drawnCursorRect(position)); };
    auto verticallyInView = [&](const QRectF &rect) { return rect.top() >= 0 && rect.bottom() <= inView.height(); };
    const QTextBlock longest = view->document()->findBlockByNumber(longestAt);
    ASSERT_TRUE(longest.text().endsWith(QStringLiteral("END")));
    const int endOfLongest = longest.position() + longest.length() - 1;
    QScrollBar *vertical = view->verticalScrollBar();
    ASSERT_EQ(view->horizontalScrollBar()->maximum(), 0);
    // Scrolled down as a user does: every character of the longest line
    // that is in view vertically is in view across too, and its end comes
    // into view.
    bool longestEndSeen = false;
    int outside = 0;
    for (int value = longestAt - 10; value <= vertical->maximum(); ++value) {
        vertical->setValue(value);
        for (int position = longest.position(); position <= endOfLongest; ++position) {
            const QRectF drawn = page.drawnCursorRect(position);
            if (verticallyInView(drawn) && drawn.right() > inView.width() + 1)
                ++outside;
        }
        longestEndSeen = longestEndSeen || shows(endOfLongest);
    }
    EXPECT_TRUE(longestEndSeen);
    EXPECT_EQ(outside, 0);
    // At the bottom, the text's very end.
    vertical->setValue(vertical->maximum());
    const int last = view->document()->characterCount() - 1;
    EXPECT_TRUE(shows(last)) << page.drawnCursorRect(last).y() << " in " << inView.height();
    EXPECT_TRUE(shows(last - int(qstrlen("The last line"))));
    // Back at its own size, it scrolls no further than its last page.
    page.resetZoom();
    ASSERT_TRUE(waitUntil([&] { return page.shownScale() == 1.0; }, 10000));
    vertical->setValue(vertical->maximum());
    EXPECT_TRUE(shows(last));
    EXPECT_TRUE(shows(view->document()->findBlockByNumber(lines - 5).position()));
}

namespace {

// A paragraph of `words` numbered words ("w0000 w0001 ..."), one line of the
// file: at the largest zoom it wraps into many views' worth of lines.
QByteArray paragraph(int words)
{
    QByteArray text;
    for (int i = 0; i < words; ++i)
        text += QByteArrayLiteral("w") + QByteArray::number(i).rightJustified(4, '0') + ' ';
    return text;
}

} // namespace

// At the largest zoom a paragraph many views tall is read to its end however
// it is scrolled: by the wheel, the arrow keys, PageDown and a drag of the
// scroll bar, in a short text laid out at the zoom and in a long one drawn
// rewrapped. No step moves past more than one view, so no word of the
// paragraph's middle is ever skipped.
TEST(TextViewerPage, ZoomedInEveryLineOfAParagraphTallerThanTheViewCanBeScrolledTo)
{
    const int words = 160;
    const QByteArray para = paragraph(words);
    QByteArray longText = "before\n" + para + "\nAFTER\n";
    for (int i = 0; i < TextViewerPage::maxZoomLayoutLines; ++i)
        longText += "Line " + QByteArray::number(i) + "\n";
    const struct {
        const char *name;
        QByteArray text;
    } texts[] = {{"short", "before\n" + para + "\nAFTER\n"}, {"long", longText}};
    enum class Way { Wheel, Down, PageDown, Drag };
    for (const auto &t : texts) {
        for (Way way : {Way::Wheel, Way::Down, Way::PageDown, Way::Drag}) {
            SCOPED_TRACE(std::string(t.name) + " " + std::to_string(int(way)));
            TempHome home;
            TextViewerPage page(writeFile(home, "para.txt", t.text));
            page.resize(400, 300);
            page.show();
            waitLoaded(page);
            QPlainTextEdit *view = page.view();
            QWidget *viewport = view->viewport();
            const bool laidOutAgain = view->document()->blockCount() <= TextViewerPage::maxZoomLayoutLines;
            for (int i = 0; i < 8; ++i)
                page.zoomIn();
            ASSERT_TRUE(waitUntil(
                [&] { return page.shownScale() == 3.0 && (!laidOutAgain || page.layoutScale() == 3.0); }, 10000));
            view->setFocus();
            const QTextBlock block = view->document()->findBlockByNumber(1);
            ASSERT_TRUE(block.text().startsWith(QStringLiteral("w0000")));
            const int after = view->document()->findBlockByNumber(2).position();
            const double height = viewport->height();
            // The words whose start is drawn wholly inside the view.
            auto wordsInView = [&] {
                std::vector<int> shown;
                for (int i = 0; i < words; ++i) {
                    const QRectF drawn = page.drawnCursorRect(block.position() + 6 * i);
                    if (drawn.top() >= 0 && drawn.bottom() <= height)
                        shown.push_back(i);
                }
                return shown;
            };

            // The vertical bar shown: the zoomed view's over the text's own
            // while rewrapped, else the text's own.
            QScrollBar *vertical = view->verticalScrollBar();
            auto *zoomedBar = view->findChild<QScrollBar *>(QStringLiteral("zoomedScrollBar"));
            ASSERT_TRUE(zoomedBar);
            EXPECT_EQ(zoomedBar->isVisible(), !laidOutAgain);
            if (zoomedBar->isVisible()) {
                vertical = zoomedBar;
                // Over the text's own, which keeps its place.
                EXPECT_EQ(QRect(zoomedBar->mapTo(view, QPoint(0, 0)), zoomedBar->size()),
                          QRect(view->verticalScrollBar()->mapTo(view, QPoint(0, 0)), view->verticalScrollBar()->size()));
                const QPoint middle = zoomedBar->mapTo(view, zoomedBar->rect().center());
                EXPECT_EQ(view->childAt(middle), zoomedBar);
            }
            ASSERT_TRUE(vertical->isVisible());
            int dragValue = vertical->value();
            // One step down, or up.
            auto step = [&](bool down) {
                switch (way) {
                case Way::Wheel: {
                    const QPointF at = QRectF(viewport->rect()).center();
                    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120),
                                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                    QApplication::sendEvent(viewport, &wheel);
                    break;
                }
                case Way::Down:
                    QTest::keyClick(view, down ? Qt::Key_Down : Qt::Key_Up);
                    break;
                case Way::PageDown:
                    QTest::keyClick(view, down ? Qt::Key_PageDown : Qt::Key_PageUp);
                    break;
                case Way::Drag:
                    // The slider dragged one value at a time.
                    dragValue += down ? 1 : -1;
                    vertical->setSliderDown(true);
                    vertical->setSliderPosition(dragValue);
                    vertical->setSliderDown(false);
                    break;
                }
                QApplication::processEvents();
            };
            // Down until the line after the paragraph is in view, then back
            // up until its first word is: each step's view follows on from
            // the one before, so every word is seen on both ways.
            for (bool down : {true, false}) {
                SCOPED_TRACE(down ? "down" : "up");
                std::vector<bool> seen(size_t(words), false);
                std::vector<int> shown = wordsInView();
                for (int i : shown)
                    seen[size_t(i)] = true;
                int steps = 0;
                int gaps = 0;
                // The word at the edge the view moves towards.
                int edge = shown.empty() ? (down ? -1 : words) : (down ? shown.back() : shown.front());
                auto arrived = [&] {
                    return down ? QRectF(viewport->rect()).contains(page.drawnCursorRect(after))
                                : !shown.empty() && shown.front() == 0;
                };
                while (!arrived() && steps < 3000) {
                    step(down);
                    ++steps;
                    const std::vector<int> now = wordsInView();
                    shown = now;
                    for (int i : now)
                        seen[size_t(i)] = true;
                    const bool inside = edge >= 0 && edge < words;
                    if (now.empty()) {
                        // Past the paragraph's middle with no word of it in view.
                        if (inside && (down ? edge < words - 1 : edge > 0))
                            ++gaps;
                        continue;
                    }
                    // Nothing between what was in view and what is was passed.
                    if (inside && (down ? now.front() > edge + 1 : now.back() < edge - 1))
                        ++gaps;
                    edge = down ? now.back() : now.front();
                }
                EXPECT_LT(steps, 3000);
                if (way == Way::PageDown)
                    EXPECT_GE(steps, 4) << "the paragraph is several views tall";
                EXPECT_EQ(gaps, 0);
                EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0);
            }
        }
    }
}

TEST(TextViewerPage, UnreadableOrNotUtf8FilesShowTheErrorAndStillZoom)
{
    TempHome home;
    const struct {
        QString path;
        const char *reason;
    } cases[] = {
        {writeFile(home, "latin1.txt", QByteArray("caf\xe9 au lait")), "not valid UTF-8"},
        {writeFile(home, "cut.txt", QByteArray("ok \xe3\x81")), "not valid UTF-8"},
        {home.path() + QStringLiteral("/missing.txt"), ""},
    };
    for (const auto &c : cases) {
        TextViewerPage page(c.path);
        waitLoaded(page);
        EXPECT_TRUE(page.content().startsWith(QStringLiteral("Error loading file: "))) << qPrintable(page.content());
        EXPECT_TRUE(page.content().contains(QLatin1String(c.reason))) << qPrintable(page.content());
        page.zoomIn();
        EXPECT_DOUBLE_EQ(page.scaleFactor(), 1.25);
    }
    TextViewerPage empty(writeFile(home, "empty.txt", QByteArray()));
    waitLoaded(empty);
    EXPECT_EQ(empty.content(), QString());
}

TEST(TextViewerPage, ALargeFileArrivesInPiecesWhileTheEventLoopRuns)
{
    TempHome home;
    // Japanese and ASCII lines over three read pieces and several pieces
    // handed to the view. A first line of ASCII padding puts a three-byte
    // character across the first two read pieces, so the decoding across
    // pieces is tried whatever the lines' length.
    const QString line = QStringLiteral("行%1 the quick brown fox ジャンプ\n");
    QByteArray lines;
    int n = 0;
    while (lines.size() < 2 * TextViewerPage::readChunk + (TextViewerPage::readChunk >> 1))
        lines += line.arg(n++).toUtf8();
    // The last "行" before the first piece's end moves to its last byte.
    const qsizetype split = lines.lastIndexOf(QStringLiteral("行").toUtf8(), TextViewerPage::readChunk - 2);
    ASSERT_GT(split, 0);
    const QByteArray bytes = QByteArray(TextViewerPage::readChunk - 2 - split, 'a') + '\n' + lines;
    ASSERT_EQ(bytes.mid(TextViewerPage::readChunk - 1, 3), QStringLiteral("行").toUtf8());
    TextViewerPage page(writeFile(home, "big.txt", bytes));
    page.resize(600, 400);
    page.show();
    // The window keeps handling events while the text is handed over: the
    // event loop turns between the pieces, with part of the text shown.
    bool sawPart = false;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (page.isLoading() && !page.view()->document()->isEmpty())
            sawPart = true;
    });
    tick.start(0);
    waitLoaded(page);
    tick.stop();
    EXPECT_TRUE(sawPart);
    const QString text = page.content();
    EXPECT_EQ(text.size(), QString::fromUtf8(bytes).size());
    EXPECT_TRUE(text.endsWith(QStringLiteral("行%1 the quick brown fox ジャンプ\n").arg(n - 1)));
}

namespace {

// The edge flags the picture pages fire on the event bus, as the viewer
// hears them.
struct FlagLog {
    QStringList paths;
    std::vector<int> flags;
    EventSubscription sub = EventBus::instance().on<ViewerScrollPhysicsChangeEvent>().listen(
        [this](const ViewerScrollPhysicsChangeEvent &e) {
            paths << e.path;
            flags.push_back(e.flags);
        });
};

} // namespace

TEST(ImageViewerPage, ReportsItsEdgesAndZoomsWithinTheLimits)
{
    using E = ViewerScrollPhysicsChangeEvent;
    TempHome home;
    const QString path = writeFile(home, "a.png", png(300, 200));
    FlagLog log;
    ImageViewerPage page(path);
    page.resize(600, 400);
    page.show();
    QSignalSpy loaded(&page, &ImageViewerPage::loaded);
    ASSERT_TRUE(waitUntil([&] { return page.isLoaded(); }, 10000));

    // Narrower than the page, not enlarged: 3, once.
    ASSERT_TRUE(waitUntil([&] { return log.flags == std::vector<int>{E::atStart | E::atEnd}; }, 10000));
    EXPECT_EQ(page.drawnRect().size(), QSizeF(300, 200));
    page.repaint();
    QTest::qWait(40);
    EXPECT_EQ(log.flags.size(), 1u);
    EXPECT_EQ(log.paths, QStringList{path});

    // Zoomed to 4x (1200 wide), centred: neither edge; dragged to its left
    // edge: 1; to its right edge: 2.
    for (int i = 0; i < 12; ++i)
        page.zoomIn();
    EXPECT_DOUBLE_EQ(page.scale(), 4.0);
    ASSERT_TRUE(waitUntil([&] { return !log.flags.empty() && log.flags.back() == 0; }, 10000));
    page.panBy(QPointF(10000, 0));
    ASSERT_TRUE(waitUntil([&] { return !log.flags.empty() && log.flags.back() == int(E::atStart); }, 10000));
    EXPECT_DOUBLE_EQ(page.drawnRect().left(), 0.0);
    page.panBy(QPointF(-10000, 0));
    ASSERT_TRUE(waitUntil([&] { return !log.flags.empty() && log.flags.back() == int(E::atEnd); }, 10000));
    EXPECT_DOUBLE_EQ(page.drawnRect().right(), 600.0);

    const struct {
        double from;
        int ins;
        int outs;
        double expected;
    } steps[] = {{4.9, 1, 0, 5.0}, {5.0, 1, 0, 5.0}, {0.2, 0, 1, 0.1}, {0.1, 0, 1, 0.1}};
    for (const auto &s : steps) {
        page.zoomTo(s.from, QPointF(300, 200));
        for (int i = 0; i < s.ins; ++i)
            page.zoomIn();
        for (int i = 0; i < s.outs; ++i)
            page.zoomOut();
        EXPECT_DOUBLE_EQ(page.scale(), s.expected) << s.from;
    }
    page.resetZoom();
    EXPECT_DOUBLE_EQ(page.scale(), 1.0);
    // The wheel zooms about the pointer.
    QWheelEvent wheel(QPointF(100, 100), page.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&page, &wheel);
    EXPECT_NEAR(page.scale(), 1.1, 1e-9);
}

TEST(ImageViewerPage, BrokenOrOversizedPicturesShowTheErrorAndDoNotZoom)
{
    TempHome home;
    QByteArray truncated = png(200, 200);
    truncated.truncate(60);
    const QString paths[] = {
        writeFile(home, "junk.png", QByteArray("this is no picture")),
        writeFile(home, "truncated.png", truncated),
        writeFile(home, "huge.png", pngHeaderOnly(100000, 100000)),
        home.path() + QStringLiteral("/missing.png"),
    };
    FlagLog log;
    for (const QString &path : paths) {
        ImageViewerPage page(path);
        page.resize(300, 300);
        page.show();
        ASSERT_TRUE(waitUntil([&] { return page.failed(); }, 10000));
        page.zoomIn();
        EXPECT_DOUBLE_EQ(page.scale(), 1.0) << qPrintable(path);
        page.repaint();
    }
    QTest::qWait(40);
    EXPECT_TRUE(log.flags.empty());
}
