/*
 * Holds the results of one group as a Qt list model, paints them as tiles and sizes the view so
 * that all of them show. A list fills the vector that matches its kind; the delegate reads the
 * texts through data() but fetches the objects by row for their pictures. The view's height is
 * fixed from the row count, so relayout() has to follow a change of the list.
 */
#include "app/search/search_result_list.h"

#include "app/kit/thumbnails/default_cover.h"
#include "app/kit/thumbnails/tile_thumbnails.h"
#include "app/search/search_page_model.h"

#include <QIcon>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>

// A missing text becomes an empty one. Line break tags are dropped with nothing in their place, so
// "a<br>b" gives "ab"; other markup stays.
QString SearchResultList::plain(const std::optional<QString> &text)
{
    QString out = text.value_or(QString());
    out.remove(QStringLiteral("<br>"));
    return out;
}

// Copies the first shown entries inside a model reset, which makes views drop their old indexes
// and selection. The count is held within bounds: 6 of a list of 4 copies 4, and a negative count
// copies none.
template <typename T>
void SearchResultList::replace(std::vector<T> &mine, const std::vector<T> &theirs, int shown)
{
    beginResetModel();
    mine.assign(theirs.begin(), theirs.begin() + std::min<std::size_t>(std::size_t(std::max(shown, 0)), theirs.size()));
    endResetModel();
}

void SearchResultList::setBooks(const std::vector<BookPtr> &books, int shown) { replace(_books, books, shown); }
void SearchResultList::setSections(const std::vector<SectionsPtr> &sections, int shown)
{
    replace(_sections, sections, shown);
}
void SearchResultList::setFiles(const std::vector<FilePtr> &files, int shown) { replace(_files, files, shown); }

// A row outside the list gives a null pointer, here and in the two methods below. That covers an
// invalid index, whose row is -1, and a row kept from before the list shrank.
BookPtr SearchResultList::bookAt(int row) const
{
    return row >= 0 && std::size_t(row) < _books.size() ? _books[std::size_t(row)] : BookPtr();
}
SectionsPtr SearchResultList::sectionAt(int row) const
{
    return row >= 0 && std::size_t(row) < _sections.size() ? _sections[std::size_t(row)] : SectionsPtr();
}
FilePtr SearchResultList::fileAt(int row) const
{
    return row >= 0 && std::size_t(row) < _files.size() ? _files[std::size_t(row)] : FilePtr();
}

int SearchResultList::rowCount(const QModelIndex &parent) const
{
    // The list is flat: an item has no children, so only the invalid root index has rows.
    if (parent.isValid())
        return 0;
    switch (_kind) {
    case Kind::Book:
        return int(_books.size());
    case Kind::Section:
        return int(_sections.size());
    case Kind::File:
        return int(_files.size());
    }
    return 0;
}

// The title also serves as display and accessible text, so item views and screen readers get the
// same words as the tile. Files have no description and fall through to an empty value, which
// paint() reads as an empty string.
QVariant SearchResultList::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (role == TitleRole || role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (_kind) {
        case Kind::Book:
            return plain(bookAt(row) ? bookAt(row)->titleValue() : std::nullopt);
        case Kind::Section:
            return plain(sectionAt(row) ? sectionAt(row)->title : std::nullopt);
        case Kind::File:
            return plain(fileAt(row) ? fileAt(row)->title : std::nullopt);
        }
    }
    if (role == DescriptionRole) {
        if (_kind == Kind::Book && bookAt(row))
            return plain(bookAt(row)->bookDescription);
        if (_kind == Kind::Section && sectionAt(row))
            return plain(sectionAt(row)->sectionDescription);
    }
    return {};
}

// The view is the delegate's parent and deletes it. The callback repaints the viewport, which is
// where the tiles are drawn, and holds the view through a QPointer so that a call after the view
// is gone does nothing.
SearchTileDelegate::SearchTileDelegate(SearchResultList *list, QListView *view)
    : QStyledItemDelegate(view), _list(list),
      _thumbnails(new TileThumbnails([v = QPointer<QListView>(view)] {
          if (v)
              v->viewport()->update();
      }, this))
{
}

// The height matches the grid that relayout() sets; 360 stands in when the option carries no
// width.
QSize SearchTileDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width() > 0 ? option.rect.width() : 360, SearchPageModel::tileHeight);
}

// Finds the picture for a row. A null pixmap is a normal answer, for a missing row or a section
// without a file, and paint() then leaves the square blank.
QPixmap SearchTileDelegate::picture(int row, const QSize &size) const
{
    switch (_list->kind()) {
    case SearchResultList::Kind::Book: {
        const BookPtr book = _list->bookAt(row);
        if (!book)
            return {};
        // A cover needs both an update time and the cover itself; without either one the default
        // picture is used.
        if (book->coverUpdateTime && book->hasCover())
            return _thumbnails->pictureAt(book->cover(), QStringLiteral("Image"), size);
        const QString resource = defaultCoverResource(book->defaultCover);
        // The key holds only the width, which is enough as long as the sizes asked for are square,
        // as paint() does with 100 by 100.
        const QString key = resource + QString::number(size.width());
        QPixmap pixmap;
        if (!QPixmapCache::find(key, &pixmap)) {
            pixmap = QIcon(resource).pixmap(size);
            QPixmapCache::insert(key, pixmap);
        }
        return pixmap;
    }
    case SearchResultList::Kind::Section: {
        const SectionsPtr section = _list->sectionAt(row);
        if (!section)
            return {};
        // The first attachment with a file decides, even if its picture comes back null; later
        // ones are not tried.
        for (const AttachmentsPtr &item : section->attachments)
            if (item && item->file)
                return _thumbnails->picture(item->file, size);
        return {};
    }
    case SearchResultList::Kind::File:
        if (const FilePtr file = _list->fileAt(row))
            return _thumbnails->picture(file, size);
        return {};
    }
    return {};
}

void SearchTileDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The painter is shared with the other tiles, so its pen, font and clip are put back at the
    // end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // A margin of 6 on each side leaves a gap of 12 between neighbours and makes a 120 high cell a
    // 108 high tile. The 100 high picture then sits 4 below the tile's top.
    const QRect tile = option.rect.adjusted(6, 6, -6, -6);
    p->setPen(QColor(0xE0, 0xE0, 0xE0));
    p->setBrush((option.state & QStyle::State_MouseOver) ? QColor(0xF5, 0xF8, 0xFF) : QColor(Qt::white));
    p->drawRoundedRect(QRectF(tile), 6, 6);
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(QColor(0x00, 0x7A, 0xFF), 2));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(tile).adjusted(1, 1, -1, -1), 6, 6);
    }
    const QRect image(tile.left() + 4, tile.top() + (tile.height() - 100) / 2, 100, 100);
    const QPixmap pixmap = picture(index.row(), image.size());
    if (!pixmap.isNull()) {
        // Filling the square, cropped to it.
        const QSize scaled = pixmap.size().scaled(image.size(), Qt::KeepAspectRatioByExpanding);
        // The crop is worked out at the scaled size and turned back into the pixmap's own pixels.
        // A 200 by 400 picture scales to 100 by 200; the 50 cut off above becomes 50 * 400 / 200 =
        // 100, so the middle 200 by 200 is drawn. The max() calls guard against dividing by zero.
        const QRect source((scaled.width() - image.width()) / 2 * pixmap.width() / std::max(1, scaled.width()),
                           (scaled.height() - image.height()) / 2 * pixmap.height() / std::max(1, scaled.height()),
                           image.width() * pixmap.width() / std::max(1, scaled.width()),
                           image.height() * pixmap.height() / std::max(1, scaled.height()));
        p->drawPixmap(image, pixmap, source);
    }
    const bool jump = _list->kind() != SearchResultList::Kind::Book;
    // The jump icon starts 54 before the tile's right edge, so the text ends a little short of it.
    // Books have no icon and use that room for text.
    const int right = jump ? tile.right() - 58 : tile.right() - 8;
    QRect text(image.right() + 12, tile.top() + 10, right - image.right() - 12, tile.height() - 20);
    QFont font = option.font;
    font.setBold(true);
    font.setPixelSize(15);
    p->setFont(font);
    p->setPen(QColor(0x21, 0x21, 0x21));
    const QFontMetrics titleMetrics(font);
    const QString title = index.data(SearchResultList::TitleRole).toString();
    p->drawText(QRect(text.left(), text.top(), text.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                titleMetrics.elidedText(title, Qt::ElideRight, text.width()));
    const QString description = index.data(SearchResultList::DescriptionRole).toString();
    if (!description.trimmed().isEmpty()) {
        QFont small = option.font;
        small.setPixelSize(13);
        p->setFont(small);
        p->setPen(QColor(0x66, 0x66, 0x66));
        const QFontMetrics metrics(small);
        const QRect area(text.left(), text.top() + titleMetrics.height() + 4, text.width(),
                         std::min(metrics.lineSpacing() * 4, text.height() - titleMetrics.height() - 4));
        // At most four lines: the rest is cut at the area's edge.
        p->setClipRect(area);
        // simplified() turns line breaks and runs of blanks into single spaces, so only the width
        // decides where lines wrap.
        p->drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, description.simplified());
        // Clipping must end before the icon is drawn, since the icon lies outside the
        // description's area.
        p->setClipping(false);
    }
    if (jump)
        QIcon(QStringLiteral(":/icons/icon_jump_to_section.svg"))
            .paint(p, QRect(tile.right() - 54, tile.center().y() - 25, 50, 50));
    p->restore();
}

// Sets up a wrapping grid filled from left to right. The view does not take over the list, which
// therefore needs an owner of its own that keeps it alive.
SearchResultView::SearchResultView(SearchResultList *list, QWidget *parent) : QListView(parent)
{
    setModel(list);
    setItemDelegate(new SearchTileDelegate(list, this));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    // Icon mode by default lets the user drag items around; Static keeps the tiles in place.
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

// Fits the grid to the given width and the height to the rows. The list must be filled first, and
// width should be the view's own fixed width.
void SearchResultView::relayout(int width, bool narrow)
{
    _columns = narrow ? 1 : 2;
    // A pixel short of the width, so rounding never wraps a row early.
    const int cell = std::max(1, (width - frameWidth() * 2 - 1) / _columns);
    setGridSize(QSize(cell, SearchPageModel::tileHeight));
    // Rounds up, so a last row that is only half full still counts: 7 results in 2 columns give (7
    // + 1) / 2 = 4 rows.
    const int rows = (model()->rowCount() + _columns - 1) / _columns;
    // Four rows give 4 * 120 + 2 = 482. An empty list gets height 0, so the view takes up no room.
    setFixedHeight(rows * SearchPageModel::tileHeight + (rows > 0 ? 2 : 0));
}
