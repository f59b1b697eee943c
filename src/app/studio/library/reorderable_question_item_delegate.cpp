/*
 * Paints a row from left to right, moving x past the tick and the type icon, then gives the
 * remaining width to the text. descriptionLines decides the line breaks and paint draws its result
 * line by line, so no second wrapping can disagree with it. The fixed row height in sizeHint
 * leaves the text block to be centred within it.
 */
#include "app/studio/library/reorderable_question_item_delegate.h"

#include "app/kit/controls/control_icon.h"
#include "app/studio/books/question_book_dialog_model.h"
#include "app/studio/library/question_card_delegate.h"
#include "app/studio/home/studio_icons.h"
#include "app/studio/home/studio_style.h"
#include "questions/question_template.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {
// The margin at both ends of the row, then the space between tick, icon and text.
constexpr int side = 16;
constexpr int gap = 12;
constexpr int textSize = 15;
} // namespace

QStringList ReorderableQuestionItemDelegate::descriptionLines(const QString &text, int width)
{
    QString flat = text;
    // One character replaces one, so the layout's text positions index this string directly.
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QFont font = StudioStyle::font(textSize);
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList out;
    layout.beginLayout();
    // A text that would wrap to five lines takes two passes: the first stores line one, the second
    // stores everything from the start of line two, elided to the width.
    while (out.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before textLength() is read, and before the next line is created,
        // since it decides where this line ends.
        line.setLineWidth(width);
        const int start = line.textStart();
        if (out.size() == 1) {
            // The second line takes the rest of the text, cut.
            out << QFontMetrics(font).elidedText(flat.mid(start).trimmed(), Qt::ElideRight, width);
            break;
        }
        out << flat.mid(start, line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

QSize ReorderableQuestionItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight};
}

void ReorderableQuestionItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect cell = option.rect;
    if ((option.state & QStyle::State_HasFocus) && option.widget && showsFocusRing(option.widget))
        painter->fillRect(cell, QColor(0x00, 0x7A, 0xFF, 22));
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    int x = cell.left() + side;
    const bool selected = index.data(QuestionBookDialogModel::SelectedRole).toBool();
    const QString tick = selected ? QStringLiteral(":/images/questions/selected.png")
                                  : QStringLiteral(":/images/questions/unselected.png");
    // QRect's centre rounds down, hence the + 1: in a 64-pixel row starting at 0 the centre is 31,
    // so the tick starts at 31 - 12 + 1 = 20 and leaves 20 pixels above and below.
    painter->drawPixmap(QRect(x, cell.center().y() - tickSize / 2 + 1, tickSize, tickSize),
                        StudioIcons::pixmap(tick, tickSize, dpr));
    x += tickSize + gap;
    const QString type = index.data(QuestionBookDialogModel::TypeRole).toString();
    QuestionCardDelegate::paintTypeIcon(painter, QRect(x, cell.center().y() - iconSize / 2 + 1, iconSize, iconSize),
                                        type, dpr);
    x += iconSize + gap;

    // Two lines at the most, the second cut with an ellipsis. They are
    // counted as laid out, not by the height of the primary font: Japanese
    // comes from a fallback font with taller lines, and two of those once
    // counted as too many.
    const QFont font = StudioStyle::font(textSize);
    // In a 400-pixel cell starting at 0, x is now 16 + 24 + 12 + 32 + 12 = 96, which leaves 399 -
    // 16 - 96 = 287. The minimum of 40 keeps the width positive in a very narrow cell.
    const int width = qMax(40, cell.right() - side - x);
    const QStringList shown = descriptionLines(index.data(Qt::DisplayRole).toString(), width);
    int lineHeight = QFontMetrics(font).lineSpacing();
    for (const QString &line : shown) {
        QTextLayout probe(line, font);
        probe.beginLayout();
        const QTextLine measured = probe.createLine();
        // The tallest line sets the height for both, rounded up so that a fraction of a pixel
        // isn't cut off.
        if (measured.isValid())
            lineHeight = qMax(lineHeight, int(std::ceil(measured.height())));
        probe.endLayout();
    }
    painter->setFont(font);
    painter->setPen(Qt::black);
    // Half the block goes above the centre: two lines of 22 start 22 pixels above it, a single one
    // 11.
    int y = cell.center().y() - int(shown.size()) * lineHeight / 2;
    for (const QString &line : shown) {
        painter->drawText(QRect(x, y, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += lineHeight;
    }
    // Drawn on the cell's own last pixel row, so it stays inside the area this row paints.
    painter->fillRect(QRect(cell.left() + side, cell.bottom(), cell.width() - 2 * side, 1), QColor(0xDD, 0xDD, 0xDD));
    painter->restore();
}
