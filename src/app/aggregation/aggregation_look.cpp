/*
 * Supplies the cover picture and title of a book to the aggregation screens, with a fallback for a
 * missing book.
 */
#include "app/aggregation/aggregation_look.h"

#include "app/kit/thumbnails/default_cover.h"

#include <QIcon>
#include <QImageReader>

namespace AggregationLook {

QPixmap cover(const BookPtr &book, QSize size)
{
    QPixmap picture;
    if (book && book->hasCover()) {
        QImageReader reader(book->cover());
        reader.setScaledSize(size);
        picture = QPixmap::fromImage(reader.read());
    }
    // This catches both a book without its own picture and a picture that could not be read.
    if (picture.isNull()) {
        const std::optional<QString> name = book ? book->defaultCover : std::nullopt;
        picture = QIcon(defaultCoverResource(name)).pixmap(size);
    }
    return picture;
}

QString title(const BookPtr &book) { return book ? book->title() : QString(); }

} // namespace AggregationLook
