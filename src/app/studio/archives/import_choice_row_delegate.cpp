/*
 * Draws one import-choice row and turns clicks on it into choices. paint() places the pieces from
 * left to right with a running x: segments, type icon, title, age tag. Painting and hit-testing
 * both take their rectangle from segmentBox(), so a click meets the segment that was drawn there.
 * The delegate stores no choice: a click goes out through the callback, and the highlighted
 * segment is read from the model at each paint.
 */
#include "app/studio/archives/import_choice_row_delegate.h"

#include "app/kit/controls/control_icon.h"
#include "app/studio/archives/import_choice_model.h"
#include "app/studio/library/question_card_delegate.h"
#include "app/studio/home/studio_style.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// The margin at both ends of a row; gap below separates the control, the icon and the title.
constexpr int side = 16;
constexpr int gap = 12;
constexpr int segmentHeight = 30;
constexpr int textSize = 15;
} // namespace

ImportChoiceRowDelegate::ImportChoiceRowDelegate(QStringList labels, int width, std::function<void(int, int)> choose,
                                                 QObject *parent)
    : QStyledItemDelegate(parent), _labels(std::move(labels)), _width(width), _choose(std::move(choose))
{
}

QSize ImportChoiceRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight};
}

QRect ImportChoiceRowDelegate::segmentBox(const QRect &cell) const
{
    // QRect::center() rounds down, hence the added 1: in a cell with top 0 and height 60 the
    // centre is 29, so the box starts at 29 - 15 + 1 = 15 and leaves 15 pixels above and below.
    return {cell.left() + side, cell.center().y() - segmentHeight / 2 + 1, _width * int(_labels.size()),
            segmentHeight};
}

void ImportChoiceRowDelegate::paintSegments(QPainter *painter, const QRect &box, const QStringList &labels,
                                            int current)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel so that the outline, one unit wide, stays inside the box and falls
    // on whole pixels.
    const QRectF outer = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(QPen(QColor(0xC7, 0xC7, 0xCC), 1));
    painter->setBrush(QColor(0xE5, 0xE5, 0xEA));
    painter->drawRoundedRect(outer, 7, 7);
    const int count = int(labels.size());
    const double width = count > 0 ? double(box.width()) / count : 0;
    // The largest size up to 13 at which every label fits its segment.
    int size = 13;
    // Sizes 13, 12 and 11 are measured; 10 is taken without a test, and the eliding below cuts
    // what still does not fit. A segment of 60 pixels has room for a label of up to 54.
    for (; size > 10; --size) {
        const QFontMetrics metrics(StudioStyle::font(size, QFont::Medium));
        bool fits = true;
        for (const QString &label : labels)
            fits = fits && metrics.horizontalAdvance(label) <= width - 6;
        if (fits)
            break;
    }
    painter->setFont(StudioStyle::font(size, QFont::Medium));
    for (int i = 0; i < count; ++i) {
        const QRectF segment(box.left() + i * width, box.top(), width, box.height());
        // A current of -1 matches no segment, so all of them are drawn dimmed.
        if (i == current) {
            painter->setPen(QPen(QColor(0xD1, 0xD1, 0xD6), 1));
            painter->setBrush(Qt::white);
            painter->drawRoundedRect(segment.adjusted(2, 2, -2, -2), 6, 6);
            painter->setPen(Qt::black);
        } else {
            painter->setPen(QColor(0x8E, 0x8E, 0x93));
        }
        const QFontMetrics metrics(painter->font());
        painter->drawText(segment, Qt::AlignCenter,
                          metrics.elidedText(labels[i], Qt::ElideRight, int(segment.width()) - 4));
    }
    painter->restore();
}

int ImportChoiceRowDelegate::segmentAt(const QRect &box, int count, const QPoint &point)
{
    if (count <= 0 || !box.contains(point))
        return -1;
    // Scales the offset to an index: with three segments in 180 pixels, offset 59 gives 177 / 180
    // = 0 and offset 60 gives 180 / 180 = 1. Multiplying before dividing keeps the integer result
    // exact.
    return qBound(0, (point.x() - box.left()) * count / qMax(1, box.width()), count - 1);
}

int ImportChoiceRowDelegate::paintAgeTag(QPainter *painter, int x, int centreY, const QString &text)
{
    if (text.isEmpty())
        return 0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QFont font = StudioStyle::font(12, QFont::Medium);
    const QFontMetrics metrics(font);
    // Seven pixels of padding on each side of the text; paint() counts the same 14 when it
    // reserves room, so the two must change together.
    const int width = metrics.horizontalAdvance(text) + 14;
    const QRect tag(x, centreY - 10, width, 20);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0xE8, 0xF1, 0xFF));
    painter->drawRoundedRect(tag, 10, 10);
    painter->setFont(font);
    painter->setPen(StudioStyle::active);
    painter->drawText(tag, Qt::AlignCenter, text);
    painter->restore();
    return width;
}

void ImportChoiceRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect cell = option.rect;
    painter->fillRect(cell, Qt::white);
    // The focus tint goes down right after the white ground, so it lies behind the pieces painted
    // later.
    if ((option.state & QStyle::State_HasFocus) && option.widget && showsFocusRing(option.widget))
        painter->fillRect(cell, QColor(0x00, 0x7A, 0xFF, 22));
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;

    const QRect box = segmentBox(cell);
    paintSegments(painter, box, _labels, index.data(ImportChoiceModel::SegmentRole).toInt());
    // QRect::right() is the last pixel inside, so 1 is added to step past it: with the cell at 0
    // and three segments of 60, right() is 195 and x becomes 208.
    int x = box.right() + 1 + gap;

    const QString type = index.data(ImportChoiceModel::TypeRole).toString();
    if (!type.isEmpty()) {
        QuestionCardDelegate::paintTypeIcon(painter,
                                            QRect(x, cell.center().y() - iconSize / 2 + 1, iconSize, iconSize), type,
                                            dpr);
        x += iconSize + gap;
    }

    const QString age = index.data(ImportChoiceModel::AgeRole).toString();
    const QFont tagFont = StudioStyle::font(12, QFont::Medium);
    // The tag's room is taken off before the title is cut, so a long title cannot push the tag
    // out: its text, 14 of padding and 8 between title and tag.
    const int tagRoom = age.isEmpty() ? 0 : QFontMetrics(tagFont).horizontalAdvance(age) + 14 + 8;
    const QFont font = StudioStyle::font(textSize);
    const QFontMetrics metrics(font);
    QString title = index.data(Qt::DisplayRole).toString();
    // A line break would put part of the title on a second line, so it becomes a space.
    title.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The floor of 20 keeps the width positive in a cell too narrow for all the pieces.
    const int room = qMax(20, cell.right() - side - x - tagRoom);
    const QString shown = metrics.elidedText(title, Qt::ElideRight, room);
    painter->setFont(font);
    painter->setPen(Qt::black);
    painter->drawText(QRect(x, cell.top(), room, cell.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    // Advances by the text as shown, after cutting, so the tag follows a short title closely
    // instead of standing at the right edge.
    x += metrics.horizontalAdvance(shown) + 8;
    paintAgeTag(painter, x, cell.center().y() + 1, age);

    // The separator takes the cell's last pixel row and is painted last, so nothing covers it.
    painter->fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), QColor(0xE5, 0xE5, 0xEA));
    painter->restore();
}

bool ImportChoiceRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                          const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const int segment = segmentAt(segmentBox(option.rect), int(_labels.size()), mouse->position().toPoint());
        // Returning true marks the release as handled; one outside the segments goes on to the
        // base class.
        if (segment >= 0 && _choose) {
            _choose(index.row(), segment);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
