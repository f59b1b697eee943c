#include "app/studio/library/question_card_delegate.h"

#include "app/kit/controls/control_icon.h"
#include "app/studio/library/question_list_model.h"
#include "app/studio/home/studio_icons.h"
#include "app/studio/home/studio_style.h"
#include "questions/question_template.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {

QFont textFont() { return StudioStyle::font(QuestionCardDelegate::textPixelSize); }

// Line height 1.1 of the text size.
int lineHeight() { return qRound(QuestionCardDelegate::textPixelSize * 1.1 + 0.5); }

constexpr int gap = 10;
constexpr int textPadding = 12;

} // namespace

QuestionCardDelegate::QuestionCardDelegate(QAbstractItemView *view, QObject *parent)
    : QStyledItemDelegate(parent), _view(view)
{
}

void QuestionCardDelegate::setEditMode(bool edit)
{
    if (_edit == edit)
        return;
    _edit = edit;
    // The text is narrower beside the mark.
    _heights.clear();
    _measuredWidth = -1;
}

QRect QuestionCardDelegate::cardRect(const QRect &cell)
{
    return cell.adjusted(sideMargin, verticalMargin, -sideMargin, -verticalMargin);
}

QRect QuestionCardDelegate::markRect(const QRect &cell) const
{
    const QRect card = cardRect(cell);
    return {card.left() + gap, card.center().y() - markSize / 2 + 1, markSize, markSize};
}

int QuestionCardDelegate::cellWidth() const { return _view ? _view->viewport()->width() : 400; }

int QuestionCardDelegate::textWidth(int width) const
{
    int lead = gap + iconSize + gap;
    if (_edit)
        lead += gap + markSize;
    return qMax(40, width - 2 * sideMargin - lead - textPadding);
}

QStringList QuestionCardDelegate::lines(const QString &text, int width)
{
    // Descriptions from old archives end in the line break their last
    // paragraph closed with: not a line of its own, or the text would sit
    // above the middle of the card.
    QString flat = text;
    while (!flat.isEmpty() && flat.back().isSpace())
        flat.chop(1);
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flat, textFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList out;
    layout.beginLayout();
    while (out.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const int start = line.textStart();
        if (out.size() == maxLines - 1) {
            // The last line shown takes the rest of the text, cut.
            const QFontMetrics metrics(textFont());
            QString rest = flat.mid(start);
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            out << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        out << flat.mid(start, line.textLength()).remove(QChar::LineSeparator).trimmed();
    }
    layout.endLayout();
    return out;
}

QString QuestionCardDelegate::iconResource(const QString &type)
{
    try {
        return QuestionTemplate::resourcePath(QuestionTemplate::getTemplate(type).icon);
    } catch (...) {
        return {};
    }
}

void QuestionCardDelegate::paintTypeIcon(QPainter *painter, const QRect &box, const QString &type,
                                         qreal devicePixelRatio)
{
    const QString resource = iconResource(type);
    if (resource.isEmpty())
        return;
    QColor colour(0x8E, 0x8E, 0x93);
    try {
        colour = QuestionTemplate::getTemplate(type).color;
    } catch (...) {
    }
    painter->drawPixmap(box, StudioIcons::tinted(resource, box.width(), colour, devicePixelRatio));
}

QSize QuestionCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const int width = cellWidth();
    if (width != _measuredWidth) {
        _heights.clear();
        _measuredWidth = width;
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    auto it = _heights.constFind(text);
    int card = 0;
    if (it != _heights.constEnd()) {
        card = *it;
    } else {
        const int count = qMax(1, int(lines(text, textWidth(width)).size()));
        card = qMax(minCardHeight, count * lineHeight() + 2 * textPadding);
        _heights.insert(text, card);
    }
    return {width, card + 2 * verticalMargin};
}

void QuestionCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect cell = option.rect;
    const QRect card = cardRect(cell);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), 12, 12);
    painter->fillPath(shape, Qt::white);
    // The keyboard's current card is outlined, so the list can be worked
    // without a mouse.
    if ((option.state & QStyle::State_HasFocus) && _view && showsFocusRing(_view)) {
        painter->setPen(QPen(StudioStyle::active, 2));
        painter->drawPath(shape);
    }
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    int x = card.left();
    if (_edit) {
        const bool selected = index.data(QuestionListModel::SelectedRole).toBool();
        const QString mark = selected ? QStringLiteral(":/images/questions/selected.png")
                                      : QStringLiteral(":/images/questions/unselected.png");
        painter->drawPixmap(markRect(cell), StudioIcons::pixmap(mark, markSize, dpr));
        x += gap + markSize;
    }
    x += gap;
    const QString type = index.data(QuestionListModel::TypeRole).toString();
    const QRect iconBox(x, card.center().y() - iconSize / 2 + 1, iconSize, iconSize);
    paintTypeIcon(painter, iconBox, type, dpr);
    x += iconSize + gap;

    const int width = textWidth(cell.width());
    const QStringList shown = lines(index.data(Qt::DisplayRole).toString(), width);
    painter->setFont(textFont());
    painter->setPen(Qt::black);
    const int lh = lineHeight();
    int y = card.center().y() - int(shown.size()) * lh / 2;
    // Lines are spaced at 1.1 of the text size, closer than the fonts that
    // draw Japanese reach above and below: a line is not cut at its slot, or
    // the descenders of "p" and "g" go (the card's padding holds what
    // reaches past the first and last line).
    for (const QString &line : shown) {
        painter->drawText(QRect(x, y, width, lh), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                          line);
        y += lh;
    }
    painter->restore();
}
