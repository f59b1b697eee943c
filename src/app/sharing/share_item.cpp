/*
 * Shows the model's shared books as a list of painted rows and turns clicks, keys and sideways
 * drags into requests to edit, show a QR code or stop sharing. ShareItem computes a row's geometry
 * once and caches it by row number; the same rectangles then serve the row's height, its painting
 * and the hit tests of ShareItemList. The cache is dropped on a model reset, a new width or a
 * change of narrow mode, so ShareItemRows::reset() has to follow a change to the shared books.
 * Requests leave as signals carrying a row number; no book is changed here.
 */
#include "app/sharing/share_item.h"

#include "app/kit/controls/control_icon.h"
#include "app/kit/thumbnails/book_cover_cache.h"
#include "app/kit/thumbnails/default_cover.h"
#include "app/sharing/share_visuals.h"
#include "sharing/avatar_cache.h"
#include "sharing/share_book_row.h"
#include "sharing/share_model.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>

namespace {
constexpr int itemTopSpace = 24;
constexpr int itemBottomGap = 24;
constexpr int itemActionsWidth = 79;
constexpr int itemChipHeight = 26;
constexpr int itemChipSpacing = 12;
constexpr int itemQrSide = 28;
// A move this far sideways (and more sideways than down) starts a drag.
constexpr int itemDragStart = 8;

// `text` broken into at most `maxLines` lines of `width`, the last one cut
// with an ellipsis when the text goes on.
QStringList itemWrappedLines(const QString &text, const QFont &font, int width, int maxLines)
{
    QStringList lines;
    // Callers clamp a negative width to 0, so a column without room gives no lines, and its block
    // gets no height.
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const bool last = lines.size() == maxLines - 1;
        const int end = line.textStart() + line.textLength();
        if (last && end < text.size()) {
            const QFontMetrics metrics(font);
            lines << metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
        } else {
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
        }
    }
    layout.endLayout();
    return lines;
}

// Measured by layOut and drawn by paint; both need the same string, or the QR button would not sit
// right after the text.
QString itemAccessCodeText() { return QCoreApplication::translate("SharePage", "Shared by Access Code"); }

QColor itemLineColour() { return QColor(0, 0, 0, 31); }
} // namespace

// ---------------------------------------------------------------- rows

ShareItemRows::ShareItemRows(ShareModel &model, QObject *parent) : QAbstractListModel(parent), _model(model) {}

int ShareItemRows::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(_model.sharedBooks.size());
}

QVariant ShareItemRows::data(const QModelIndex &index, int role) const
{
    const SharingBook *found = book(index.row());
    if (!found || !index.isValid())
        return {};
    // Only the title is offered, as text for display and accessibility. The painting does not come
    // through here; ShareItem takes the whole record from book().
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return ShareBookRow::of(*found).title;
    return {};
}

const SharingBook *ShareItemRows::book(int row) const
{
    // The sign is tested before the cast, since row -1 of an invalid index would wrap to a huge
    // size_t. The pointer leads into sharedBooks itself, so it must not be kept across a change to
    // that container.
    return row >= 0 && size_t(row) < _model.sharedBooks.size() ? &_model.sharedBooks[size_t(row)] : nullptr;
}

void ShareItemRows::reset()
{
    // Rows are read live from the model, so there is nothing to reload. The pair is here for its
    // signals: modelReset makes ShareItem drop its cached geometry and ShareItemList forget the
    // open pane and the press, all of which are keyed by row number.
    beginResetModel();
    endResetModel();
}

// ---------------------------------------------------------------- painting

ShareItem::ShareItem(ShareItemRows *rows, ShareItemList *view)
    : QStyledItemDelegate(view), _rows(rows), _view(view), _covers(new BookCoverCache(16ll * 1024 * 1024, this))
{
    _textFont = view->font();
    _textFont.setPixelSize(17);
    _editIcon = controlIcon(QStringLiteral(":/icons/edit.svg"), 24, QColor(0x0A, 0x7A, 0xFF));
    _qrIcon = controlIcon(QStringLiteral(":/icons/qr_code.svg"), itemQrSide, QColor(0x0A, 0x7A, 0xFF));
    _delIcon = controlIcon(QStringLiteral(":/icons/delete.svg"), 22, Qt::white);
    setNarrow(false);
    // A cover may become ready after its row was painted with the default one; the repaint puts it
    // in.
    connect(_covers, &BookCoverCache::coverReady, view, [view] { view->viewport()->update(); });
    connect(rows, &QAbstractItemModel::modelReset, this, &ShareItem::invalidate);
}

ShareItem::~ShareItem() = default;

void ShareItem::setNarrow(bool narrow)
{
    // A negative width with an empty cache means nothing is laid out yet. The constructor's
    // setNarrow(false) relies on this to set the title font although the mode does not change. The
    // same state follows invalidate(), where a repeated call merely sets the font again.
    const bool first = _laidOutWidth < 0 && _geometry.isEmpty();
    if (narrow == _narrow && !first)
        return;
    _narrow = narrow;
    _titleFont = _view->font();
    _titleFont.setPixelSize(narrow ? 15 : 17);
    _titleFont.setWeight(QFont::Medium);
    invalidate();
}

void ShareItem::invalidate()
{
    // No viewport width equals -1, so the next geometry() call takes up the current width.
    // References handed out by geometry() end here.
    _geometry.clear();
    _laidOutWidth = -1;
}

QRect ShareItem::rowRect(const QRect &itemRect) const
{
    // Rows stop growing at maxWidth and are then centred: a viewport 100 wider than maxWidth
    // leaves 50 on either side. Painting and hit tests both start from this rectangle.
    const int available = _view->viewport()->width();
    const int width = std::min(maxWidth, available);
    return QRect((available - width) / 2, itemRect.top(), width, itemRect.height());
}

const ShareItemGeometry &ShareItem::geometry(int row) const
{
    const int width = std::min(maxWidth, _view->viewport()->width());
    // Line breaks, chip positions and heights all depend on the width, so rows laid out for
    // another width are dropped together. The returned reference points into the cache and lasts
    // only until the cache changes.
    if (width != _laidOutWidth) {
        _geometry.clear();
        _laidOutWidth = width;
    }
    auto found = _geometry.find(row);
    if (found == _geometry.end()) {
        const SharingBook *book = _rows->book(row);
        found = _geometry.insert(row, book ? layOut(*book, width) : ShareItemGeometry{});
    }
    return found.value();
}

ShareItemGeometry ShareItem::layOut(const SharingBook &book, int width) const
{
    // All rectangles are relative to the row's own top left corner; paint and partRect add the
    // row's position and the swipe offset. In wide mode the sharing block stands to the right of
    // the title, in narrow mode below it.
    ShareItemGeometry g;
    g.width = width;
    const ShareBookRow shown = ShareBookRow::of(book);
    g.coverPath = shown.coverPath.value_or(QString());
    g.coverFallback = defaultCoverResource(shown.defaultCover);

    const int top = itemTopSpace;
    g.cover = QRect(_narrow ? 16 : 8, top, 52, 39);
    // Text starts at 84 in both modes: 16 + 52 + 16 when narrow, 8 + 52 + 24 when wide. The + 1 is
    // needed because QRect::right() is the last pixel inside.
    const int textLeft = g.cover.right() + 1 + (_narrow ? 16 : 24);
    const int actionsLeft = width - itemActionsWidth;
    g.rule = QRect(actionsLeft - 1, top, 1, 24);
    g.editButton = QRect(width - 16 - 28, top, 28, 28);
    // For a wide row of 600 the rule stands at 520, which leaves 520 - 84 = 436. The title column
    // takes 218 of it, and the sharing block runs from 302 to 512.
    const int region = std::max(0, g.rule.left() - textLeft);

    // The title block.
    const int titleWidth = _narrow ? region : region / 2;
    const QFontMetrics titleMetrics(_titleFont);
    g.titleLines = itemWrappedLines(shown.title, _titleFont, std::max(0, titleWidth - 8), _narrow ? 4 : 2);
    g.title = QRect(textLeft, top, titleWidth - 8, int(g.titleLines.size()) * titleMetrics.lineSpacing());
    // The first free pixel below the title. A title without lines has height 0 and gives back
    // `top`.
    int titleBottom = g.title.bottom() + 1;
    if (!_narrow) {
        g.descriptionLines = itemWrappedLines(shown.description, _textFont, std::max(0, titleWidth - 8), 2);
        const QFontMetrics textMetrics(_textFont);
        g.description = QRect(textLeft, titleBottom + 2, titleWidth - 8,
                              int(g.descriptionLines.size()) * textMetrics.lineSpacing());
        // An empty description would otherwise still count its gap of 2 and push the bottom down.
        if (!g.descriptionLines.isEmpty())
            titleBottom = g.description.bottom() + 1;
    }

    // The shared-with block.
    const int blockLeft = _narrow ? textLeft : textLeft + titleWidth;
    const int blockTop = _narrow ? titleBottom + 12 : top;
    const int blockRight = g.rule.left() - 8; // exclusive
    const QFontMetrics chipMetrics(_textFont);
    int blockBottom = blockTop;
    // Sharing by access code is inferred from the lack of groups and users; no code is looked at.
    if (book.sharedGroups.empty() && book.sharedUsers.empty()) {
        g.byAccessCode = true;
        const QString text = itemAccessCodeText();
        // The text gives way before the button does. In a block from 302 to 512 it gets at most
        // 210 - 16 - 28 = 166, so the button ends exactly at 512.
        const int textWidth = std::min(chipMetrics.horizontalAdvance(text) + 1,
                                       std::max(0, blockRight - blockLeft - 16 - itemQrSide));
        g.accessCodeText = QRect(blockLeft, blockTop, textWidth, itemQrSide);
        g.qrButton = QRect(blockLeft + textWidth + 16, blockTop, itemQrSide, itemQrSide);
        blockBottom = blockTop + itemQrSide;
    } else {
        int x = blockLeft;
        int y = blockTop;
        const auto place = [&](const QString &text, const QString &name, bool group) {
            // Icon plus gap comes to 32 for groups and users alike; paint repeats these sums to
            // place the text, so they must change together.
            const int lead = group ? 26 + 6 : 24 + 8;
            const int room = std::max(0, blockRight - blockLeft - lead - 8);
            const QString elided = chipMetrics.elidedText(text, Qt::ElideRight, room);
            const int chipWidth = lead + chipMetrics.horizontalAdvance(elided) + 8;
            // Chips flow like words. From 302 to 512, widths 100 and 90 land at 302 and 414; a
            // third of 80 would start at 516, so it wraps to 302, 38 lower. The first chip of a
            // line never wraps, since that would only leave an empty line above it.
            if (x > blockLeft && x + chipWidth > blockRight) {
                x = blockLeft;
                y += itemChipHeight + itemChipSpacing;
            }
            g.chips.push_back({QRect(x, y, chipWidth, itemChipHeight), elided, name, group});
            x += chipWidth + itemChipSpacing;
        };
        for (const SharedGroups &group : book.sharedGroups)
            place(group.groupName.value_or(QString()), QString(), true);
        // The name goes in twice: once as text that may be elided, once whole, because paint looks
        // up the avatar by it. Groups pass no name, as they get a common icon.
        for (const SharingUsers &user : book.sharedUsers)
            place(user.userName.value_or(QString()), user.userName.value_or(QString()), false);
        blockBottom = y + itemChipHeight;
    }

    // Whichever column reaches lowest decides the height. The last + 1 is the pixel line of the
    // divider. With the cover lowest this is 63 + 24 + 1 = 88, unless minHeight is greater.
    const int contentBottom = std::max({g.cover.bottom() + 1, titleBottom, blockBottom, g.editButton.bottom() + 1});
    g.height = std::max(minHeight, contentBottom + itemBottomGap + 1);
    return g;
}

QSize ShareItem::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // The item spans the whole viewport even where the row is narrower, so that paint can fill the
    // margins beside it. Asking for the height is also what usually lays the row out first.
    return {_view->viewport()->width(), geometry(index.row()).height};
}

void ShareItem::watch(SharedAvatar *avatar) const
{
    // paint calls this on every pass; without the set, each repaint would add one more connection
    // to the same avatar.
    if (_watched.contains(avatar))
        return;
    _watched.insert(avatar);
    QWidget *viewport = _view->viewport();
    connect(avatar, &SharedAvatar::changed, viewport, [viewport] { viewport->update(); });
}

void ShareItem::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int row = index.row();
    if (!_rows->book(row))
        return;
    const ShareItemGeometry &g = geometry(row);
    const QRect box = rowRect(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(QRect(0, option.rect.top(), _view->viewport()->width(), option.rect.height()), Qt::white);

    // The action pane behind the row's end, as far as the row is dragged.
    const int offset = _view->swipeOffset(row);
    // The pane's content is placed in a full-width rectangle at the row's right end and clipped to
    // the dragged part. With a pane width of 100 and an offset of 40, the right 40 pixels of it
    // show, and the rest is uncovered as the drag goes on.
    if (offset > 0) {
        const QRect pane(box.right() + 1 - offset, box.top(), offset, box.height() - 1);
        painter->fillRect(pane, QColor(0xE5, 0x39, 0x35));
        painter->setClipRect(pane);
        const QRect centre(pane.right() + 1 - _view->paneWidth(), pane.top(), _view->paneWidth(), pane.height());
        painter->drawPixmap(QPoint(centre.center().x() - 11, centre.center().y() - 22), _delIcon);
        QFont font = _textFont;
        font.setPixelSize(15);
        painter->setFont(font);
        painter->setPen(Qt::white);
        painter->drawText(QRect(centre.left(), centre.center().y() + 2, centre.width(), 22), Qt::AlignCenter,
                          QCoreApplication::translate("SharePage", "Del"));
        // Lifts the pane's clip and sets one for the row's content, which slides left by the
        // offset and would otherwise run into the margin. Clip rectangles use the painter's
        // current coordinates, so this has to come before the translate.
        painter->setClipping(false);
        painter->setClipRect(QRect(box.left(), box.top(), box.width() - offset, box.height()));
    }
    // From here on the coordinates are those of layOut. partRect applies the same shift, which
    // keeps the buttons clickable where they are drawn.
    painter->translate(box.left() - offset, box.top());

    // Cover.
    const QImage cover = g.coverPath.isEmpty() ? QImage() : _covers->cover(g.coverPath, QString(), g.cover.size());
    // The book's own cover comes first, then the default one; if both are null, a plain grey shape
    // is filled.
    const QImage shown = cover.isNull() ? _covers->cover(g.coverFallback, QString(), g.cover.size()) : cover;
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(g.cover), 2, 2);
    if (shown.isNull()) {
        painter->fillPath(rounded, QColor(0xE3, 0xE8, 0xEE));
    } else {
        painter->save();
        // Intersecting keeps the clip of an open pane in force; replacing it would let the cover
        // show outside the row while it is dragged.
        painter->setClipPath(rounded, Qt::IntersectClip);
        painter->drawImage(g.cover, shown);
        painter->restore();
    }
    painter->setPen(QPen(itemLineColour(), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(rounded);

    // Title and description.
    painter->setFont(_titleFont);
    painter->setPen(QColor(0, 0, 0, 222));
    // Must be the line spacing layOut used for the title's height, or the lines would run out of
    // their rectangle. The lines are already broken and elided, so each is drawn as it is.
    const int titleStep = QFontMetrics(_titleFont).lineSpacing();
    for (qsizetype i = 0; i < g.titleLines.size(); ++i)
        painter->drawText(QRect(g.title.left(), g.title.top() + int(i) * titleStep, g.title.width(), titleStep),
                          Qt::AlignLeft | Qt::AlignVCenter, g.titleLines[i]);
    painter->setFont(_textFont);
    const int textStep = QFontMetrics(_textFont).lineSpacing();
    painter->setPen(QColor(0x90, 0x90, 0x90));
    for (qsizetype i = 0; i < g.descriptionLines.size(); ++i)
        painter->drawText(QRect(g.description.left(), g.description.top() + int(i) * textStep, g.description.width(),
                                textStep),
                          Qt::AlignLeft | Qt::AlignVCenter, g.descriptionLines[i]);

    // With whom.
    if (g.byAccessCode) {
        painter->setPen(QColor(0, 0, 0, 204));
        // Elided again here because layOut keeps only the width for this text, not the shortened
        // string.
        painter->drawText(g.accessCodeText, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(_textFont).elidedText(itemAccessCodeText(), Qt::ElideRight, g.accessCodeText.width()));
        painter->drawPixmap(g.qrButton, _qrIcon);
    } else {
        // Only the chips inside the exposed area are drawn: a book shared
        // with thousands of users makes one tall row.
        const QRect exposed = _view->viewport()->rect().translated(offset - box.left(), -box.top());
        for (const ShareItemGeometry::Chip &chip : g.chips) {
            // Chips are in row coordinates, so `exposed` is the viewport moved by the reverse of
            // the painter's translation: for a row whose top is at -5000 it begins at 5000.
            // Skipped chips also ask for no avatar.
            if (!chip.rect.intersects(exposed))
                continue;
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(0xF2, 0xF2, 0xF2));
            painter->drawRoundedRect(chip.rect, 12, 12);
            QRect text = chip.rect;
            if (chip.group) {
                paintGroupIcon(*painter, QRectF(chip.rect.left(), chip.rect.top(), 26, 26));
                text.setLeft(chip.rect.left() + 26 + 6);
            } else {
                SharedAvatar *avatar = _rows->model().avatars().avatar(chip.name);
                // The avatar may change after this pass; watching it brings the repaint that shows
                // the new picture.
                watch(avatar);
                paintAvatar(*painter, QRectF(chip.rect.left() + 1, chip.rect.top() + 1, 24, 24), *avatar);
                text.setLeft(chip.rect.left() + 24 + 8);
            }
            painter->setPen(QColor(0, 0, 0, 204));
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, chip.text);
        }
    }

    // The rule and the edit button.
    painter->fillRect(g.rule, itemLineColour());
    painter->drawPixmap(g.editButton.adjusted(2, 2, -2, -2), _editIcon);
    if (option.state & QStyle::State_HasFocus && _view->hasFocus()) {
        painter->setPen(QPen(QColor(0x4F, 0xC3, 0xF7), 2));
        painter->setBrush(Qt::NoBrush);
        // With a pen 2 wide, the frame reaches the row's edges but ends just above the divider's
        // pixel line.
        painter->drawRect(QRect(1, 1, g.width - 2, option.rect.height() - 3));
    }
    // Drops the translation and the clip as well, so the divider below stays in place while the
    // row is dragged.
    painter->restore();

    // The divider under the row, indented 76.
    painter->fillRect(QRect(box.left() + 76, option.rect.bottom(), box.width() - 76, 1), QColor(0xE0, 0xE0, 0xE0));
}

// ---------------------------------------------------------------- the list

ShareItemList::ShareItemList(ShareItemRows *rows, QWidget *parent) : QListView(parent), _rows(rows)
{
    setObjectName(QStringLiteral("shareList"));
    setModel(rows);
    _items = new ShareItem(rows, this);
    setItemDelegate(_items);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Nothing is ever selected; the current index alone marks the row that keys act on.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(false);
    // Rows differ in height (their chips flow into lines): laid out a batch
    // at a time between turns of the event loop, so thousands of rows never
    // hold the window still.
    setLayoutMode(QListView::Batched);
    setBatchSize(100);
    setResizeMode(QListView::Adjust);
    connect(rows, &QAbstractItemModel::modelReset, this, [this] {
        // These fields hold row numbers of the former list. Kept, they could open a pane or finish
        // a click on a different book.
        _swipeRow = -1;
        _swipeOffset = 0;
        _pressed = false;
        _dragging = false;
    });
}

int ShareItemList::paneWidth() const
{
    // A fifth of the row's width, the same width that rowRect gives the row.
    return std::min(ShareItem::maxWidth, viewport()->width()) / 5;
}

void ShareItemList::openPane(int row)
{
    // One row number and one offset describe the swipe, so opening a pane closes the one open
    // before. Row -1 closes without opening another.
    _swipeRow = row;
    _swipeOffset = row < 0 ? 0 : paneWidth();
    viewport()->update();
}

QRect ShareItemList::partRect(int row, const QRect &part) const
{
    const QModelIndex index = model()->index(row, 0);
    // The empty rectangle contains no point, so callers can hit-test without checking the row or
    // the part first.
    if (!index.isValid() || part.isEmpty())
        return {};
    const QRect box = _items->rowRect(visualRect(index));
    return part.translated(box.left() - swipeOffset(row), box.top());
}

QRect ShareItemList::paneRect(int row) const
{
    const QModelIndex index = model()->index(row, 0);
    // Only the part dragged into view so far, not the full pane.
    const int offset = swipeOffset(row);
    if (!index.isValid() || offset <= 0)
        return {};
    const QRect box = _items->rowRect(visualRect(index));
    return QRect(box.right() + 1 - offset, box.top(), offset, box.height());
}

QRect ShareItemList::editRect(int row) const { return partRect(row, _items->geometry(row).editButton); }

QRect ShareItemList::qrRect(int row) const
{
    const ShareItemGeometry &g = _items->geometry(row);
    return g.byAccessCode ? partRect(row, g.qrButton) : QRect();
}

void ShareItemList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    setFocus(Qt::MouseFocusReason);
    // An open pane: its action stops the sharing; a press anywhere else
    // only closes it.
    if (_swipeRow >= 0 && !_dragging) {
        // Kept in a local because openPane(-1) overwrites _swipeRow. The pane closes before the
        // signal, so a handler that resets the list finds no swipe under way.
        const int open = _swipeRow;
        if (paneRect(open).contains(at) && _swipeOffset >= paneWidth()) {
            openPane(-1);
            emit stopRequested(open);
            return;
        }
        // A press on the open row beside its pane goes on below as an ordinary press, so the row
        // can be dragged shut again.
        if (index.row() != open) {
            openPane(-1);
            return;
        }
    }
    if (index.isValid())
        setCurrentIndex(index);
    _pressed = index.isValid();
    _pressRow = index.row();
    _pressAt = at;
    // A drag continues from where the row stands: from an offset of 100, moving 30 to the right
    // gives 70; from a closed row, moving 40 to the left gives 40.
    _offsetAtPress = swipeOffset(_pressRow);
    _dragging = false;
}

void ShareItemList::mouseMoveEvent(QMouseEvent *event)
{
    if (!_pressed) {
        QListView::mouseMoveEvent(event);
        return;
    }
    const QPoint delta = event->position().toPoint() - _pressAt;
    if (!_dragging) {
        // A move of (-10, 4) starts a drag; (-7, 0) is too short and (-10, -12) too steep. The
        // press stays valid meanwhile, so a later move can still start one.
        if (std::abs(delta.x()) < itemDragStart || std::abs(delta.x()) <= std::abs(delta.y()))
            return;
        _dragging = true;
        _swipeRow = _pressRow;
    }
    // Towards the row's start opens the pane, back closes it; never past
    // the pane's width.
    _swipeOffset = std::clamp(_offsetAtPress - delta.x(), 0, paneWidth());
    viewport()->update();
}

void ShareItemList::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_pressed || event->button() != Qt::LeftButton) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    _pressed = false;
    // With a pane width of 100, an offset of 50 snaps fully open and 49 snaps shut. A drag ends
    // here and never counts as a click.
    if (_dragging) {
        _dragging = false;
        // Past half its width the pane stays open, else it closes.
        openPane(_swipeOffset * 2 >= paneWidth() ? _swipeRow : -1);
        return;
    }
    const QPoint at = event->position().toPoint();
    const int row = indexAt(at).row();
    // A click needs press and release on the same row, so sliding to another row before letting go
    // cancels it.
    if (row < 0 || row != _pressRow)
        return;
    if (editRect(row).contains(at))
        emit editRequested(row);
    else if (qrRect(row).contains(at))
        emit qrRequested(row);
}

void ShareItemList::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A second tap is a tap again, not an edit of the item.
    mousePressEvent(event);
}

void ShareItemList::keyPressEvent(QKeyEvent *event)
{
    // Keys act on the current row, whether or not its pane is open. Without a current row, or for
    // Escape without an open pane, the key goes on to QListView.
    const int row = currentIndex().row();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (row >= 0) {
            emit editRequested(row);
            return;
        }
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (row >= 0) {
            openPane(-1);
            emit stopRequested(row);
            return;
        }
        break;
    case Qt::Key_Escape:
        if (_swipeRow >= 0) {
            openPane(-1);
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

QMenu *ShareItemList::contextMenuFor(int row, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // The menu deletes itself when closed, so a caller must not use it after that. For a row
    // without a book it comes back empty, never null.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (!_rows->book(row))
        return menu;
    menu->addAction(QCoreApplication::translate("SharePage", "Edit"), this, [this, row] { emit editRequested(row); });
    // Offered on the same condition under which the row shows its QR button.
    if (_items->geometry(row).byAccessCode)
        menu->addAction(QCoreApplication::translate("SharePage", "Show QR Code"), this,
                        [this, row] { emit qrRequested(row); });
    menu->addAction(QCoreApplication::translate("SharePage", "Stop sharing"), this, [this, row] {
        openPane(-1);
        emit stopRequested(row);
    });
    return menu;
}

void ShareItemList::contextMenuEvent(QContextMenuEvent *event)
{
    // A menu opened from the keyboard belongs to the current row and appears at its centre, since
    // the mouse may be anywhere.
    const QModelIndex index = event->reason() == QContextMenuEvent::Keyboard ? currentIndex() : indexAt(event->pos());
    if (!index.isValid())
        return;
    setCurrentIndex(index);
    QMenu *menu = contextMenuFor(index.row(), this);
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? visualRect(index).center() : event->pos();
    menu->popup(viewport()->mapToGlobal(at));
}

void ShareItemList::resizeEvent(QResizeEvent *event)
{
    // The old geometry goes before QListView lays its items out for the new size. The pane closes
    // too, because its stored offset was measured against the former pane width.
    _items->invalidate();
    openPane(-1);
    QListView::resizeEvent(event);
}
