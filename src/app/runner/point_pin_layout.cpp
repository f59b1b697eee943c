/*
 * Pure geometry and naming for pins on a picture, with no state; unusable sizes and positions are
 * turned into empty or clamped results.
 */
#include "app/runner/point_pin_layout.h"

#include <algorithm>
#include <cmath>

namespace PointPinLayout {

Picture picture(double width, QSizeF pixelSize)
{
    const double pw = pixelSize.width();
    const double ph = pixelSize.height();
    // Written as negated comparisons so that NaN fails them too.
    if (!(width > 0) || !std::isfinite(width) || !(pw > 0) || !(ph > 0) || !std::isfinite(pw) || !std::isfinite(ph))
        return {};
    const double boxHeight = width * ph / pw;
    if (!std::isfinite(boxHeight))
        return {};
    // Width and height are limited alike, so the proportions stay: a 200 x 100 picture in a column
    // of 400 gets a 400 x 200 box and is shown at (100, 50) in its own size.
    const double w = std::min(width, pw);
    const double h = std::min(boxHeight, ph);
    Picture result;
    result.box = QRectF(0, 0, width, boxHeight);
    result.shown = QRectF((width - w) / 2, (boxHeight - h) / 2, w, h);
    return result;
}

double fraction(std::optional<double> stored)
{
    if (!stored || std::isnan(*stored))
        return 0;
    return std::clamp(*stored, 0.0, 1.0);
}

QString label(int index)
{
    if (index < 0)
        return QString();
    QString text;
    // Spreadsheet-style column names: A..Z, AA..ZZ, AAA...
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        text.prepend(QChar(u'A' + (n - 1) % 26));
    return text;
}

Pin pin(QPointF point, bool selected)
{
    Pin result;
    if (selected) {
        result.image = QRectF(point.x() - 14, point.y() - 47, 28, 50);
        result.labelLeft = 7;
        result.labelSize = 19;
    } else {
        result.image = QRectF(point.x() - 11, point.y() - 42, 22, 44);
        result.labelLeft = 6;
        result.labelSize = 14;
    }
    return result;
}

QPointF pointOf(std::optional<double> x, std::optional<double> y, const QRectF &shown)
{
    return QPointF(shown.left() + fraction(x) * shown.width(), shown.top() + fraction(y) * shown.height());
}

} // namespace PointPinLayout
