/*
 * Turns stored item locations, whose centre and size are fractions of the picture, into pixel
 * boxes for a picture of W by H, and turns drags back into fractions. The box functions take their
 * size from shownWidth and shownHeight and pass it through inside(), so what they return lies
 * within the picture. resize() and move() start from the same shown size but write to the location
 * only when the new box fits, and return whether anything changed. The remaining functions derive
 * hit tests, title and handle boxes and colours from their arguments alone.
 */
#include "app/mapview/map_geometry.h"

#include <algorithm>
#include <cmath>

namespace MapGeometry {

// A fraction of 0 or above 1 gives a fixed 100 pixels. With W = 800, 0.25 gives 200, exactly 1
// gives the full 800, and 1.5 gives 100.
double shownWidth(const ItemLocation &location, double W)
{
    return location.width == 0 || location.width > 1 ? 100 : location.width * W;
}

double shownHeight(const ItemLocation &location, double H)
{
    return location.height == 0 || location.height > 1 ? 100 : location.height * H;
}

namespace {
// One axis of a box kept inside [0, extent]: no longer than the extent and
// shifted in from whichever edge it crosses. A value that is no number
// (a hand-edited or damaged file) counts as the start.
void keepInside(double &start, double &length, double extent)
{
    extent = std::max(0.0, extent);
    if (!std::isfinite(length) || length < 0)
        length = 0;
    // The length is cut before the start is clamped, so extent - length cannot be negative and
    // std::clamp gets a valid range.
    length = std::min(length, extent);
    if (!std::isfinite(start))
        start = 0;
    // With an extent of 400 and a length of 100, a start of 350 becomes 300: the box moves and
    // keeps its size.
    start = std::clamp(start, 0.0, extent - length);
}

QRectF inside(double left, double top, double w, double h, double W, double H)
{
    keepInside(left, w, W);
    keepInside(top, h, H);
    return QRectF(left, top, w, h);
}
} // namespace

QRectF areaRect(const ItemLocation &location, double W, double H)
{
    const double w = shownWidth(location, W);
    const double h = shownHeight(location, H);
    return inside(location.centerX * W - w / 2, location.centerY * H - h / 2, w, h, W, H);
}

// Differs from areaRect only for a centre of exactly 0, which puts the box 5 pixels from that
// edge. Each axis is decided separately.
QRectF exitAreaRect(const ItemLocation &location, double W, double H)
{
    const double w = shownWidth(location, W);
    const double h = shownHeight(location, H);
    const double left = location.centerX == 0 ? 5 : location.centerX * W - w / 2;
    const double top = location.centerY == 0 ? 5 : location.centerY * H - h / 2;
    return inside(left, top, w, h, W, H);
}

bool contains(const QRectF &box, MapViewItemShape shape, const QPointF &point)
{
    if (!box.contains(point))
        return false;
    if (shape != MapViewItemShape::Circle)
        return true;
    const double rx = box.width() / 2;
    const double ry = box.height() / 2;
    // An empty box has no ellipse, and the divisions below need radii above zero.
    if (rx <= 0 || ry <= 0)
        return false;
    const double nx = (point.x() - box.center().x()) / rx;
    const double ny = (point.y() - box.center().y()) / ry;
    // In a 200 by 100 box at the origin, the point (10, 10) gives -0.9 and -0.8, whose squares add
    // up to 1.45, so this corner is outside the circle shape.
    return nx * nx + ny * ny <= 1;
}

// The text box ends 20 pixels above the area. It is not kept inside the picture, so its top is
// negative for an area near the upper edge. A narrow area widens it to the right only.
QRectF titleTextRect(const QRectF &area)
{
    const double width = std::max(30.0, area.width());
    return QRectF(area.left(), area.top() - 45, width, 25);
}

QRectF titleLabelRect(const QRectF &area)
{
    return titleTextRect(area).adjusted(-5, 0, 5, 0);
}

QColor getTextColor(const QColor &colour)
{
    // The weights add up to 1, so the result runs from 0 to 1. Pure yellow gives 0.886 and black
    // text, pure red 0.299 and white text. Alpha plays no part here and is copied to the text
    // below.
    const double brightness = (0.299 * colour.red() + 0.587 * colour.green() + 0.114 * colour.blue()) / 255;
    QColor text = brightness > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
    text.setAlpha(colour.alpha());
    return text;
}

Handle handleAt(int index)
{
    return static_cast<Handle>(std::clamp(index, 0, handleCount - 1));
}

// Each disc is centred on its corner, edge middle or box centre, so the outer ones lie partly
// outside the shown box.
QRectF handleRect(Handle handle, const QRectF &shown)
{
    const double L = shown.left();
    const double T = shown.top();
    const double w = shown.width();
    const double h = shown.height();
    const double r = handleDiameter / 2;
    const auto disc = [](double x, double y, double d) { return QRectF(x, y, d, d); };
    switch (handle) {
    case Handle::topLeft:
        return disc(L - r, T - r, handleDiameter);
    case Handle::topCentre:
        return disc(L + w / 2 - r, T - r, handleDiameter);
    case Handle::topRight:
        return disc(L + w - r, T - r, handleDiameter);
    case Handle::middleRight:
        return disc(L + w - r, T + h / 2 - r, handleDiameter);
    case Handle::bottomRight:
        return disc(L + w - r, T + h - r, handleDiameter);
    case Handle::bottomCentre:
        return disc(L + w / 2 - r, T + h - r, handleDiameter);
    case Handle::bottomLeft:
        return disc(L - r, T + h - r, handleDiameter);
    case Handle::middleLeft:
        return disc(L - r, T + h / 2 - r, handleDiameter);
    case Handle::centre:
        return disc(L + w / 2 - centreHandleDiameter / 2, T + h / 2 - centreHandleDiameter / 2, centreHandleDiameter);
    }
    return {};
}

namespace {
// One axis of a resize: the new size about the unmoved centre, taken only
// when the box stays strictly inside the picture (tested before the
// 50-pixel minimum is applied).
bool setSide(double &fraction, double centre, double newSize, double extent)
{
    const double start = centre * extent - newSize / 2;
    if (!(start > 0 && start + newSize < extent))
        return false;
    // With an extent of 400 and a centre of 0.5, a new size of 30 passes the test and is stored as
    // 50 / 400 = 0.125.
    fraction = (newSize > 50 ? newSize : 50) / extent;
    return true;
}

bool setHeight(ItemLocation &location, double newHeight, double H)
{
    return setSide(location.height, location.centerY, newHeight, H);
}

bool setWidth(ItemLocation &location, double newWidth, double W)
{
    return setSide(location.width, location.centerX, newWidth, W);
}
} // namespace

// The centre stays fixed, so both opposite edges move: one pixel of drag on a side handle changes
// the size by four, two at each edge. The sizes are read once, before either fraction is changed.
bool resize(ItemLocation &location, Handle handle, double dx, double dy, double W, double H)
{
    if (W <= 0 || H <= 0)
        return false;
    const double w = shownWidth(location, W);
    const double h = shownHeight(location, H);
    bool changed = false;
    // Both sides get the same change in pixels, yet each is accepted or refused by itself, so one
    // can grow while the other is blocked. The |= runs both calls whatever the first returns.
    const auto corner = [&](double s) {
        changed |= setHeight(location, h + s, H);
        changed |= setWidth(location, w + s, W);
    };
    switch (handle) {
    case Handle::topLeft:
        // Outward is negative on both axes here: dx = -3 and dy = -1 give +8 pixels for width and
        // height.
        corner(-4 * (dx + dy) / 2);
        break;
    case Handle::topCentre:
        changed = setHeight(location, h - 4 * dy, H);
        break;
    case Handle::topRight:
        corner(4 * (dx - dy) / 2);
        break;
    case Handle::middleRight:
        changed = setWidth(location, w + 4 * dx, W);
        break;
    case Handle::bottomRight:
        corner(4 * (dx + dy) / 2);
        break;
    case Handle::bottomCentre:
        changed = setHeight(location, h + 4 * dy, H);
        break;
    case Handle::bottomLeft:
        corner(4 * (dy - dx) / 2);
        break;
    case Handle::middleLeft:
        changed = setWidth(location, w - 4 * dx, W);
        break;
    case Handle::centre:
        break;
    }
    return changed;
}

// The point becomes the new centre. The axes are tested separately, so a box held at one edge can
// still slide along it. With W = 400 and a 100 pixel box, x = 60 is stored as 0.15 and x = 30
// leaves centerX alone.
bool move(ItemLocation &location, const QPointF &point, double W, double H)
{
    if (W <= 0 || H <= 0)
        return false;
    const double w = shownWidth(location, W);
    const double h = shownHeight(location, H);
    bool changed = false;
    if (point.y() - h / 2 > 0 && point.y() + h / 2 < H) {
        location.centerY = point.y() / H;
        changed = true;
    }
    if (point.x() - w / 2 > 0 && point.x() + w / 2 < W) {
        location.centerX = point.x() / W;
        changed = true;
    }
    return changed;
}

const std::array<QRgb, 15> &presetColours()
{
    static const std::array<QRgb, 15> colours{0xFF000000, 0xFF636363, 0xFF9B9B9B, 0xFFD2D2D2, 0xFFFCFCFC,
                                              0xFF785AFF, 0xFFFF3B30, 0xFFDE68A5, 0xFFF09C99, 0xFFFFCCBC,
                                              0xFF3477F5, 0xFF479FF8, 0xFF39CB5E, 0xFF9FD00F, 0xFFFDFE95};
    return colours;
}

// Lower-case hex with alpha first, without a prefix or zero padding: 0xFF3477F5 becomes
// "ff3477f5", and an alpha below 0x10 gives fewer than eight digits.
QString colourText(QRgb argb)
{
    return QString::number(quint32(argb), 16);
}

} // namespace MapGeometry
