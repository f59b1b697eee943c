#pragma once

#include "books/book.h"

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

// What the aggregation screens share in looks.
namespace AggregationLook {

inline QColor blue() { return QColor(0, 124, 255); }
inline QColor strongBlue() { return QColor(0, 120, 255); }
inline QColor dialogBackground() { return QColor(245, 246, 249); }
inline QColor pageBackground() { return QColor(242, 242, 246); }

// The book's cover at `size`: its own picture when it has one, else its
// built-in one (the second for a book that is missing or names none).
QPixmap cover(const BookPtr &book, QSize size);

// A book's title, "" when it has none.
QString title(const BookPtr &book);

} // namespace AggregationLook
