/*
 * Flows layout items into rows that wrap at the available width. One pass over the items, place(),
 * serves two ends: heightForWidth() runs it dry to learn the height, and setGeometry() runs it
 * again to move the items, so measured and real rows follow the same rules.
 */
#include "app/kit/controls/flow_layout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget *parent, int spacing) : QLayout(parent), _gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

// QLayout leaves its items to the subclass to delete; deleting a QWidgetItem does not delete its
// widget.
FlowLayout::~FlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item) { _items.append(item); }

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= _items.size())
        return nullptr;
    QLayoutItem *item = _items.takeAt(index);
    invalidate();
    return item;
}

void FlowLayout::insertWidget(int index, QWidget *widget)
{
    // Reparents the widget and takes it out of a layout it was in before, so that two layouts
    // never manage it at once.
    addChildWidget(widget);
    auto *item = new QWidgetItem(widget);
    if (index < 0 || index > _items.size())
        _items.append(item);
    else
        _items.insert(index, item);
    invalidate();
}

int FlowLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : _items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // One row of everything: what the layout asks for when nothing limits it.
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : _items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += (width > 0 ? _gap : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int FlowLayout::place(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem *item : _items) {
        if (item->isEmpty())
            continue;
        QSize size = item->sizeHint();
        // An item wider than the row is narrowed to it (a chip then elides).
        size.setWidth(std::min(size.width(), std::max(item->minimumSize().width(), area.width())));
        // The first item of a row does not wrap, or a too wide one would leave an empty row above
        // it. QRect::right() is x + width - 1, hence the + 1. At width 100, gap 10 and no margins,
        // items 40, 40 and 30 wide start at 0, 50 and, as 100 + 30 exceeds 100, at 0 on the next
        // row.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + _gap;
            rowHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + _gap;
        rowHeight = std::max(rowHeight, size.height());
    }
    const QMargins m = contentsMargins();
    return y + rowHeight - rect.y() + m.bottom();
}
