#pragma once

#include <QRect>

// Where the picture-select page puts its tiles. The grid is worked out from
// the window's size W x H and the tile width T: as many columns as fit with
// 24 between tiles and 24 to spare, a fixed width of exactly those columns,
// and at least the window's height less the bars' 96 so a short grid still
// fills the page. Tiles are T wide and 3/4 of T high, left to right in rows
// 24 apart.
class SelPicGrid {
public:
    static constexpr int gap = 24;

    // The tile width for a window this wide: 366 from 414 on, else 268,
    // and 210 where not even one 268 column fits.
    static int tileWidthFor(int windowWidth);

    SelPicGrid(int windowWidth, int windowHeight, int tileWidth);

    // The grid of the window's tile width, or of the next smaller one (268,
    // then 210) while its one column would be wider than the `room` the
    // page's column has: the narrowest windows of a width step would
    // otherwise scroll sideways.
    static SelPicGrid fitting(int windowWidth, int windowHeight, int room);

    // floor((W - 24) / (T + 24)); a window too narrow for that still gets
    // one column rather than none.
    int columns() const { return _columns; }
    int width() const { return _columns * (_tile + gap) - gap; }
    int minimumHeight() const { return _minHeight; }
    int tileWidth() const { return _tile; }
    int tileHeight() const { return _tile * 3 / 4; }
    // The caption strip over a tile's bottom: 45/326 of its width.
    int captionHeight() const;
    // Tile `index` (list order) inside the grid.
    QRect tile(int index) const;
    // The height of the rows that `count` tiles take.
    int rowsHeight(int count) const;
    // The grid's height with `count` tiles: their rows, or the minimum
    // height when that is more.
    int height(int count) const;

private:
    int _tile;
    int _columns;
    int _minHeight;
};
