// The bubble menu button, the expansion block, the progress ring and the
// slider, offscreen.
#include "app/kit/page_state_storage.h"
#include "app/kit/controls/action_button.h"
#include "app/kit/controls/circular_percent_indicator.h"
#include "app/kit/controls/custom_slider.h"
#include "app/kit/controls/expansion_widget.h"
#include "app/kit/controls/fab_with_bubble_menu.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <memory>

namespace {

// Runs the event loop until the condition holds or ms have passed, and returns false on a timeout.
// The animations here run in real time, so the tests wait for a state instead of a fixed delay.
bool waitFor(const std::function<bool()> &condition, int ms = 3000)
{
    return QTest::qWaitFor(condition, ms);
}

// The values differ from the labels in case ("create" against "Create"), so a test can tell that
// the callback gets the value. Both entries leave the text style unset.
std::vector<MenuItemData> menuItems()
{
    QPixmap dot(24, 24);
    dot.fill(Qt::darkGreen);
    return {{QIcon(dot), QStringLiteral("Create"), QStringLiteral("create"), std::nullopt},
            {QIcon(dot), QStringLiteral("Import"), QStringLiteral("import"), std::nullopt}};
}

// Kept apart from the gtest fixture so that a test can build a second host to compare with. Call
// make() first: fab is null until then. The callback holds this, so a host must stay where it was
// built.
struct FabHost {
    QWidget page;
    QStringList selected;
    FabWithBubbleMenu *fab = nullptr;

    void make(FabWithBubbleMenu::Options options = {})
    {
        fab = new FabWithBubbleMenu([this](const QString &v) { selected << v; }, menuItems(), options, &page);
        page.resize(800, 600);
        // Here the control covers the whole page, so the tests can click anywhere on it and still
        // hit its layer.
        fab->setGeometry(page.rect());
        page.show();
        QApplication::processEvents();
    }
    void pressButton() { QTest::mouseClick(fab->button(), Qt::LeftButton); }
    bool open() { return waitFor([this] { return fab->isOpen(); }); }
    // The value alone is not enough, since it also starts from 0 when the bubble begins to grow;
    // the animation must have ended too.
    bool closed() { return waitFor([this] { return fab->value() == 0 && !fab->isAnimating(); }); }
};

struct Fab : ::testing::Test, FabHost {};

} // namespace

TEST(FabWidth, BubbleWidthFromTheLabelsAndTheWindow)
{
    // Widest label 100 + 40 + default side margins 16 = 156.
    EXPECT_DOUBLE_EQ(FabWithBubbleMenu::calculateMenuWidth(156, 1200), 220);
    // The upper limit is 600, even though a 1200 window has room for more.
    EXPECT_DOUBLE_EQ(FabWithBubbleMenu::calculateMenuWidth(2000, 1200), 600);
    // Here 250 - 80 would leave 170, so the lower limit of 200 wins over the distance from the
    // window's edge.
    EXPECT_DOUBLE_EQ(FabWithBubbleMenu::calculateMenuWidth(156, 250), 200);
    EXPECT_DOUBLE_EQ(FabWithBubbleMenu::calculateMenuWidth(300, 400), 320); // 80 narrower than the window

    MenuItemData item;
    item.label = QStringLiteral("Import");
    // Measured at 20 pixels, the size the width calculation must use. The lambda is there because
    // setPixelSize() returns nothing and cannot be chained.
    const double label = QFontMetricsF([] {
                             QFont f;
                             f.setPixelSize(20);
                             return f;
                         }())
                             .horizontalAdvance(item.label);
    // The 16 is the left and right margin, 8 + 8; the 14 above and below adds nothing to the
    // width.
    EXPECT_DOUBLE_EQ(FabWithBubbleMenu::calculateContentWidth({item}, QMargins(8, 14, 8, 14)), label + 40 + 16);
    item.textStyle = MenuItemData::TextStyle{QFont(), Qt::red}; // the entry's own style is not measured
    EXPECT_DOUBLE_EQ(FabWithBubbleMenu::calculateContentWidth({item}, QMargins(8, 14, 8, 14)), label + 40 + 16);
}

TEST_F(Fab, OpensClosesAndIgnoresPressesWhileMoving)
{
    make();
    EXPECT_EQ(fab->value(), 0);
    pressButton();
    EXPECT_TRUE(fab->isAnimating());
    // If this press were taken as a toggle, the bubble would turn back and the wait for it to open
    // would time out.
    pressButton(); // while growing: ignored
    ASSERT_TRUE(open());
    // Above the button: box 22 above its top, the arrow tip 12 above it.
    const QRectF box = fab->bubbleRect();
    const QRect button = fab->button()->geometry();
    EXPECT_DOUBLE_EQ(box.right() + 0, double(fab->width()));
    // With the box 22 above the button and the tip 12 above it, the arrow reaches 10 below the
    // box.
    EXPECT_DOUBLE_EQ(button.top() - box.bottom(), 22);
    EXPECT_DOUBLE_EQ(button.top() - fab->triangleRect().bottom(), 12);
    EXPECT_DOUBLE_EQ(fab->width() - fab->triangleRect().center().x(), 26);

    pressButton();
    EXPECT_TRUE(fab->isAnimating());
    pressButton(); // while shrinking: ignored
    ASSERT_TRUE(closed());
    EXPECT_FALSE(fab->isOpen());
}

// An entry whose work opens a modal dialog (a loop of its own that lasts
// until the dialog ends) finds the bubble closing, so it is not left drawn
// behind the dialog.
TEST(FabModal, AnEntryThatOpensADialogFindsTheBubbleClosed)
{
    QWidget page;
    // Negative until the callback has finished, so the wait below can tell "not yet run" from a
    // bubble value of 0.
    double shownUnderTheDialog = -1;
    // Declared before it is assigned because the callback captures it by reference and reads it
    // only when an entry is chosen.
    FabWithBubbleMenu *fab = nullptr;
    fab = new FabWithBubbleMenu(
        [&](const QString &) {
            QEventLoop dialog;
            // Lasts 250 ms longer than the closing animation, so the value is read after the
            // bubble has had time to shrink fully.
            QTimer::singleShot(FabWithBubbleMenu::animationMs + 250, &dialog, &QEventLoop::quit);
            // Blocks the callback but keeps delivering events, so a closing that has already begun
            // can go on underneath. A control that closed only after the callback returned would
            // still be open here.
            dialog.exec();
            shownUnderTheDialog = fab->value();
        },
        menuItems(), {}, &page);
    page.resize(800, 600);
    fab->setGeometry(page.rect());
    page.show();
    QApplication::processEvents();
    QTest::mouseClick(fab->button(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return fab->isOpen(); }));
    const QPoint entry = fab->itemRect(0).center().toPoint();
    // Pressed and released 2 pixels apart, as a real hand does it; the small move must still count
    // as a click on the entry.
    QTest::mousePress(fab, Qt::LeftButton, {}, entry);
    QTest::mouseMove(fab, entry + QPoint(2, 0));
    QTest::mouseRelease(fab, Qt::LeftButton, {}, entry + QPoint(2, 0));
    // Holds whether the callback runs inside the release itself or from a later event.
    ASSERT_TRUE(waitFor([&] { return shownUnderTheDialog >= 0; }));
    EXPECT_EQ(shownUnderTheDialog, 0.0) << "the bubble stayed open behind the dialog";
}

TEST_F(Fab, EntryReportsItsValueOnceAndCloses)
{
    make();
    pressButton();
    ASSERT_TRUE(open());
    // The entries are hit by position, so the click goes to the control at the middle of
    // itemRect(1), the "Import" entry.
    QTest::mouseClick(fab, Qt::LeftButton, {}, fab->itemRect(1).center().toPoint());
    ASSERT_TRUE(closed());
    EXPECT_EQ(selected, QStringList{"import"});

    // Elsewhere in the layer (the bubble's margin included) just closes.
    pressButton();
    ASSERT_TRUE(open());
    QTest::mouseClick(fab, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(closed());
    EXPECT_EQ(selected, QStringList{"import"});

    // Keyboard: Enter opens, Down/Down/Up picks, Enter takes, Escape closes.
    fab->button()->setFocus();
    QTest::keyClick(fab->button(), Qt::Key_Return);
    ASSERT_TRUE(open());
    QTest::keyClick(fab->button(), Qt::Key_Down);
    QTest::keyClick(fab->button(), Qt::Key_Down);
    // The highlight goes from none to 0, 1 and back to 0, so Enter takes "create". All the keys
    // are sent to the button, also while the bubble is open.
    QTest::keyClick(fab->button(), Qt::Key_Up);
    QTest::keyClick(fab->button(), Qt::Key_Return);
    ASSERT_TRUE(closed());
    // The extra brackets keep the macro from splitting the list at its comma.
    EXPECT_EQ(selected, (QStringList{"import", "create"}));
    QTest::keyClick(fab->button(), Qt::Key_Return);
    ASSERT_TRUE(open());
    QTest::keyClick(fab->button(), Qt::Key_Escape);
    ASSERT_TRUE(closed());
}

TEST_F(Fab, CanOpenFalseLeavesItAsItIs)
{
    bool allowed = false;
    FabWithBubbleMenu::Options options;
    // Captured by reference, so changing allowed later changes the answer without building the
    // control again.
    options.canOpen = [&] { return allowed; };
    make(options);
    pressButton();
    // Gives an animation started by mistake time to show before the value is checked.
    QTest::qWait(20);
    EXPECT_EQ(fab->value(), 0);
    EXPECT_FALSE(fab->isAnimating());
    allowed = true;
    pressButton();
    ASSERT_TRUE(open());
    allowed = false;
    pressButton(); // nor does it close
    QTest::qWait(20);
    EXPECT_TRUE(fab->isOpen());
}

TEST_F(Fab, ClosedItLetsClicksThroughToThePage)
{
    make();
    auto *under = new QPushButton(QStringLiteral("Under"), &page);
    under->setGeometry(10, 10, 100, 30);
    // A new child lies on top of its siblings. Without this the button would cover the layer, and
    // childAt() would find it even with the bubble open.
    under->lower();
    // A child added to a page already on screen stays hidden until shown, and childAt() passes
    // over hidden widgets.
    under->show();
    QApplication::processEvents();
    EXPECT_EQ(page.childAt(QPoint(50, 25)), under);
    EXPECT_EQ(page.childAt(fab->button()->geometry().center()), fab->button());
    pressButton();
    ASSERT_TRUE(open());
    EXPECT_EQ(page.childAt(QPoint(50, 25)), fab) << "open, the layer takes the click";
}

// What the window shows (its backing store), not a fresh rendering of its
// widgets: a region the repaint manager skips keeps its old pixels here.
QImage shownPixels(QWidget &window)
{
    // Leaves time for pending repaints to reach the window before its pixels are read.
    QTest::qWait(50);
    QApplication::processEvents();
    return window.screen()->grabWindow(window.winId()).toImage();
}

// Over an opaque list (as the section and book pages have), the bubble goes
// from the screen once it has closed, whether by its button, by an entry or
// by a click beside it: no part of its picture stays over the list.
TEST(FabOverAList, ClosedTheBubbleLeavesNoPictureOverTheList)
{
    // An exact, unusual colour for the list, so that a pixel differing from it can be counted as
    // left over from the bubble.
    const QColor base(0x20, 0x90, 0x40);
    for (const char *how : {"button", "entry", "beside"}) {
        QWidget page;
        page.setAutoFillBackground(true);
        page.resize(800, 600);
        auto *list = new QListView(&page);
        QPalette palette = list->palette();
        palette.setColor(QPalette::Base, base);
        list->setPalette(palette);
        list->setGeometry(page.rect());
        QStringList selected;
        auto *fab = new FabWithBubbleMenu([&](const QString &v) { selected << v; }, menuItems(), {}, &page);
        // A 360 square set 16 from the right and bottom edges: its corner is at (424, 224), so the
        // point (20, 20) used below lies well outside it.
        fab->setGeometry(800 - 360 - 16, 600 - 360 - 16, 360, 360);
        fab->raise();
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        QTest::mouseClick(fab->button(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return fab->isOpen(); }));
        const QPoint inBubble = fab->mapTo(&page, fab->itemRect(0).center().toPoint());
        // Without this a bubble that never reached the screen would pass the count of stale pixels
        // below.
        ASSERT_NE(shownPixels(page).pixelColor(inBubble), base) << "the open bubble is shown";
        // Turned into a std::string because == on two char pointers compares addresses, not text.
        if (std::string(how) == "button")
            QTest::mouseClick(fab->button(), Qt::LeftButton);
        else if (std::string(how) == "entry")
            QTest::mouseClick(fab, Qt::LeftButton, {}, fab->itemRect(0).center().toPoint());
        else
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        ASSERT_TRUE(waitFor([&] { return fab->value() == 0 && !fab->isAnimating(); }));
        const QImage shown = shownPixels(page);
        // Every pixel where the bubble, its arrow or its shadow was drawn, at
        // any size on its way out, shows the list again.
        const QRect drawn = fab->bubbleRect().united(fab->triangleRect()).adjusted(-6, -6, 6, 6).toAlignedRect();
        int stale = 0;
        // QRect's bottom() and right() are the last pixel inside, so both loops include them.
        for (int y = drawn.top(); y <= drawn.bottom(); ++y)
            for (int x = drawn.left(); x <= drawn.right(); ++x)
                if (shown.pixelColor(fab->mapTo(&page, QPoint(x, y))) != base)
                    ++stale;
        EXPECT_EQ(stale, 0) << how << ": the closed bubble's picture stays over the list";
    }
}

// The pages give the control a square at their lower right corner; the
// bubble of long (Japanese) labels is wider than that square and must still
// show whole, inside the window, at every width.
TEST(FabPlacement, TheBubbleStaysWholeInsideTheWindowAtEveryWidth)
{
    const std::vector<std::vector<QString>> languages = {
        {QStringLiteral("Add Files"), QStringLiteral("Add Website"), QStringLiteral("Import Section File")},
        {QStringLiteral("複数のファイルを追加"), QStringLiteral("Webサイトを追加"),
         QStringLiteral("FolvaneXセクションファイル(.fvs)のインポート")},
    };
    for (const auto &labels : languages) {
        for (int width : {240, 360, 599, 1000, 1400}) {
            QWidget page;
            page.resize(width, 700);
            std::vector<MenuItemData> items;
            // The label also serves as the value, so the pick below can be checked against
            // labels.back().
            for (const QString &label : labels)
                items.push_back(MenuItemData::addMenuEntry(QStringLiteral(":/icons/file.svg"), label, label));
            QStringList selected;
            auto *fab = new FabWithBubbleMenu([&](const QString &v) { selected << v; }, items, {}, &page);
            // Leaves 16 on either side of a narrow window: a width of 240 gives a side of 208 from
            // x = 16. From 392 upward the side stays at 360.
            const int side = std::min(360, width - 32);
            const QRect given(width - side - 16, 700 - side - 16, side, side);
            fab->setGeometry(given);
            page.show();
            QApplication::processEvents();
            QTest::mouseClick(fab->button(), Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return fab->isOpen(); }));
            const QString at = labels.front() + QStringLiteral(" at ") + QString::number(width);
            const QRectF box = fab->bubbleRect();
            // In the control's own coordinates, where a negative left edge would lie outside the
            // widget and be clipped. The checks on onPage then test the same box against the
            // window.
            EXPECT_GE(box.left(), 0) << at.toStdString() << ": cut off on the left";
            EXPECT_GE(box.top(), 0) << at.toStdString();
            // Uses the position the control has while open, which may differ from the square it
            // was given.
            const QRectF onPage = box.translated(fab->pos());
            EXPECT_GE(onPage.left(), 0) << at.toStdString();
            EXPECT_LE(onPage.right(), width) << at.toStdString();
            // The entry's far left, beyond the given square on a wide bubble,
            // still takes the click.
            const QRectF entry = fab->itemRect(2);
            // Four pixels in from the entry's left edge, the part of a wide bubble most likely to
            // fall outside the area that takes clicks.
            QTest::mouseClick(fab, Qt::LeftButton, {}, QPoint(int(entry.left()) + 4, int(entry.center().y())));
            ASSERT_TRUE(waitFor([&] { return fab->value() == 0 && !fab->isAnimating(); }));
            EXPECT_EQ(selected, QStringList{labels.back()}) << at.toStdString();
            // The control may grow to hold a wide bubble, but it must give that room back, or it
            // would go on covering the page.
            EXPECT_EQ(fab->geometry(), given) << "closed, it is back in its square";
        }
    }
}

TEST_F(Fab, ColouredEntriesWithSpacingHaveNoDividers)
{
    FabWithBubbleMenu::Options options;
    options.itemColor = Qt::white;
    // The spacing is shared out as half above and half below each entry, so the first and last
    // entries stand 8 from the box while neighbours are 16 apart.
    options.itemSpacing = 16;
    options.bubbleColor = QColor(0xEE, 0xEE, 0xEE);
    make(options);
    pressButton();
    ASSERT_TRUE(open());
    const QRectF box = fab->bubbleRect();
    const QRectF first = fab->itemRect(0);
    const QRectF second = fab->itemRect(1);
    EXPECT_DOUBLE_EQ(first.top() - box.top(), 8);
    EXPECT_DOUBLE_EQ(second.top() - first.bottom(), 16) << "8 below one, 8 above the next, no divider";
    EXPECT_DOUBLE_EQ(box.bottom() - second.bottom(), 8);

    // Default transparent entries get a half-pixel divider between them.
    FabHost plain;
    plain.make();
    EXPECT_DOUBLE_EQ(plain.fab->itemRect(1).top() - plain.fab->itemRect(0).bottom(), 0.5);
}

TEST_F(Fab, NoArrowLeavesTheMarginEmpty)
{
    FabWithBubbleMenu::Options options;
    options.showArrow = false;
    options.bubbleColor = Qt::red;
    make(options);
    pressButton();
    ASSERT_TRUE(open());
    const QImage shot = fab->grab().toImage();
    // Two pixels above the middle of the arrow's area, towards its wider end. The rectangle is
    // reported even with the arrow turned off, so the same point serves both pictures.
    const QPoint tip = fab->triangleRect().center().toPoint() - QPoint(0, 2);
    EXPECT_NE(QColor(shot.pixel(tip)).red(), 255) << "no red triangle";

    // The same page with the arrow on: the point must be red here, which proves that the first
    // check looked in the right place.
    FabHost withArrow;
    FabWithBubbleMenu::Options red;
    red.bubbleColor = Qt::red;
    withArrow.make(red);
    withArrow.pressButton();
    ASSERT_TRUE(withArrow.open());
    const QImage arrowShot = withArrow.fab->grab().toImage();
    EXPECT_EQ(QColor(arrowShot.pixel(tip)), QColor(Qt::red));
}

TEST(Expansion, CreatedOpenShowsRowsAtOnceWithTheArrowDown)
{
    auto *row = new QLabel(QStringLiteral("sato@example.com"));
    ExpansionWidget block(200, true, {}, new QLabel(QStringLiteral("Members")), {row});
    block.resize(300, block.sizeHint().height());
    block.show();
    QApplication::processEvents();
    // Checked without waiting for the 200 ms animation, so a block created open must start in its
    // final state.
    EXPECT_TRUE(block.rowsBuilt());
    EXPECT_DOUBLE_EQ(block.value(), 1.0);
    // A quarter turn, 90 degrees, takes the arrow to its open position.
    EXPECT_DOUBLE_EQ(block.iconTurns(), 0.25);
    EXPECT_TRUE(row->isVisible());
    EXPECT_GE(block.height(), 48 + row->sizeHint().height());
}

TEST(Expansion, QuickSecondTapReversesAndStoresTheState)
{
    // Declared before the blocks, so it is destroyed after them and their pointer to it stays
    // valid.
    PageStateStorage storage;
    std::vector<bool> changes;
    auto *row = new QLabel(QStringLiteral("tanaka@example.com"));
    // On the heap so that the test can destroy it and build another with the same key. The row
    // list needs its type written out because make_unique cannot deduce one from braces.
    auto block = std::make_unique<ExpansionWidget>(200, false, [&](bool open) { changes.push_back(open); },
                                                   new QLabel(QStringLiteral("Members")), QList<QWidget *>{row},
                                                   &storage, QStringLiteral("group-1"));
    block->resize(300, 48);
    block->show();
    QApplication::processEvents();
    // A closed block does not build its rows and takes only the 48 of its header.
    EXPECT_FALSE(block->rowsBuilt());
    EXPECT_EQ(block->height(), 48);

    QTest::mouseClick(block->headerRow(), Qt::LeftButton);
    EXPECT_TRUE(block->rowsBuilt()) << "opening";
    // Lets the opening start; the second tap then comes before its 200 ms are over.
    QApplication::processEvents();
    QTest::mouseClick(block->headerRow(), Qt::LeftButton); // before it is open
    EXPECT_LT(block->value(), 1.0);
    EXPECT_FALSE(block->isExpanded());
    // Each tap is reported at once, not when its animation ends, so the interrupted opening is in
    // the list too.
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    ASSERT_TRUE(waitFor([&] { return block->value() == 0.0; }));
    // The rows are taken down once the block is shut, yet row is used again further down, so
    // closing must not delete the widget.
    EXPECT_FALSE(block->rowsBuilt());
    EXPECT_EQ(block->height(), 48);

    // Open it from the keyboard; a rebuilt block comes back open.
    block->headerRow()->setFocus();
    QTest::keyClick(block->headerRow(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return block->value() == 1.0; }));
    EXPECT_TRUE(row->isVisible());
    block.reset();
    // Created with false, but the open state stored under "group-1" wins, and it applies at once
    // with no animation.
    ExpansionWidget rebuilt(200, false, {}, new QLabel(QStringLiteral("Members")),
                            {new QLabel(QStringLiteral("tanaka@example.com"))}, &storage, QStringLiteral("group-1"));
    EXPECT_TRUE(rebuilt.isExpanded());
    EXPECT_DOUBLE_EQ(rebuilt.value(), 1.0);
}

TEST(ProgressRing, QuarterArcRunsFromTwelveToThree)
{
    CircularPercentIndicator ring(0.25, 14, 1, Qt::blue, QIcon());
    QImage image(28, 28, QImage::Format_ARGB32);
    image.fill(Qt::white);
    ring.render(&image);
    // The radius 13.5 is the middle of a 1 pixel line ending at 14. Angles start at 3 o'clock,
    // hence the -90, and grow clockwise because y points down. The -0.5 turns a coordinate into a
    // pixel index: 90 degrees gives x = 27, the last column.
    auto blueAt = [&](double degreesFromTop) {
        // A point on the ring, clockwise from 12 o'clock.
        const double a = (degreesFromTop - 90) * M_PI / 180;
        const QPoint p(qRound(14 + 13.5 * std::cos(a) - 0.5), qRound(14 + 13.5 * std::sin(a) - 0.5));
        // The limits accept a blue softened at its edges but not the white background, whose red
        // is 255.
        return QColor(image.pixel(p)).blue() > 200 && QColor(image.pixel(p)).red() < 160;
    };
    // The arc covers 0.25 * 360 = 90 degrees. The points keep away from both ends, where soft
    // edges could blur the answer.
    EXPECT_TRUE(blueAt(20));
    EXPECT_TRUE(blueAt(45));
    EXPECT_TRUE(blueAt(70));
    EXPECT_FALSE(blueAt(135));
    EXPECT_FALSE(blueAt(225));
    EXPECT_FALSE(blueAt(315));

    EXPECT_DOUBLE_EQ(CircleLinePainter(0.25, Qt::blue).sweepDegrees(), 90);
    EXPECT_DOUBLE_EQ(CircleLinePainter(1.0, Qt::blue).sweepDegrees(), 0) << "exactly 1 draws nothing";
    // The sweep is what remains after whole turns: 1.5 gives 540 - 360 = 180, just as 1.0 gives 0.
    EXPECT_DOUBLE_EQ(CircleLinePainter(1.5, Qt::blue).sweepDegrees(), 180);
}

TEST(Slider, ThreeDivisionsSnapToWholeSteps)
{
    std::vector<double> values;
    // Starts at 1 in the range 0 to 3 with three divisions, so one step is exactly 1.
    CustomSlider slider([&](double v) { values.push_back(v); }, 1, 0, 3, 3);
    slider.resize(300, 32);
    slider.show();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 1);
    const QRectF track = slider.trackRect();
    for (double t : {0.0, 0.1, 0.45, 0.6, 0.9, 1.0}) {
        const QPoint at(qRound(track.left() + t * track.width()), 16);
        QTest::mouseClick(&slider, Qt::LeftButton, {}, at);
        const double v = slider.doubleValue();
        EXPECT_DOUBLE_EQ(v, std::round(v)) << t;
        // The nearest step wins: 0.45 of the track is 1.35 and gives 1, while 0.6 is 1.8 and gives
        // 2.
        EXPECT_DOUBLE_EQ(v, std::round(t * 3)) << t;
    }
    // Values handed to the callback must be snapped as well, not only the one the slider ends on.
    for (double v : values)
        EXPECT_DOUBLE_EQ(v, std::round(v));

    slider.setFocus();
    // The last click left the slider at 3, where Right could not raise it, so it goes back to 0
    // first.
    slider.setDoubleValue(0);
    QTest::keyClick(&slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 1);
    // A change made by key reaches the callback just like one made by mouse.
    EXPECT_DOUBLE_EQ(values.back(), 1);
    QTest::keyClick(&slider, Qt::Key_End);
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 3);
}

TEST(Slider, DisabledShowsNoThumb)
{
    // The value 2 of 0 to 4 puts the thumb's place in the middle, away from the ends of the track.
    CustomSlider slider({}, 2, 0, 4, 4);
    slider.resize(200, 32);
    slider.setEnabled(false);
    const QImage image = slider.grab().toImage();
    const QPoint centre = slider.thumbCentre().toPoint();
    // Only the grey track there, no white thumb with its black border.
    for (int dx = -5; dx <= 5; ++dx) {
        // A row 4 pixels above the centre, 11 pixels wide. A pixel of the black border would have
        // a lightness near 0 and fail the limit of 150.
        const QColor c(image.pixel(centre + QPoint(dx, -4)));
        EXPECT_GT(c.lightness(), 150) << dx;
    }
}

// The copy button copies the value as it is when clicked, not when made.
TEST(CopyButton, CopiesTheCurrentValue)
{
    QString value = QStringLiteral("first");
    // The button is made without a parent, so the test owns it and deletes it here.
    std::unique_ptr<QToolButton> button(copyButton(QStringLiteral("copyValue"), [&] { return value; }));
    EXPECT_EQ(button->objectName(), QStringLiteral("copyValue"));
    value = QStringLiteral("DEVICE-42");
    button->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("DEVICE-42"));
}

// The page gives the control a corner square; a click beside it while the
// bubble shows only closes the bubble, and the page paints again what the
// bubble covered once it has shrunk away, by its button or by an entry.
TEST(FabPlacement, AClickBesideTheBubbleOnlyClosesItAndThePageRepaintsUnderIt)
{
    QWidget page;
    page.resize(900, 700);
    auto *under = new QPushButton(QStringLiteral("Under"), &page);
    under->setGeometry(10, 10, 120, 40);
    int clicks = 0;
    QObject::connect(under, &QPushButton::clicked, [&] { ++clicks; });
    QStringList selected;
    auto *fab = new FabWithBubbleMenu([&](const QString &v) { selected << v; }, menuItems(), {}, &page);
    // The square starts at (524, 324), far from the button at (10, 10), so a click on that button
    // falls outside the control's own area.
    fab->setGeometry(900 - 360 - 16, 700 - 360 - 16, 360, 360);
    // Adds up the regions of the page's own paint events. Returning false lets each event go on,
    // so the page still paints as usual.
    struct PaintWatch : QObject {
        QRegion painted;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
    } watch;
    page.installEventFilter(&watch);
    page.show();
    QApplication::processEvents();

    auto openIt = [&] {
        QTest::mouseClick(fab->button(), Qt::LeftButton);
        return waitFor([&] { return fab->isOpen(); });
    };
    auto closedIt = [&] { return waitFor([&] { return fab->value() == 0 && !fab->isAnimating(); }); };
    ASSERT_TRUE(openIt());
    // Sent straight to the button below, beyond the control's square: the open control has to
    // catch clicks there too, and use this one only for closing.
    QTest::mouseClick(under, Qt::LeftButton);
    EXPECT_TRUE(closedIt());
    EXPECT_EQ(clicks, 0) << "the click that closed the bubble reached the page";
    // Closed, the page has its clicks again.
    QTest::mouseClick(under, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    for (const bool byEntry : {false, true}) {
        ASSERT_TRUE(openIt());
        // Taken while the bubble is open, since the control's position may change when it closes.
        const QRect bubble = fab->bubbleRect().toAlignedRect().translated(fab->pos());
        QApplication::processEvents();
        // Cleared after the paints due to the opening have been handled, so only those from here
        // on count.
        watch.painted = QRegion();
        if (byEntry)
            QTest::mouseClick(fab, Qt::LeftButton, {}, fab->itemRect(0).center().toPoint());
        else
            QTest::mouseClick(fab->button(), Qt::LeftButton);
        ASSERT_TRUE(closedIt());
        QApplication::processEvents();
        // Where the bubble was, the page shows itself again (the control
        // keeps only its button there).
        const QRegion uncovered = QRegion(bubble) - QRegion(fab->button()->geometry().translated(fab->pos()));
        // An empty region would let the next check pass without testing anything.
        ASSERT_FALSE(uncovered.isEmpty());
        // Subtracting what was painted must leave nothing; a remainder is a part of the page the
        // bubble covered and that was not painted again.
        EXPECT_TRUE((uncovered - watch.painted).isEmpty()) << (byEntry ? "entry" : "button");
    }
    // Only the second round chooses an entry; closing by the button or by a click beside the
    // bubble reports no value.
    EXPECT_EQ(selected, QStringList{"create"});
}
