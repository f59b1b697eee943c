/*
 * Measures and paints each kind of row the item list model holds. sizeHint() and paint() look up
 * the same child by row and must agree on fonts, wrap width and insets, because the view reserves
 * the space from one and draws with the other. Headline rows and their icons share a width limit
 * of 580, however wide the view is. File tiles have a fixed height and take their picture from an
 * optional source, with a text label when there is none.
 */
#include "app/sections/items/item_tile_delegate.h"

#include "app/sections/items/item_model.h"
#include "app/sections/items/item_list_model.h"
#include "app/sections/section_tile_delegate.h"
#include "app/kit/controls/control_icon.h"
#include "l10n/app_localizations.h"
#include "books/attachments.h"
#include "books/file.h"
#include "books/headline.h"

#include <QPainter>
#include <QPainterPath>

namespace {
QFont font(int pixelSize, int weight = QFont::Normal)
{
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QString description(const Headline &h)
{
    QString text = h.headlineDescription.value_or(QString());
    // The pair goes first: replacing single "\r" before it would turn "a\r\nb" into "a\n\nb", a
    // blank line too many.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

int rowTextWidth(int width)
{
    // Leaves room for the left inset and the two icons. In a row of 580 or more the text is 484
    // wide, starts at 16 and ends at 500, just before the edit icon at 504.
    return std::min(width, 580) - 96;
}
} // namespace

ItemTileDelegate::ItemTileDelegate(ItemListModel *model, std::function<int()> rowWidth, QObject *parent)
    : QStyledItemDelegate(parent), model_(model), rowWidth_(std::move(rowWidth))
{
}

QRect ItemTileDelegate::editIconRect(const QRect &row)
{
    // The icon hangs on the right edge of the capped card, not of the row: in a row 900 wide
    // starting at 0 it covers 504 to 532.
    const int right = row.left() + std::min(row.width(), 580);
    return QRect(right - 76, row.top() + 16, 28, 28);
}

QRect ItemTileDelegate::deleteIconRect(const QRect &row)
{
    // Needs the same limit as editIconRect(). In that 900 wide row this icon starts at 540, 8
    // pixels after the edit icon ends.
    const int right = row.left() + std::min(row.width(), 580);
    return QRect(right - 40, row.top() + 16, 28, 28);
}

QSize ItemTileDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const auto *c = model_->child(index.row());
    if (!c)
        return {};
    // The lower limit keeps the headline's text width above zero: 100 - 96 leaves 4.
    const int width = std::max(100, rowWidth_());
    switch (c->kind) {
    case ItemListModel::Kind::File:
        return QSize(int(model_->itemWidth()), tileHeight);
    case ItemListModel::Kind::Insert:
        return QSize(width, 44);
    case ItemListModel::Kind::Divider:
        return QSize(width, 1);
    case ItemListModel::Kind::Headline: {
        const Headline &h = *c->item->headline;
        const int textWidth = rowTextWidth(width);
        // The height of 10000 is only room to wrap in; the height of the returned rectangle is
        // what counts.
        const QRect title = QFontMetrics(font(22, QFont::Bold))
                                .boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap,
                                              h.headlineTitle.value_or(QString()));
        const QString text = description(h);
        const int body = text.isEmpty() ? 0
                                        : QFontMetrics(font(15)).boundingRect(QRect(0, 0, textWidth, 10000),
                                                                              Qt::TextWordWrap, text).height() + 4;
        // A title 27 high without description needs 27 + 0 + 24 = 51 and is raised to 60. With a
        // description 40 high, body is 44 and the row becomes 95.
        return QSize(width, std::max(60, title.height() + body + 24));
    }
    }
    return {};
}

void ItemTileDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *c = model_->child(index.row());
    if (!c)
        return;
    // Pen, brush, font and the clip set for file tiles must not carry over to the next row
    // painted, so every path below has to reach restore().
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const bool edit = model_->isEdit();
    switch (c->kind) {
    case ItemListModel::Kind::Divider:
        p->fillRect(QRect(r.left(), r.top(), r.width(), 1), QColor(0xE0, 0xE0, 0xE0));
        break;
    case ItemListModel::Kind::Insert: {
        const QString text = tr("Insert Headline or Add file in this place.");
        const QFont f = font(14);
        // The text is drawn 40 from the left of the box and 8 from its right, which takes 48 of
        // the 56; the other 8 are slack. In a narrow row the box shrinks to the row.
        const int w = QFontMetrics(f).horizontalAdvance(text) + 56;
        const QRect box(r.left(), r.top() + 4, std::min(w, r.width()), r.height() - 8);
        p->setPen(QPen(QColor(0x00, 0x7A, 0xFF), 1, Qt::DashLine));
        p->setBrush(QColor(0x00, 0x7A, 0xFF, 14));
        // Moved in by half a pixel, the one pixel wide outline lies on whole pixels and stays
        // inside the box.
        p->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p->drawPixmap(box.left() + 12, box.center().y() - 10, controlIcon(QStringLiteral(":/icons/add.svg"), 20, QColor(0x00, 0x7A, 0xFF)));
        p->setPen(QColor(0x00, 0x5A, 0xC0));
        p->setFont(f);
        p->drawText(box.adjusted(40, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        break;
    }
    case ItemListModel::Kind::Headline: {
        const Headline &h = *c->item->headline;
        const QRect row(r.left(), r.top(), std::min(r.width(), 580), r.height());
        if (edit) {
            p->setPen(QPen(QColor(0, 0, 0, 30), 1));
            p->setBrush(Qt::white);
            p->drawRoundedRect(QRectF(row).adjusted(1, 1, -1, -1), 6, 6);
        }
        const QColor colour = SectionTileDelegate::bookmarkColor(h.headlineColor);
        // Font, wrap width and flags repeat those in sizeHint(); changed in one place only, the
        // text would overrun the row or leave a gap.
        const int textWidth = rowTextWidth(r.width());
        p->setPen(colour);
        p->setFont(font(22, QFont::Bold));
        const QRect titleRect = p->boundingRect(QRect(row.left() + 16, row.top() + 10, textWidth, 10000),
                                                Qt::TextWordWrap, h.headlineTitle.value_or(QString()));
        p->drawText(titleRect, Qt::TextWordWrap, h.headlineTitle.value_or(QString()));
        const QString text = description(h);
        if (!text.isEmpty()) {
            p->setFont(font(15));
            // Placed from the measured bottom of the title, so the description moves down when the
            // title wraps onto more lines.
            p->drawText(QRect(row.left() + 16, titleRect.bottom() + 4, textWidth, row.bottom() - titleRect.bottom()),
                        Qt::TextWordWrap, text);
        }
        if (edit) {
            // Without edit rights the icons are still drawn, only paler.
            const QColor icon = model_->canEdit() ? QColor(0x62, 0x72, 0x81) : QColor(0xB0, 0xB0, 0xB0);
            p->drawPixmap(editIconRect(r).topLeft(), controlIcon(QStringLiteral(":/icons/edit.svg"), 28, icon));
            p->drawPixmap(deleteIconRect(r).topLeft(), controlIcon(QStringLiteral(":/icons/delete.svg"), 28, icon));
        }
        break;
    }
    case ItemListModel::Kind::File: {
        const File &file = *c->item->file;
        const bool selected = model_->isSelected(c->item);
        const bool focused = option.state.testFlag(QStyle::State_HasFocus);
        const QRectF card = QRectF(r).adjusted(2, 2, -2, -2);
        // The preview marks the focused tile with a wider border.
        const int ring = model_->isPreview() ? 4 : 3;
        p->setPen(QPen(focused ? QColor(0x8C, 0xC8, 0xFF) : QColor(0, 0, 0, 40), focused ? ring : 1));
        p->setBrush(Qt::white);
        p->drawRoundedRect(card, 6, 6);
        QPainterPath clip;
        clip.addRoundedRect(card, 6, 6);
        // Set after the border is drawn, so the border keeps its full width while the title,
        // picture and veil are cut to the rounded corners.
        p->setClipPath(clip);
        p->setPen(Qt::black);
        p->setFont(font(14, QFont::Medium));
        const QRect titleRect(r.left() + 10, r.top() + 4, r.width() - 20, 44);
        const QString title = file.title.value_or(QString());
        const QFontMetrics metrics(font(14, QFont::Medium));
        // Two lines at most, the second cut with an ellipsis.
        QString first = title, second;
        if (metrics.horizontalAdvance(title) > titleRect.width()) {
            // Takes off one character at a time until the first line fits, without looking for a
            // word boundary. A tile 180 wide has 160 for the title. If not even one character
            // fits, cut ends at 0 and the whole title goes to the second line, elided.
            int cut = title.size();
            while (cut > 0 && metrics.horizontalAdvance(title.left(cut)) > titleRect.width())
                --cut;
            first = title.left(cut);
            second = metrics.elidedText(title.mid(cut), Qt::ElideRight, titleRect.width());
        }
        p->drawText(QRect(titleRect.left(), titleRect.top(), titleRect.width(), 22), Qt::AlignLeft | Qt::AlignVCenter, first);
        if (!second.isEmpty())
            p->drawText(QRect(titleRect.left(), titleRect.top() + 22, titleRect.width(), 22), Qt::AlignLeft | Qt::AlignVCenter, second);
        // Starts below the 4 + 44 pixels of the title and is 172 high, so it ends at 220 of the
        // tile's 222 and leaves the card's inset of 2 free.
        const QRect preview(r.left() + 2, r.top() + 48, r.width() - 4, 174 - 2);
        p->fillRect(preview, QColor(0xF5, 0xF5, 0xF5));
        // An unset source and a source without a picture both give a null pixmap, which leads to
        // the text label below.
        const QPixmap picture = thumbnails_ ? thumbnails_(c->item->file, preview.size()) : QPixmap();
        if (!picture.isNull()) {
            // Keeps the proportions: a 400 x 200 picture in a 176 x 172 preview becomes 176 x 88
            // and is then centred.
            const QPixmap scaled = picture.scaled(preview.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            p->drawPixmap(preview.center() - QPoint(scaled.width() / 2, scaled.height() / 2), scaled);
        } else {
            p->setPen(QColor(0x44, 0x55, 0x66));
            p->setFont(font(16, QFont::DemiBold));
            // A type of "pdf" is shown as "PDF"; a missing or empty type as "FILE".
            const QString kind = file.attachmentType.value_or(QString()).isEmpty() ? QStringLiteral("FILE")
                                                                                    : file.attachmentType->toUpper();
            p->drawText(preview, Qt::AlignCenter, kind);
        }
        if (edit) {
            // Painted over the picture, so that in edit mode unselected files look faded and
            // selected ones keep their full colour.
            if (!selected)
                p->fillRect(preview, QColor(255, 255, 255, 120));
            const QPointF centre = preview.center();
            const QRectF circle(centre.x() - 16, centre.y() - 16, 32, 32);
            if (selected) {
                p->setPen(Qt::NoPen);
                p->setBrush(QColor(0x00, 0x7A, 0xFF));
                p->drawEllipse(circle);
                p->drawPixmap(int(centre.x()) - 10, int(centre.y()) - 10, controlIcon(QStringLiteral(":/icons/check.svg"), 20, Qt::white));
            } else {
                p->setPen(QPen(QColor(0x9B, 0x9B, 0x9B), 1.5));
                p->setBrush(QColor(255, 255, 255, 220));
                p->drawEllipse(circle);
            }
        }
        break;
    }
    }
    p->restore();
}
