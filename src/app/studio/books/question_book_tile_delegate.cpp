/*
 * Turns one model row into the Content that QuestionBookTilePainter draws, and defines the cell
 * and card geometry the grid works with. The width stored by setTile() feeds sizeHint(),
 * tileRect() and the choice of a detail line, so it has to be set before the grid asks for a cell
 * size. Covers are requested from the shared cache during painting; a null image is drawn as a
 * plain card, and the grid repaints when the cache reports a cover ready.
 */
#include "app/studio/books/question_book_tile_delegate.h"

#include "app/kit/thumbnails/book_cover_cache.h"
#include "app/studio/books/question_book_grid_model.h"
#include "app/studio/books/question_book_labels.h"
#include "app/studio/books/question_book_tile_painter.h"
#include "app/studio/books/question_books_tab_logic.h"
#include "l10n/app_localizations.h"

#include <QPainter>

#include <cmath>

QuestionBookTileDelegate::QuestionBookTileDelegate(BookCoverCache &covers, QObject *parent)
    : QStyledItemDelegate(parent), _covers(covers)
{
}

void QuestionBookTileDelegate::setTile(double width, double titleFontSize)
{
    _width = width;
    _titleFontSize = titleFontSize;
}

QSize QuestionBookTileDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    const QSizeF tile = QuestionBooksTabLogic::tileSize(_width);
    // Rounded up so that a fractional tile still fits: 366.5 wide gives 367 + 2 * 12 = 391.
    return QSize(int(std::ceil(tile.width())) + 2 * margin, int(std::ceil(tile.height())) + 2 * margin);
}

QRectF QuestionBookTileDelegate::tileRect(const QRect &cell) const
{
    const QSizeF tile = QuestionBooksTabLogic::tileSize(_width);
    return QRectF(QPointF(cell.left() + margin, cell.top() + margin), tile);
}

void QuestionBookTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    const QRectF card = tileRect(option.rect);
    QuestionBookTilePainter::Content content;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The cover is requested in device pixels to stay sharp: a card 366 wide at a ratio of 2 asks
    // for 732.
    const QSize pixels = (card.size() * dpr).toSize();
    content.cover = _covers.cover(index.data(QuestionBookGridModel::CoverPathRole).toString(),
                                  index.data(QuestionBookGridModel::CoverVersionRole).toString(), pixels);
    content.cover.setDevicePixelRatio(dpr);
    const QVariant type = index.data(QuestionBookGridModel::TypeRole);
    // Without this check a row with no type would be labelled as a questionnaire, the fallback of
    // typeLabel().
    if (!type.isNull())
        content.typeLabel = QuestionBookLabels::typeLabel(type.toString());
    const QString title = index.data(Qt::DisplayRole).toString();
    content.title = title.isEmpty() ? QStringLiteral("Title") : title;
    // When left empty, the painter centres the title alone in the strip.
    if (QuestionBooksTabLogic::showsDetailLine(_width))
        content.detailLine = QuestionBookLabels::detailLine(index.data(QuestionBookGridModel::TimeRole).toString(),
                                                               index.data(QuestionBookGridModel::QuestionCountRole).toInt());
    content.titleFontSize = _titleFontSize;
    // A missing value converts to 0 and so gets no mark, like any number other than 1 and 2.
    switch (index.data(QuestionBookGridModel::PublishedRole).toInt()) {
    case 1:
        content.published = QuestionBookTilePainter::PublishedMark::Unchanged;
        break;
    case 2:
        content.published = QuestionBookTilePainter::PublishedMark::Changed;
        break;
    default:
        break;
    }
    const bool selected = index.data(QuestionBookGridModel::SelectedRole).toBool();
    // Outside the edit mode the marks stay off, even for a row whose SelectedRole is still true.
    if (_edit) {
        content.selection = selected ? QuestionBookTilePainter::SelectionMark::Selected
                                     : QuestionBookTilePainter::SelectionMark::Unselected;
        content.veiled = !selected;
    }
    content.focused = option.state.testFlag(QStyle::State_HasFocus);
    QuestionBookTilePainter::paint(*painter, card, content);
}
