/*
 * Paints an entry of the book list as a grid tile or a list row, and works out the cell size, tile
 * rectangle and download button rectangle that go with it. paint() fetches the entry from the list
 * model and hands it to the grid or list painter, which read edit mode, selection and sizes from
 * the shared BookModel. Cover images come from the cover cache under a path and a version. Shapes,
 * cover cards, buttons, icons and fonts are drawn once and kept, so most of a repaint is copying.
 * The kept cover cards fit a single tile size and pixel ratio, so the tile shapes have to be
 * fetched before a card is looked up.
 */
#include "app/booklist/book_tile_delegate.h"

#include "app/booklist/book_list_model.h"
#include "app/booklist/book_model.h"
#include "app/booklist/book_wrapper_item_data_controller.h"
#include "app/kit/thumbnails/book_cover_cache.h"
#include "app/kit/controls/circular_percent_indicator.h"
#include "app/kit/controls/control_icon.h"
#include "app/kit/thumbnails/default_cover.h"
#include "l10n/app_localizations.h"

#include <cmath>
#include <QIcon>
#include <QFontInfo>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

namespace {
const QColor blue(0x00, 0x7A, 0xFF);
const QColor lightBlue(0x9C, 0xCB, 0xFF);

// Alpha runs from 0 to 255, so 0x50 is 80 of 255, about 31 % black.
QColor black(int alpha) { return QColor(0, 0, 0, alpha); }

// The pointer is borrowed: the entry's wrapper goes on owning the book. The cast is unchecked and
// rests on isQuestionBook() alone, so an entry that answers false must be a NormalBookWrapper.
// Callers test the result for null to tell the two kinds of entry apart.
const Book *normalBook(const BookWrapper &entry)
{
    return entry.isQuestionBook() ? nullptr : static_cast<const NormalBookWrapper &>(entry).book.get();
}
const PublishedQuestionBook *questionBook(const BookWrapper &entry)
{
    return entry.isQuestionBook() ? static_cast<const QuestionBookWrapper &>(entry).book.get() : nullptr;
}

QFont makeFont(double pixelSize, int weight, double spacing)
{
    QFont f;
    // Titles carry emoji: the colour emoji font stands right after the text
    // font, before whatever other font the system would pick for them (a
    // box, or a plain outline).
    // The text font by the name it resolved to: the generic default name
    // lets the emoji font's wide space stand between the words.
    f.setFamilies({QFontInfo(f).family(), QStringLiteral("Noto Color Emoji")});
    // Qt rejects a pixel size of zero or less, hence the lower bound of 1. Sizes are whole pixels:
    // 14.4 gives 14 and 14.5 gives 15.
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    f.setWeight(QFont::Weight(weight));
    if (spacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

// The few fonts of the tiles, made once (a paint asks for them per tile).
QFont font(double pixelSize, int weight = 400, double spacing = 0)
{
    static QHash<QString, QFont> fonts;
    // Each argument that shapes the font is part of the key. A further argument to makeFont has to
    // be added here too, or two different fonts would share one entry.
    const QString key = QString::number(pixelSize) + QLatin1Char('/') + QString::number(weight) + QLatin1Char('/')
                        + QString::number(spacing);
    auto it = fonts.find(key);
    if (it == fonts.end())
        it = fonts.insert(key, makeFont(pixelSize, weight, spacing));
    return *it;
}

} // namespace

// The cost of a card is its size in bytes, so the limit is 24 MiB. A card of 400 x 300 device
// pixels takes 480,000 bytes at four bytes a pixel, which leaves room for 52 of them.
BookTileDelegate::BookTileDelegate(BookModel &model, BookCoverCache &covers, QObject *parent)
    : QStyledItemDelegate(parent), _model(model), _covers(covers)
{
    // A screen shows at most a few dozen cards; the covers themselves stay
    // in the cover cache.
    _cards.setMaxCost(24 * 1024 * 1024);
}

namespace {
const QColor cardColour(0xDD, 0xE3, 0xEA);

// A picture of `size` (logical pixels) at `dpr`, transparent, with `draw`
// done on it antialiased.
template <typename Draw>
QImage drawnShape(QSizeF size, qreal dpr, Draw draw)
{
    // Rounding up keeps a partly covered last pixel: 100.5 logical pixels at a ratio of 1.5 are
    // 150.75 and become 151.
    QImage image(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    // Has to be set before the painter is opened, so that `draw` can work in logical pixels
    // whatever the ratio. The fill is needed as well, because a new QImage starts with undefined
    // pixels.
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    draw(p);
    return image;
}

QPainterPath roundedCard(QSizeF size)
{
    QPainterPath card;
    card.addRoundedRect(QRectF(QPointF(0, 0), size), 12, 12);
    return card;
}
} // namespace

// Returns the shapes for this size and ratio, drawing them anew when either differs from the last
// call. The reference points at the one stored set, so a later call with another size changes what
// it shows.
const BookTileDelegate::TileShapes &BookTileDelegate::tileShapes(QSizeF size, qreal dpr) const
{
    if (_shapes.size == size && _shapes.dpr == dpr)
        return _shapes;
    // The keys of the cards hold the cover's path and version but no size. Without this clearing,
    // a resized tile would get a card cut for the old size.
    _cards.clear();
    _shapes.size = size;
    _shapes.dpr = dpr;
    const QPainterPath card = roundedCard(size);
    // The picture is 3 higher than the card. The card's own outline is cut out of the shifted one,
    // so only the rim below it is dark and nothing shows through a card's antialiased or
    // translucent parts.
    _shapes.shadow = drawnShape(size + QSizeF(0, 3), dpr, [&](QPainter &p) {
        QPainterPath below;
        below.addRoundedRect(QRectF(QPointF(0, 3), size), 12, 12);
        p.fillPath(below.subtracted(card), black(0x14));
    });
    _shapes.plainCard = drawnShape(size, dpr, [&](QPainter &p) { p.fillPath(card, cardColour); });
    _shapes.veil = drawnShape(size, dpr, [&](QPainter &p) { p.fillPath(card, QColor(255, 255, 255, 0x1F)); });
    _shapes.band = drawnShape(size, dpr, [&](QPainter &p) {
        // The divisor makes a band of 32 on a tile 183 wide. paintGrid places the title with the
        // same figure, so both have to change together.
        const double bandHeight = size.width() / 5.71875;
        const QRectF band(0, size.height() - bandHeight, size.width(), bandHeight);
        QPainterPath bandShape;
        bandShape.moveTo(band.topLeft());
        bandShape.lineTo(band.topRight());
        bandShape.lineTo(band.right(), band.bottom() - 12);
        // Qt counts angles anticlockwise from three o'clock, so -90 turns clockwise. This arc runs
        // from the right edge to the bottom and the next one from the bottom to the left edge,
        // both with the card's radius of 12.
        bandShape.arcTo(QRectF(band.right() - 24, band.bottom() - 24, 24, 24), 0, -90);
        bandShape.lineTo(band.left() + 12, band.bottom());
        bandShape.arcTo(QRectF(band.left(), band.bottom() - 24, 24, 24), 270, -90);
        bandShape.closeSubpath();
        p.fillPath(bandShape, black(0x50));
    });
    return _shapes;
}

// Cuts the cover to the card's rounded shape and keeps the result under `key`. While a card is
// kept the cover passed in is not looked at, so a changed picture has to arrive with another path
// or version to be seen.
QImage BookTileDelegate::coverCard(const QImage &cover, const QString &key, QSizeF size, qreal dpr) const
{
    if (const QImage *card = _cards.object(key))
        return *card;
    const QImage card = drawnShape(size, dpr, [&](QPainter &p) {
        const QPainterPath shape = roundedCard(size);
        // A translucent cover gets the plain card's colour beneath it; otherwise the shadow and
        // the view's background would show through.
        if (cover.hasAlphaChannel())
            p.fillPath(shape, cardColour);
        // The cover is expected in device pixels while the painter counts logical ones. Scaling by
        // 1/dpr puts one cover pixel on one device pixel: at a ratio of 2, a cover 400 pixels wide
        // fills 200 logical ones. A texture brush repeats beyond its edge, so a cover smaller than
        // the card would be tiled.
        QBrush picture(cover);
        QTransform place;
        place.scale(1 / dpr, 1 / dpr);
        picture.setTransform(place);
        p.fillPath(shape, picture);
    });
    // The cache owns the copy and may delete it at once if it costs more than the whole limit.
    // That is why the local image is returned and not the stored pointer.
    _cards.insert(key, new QImage(card), qMax<qsizetype>(1, card.sizeInBytes()));
    return card;
}

// A book's own cover needs both an update time and hasCover(); with either missing the built-in
// cover chosen by the book is used. An entry whose wrapper holds no book gets the general built-in
// one.
QString BookTileDelegate::coverPath(const BookWrapper &entry)
{
    if (const Book *book = normalBook(entry)) {
        if (book->coverUpdateTime && book->hasCover())
            return book->cover();
        return defaultCoverResource(book->defaultCover);
    }
    if (const PublishedQuestionBook *book = questionBook(entry))
        return coverSource(questionBookCover(*book));
    return defaultCoverResource(std::nullopt);
}

// Gives the path and version to ask the cover cache for. For a book with an id and an update time
// it also remembers the last version drawn from the book's own cover. If version A was drawn and
// the book moves on to B before its file is there, the answer is the own path with version A, and
// the picture stays the same.
BookTileDelegate::ShownCover BookTileDelegate::shownCover(const BookWrapper &entry) const
{
    ShownCover shown{coverPath(entry), coverVersion(entry)};
    const Book *book = normalBook(entry);
    if (!book || !book->id || !book->coverUpdateTime)
        return shown;
    const QString key = book->userId.value_or(QString()) + QLatin1Char('/') + *book->id;
    const QString own = book->cover();
    if (shown.path == own) {
        // Recorded only when the own cover is what gets shown, so a built-in cover is not taken
        // for the last good one.
        _lastOwnCover.insert(key, shown.version);
        return shown;
    }
    // A newer cover is on its way: its file is gone until the download is
    // in. The picture drawn before stays until then, not the built-in one.
    const auto last = _lastOwnCover.constFind(key);
    if (last != _lastOwnCover.constEnd())
        return {own, *last};
    return shown;
}

QString BookTileDelegate::coverVersion(const BookWrapper &entry)
{
    if (const Book *book = normalBook(entry))
        return book->coverUpdateTime.value_or(QString());
    if (const PublishedQuestionBook *book = questionBook(entry))
        return book->coverUpdateTime.value_or(QString());
    return {};
}

QString BookTileDelegate::listTitle(const BookWrapper &entry)
{
    QString title;
    if (const Book *book = normalBook(entry))
        title = book->title();
    else if (const PublishedQuestionBook *book = questionBook(entry))
        title = book->title();
    return title.isEmpty() ? tr("Title") : title;
}

// Unlike listTitle, this drops "<br>" marks. The test for an empty title comes after that, so a
// title of nothing but "<br>" also falls back to the translated placeholder.
QString BookTileDelegate::gridTitle(const BookWrapper &entry)
{
    QString title;
    if (const Book *book = normalBook(entry))
        title = book->title();
    else if (const PublishedQuestionBook *book = questionBook(entry))
        title = book->title();
    title.remove(QStringLiteral("<br>"));
    return title.isEmpty() ? tr("Title") : title;
}

// The grid cell is the tile plus one spacing each way, which tileRect takes off again. With a
// width of 183, an aspect ratio of 1.5 and a spacing of 16, the cell is 199 x 138. The lower bound
// of 1 keeps the width positive before the model has a layout.
QSize BookTileDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    const double w = std::max(1.0, _model.bookWidth);
    if (_model.gridView)
        return QSize(int(w + _model.spacing), int(w / _model.aspectRatio + _model.spacing));
    return QSize(int(w), 68);
}

// Centres the tile in its cell, so half the spacing lies on each side: a cell of 199 x 138 holds a
// tile of 183 x 122, set in by 8. A list row fills its cell.
QRect BookTileDelegate::tileRect(const QRect &cell) const
{
    if (!_model.gridView)
        return cell;
    const int w = int(_model.bookWidth);
    const int h = int(_model.bookWidth / _model.aspectRatio);
    return QRect(cell.x() + (cell.width() - w) / 2, cell.y() + (cell.height() - h) / 2, w, h);
}

// Decides what the row shows and how far it shrinks; paintGrid then draws it. A progress of 1
// means no transfer is running. A download goes before an upload, and the new or update pill
// appears only when neither runs.
BookTileDelegate::StatusRow BookTileDelegate::statusRow(const QRectF &tile, const BookWrapper &entry,
                                                        const BookTileProgress &progress) const
{
    // One row at the top left: the status mark, "Read Only" and a 40-wide
    // empty box, scaled down as a whole to fit between the tile's margins,
    // so that on a small tile it stays clear of the download button at the
    // top right.
    StatusRow row;
    const Book *book = normalBook(entry);
    row.downloading = progress.download != 1 && (entry.isQuestionBook() || (book && book->download));
    row.uploading = !row.downloading && progress.upload != 1;
    if (!row.downloading && !row.uploading && book && book->newBook >= 1)
        row.pill = book->newBook == 1 ? tr("UPDATE") : tr("NEW");
    row.readOnly = BookWrapperItemDataController::readOnly(entry);
    const QFontMetricsF pillMetrics(font(12, 500));
    double marks = 0;
    // A ring of 29 and a gap of 8. These widths repeat the steps paintGrid takes while drawing,
    // and the 16 added to a text is paintPill's padding; if they drift apart the scale no longer
    // fits.
    if (row.downloading || row.uploading)
        marks += 29 + 8;
    else if (!row.pill.isEmpty())
        marks += pillMetrics.horizontalAdvance(row.pill) + 16 + 8;
    if (row.readOnly)
        marks += pillMetrics.horizontalAdvance(tr("Read Only")) + 16;
    const double room = std::max(1.0, tile.width() - 32);
    // The scale only shrinks. A ring and a "Read Only" text 60 wide need 37 + 76 + 40 = 153; a
    // tile of 120 has room for 88, so the scale is 0.58, while a tile of 300 stays at 1. The 40
    // also keeps the divisor above zero.
    row.scale = std::min(1.0, room / (marks + 40));
    return row;
}

// An empty rectangle means that the entry has no button: no entry at all, a question book, a
// placeholder, or edit mode. The cell is the whole cell of the view, not the tile.
QRect BookTileDelegate::downloadButtonRect(const QRect &cell, const BookWrapperPtr &entry) const
{
    if (!entry || entry->isQuestionBook() || _model.isEdit() || isPlaceholder(entry))
        return {};
    const QRect tile = tileRect(cell);
    // QRect::right() is one less than the true edge, hence the + 1. For a tile at 0 and 183 wide
    // it is 182, the button starts at 138 and ends at 167, which is 16 from the edge.
    if (_model.gridView)
        return QRect(tile.right() - 16 - 29 + 1, tile.top() + 16, 29, 29);
    return QRect(tile.right() - 16 - 29 + 1, tile.center().y() - 14, 29, 29);
}

QPixmap BookTileDelegate::icon(const QString &path, int size, const QColor &colour, qreal dpr) const
{
    // Drawn from the vector at the device's pixels: a pixmap made for
    // another ratio would be scaled, and blurred, on the way to the screen.
    const QString key = path + QLatin1Char('/') + QString::number(size) + colour.name(QColor::HexArgb)
                        + QLatin1Char('@') + QString::number(dpr);
    auto it = _icons.find(key);
    if (it != _icons.end())
        return *it;
    const QPixmap pixmap = controlIcon(path, size, colour, dpr);
    _icons.insert(key, pixmap);
    return pixmap;
}

// Draws nothing when the index does not come straight from a BookListModel or its row has no
// entry. The painter's state is saved because the two painters below change hints, pen, brush and
// font without putting them back.
void BookTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *rows = qobject_cast<const BookListModel *>(index.model());
    const BookWrapperPtr entry = rows ? rows->entryAt(index.row()) : nullptr;
    if (!entry)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const bool focused = option.state & QStyle::State_HasFocus;
    if (_model.gridView)
        paintGrid(*painter, option.rect, entry, focused);
    else
        paintList(*painter, option.rect, entry, focused);
    painter->restore();
}

// The disc has a radius of 14.5, the 29 that statusRow reckons with. For an upload `d` is -1,
// which mirrors the arrow's vertical offsets: the tip moves from 6 below the centre to 6 above it.
void BookTileDelegate::paintRing(QPainter &p, QPointF centre, double fraction, bool down) const
{
    p.setPen(Qt::NoPen);
    p.setBrush(black(0x1F));
    p.drawEllipse(centre, 14.5, 14.5);
    CircleLinePainter(fraction, Qt::white, 1).paint(p, centre, 14);
    // The arrow: down for a download, up for an upload.
    QPen pen(Qt::white, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const double d = down ? 1 : -1;
    p.drawLine(centre + QPointF(0, -6 * d), centre + QPointF(0, 6 * d));
    p.drawLine(centre + QPointF(-4, 2 * d), centre + QPointF(0, 6 * d));
    p.drawLine(centre + QPointF(4, 2 * d), centre + QPointF(0, 6 * d));
}

// The box is 22 high, so callers add 3.5 to centre it beside a ring of 29.
void BookTileDelegate::paintPill(QPainter &p, QPointF topLeft, const QString &text) const
{
    const QFont f = font(12, 500);
    const double w = QFontMetricsF(f).horizontalAdvance(text) + 16;
    const QRectF box(topLeft, QSizeF(w, 22));
    p.setPen(Qt::NoPen);
    p.setBrush(black(0x29));
    p.drawRoundedRect(box, 11, 11);
    p.setPen(Qt::white);
    p.setFont(f);
    p.drawText(box, Qt::AlignCenter, text);
}

void BookTileDelegate::paintSelectionMark(QPainter &p, QRectF box, bool selected) const
{
    if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawEllipse(box);
        QPen pen(Qt::white, 2.2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        const QPointF c = box.center();
        // The tick is laid out for a box of 28 and scales with any other width.
        const double s = box.width() / 28;
        QPainterPath tick;
        tick.moveTo(c + QPointF(-6 * s, 0));
        tick.lineTo(c + QPointF(-2 * s, 4 * s));
        tick.lineTo(c + QPointF(6 * s, -4 * s));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else {
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(black(0x29));
        // Moved in by half the pen's width, so that the outline stays inside the box.
        p.drawEllipse(box.adjusted(1, 1, -1, -1));
    }
}

void BookTileDelegate::paintDownloadButton(QPainter &p, QRectF box, bool downloaded) const
{
    // The button is always downloadButtonRect's 29 x 29; a book without one
    // gets an empty box.
    if (box.isEmpty())
        return;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Drawn once per pixel ratio and copied (see TileShapes).
    if (_buttonsDpr != dpr) {
        const QSizeF side(29, 29);
        for (int done = 0; done < 2; ++done)
            _buttons[done] = drawnShape(side, dpr, [&](QPainter &q) {
                // Index 1 is the dark button with the check mark, index 0 the blue one with the
                // download arrow. Qt limits the radius of 20 to half the side, 14.5, so the shape
                // is a full circle.
                q.setBrush(done ? black(0x52) : QColor(0xFF007AFF));
                q.drawRoundedRect(QRectF(QPointF(0, 0), side), 20, 20);
            });
        _buttonsDpr = dpr;
    }
    // paintList calls this with smoothing on; saving and restoring gives it back that setting
    // after the 1:1 copy.
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(box.topLeft(), _buttons[downloaded ? 1 : 0]);
    p.restore();
    const QString path = downloaded ? QStringLiteral(":/icons/check.svg") : QStringLiteral(":/icons/download.svg");
    const QPixmap pm = icon(path, 17, Qt::white, dpr);
    // On whole device pixels, so the icon is not resampled either.
    const QPointF at(std::round((box.center().x() - 8.5) * dpr) / dpr, std::round((box.center().y() - 8.5) * dpr) / dpr);
    p.drawPixmap(at, pm);
}

// Paints from back to front: shadow, card, title band, labels, veil, marks, button and focus ring.
// Each layer covers the ones before it, so the order matters.
void BookTileDelegate::paintGrid(QPainter &p, const QRect &cell, const BookWrapperPtr &entry, bool focused) const
{
    BookWrapperItemDataController &controller = BookWrapperItemDataController::controllerFor(_model, entryIdOf(*entry));
    // As a QRectF its right() and bottom() are the true edges, unlike those of the QRect it is
    // made from.
    const QRectF tile = tileRect(cell);
    const Book *book = normalBook(*entry);
    const PublishedQuestionBook *question = questionBook(*entry);
    const bool edit = _model.isEdit();
    const bool selected = _model.isSelected(entry);
    const BookTileProgress progress = BookWrapperItemDataController::calculateProgress(*entry);

    // Shadow, card (with its cover) and title band are copied from pictures
    // drawn once (see TileShapes); copied 1:1, they need no smoothing.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Must come before coverCard: a change of size or ratio empties the card cache here.
    const TileShapes &shapes = tileShapes(tile.size(), dpr);
    p.drawImage(tile.topLeft(), shapes.shadow);
    const QSize pixels = (tile.size() * dpr).toSize();
    // The cover's path may ask the disk (a question book's), so once a paint.
    const ShownCover shown = shownCover(*entry);
    const QString coverKey = shown.path + QLatin1Char('\n') + shown.version;
    const QImage cover = _covers.cover(shown.path, shown.version, pixels);
    // A missing cover is not kept as a card, so the next paint asks for it again and picks it up
    // once it is there.
    p.drawImage(tile.topLeft(), cover.isNull() ? shapes.plainCard : coverCard(cover, coverKey, tile.size(), dpr));

    // The title band along the bottom.
    const double bandHeight = tile.width() / 5.71875;
    const QRectF band(tile.left(), tile.bottom() - bandHeight, tile.width(), bandHeight);
    p.drawImage(tile.topLeft(), shapes.band);
    const double padding = controller.padding();
    const QRectF text = band.adjusted(padding, 0, -16, 0);
    const QFont titleFont = font(controller.fontSize(), 500, -0.27);
    const QFontMetricsF titleMetrics(titleFont);
    const bool detail = _model.bookWidth > 290;
    QString detailText;
    if (detail) {
        if (book) {
            detailText = book->description();
        } else if (question) {
            const QString minutes = tr("%s Min").replace(QStringLiteral("%s"), QString::number(question->time.value_or(0)));
            detailText = tr("Revision number") + QStringLiteral(": ") + QString::number(question->revisionId)
                         + QStringLiteral("  ") + tr("Time") + QStringLiteral(": ") + minutes + QStringLiteral("  ")
                         + tr("Question") + QStringLiteral(": ")
                         + QString::number(question->questions ? question->questions->size() : 0);
        }
    }
    const QFont detailFont = font(13, 400, -0.08);
    const double titleHeight = titleMetrics.height();
    const double detailHeight = detail ? 3 + 18 : 0;
    // Centres the title, or the title and detail line as one block. On a tile 320 wide the band is
    // about 56 high; with a title of 20 and a detail part of 21 the text starts 7.5 below the
    // band's top.
    double y = text.top() + (text.height() - titleHeight - detailHeight) / 2;
    p.setPen(Qt::white);
    p.setFont(titleFont);
    p.drawText(QRectF(text.left(), y, text.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(gridTitle(*entry), Qt::ElideRight, text.width()));
    if (detail) {
        p.setFont(detailFont);
        p.drawText(QRectF(text.left(), y + titleHeight + 3, text.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(detailFont).elidedText(detailText, Qt::ElideRight, text.width()));
    }

    // Above the band: the exam label on the left, the creator on the right.
    if (BookWrapperItemDataController::showExam(*entry)) {
        const QString label = question->type == QStringLiteral("Exam") ? tr("EXAMINATION")
                                                                        : tr("QUESTIONNAIRE");
        const QFont f = font(controller.questionFont(), 500, 1.7);
        const double w = controller.padding() + QFontMetricsF(f).horizontalAdvance(label) + controller.questionPadding();
        const QRectF box(tile.left(), band.top() - controller.questionHeight(), w, controller.questionHeight());
        // The label stands on the band in the same colour, so the two join into one shape. Only
        // its top right corner is rounded, as its left side lies on the tile's edge.
        QPainterPath shape;
        shape.moveTo(box.bottomLeft());
        shape.lineTo(box.topLeft());
        shape.lineTo(box.topRight() - QPointF(6, 0));
        shape.quadTo(box.topRight(), box.topRight() + QPointF(0, 6));
        shape.lineTo(box.bottomRight());
        shape.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(black(0x50));
        p.drawPath(shape);
        p.setPen(Qt::white);
        p.setFont(f);
        p.drawText(box.adjusted(controller.padding(), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, label);
    }
    if (controller.showCreator(*entry)) {
        const QString first = book ? book->creatorFirstName.value_or(QString())
                                   : question->creatorFirstName();
        const QString last = book ? book->creatorLastName.value_or(QString())
                                  : question->creatorLastName();
        const QString from = tr("From") + QStringLiteral(": ");
        const QString name = first + QLatin1Char(' ') + last;
        const QFont f = font(12, 500);
        const QFontMetricsF m(f);
        // The pill is as wide as its text plus 8 on each side, up to the controller's limit. With
        // a text of 200 and a limit of 150, the text is cut with an ellipsis to 134.
        const double w = std::min(controller.creatorWidth(), m.horizontalAdvance(from + name) + 16);
        const QRectF box(tile.right() - 8 - w, band.top() - 4 - (m.height() + 8), w, m.height() + 8);
        p.setPen(Qt::NoPen);
        p.setBrush(black(0x29));
        p.drawRoundedRect(box, 17.5, 17.5);
        p.setFont(f);
        const QString shownText = m.elidedText(from + name, Qt::ElideRight, w - 16);
        p.setPen(QColor(255, 255, 255, 178));
        p.drawText(box.adjusted(8, 0, -8, 0), Qt::AlignCenter, shownText);
    }

    // In edit mode this lightens the tiles that are not selected. It comes before the marks so
    // that they keep their full contrast.
    if (edit && !selected)
        p.drawImage(tile.topLeft(), shapes.veil);

    // Marks.
    if (edit) {
        paintSelectionMark(p, QRectF(tile.left() + 16, tile.top() + 16, 28, 28), selected);
    } else {
        const StatusRow row = statusRow(tile, *entry, progress);
        const QString &pill = row.pill;
        const bool downloading = row.downloading, uploading = row.uploading, readOnly = row.readOnly;
        const QFontMetricsF pillMetrics(font(12, 500));
        p.save();
        // Moving first and scaling second keeps the row's top left corner 16 inside the tile at
        // any scale; the figures below are then unscaled ones.
        p.translate(tile.left() + 16, tile.top() + 16);
        p.scale(row.scale, row.scale);
        double x = 0;
        const double y = 0;
        if (downloading) {
            paintRing(p, QPointF(x + 14.5, y + 14.5), progress.download, true);
            x += 29 + 8;
        } else if (uploading) {
            paintRing(p, QPointF(x + 14.5, y + 14.5), progress.upload, false);
            x += 29 + 8;
        } else if (!pill.isEmpty()) {
            paintPill(p, QPointF(x, y + 3.5), pill);
            x += pillMetrics.horizontalAdvance(pill) + 16 + 8;
        }
        if (readOnly)
            paintPill(p, QPointF(x, y + 3.5), tr("Read Only"));
        p.restore();
    }
    if (book && !edit && !isPlaceholder(entry))
        paintDownloadButton(p, downloadButtonRect(cell, entry), book->download);

    // Drawn last, above the cover and band, and moved in by half the pen's width so that it stays
    // inside the tile.
    if (focused) {
        p.setPen(QPen(lightBlue, 4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(tile.adjusted(2, 2, -2, -2), 11, 11);
    }
}

// Paints a row from left to right, with `x` as the running edge: selection mark or margin,
// thumbnail, then text. The download button is placed from the right. A selected row shows its
// tint in place of the focus ring.
void BookTileDelegate::paintList(QPainter &p, const QRect &cell, const BookWrapperPtr &entry, bool focused) const
{
    const bool edit = _model.isEdit();
    const bool selected = _model.isSelected(entry);
    const Book *book = normalBook(*entry);
    const PublishedQuestionBook *question = questionBook(*entry);
    QRectF row = cell;
    if (selected) {
        // Equal at top and bottom, so the row's centre, by which the contents are placed, does not
        // move.
        row.adjust(0, 4, 0, -4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x00, 0x7A, 0xFF, 0x1A));
        p.drawRoundedRect(row, 4, 4);
    } else if (focused) {
        p.setPen(QPen(lightBlue, 4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(row.adjusted(2, 2, -2, -2), 4, 4);
    }
    double x = row.left();
    if (edit) {
        x += 24;
        QRectF mark(x, row.center().y() - 14, 28, 28);
        // The unselected form of paintSelectionMark is a white outline, made to lie on a cover; a
        // row uses a dark outline instead.
        if (!selected) {
            p.setPen(QPen(QColor(0, 0, 0, 0x61), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(mark.adjusted(1, 1, -1, -1));
        } else {
            paintSelectionMark(p, mark, true);
        }
        x += 28 + 24;
    } else {
        x += 16;
    }
    const QRectF thumb(x, row.center().y() - 19.5, 52, 39);
    QPainterPath clip;
    clip.addRoundedRect(thumb, 2, 2);
    p.save();
    // Keeps the cover, the dimming and the ring inside the thumbnail's rounded corners. The
    // restore after the ring ends the clip, or the text would be cut off too.
    p.setClipPath(clip);
    p.fillRect(thumb, QColor(0xDD, 0xE3, 0xEA));
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const ShownCover shown = shownCover(*entry);
    const QImage cover = _covers.cover(shown.path, shown.version, (thumb.size() * dpr).toSize());
    if (!cover.isNull())
        p.drawImage(thumb, cover);
    const BookTileProgress progress = BookWrapperItemDataController::calculateProgress(*entry);
    // The same rule as in statusRow, written out a second time, so that both views show the same
    // transfer. Change them together.
    const bool downloading = progress.download != 1 && (question || (book && book->download));
    if (downloading || progress.upload != 1) {
        p.fillRect(thumb, black(0x1F));
        paintRing(p, thumb.center(), downloading ? progress.download : progress.upload, downloading);
    }
    p.restore();
    x += 52 + 24;

    const bool button = book && !edit && !isPlaceholder(entry);
    // Leaves room for a gap of 16, the button's 29 and a margin of 16. In a row 400 wide the text
    // ends at 339 and the button starts at 355. A row too narrow for this gets a text box of width
    // zero, not a negative one.
    const double right = row.right() - (button ? 16 + 29 + 16 : 16);
    const QRectF textBox(x, row.top(), std::max(0.0, right - x), row.height());
    const QFont titleFont = font(15, 500, -0.03);
    const QFont descFont = font(13);
    // A question book gets no second line in the list, so its title is centred alone.
    const QString description = book ? book->description() : QString();
    const QFontMetricsF tm(titleFont), dm(descFont);
    const double h = tm.height() + (description.isEmpty() ? 0 : dm.height());
    double y = textBox.top() + (textBox.height() - h) / 2;
    p.setPen(Qt::black);
    p.setFont(titleFont);
    p.drawText(QRectF(textBox.left(), y, textBox.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(listTitle(*entry), Qt::ElideRight, textBox.width()));
    if (!description.isEmpty()) {
        p.setPen(QColor(0, 0, 0, 97));
        p.setFont(descFont);
        p.drawText(QRectF(textBox.left(), y + tm.height(), textBox.width(), dm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, dm.elidedText(description, Qt::ElideRight, textBox.width()));
    }
    if (button)
        paintDownloadButton(p, downloadButtonRect(cell, entry), book->download);
    // `x` is now the left edge of the text, so the dividing line starts there and not under the
    // thumbnail. A selected row has its tint and goes without the line.
    if (!selected) {
        p.setPen(QPen(QColor(0, 0, 0, 0x1F), 0.5));
        p.drawLine(QPointF(x, row.bottom()), QPointF(row.right(), row.bottom()));
    }
}
