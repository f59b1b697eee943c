#include "app/studio/library/reorderable_question_item_delegate.h"

#include "app/kit/controls/control_icon.h"
#include "app/studio/books/question_book_dialog_model.h"
#include "app/studio/library/question_card_delegate.h"
#include "app/studio/home/studio_icons.h"
#include "app/studio/home/studio_style.h"
#include "questions/question_template.h"

#include <QPainter>

namespace {
constexpr int side = 16;
constexpr int gap = 12;
constexpr int textSize = 15;
} // namespace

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
    painter->drawPixmap(QRect(x, cell.center().y() - tickSize / 2 + 1, tickSize, tickSize),
                        StudioIcons::pixmap(tick, tickSize, dpr));
    x += tickSize + gap;
    const QString type = index.data(QuestionBookDialogModel::TypeRole).toString();
    QuestionCardDelegate::paintTypeIcon(painter, QRect(x, cell.center().y() - iconSize / 2 + 1, iconSize, iconSize),
                                        type, dpr);
    x += iconSize + gap;

    // Two lines at the most, the second cut with an ellipsis.
    const QFont font = StudioStyle::font(textSize);
    const QFontMetrics metrics(font);
    const int width = qMax(40, cell.right() - side - x);
    QString text = index.data(Qt::DisplayRole).toString();
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QRect box(x, cell.top() + 6, width, cell.height() - 12);
    QString shown = text;
    if (metrics.boundingRect(box, Qt::TextWordWrap, text).height() > 2 * metrics.lineSpacing()) {
        // Shorten until two wrapped lines hold it with the ellipsis.
        int low = 0;
        int high = int(text.size());
        while (low < high) {
            const int mid = (low + high + 1) / 2;
            const QString candidate = text.left(mid) + QChar(0x2026);
            if (metrics.boundingRect(box, Qt::TextWordWrap | Qt::TextWrapAnywhere, candidate).height()
                <= 2 * metrics.lineSpacing())
                low = mid;
            else
                high = mid - 1;
        }
        shown = text.left(low) + QChar(0x2026);
    }
    painter->setFont(font);
    painter->setPen(Qt::black);
    // A text that fits breaks between words; only a cut one, measured with
    // breaks anywhere, is drawn the same way.
    const int wrap = shown == text ? int(Qt::TextWordWrap) : int(Qt::TextWordWrap | Qt::TextWrapAnywhere);
    painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter | wrap, shown);
    painter->fillRect(QRect(cell.left() + side, cell.bottom(), cell.width() - 2 * side, 1), QColor(0xDD, 0xDD, 0xDD));
    painter->restore();
}
