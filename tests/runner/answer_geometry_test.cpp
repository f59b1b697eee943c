// The geometry of the picture-select grid and of the Point page's picture
// and pins, apart from the widgets that use it.

#include "app/runner/point_pin_layout.h"
#include "app/runner/sel_pic_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(SelPicGrid, ColumnsWidthAndHeightFollowTheWindow)
{
    struct Case {
        int w, h, t;
        int columns, width, minHeight;
    };
    const Case cases[] = {
        {850, 760, 366, 2, 756, 664},  // (850 - 24) / 390 = 2.1
        {414, 760, 366, 1, 366, 664},  // the narrowest window of 366 tiles
        {1194, 700, 366, 3, 1146, 604}, // exactly three: 1170 / 390
        {1193, 700, 366, 2, 756, 604},  // one short of three
        {340, 90, 268, 1, 268, 0},      // no room left under the bars
        {100, 50, 366, 1, 366, 0},      // too narrow for the formula: still one column
        {0, 0, 210, 1, 210, 0},
    };
    for (const Case &c : cases) {
        const SelPicGrid grid(c.w, c.h, c.t);
        SCOPED_TRACE(testing::Message() << "W " << c.w << " H " << c.h << " T " << c.t);
        EXPECT_EQ(grid.columns(), c.columns);
        EXPECT_EQ(grid.width(), c.width);
        EXPECT_EQ(grid.minimumHeight(), c.minHeight);
    }
    for (const auto &[window, tile] : {std::pair{850, 366}, {414, 366}, {413, 268}, {316, 268}, {315, 210}, {0, 210}})
        EXPECT_EQ(SelPicGrid::tileWidthFor(window), tile) << window;
}

TEST(SelPicGrid, TheNarrowestWindowsTakeASmallerTileRatherThanScrollSideways)
{
    struct Case {
        int w, room, tile, columns;
    };
    const Case cases[] = {
        {850, 798, 366, 2}, // room enough: the window's own tile width
        {414, 362, 268, 1}, // 366 would not fit the column
        {414, 366, 366, 1}, // just fits
        {300, 250, 210, 1}, // not even 268
        {200, 100, 210, 1}, // nothing smaller than 210
    };
    for (const Case &c : cases) {
        const SelPicGrid grid = SelPicGrid::fitting(c.w, 700, c.room);
        EXPECT_EQ(grid.tileWidth(), c.tile) << c.w << " " << c.room;
        EXPECT_EQ(grid.columns(), c.columns) << c.w << " " << c.room;
    }
}

TEST(SelPicGrid, FourToThreeTilesFlowInRows)
{
    const SelPicGrid grid(850, 300, 366);
    EXPECT_EQ(grid.tileHeight(), 274);
    EXPECT_EQ(grid.captionHeight(), 51); // 45/326 of 366
    EXPECT_EQ(grid.tile(0), QRect(0, 0, 366, 274));
    EXPECT_EQ(grid.tile(1), QRect(390, 0, 366, 274));
    EXPECT_EQ(grid.tile(2), QRect(0, 298, 366, 274));
    EXPECT_EQ(grid.tile(9), QRect(390, 4 * 298, 366, 274));
    // Rows taller than the window's minimum (300 - 96) set the height;
    // without tiles the minimum does.
    EXPECT_EQ(grid.height(10), 5 * 298 - 24);
    EXPECT_EQ(grid.height(1), 274);
    EXPECT_EQ(grid.height(0), 204);
    EXPECT_EQ(SelPicGrid(850, 2000, 366).height(10), 2000 - 96);
}

TEST(PointPinLayout, APictureIsShownAtMostAtItsOwnSizeCentredInItsBox)
{
    struct Case {
        double width;
        QSizeF pixels;
        QRectF box, shown;
    };
    const Case cases[] = {
        {500, {1000, 500}, {0, 0, 500, 250}, {0, 0, 500, 250}},    // scaled down to the column
        {500, {200, 100}, {0, 0, 500, 250}, {150, 75, 200, 100}},  // small: own size, centred
        {300, {300, 900}, {0, 0, 300, 900}, {0, 0, 300, 900}},     // exactly its size
    };
    for (const Case &c : cases) {
        const PointPinLayout::Picture p = PointPinLayout::picture(c.width, c.pixels);
        EXPECT_EQ(p.box, c.box) << c.width;
        EXPECT_EQ(p.shown, c.shown) << c.width;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto &[width, pixels] : {std::pair{500.0, QSizeF(0, 100)}, {500.0, QSizeF(100, -1)}, {0.0, QSizeF(10, 10)},
                                        {500.0, QSizeF(nan, 10)}, {500.0, QSizeF(1e-320, 1e308)}})
        EXPECT_TRUE(PointPinLayout::picture(width, pixels).shown.isEmpty()) << width;
}

TEST(PointPinLayout, PinsSitOnTheirPointWithTheirOffsets)
{
    const PointPinLayout::Pin plain = PointPinLayout::pin(QPointF(100, 50), false);
    EXPECT_EQ(plain.image, QRectF(89, 8, 22, 44));
    EXPECT_EQ(plain.labelLeft, 6);
    EXPECT_EQ(plain.labelSize, 14);
    const PointPinLayout::Pin picked = PointPinLayout::pin(QPointF(100, 50), true);
    EXPECT_EQ(picked.image, QRectF(86, 3, 28, 50));
    EXPECT_EQ(picked.labelLeft, 7);
    EXPECT_EQ(picked.labelSize, 19);
    // (x * w, y * h) of the picture as shown.
    EXPECT_EQ(PointPinLayout::pointOf(0.25, 0.5, QRectF(10, 20, 400, 300)), QPointF(110, 170));
}

TEST(PointPinLayout, StoredValuesOutsideThePictureLandOnItsEdge)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<std::optional<double>, double> cases[] = {
        {0.25, 0.25}, {0.0, 0.0}, {1.0, 1.0}, {-0.5, 0.0}, {3.0, 1.0}, {1e308, 1.0}, {-1e308, 0.0},
        {inf, 1.0},   {nan, 0.0}, {std::nullopt, 0.0},
    };
    for (const auto &[stored, drawn] : cases)
        EXPECT_EQ(PointPinLayout::fraction(stored), drawn) << (stored ? *stored : -42);
    const QPointF far = PointPinLayout::pointOf(1e308, -1e308, QRectF(0, 0, 400, 300));
    EXPECT_EQ(far, QPointF(400, 0));
}

TEST(PointPinLayout, EveryPositionHasALabel)
{
    const std::pair<int, const char *> cases[] = {{0, "A"},   {5, "F"},   {9, "J"},    {10, "K"}, {25, "Z"},
                                                  {26, "AA"}, {27, "AB"}, {701, "ZZ"}, {702, "AAA"}, {-1, ""}};
    for (const auto &[index, label] : cases)
        EXPECT_EQ(PointPinLayout::label(index), QString::fromLatin1(label)) << index;
}
