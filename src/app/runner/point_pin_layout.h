#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// Where the Point page draws its picture and pins. A pin is stored as
// fractions of the picture's width and height and drawn at (x * w, y * h) of
// the picture as shown, its image's tip on that point.
namespace PointPinLayout {

// The picture's box and the picture inside it, for a column `width` wide:
// the box has the picture's proportions and the column's width; the picture
// is drawn at most at its own pixel size, centred in the box. Empty when the
// size is not a usable one.
struct Picture {
    QRectF box;
    QRectF shown;
};
Picture picture(double width, QSizeF pixelSize);

// A stored fraction as drawn: a value outside 0..1 (a hand-edited or foreign
// record, 1e308 included) is held at the nearer edge, and a missing or
// non-number one counts as 0, so every pin lands on the picture.
double fraction(std::optional<double> stored);

// The pin's label by its position: "A" for the first up to "Z", then "AA",
// "AB", ... so a question with more pins than letters still names each one.
QString label(int index);

// A pin's image and label as drawn, for the point (x * w, y * h):
// not selected 22 x 44 with its top-left at (-11, -42) from the point, label
// size 14 at 6 from the image's left; selected 28 x 50 at (-14, -47), label
// size 19 at 7.
struct Pin {
    QRectF image;
    double labelLeft = 0;
    int labelSize = 0;
};
Pin pin(QPointF point, bool selected);

// The point of a pin with the stored fractions on a picture shown at `shown`.
QPointF pointOf(std::optional<double> x, std::optional<double> y, const QRectF &shown);

} // namespace PointPinLayout
