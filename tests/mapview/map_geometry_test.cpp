// The pixel geometry of map areas: fractions of the shown picture placed at
// several box sizes, the handle table of resizing (about the centre, a
// 50-pixel minimum, strictly inside the box) and moving, colours.

#include "app/mapview/map_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace MapGeometry;

namespace {
ItemLocation at(double cx, double cy, double w, double h)
{
    return ItemLocation(ItemLocation::Args{.centerX = cx, .centerY = cy, .height = h, .width = w});
}
} // namespace

TEST(MapGeometry, AreasPlacedByFractionsFollowTheBoxSize)
{
    struct Case {
        double W, H;
        ItemLocation location;
        QRectF expected;
    };
    const Case cases[] = {
        {800, 600, at(0.5, 0.5, 0.25, 0.5), QRectF(300, 150, 200, 300)},
        {400, 300, at(0.5, 0.5, 0.25, 0.5), QRectF(150, 75, 100, 150)},
        {1600, 900, at(0.25, 0.75, 0.1, 0.2), QRectF(320, 585, 160, 180)},
        // A side never sized (0) or out of range (above 1) is 100 pixels.
        {800, 600, at(0.5, 0.5, 0, 0.5), QRectF(350, 150, 100, 300)},
        {800, 600, at(0.5, 0.5, 1.5, 1.01), QRectF(350, 250, 100, 100)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(areaRect(c.location, c.W, c.H), c.expected) << c.W << "x" << c.H;
}

TEST(MapGeometry, AnUnplacedExitAreaSitsFivePixelsInFromTheCorner)
{
    EXPECT_EQ(exitAreaRect(ItemLocation(), 800, 600), QRectF(5, 5, 100, 100));
    // Only an axis whose centre is exactly 0 takes the 5-pixel rule.
    EXPECT_EQ(exitAreaRect(at(0.5, 0, 0.1, 0.1), 800, 600), QRectF(360, 5, 80, 60));
    EXPECT_EQ(exitAreaRect(at(0.5, 0.5, 0.1, 0.1), 800, 600), QRectF(360, 270, 80, 60));
}

// Boxes stored beyond the picture (an imported map, another device's copy)
// are drawn, and take taps, inside it: an exit area out of reach would lock
// the user into a kiosk.
TEST(MapGeometry, BoxesStoredOutsideThePictureAreKeptInsideIt)
{
    struct Case {
        bool exit;
        double W, H;
        ItemLocation location;
        QRectF expected;
    };
    const Case cases[] = {
        {false, 800, 600, at(1.5, 0.5, 0.1, 0.1), QRectF(720, 270, 80, 60)},
        {false, 800, 600, at(-2, -3, 0.1, 0.1), QRectF(0, 0, 80, 60)},
        {true, 800, 600, at(5, 5, 0.1, 0.1), QRectF(720, 540, 80, 60)},
        {true, 800, 600, at(-0.5, 0.5, 0.1, 0.1), QRectF(0, 270, 80, 60)},
        // A whole-picture box at a centre near the edge.
        {true, 800, 600, at(0.99, 0.99, 1, 1), QRectF(0, 0, 800, 600)},
        // The unplaced exit area on a picture smaller than 100 pixels.
        {true, 60, 40, ItemLocation(), QRectF(0, 0, 60, 40)},
        {true, 800, 600, at(std::nan(""), 0.5, 0.1, 0.1), QRectF(0, 270, 80, 60)},
    };
    for (const Case &c : cases) {
        const QRectF box = c.exit ? exitAreaRect(c.location, c.W, c.H) : areaRect(c.location, c.W, c.H);
        EXPECT_EQ(box, c.expected) << c.location.centerX << "," << c.location.centerY;
    }
}

TEST(MapGeometry, CirclesTakeTapsInsideTheirEllipseOnly)
{
    const QRectF box(0, 0, 200, 100);
    EXPECT_TRUE(contains(box, MapViewItemShape::Circle, QPointF(100, 50)));
    EXPECT_TRUE(contains(box, MapViewItemShape::Circle, QPointF(195, 50)));
    EXPECT_FALSE(contains(box, MapViewItemShape::Circle, QPointF(5, 5)));
    EXPECT_TRUE(contains(box, MapViewItemShape::Rectangle, QPointF(5, 5)));
    EXPECT_FALSE(contains(box, MapViewItemShape::Rectangle, QPointF(205, 5)));
}

// Each row: a handle dragged by (dx, dy) on a 120 x 100 area centred in a
// 800 x 600 box; the area's new size in pixels. The centre never moves.
TEST(MapGeometry, HandleTableResizesAboutTheCentre)
{
    struct Case {
        Handle handle;
        double dx, dy;
        double w, h;
    };
    const Case cases[] = {
        {Handle::middleRight, 10, 0, 160, 100},
        {Handle::middleLeft, 10, 0, 80, 100},
        {Handle::topCentre, 0, 5, 120, 80},
        {Handle::bottomCentre, 0, 5, 120, 120},
        {Handle::topLeft, 5, 5, 100, 80},
        {Handle::bottomRight, 5, 5, 140, 120},
        {Handle::topRight, 5, -5, 140, 120},
        {Handle::bottomLeft, -5, 5, 140, 120},
        // Inwards below 50 pixels: 50 is stored.
        {Handle::middleRight, -20, 0, 50, 100},
        {Handle::topCentre, 0, 20, 120, 50},
    };
    for (const Case &c : cases) {
        ItemLocation location = at(0.5, 0.5, 120.0 / 800, 100.0 / 600);
        resize(location, c.handle, c.dx, c.dy, 800, 600);
        EXPECT_DOUBLE_EQ(location.width * 800, c.w) << int(c.handle);
        EXPECT_DOUBLE_EQ(location.height * 600, c.h) << int(c.handle);
        EXPECT_DOUBLE_EQ(location.centerX, 0.5);
        EXPECT_DOUBLE_EQ(location.centerY, 0.5);
    }
}

TEST(MapGeometry, ResizeKeepsAnAxisThatWouldReachTheEdge)
{
    // 100 x 100 at (100, 60) in 800 x 600: top at 10, left at 50.
    ItemLocation location = at(100.0 / 800, 60.0 / 600, 100.0 / 800, 100.0 / 600);
    // Growing by 20 would bring the top to exactly 0: refused (strict).
    EXPECT_FALSE(resize(location, Handle::bottomCentre, 0, 5, 800, 600));
    EXPECT_DOUBLE_EQ(location.height * 600, 100);
    // A corner near the top edge changes only its width.
    EXPECT_TRUE(resize(location, Handle::bottomRight, 5, 5, 800, 600));
    EXPECT_DOUBLE_EQ(location.height * 600, 100);
    EXPECT_DOUBLE_EQ(location.width * 800, 120);
    // Near the right edge: a 120-pixel area centred at 740 would end at 800.
    ItemLocation right = at(740.0 / 800, 0.5, 40.0 / 800, 0.1);
    EXPECT_FALSE(resize(right, Handle::middleRight, 20, 0, 800, 600));
    EXPECT_DOUBLE_EQ(right.width * 800, 40);
    // An unplaced exit area (centre 0) cannot be resized before it is moved.
    ItemLocation exit;
    EXPECT_FALSE(resize(exit, Handle::bottomRight, 10, 10, 800, 600));
    EXPECT_TRUE(exit.isZero());
}

TEST(MapGeometry, MovingFollowsThePointerOnAxesThatFit)
{
    ItemLocation location = at(0.5, 0.5, 100.0 / 800, 100.0 / 600);
    EXPECT_TRUE(move(location, QPointF(200, 150), 800, 600));
    EXPECT_DOUBLE_EQ(location.centerX * 800, 200);
    EXPECT_DOUBLE_EQ(location.centerY * 600, 150);
    // Closer than half the width to the left edge: x stays, y still moves.
    EXPECT_TRUE(move(location, QPointF(40, 300), 800, 600));
    EXPECT_DOUBLE_EQ(location.centerX * 800, 200);
    EXPECT_DOUBLE_EQ(location.centerY * 600, 300);
    // Exactly touching the edge is refused too.
    EXPECT_FALSE(move(location, QPointF(50, 50), 800, 600));
}

TEST(MapGeometry, HandlesSitOnTheCornersEdgesAndCentre)
{
    const QRectF shown(100, 50, 120, 80);
    EXPECT_EQ(handleRect(Handle::topLeft, shown), QRectF(87.5, 37.5, 25, 25));
    EXPECT_EQ(handleRect(Handle::middleRight, shown), QRectF(207.5, 77.5, 25, 25));
    EXPECT_EQ(handleRect(Handle::bottomCentre, shown), QRectF(147.5, 117.5, 25, 25));
    EXPECT_EQ(handleRect(Handle::centre, shown), QRectF(144, 74, 32, 32));
    EXPECT_EQ(handleAt(handleCount - 1), Handle::centre);
}

TEST(MapGeometry, ColoursAndTitles)
{
    EXPECT_EQ(colourText(0xFF000000), "ff000000");
    EXPECT_EQ(colourText(0xFF3477F5), "ff3477f5");
    // The default colour text is upper case: it matches no preset.
    for (QRgb preset : presetColours())
        EXPECT_NE(colourText(preset), AreaItem::defaultColor());
    EXPECT_EQ(getTextColor(QColor::fromRgba(0xFFFDFE95)), QColor(Qt::black));
    EXPECT_EQ(getTextColor(QColor::fromRgba(0xFF3477F5)), QColor(Qt::white));
    EXPECT_EQ(getTextColor(QColor::fromRgba(0x80FDFE95)).alpha(), 0x80);
    // A 20-pixel area still gets a 30-pixel title, 45 pixels above it.
    EXPECT_EQ(titleTextRect(QRectF(100, 100, 20, 20)), QRectF(100, 55, 30, 25));
    EXPECT_EQ(titleLabelRect(QRectF(100, 100, 200, 20)), QRectF(95, 55, 210, 25));
}
