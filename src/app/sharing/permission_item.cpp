/*
 * Shows a permission value as three joined segments, in two forms: a widget with real buttons
 * bound to a Permission, and static functions that paint and hit-test the same control for list
 * rows without a widget each. Both forms go through the bits array by segment index and draw their
 * icons with permissionIcon(), so order and look agree. In the widget a click changes the
 * Permission first, then the buttons, and then emits pressed.
 */
#include "app/sharing/permission_item.h"

#include "app/kit/controls/control_icon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {

// Shared by the buttons and the painted form, so a change here reaches both.
const QColor onColour(0xE5, 0xF1, 0xFF);
const QColor offColour(0xF6, 0xF6, 0xF6);
const QColor offTint(0xC8, 0xC8, 0xC8);
const QColor iconColour(0x00, 0x7A, 0xFF);

// The index is the segment's position, the same one used for bits, so the names must keep that
// order.
QString segmentName(int index)
{
    switch (index) {
    case 0:
        return PermissionItem::tr("View");
    case 1:
        return PermissionItem::tr("Edit");
    default:
        return PermissionItem::tr("Duplicate");
    }
}

// Draws the icon from fractions of its size, so it stays in proportion at 20 for painted rows and
// at other sizes: at 20 the margin is 2 and the pupil's radius 2.8.
QPixmap eye(int size, const QColor &colour)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, size / 12.0));
    QPainterPath lid;
    const qreal m = size * 0.1, mid = size / 2.0;
    lid.moveTo(m, mid);
    lid.quadTo(mid, size * 0.12, size - m, mid);
    lid.quadTo(mid, size * 0.88, m, mid);
    p.drawPath(lid);
    p.setBrush(colour);
    p.drawEllipse(QPointF(mid, mid), size * 0.14, size * 0.14);
    return pixmap;
}

// Splits the width into three equal parts with a 1 pixel gap between them. At 194 wide each is 64,
// starting at 0, 65 and 130. A width that doesn't divide evenly leaves a pixel or two unused at
// the right.
QRect segmentRect(const QRect &rect, int index)
{
    const int width = (rect.width() - 2) / 3;
    return QRect(rect.left() + index * (width + 1), rect.top(), width, rect.height());
}

} // namespace

// A bit that is neither view nor edit gets the copy icon.
QPixmap permissionIcon(qint64 bit, bool on, int size)
{
    const QColor colour = on ? iconColour : offTint;
    if (bit == Permission::view)
        return eye(size, colour);
    return controlIcon(bit == Permission::edit ? QStringLiteral(":/icons/edit.svg") : QStringLiteral(":/icons/copy.svg"), size,
                       colour);
}

// The permission is kept as a pointer and read and changed through it. It must not be null, as
// refresh() reads it before the constructor returns, and it has to outlive the clicks and
// refreshes of this widget.
PermissionItem::PermissionItem(Permission *permission, QWidget *parent) : QWidget(parent), _permission(permission)
{
    setObjectName(QStringLiteral("permissionItem"));
    setFixedHeight(28);
    setMinimumWidth(80);
    setMaximumWidth(194);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The same gap segmentRect() leaves between painted segments.
    row->setSpacing(1);
    for (int i = 0; i < 3; ++i) {
        auto *button = new QPushButton(this);
        button->setObjectName(QStringLiteral("permissionSegment%1").arg(i));
        button->setAccessibleName(segmentName(i));
        button->setToolTip(segmentName(i));
        button->setIconSize(QSize(24, 24));
        button->setFixedHeight(28);
        button->setCursor(Qt::PointingHandCursor);
        row->addWidget(button, 1);
        _segments[size_t(i)] = button;
        const qint64 bit = bits[size_t(i)];
        // The bit is captured by value, as the loop moves on. Listeners of pressed find both the
        // permission and the buttons already up to date.
        connect(button, &QPushButton::clicked, this, [this, bit] {
            _permission->press(bit);
            refresh();
            emit pressed();
        });
    }
    refresh();
}

// Reads the permission afresh, so it also has to be called when the value was changed from outside
// the widget.
void PermissionItem::refresh()
{
    for (int i = 0; i < 3; ++i) {
        const qint64 bit = bits[size_t(i)];
        const bool on = _permission->has(bit);
        QPushButton *button = _segments[size_t(i)];
        button->setIcon(QIcon(permissionIcon(bit, on)));
        button->setProperty("on", on);
        // Only the outer ends are rounded; the middle segment adds no corner rule.
        const QString corners = i == 0   ? QStringLiteral("border-top-left-radius: 7px; border-bottom-left-radius: 7px;")
                                : i == 2 ? QStringLiteral("border-top-right-radius: 7px; border-bottom-right-radius: 7px;")
                                         : QString();
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; %2 }"
                                             "QPushButton:focus { border: 2px solid %3; }")
                                  .arg((on ? onColour : offColour).name(), corners, on ? QStringLiteral("#4FC3F7")
                                                                                       : QStringLiteral("#03A9F4")));
    }
}

// Takes the bare value, so a list row needs no Permission object or widget to be drawn.
void PermissionItem::paint(QPainter &painter, const QRect &rect, qint64 value)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 3; ++i) {
        const qint64 bit = bits[size_t(i)];
        const bool on = (value & bit) != 0;
        const QRect r = segmentRect(rect, i);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(r), 7, 7);
        if (i != 0)
            shape.addRect(QRectF(r.left(), r.top(), 8, r.height()));
        if (i != 2)
            shape.addRect(QRectF(r.right() - 7, r.top(), 8, r.height()));
        painter.fillPath(shape.simplified(), on ? onColour : offColour);
        const QPixmap icon = permissionIcon(bit, on, 20);
        painter.drawPixmap(r.center() - QPoint(10, 10), icon);
    }
    painter.restore();
}

// Uses the rectangles paint() draws in. At 194 wide, x = 63 is still segment 0, x = 64 falls in
// the gap and gives -1, and x = 65 is segment 1.
int PermissionItem::segmentAt(const QRect &rect, const QPoint &point)
{
    for (int i = 0; i < 3; ++i)
        if (segmentRect(rect, i).contains(point))
            return i;
    return -1;
}
