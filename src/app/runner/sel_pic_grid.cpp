/*
 * Turns a window size and a tile width into a fixed column count, from which the tiles' rectangles
 * and the height of the rows follow.
 */
#include "app/runner/sel_pic_grid.h"

#include <algorithm>
#include <cmath>

int SelPicGrid::tileWidthFor(int windowWidth)
{
    if (windowWidth >= 414)
        return 366;
    return windowWidth >= 268 + 2 * gap ? 268 : 210;
}

SelPicGrid::SelPicGrid(int windowWidth, int windowHeight, int tileWidth) : _tile(std::max(1, tileWidth))
{
    const int room = windowWidth - gap;
    // Each column takes a tile plus a gap: 1000 wide with 366 tiles is 976 / 390, so 2 columns.
    _columns = std::max(1, room > 0 ? room / (_tile + gap) : 0);
    _minHeight = std::max(0, windowHeight - 80 - 16);
}

SelPicGrid SelPicGrid::fitting(int windowWidth, int windowHeight, int room)
{
    int tile = tileWidthFor(windowWidth);
    // At 414 wide with a room of 358, a 366 column is too wide; 268 fits, so 210 is passed over.
    for (int smaller : {268, 210})
        if (tile > smaller && SelPicGrid(windowWidth, windowHeight, tile).width() > room)
            tile = smaller;
    return SelPicGrid(windowWidth, windowHeight, tile);
}

int SelPicGrid::captionHeight() const { return int(std::lround(_tile * 45.0 / 326.0)); }

QRect SelPicGrid::tile(int index) const
{
    const int at = std::max(0, index);
    const int column = at % _columns;
    const int row = at / _columns;
    return QRect(column * (_tile + gap), row * (tileHeight() + gap), _tile, tileHeight());
}

int SelPicGrid::rowsHeight(int count) const
{
    // Rounds up: 5 tiles in 2 columns take 3 rows.
    const int rows = count > 0 ? (count + _columns - 1) / _columns : 0;
    return rows > 0 ? rows * (tileHeight() + gap) - gap : 0;
}

int SelPicGrid::height(int count) const { return std::max(rowsHeight(count), _minHeight); }
