#pragma once

#include "books/map_view_config_model.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <vector>

// The pixel geometry of map areas. Places and sizes are stored as fractions
// of the shown picture (W x H pixels), so the same map fits every box.
namespace MapGeometry {

// A side that is 0 or above 1 has no size yet and is drawn 100 pixels long.
double shownWidth(const ItemLocation &location, double W);
double shownHeight(const ItemLocation &location, double H);
// The area's box in the picture's coordinates, always inside the picture
// (0..W x 0..H): a box stored beyond an edge (an imported map, a server's
// copy, another picture size) is cut to the picture's size and moved in,
// so every area can be seen and tapped.
QRectF areaRect(const ItemLocation &location, double W, double H);
// The exit area's box: like an area, but 5 pixels in from the edge on an
// axis whose centre was never set (0), so an unplaced exit area is a
// 100 x 100 box at (5, 5). Kept inside the picture as areas are.
QRectF exitAreaRect(const ItemLocation &location, double W, double H);
// Whether a point lies in the area: its box, or the ellipse of a circle.
bool contains(const QRectF &box, MapViewItemShape shape, const QPointF &point);

// The title flag above an area: the label box (filled with the area's
// colour, 25 pixels high plus 5 on each side of its text) and the text box.
QRectF titleLabelRect(const QRectF &area);
QRectF titleTextRect(const QRectF &area);
// Black on a light colour, white on a dark one, with the colour's alpha.
QColor getTextColor(const QColor &colour);

// The nine drag handles of a selected element, in drawing order (the
// centre one last).
enum class Handle { topLeft, topCentre, topRight, middleRight, bottomRight, bottomCentre, bottomLeft, middleLeft, centre };
constexpr int handleCount = 9;
constexpr double handleDiameter = 25;
constexpr double centreHandleDiameter = 32;
Handle handleAt(int index);
// The handle's disc, placed by its top-left corner from the shown box.
QRectF handleRect(Handle handle, const QRectF &shown);

// A drag of a resize handle by (dx, dy) pixels: the size changes about the
// centre (both sides move, each by twice the pointer), an axis only when
// the new box stays strictly inside the picture, never below 50 pixels.
// Returns whether the location changed.
bool resize(ItemLocation &location, Handle handle, double dx, double dy, double W, double H);
// The centre handle dragged to `point` (picture coordinates): the centre
// follows on each axis where the area stays strictly inside the picture.
bool move(ItemLocation &location, const QPointF &point, double W, double H);

// The fifteen preset colours of areas, in order.
const std::array<QRgb, 15> &presetColours();
// The colour text the program writes: lower-case ARGB hexadecimal without
// prefix or leading zeros ("ff3477f5").
QString colourText(QRgb argb);

} // namespace MapGeometry
