/*
 * Shows the tabs as rows of fixed height and turns mouse and key input into calls on logic_, which
 * edits the caller's lists. A press on a row's handle starts a drag, and the release drops the row
 * in the nearest gap; a press elsewhere toggles the row if the release falls on it too. Edits end
 * in apply(), which repaints and emits changed(). Row numbers name the rows themselves, while gap
 * numbers name the spaces around them, from 0 to the row count.
 */
#include "app/kit/controls/tab_list.h"

#include "app/kit/controls/control_icon.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
// The theme's secondary colour.
const QColor secondary(0x54, 0x5F, 0x71);
const QColor checkBlue(0x21, 0x96, 0xF3);
} // namespace

TabList::TabList(QStringList &ignoreTabs, std::vector<ManagedUserGroup> &tabs, QString signedInUserName,
                 QWidget *parent)
    : QWidget(parent), logic_(ignoreTabs, tabs), signedInUserName_(std::move(signedInUserName))
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive just while a button is held, which is all a drag needs.
    setMouseTracking(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QSize TabList::sizeHint() const
{
    // Three rows give 2 * 36 + 3 * 56 = 240 px.
    return {320, 2 * listPadding + logic_.count() * rowHeight};
}

QRect TabList::rowRect(int row) const
{
    return {0, listPadding + row * rowHeight, width(), rowHeight};
}

QRect TabList::handleRect(int row) const
{
    const QRect r = rowRect(row);
    // QRect::right() is the last pixel inside, hence the + 1: in a 320 px row right() is 319 and
    // the handle covers 264 to 319.
    return {r.right() - 56 + 1, r.top(), 56, r.height()};
}

int TabList::rowAt(int y) const
{
    // Needed because integer division rounds toward zero: y = 10 would give (10 - 36) / 56 = 0 and
    // hit the first row.
    if (y < listPadding)
        return -1;
    const int row = (y - listPadding) / rowHeight;
    return row < logic_.count() ? row : -1;
}

int TabList::gapAt(int y) const
{
    // Adding half a row rounds to the nearest boundary: y = 63 gives 55 / 56 = 0, before row 0,
    // and y = 64 gives 1, after it.
    const int gap = (y - listPadding + rowHeight / 2) / rowHeight;
    return qBound(0, gap, logic_.count());
}

void TabList::apply()
{
    updateGeometry();
    update();
    emit changed();
}

void TabList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPixmap check = controlIcon(QStringLiteral(":/icons/controls/check.svg"), 24, checkBlue, devicePixelRatioF());
    const QPixmap handle =
        controlIcon(QStringLiteral(":/icons/controls/drag_handle.svg"), 24, QColor(0x55, 0x55, 0x55), devicePixelRatioF());
    QFont titleFont = font();
    titleFont.setPixelSize(16);

    auto paintRow = [&](int row, QRect r) {
        QColor bg = secondary;
        // The first row is the darker one.
        bg.setAlphaF(row % 2 == 1 ? 0.05f : 0.15f);
        p.fillRect(r, bg);
        if (logic_.isShown(row))
            p.drawPixmap(r.left() + 16, r.top() + (r.height() - 24) / 2, check);
        p.setFont(titleFont);
        p.setPen(QColor(0, 0, 0, 222));
        const QRect textRect(r.left() + 56 + 16, r.top(), r.width() - 56 - 16 - 56, r.height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(titleFont).elidedText(logic_.title(row, signedInUserName_), Qt::ElideRight,
                                                      textRect.width()));
        p.drawPixmap(r.right() - 56 + 16, r.top() + (r.height() - 24) / 2, handle);
        if (row == current_ && showsFocusRing(this)) {
            p.setPen(QPen(QColor(0, 0x7A, 0xFF), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(r).adjusted(1, 1, -1, -1));
        }
    };

    for (int row = 0; row < logic_.count(); ++row) {
        // The dragged row is left out here and painted last, so that it floats above the other
        // rows and the drop line.
        if (row == dragRow_)
            continue;
        paintRow(row, rowRect(row));
    }
    if (dragRow_ >= 0) {
        const int lineY = listPadding + dragGap_ * rowHeight;
        p.fillRect(QRect(0, lineY - 1, width(), 2), QColor(0, 0x7A, 0xFF));
        QRect r = rowRect(dragRow_);
        r.moveTop(dragY_ - rowHeight / 2);
        p.setOpacity(0.85);
        paintRow(dragRow_, r);
    }
}

void TabList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos.y());
    if (row < 0)
        return;
    current_ = row;
    if (handleRect(row).contains(pos)) {
        dragRow_ = row;
        dragY_ = pos.y();
        dragGap_ = row;
    } else {
        pressedRow_ = row;
    }
    update();
}

void TabList::mouseMoveEvent(QMouseEvent *event)
{
    if (dragRow_ < 0)
        return;
    dragY_ = int(event->position().y());
    dragGap_ = gapAt(dragY_);
    update();
}

void TabList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    if (dragRow_ >= 0) {
        const int from = dragRow_;
        const int gap = gapAt(pos.y());
        dragRow_ = -1;
        logic_.reorder(from, gap);
        // Taking the row out moves those below it up by one, so row 0 dropped in gap 3 ends as row
        // 2. This must match what reorder() does, or the focus would land on another row.
        current_ = from < gap ? gap - 1 : gap;
        current_ = qBound(0, current_, logic_.count() - 1);
        apply();
        return;
    }
    const int row = rowAt(pos.y());
    if (row >= 0 && row == pressedRow_) {
        logic_.toggle(row);
        apply();
    }
    pressedRow_ = -1;
}

void TabList::keyPressEvent(QKeyEvent *event)
{
    const int count = logic_.count();
    // With no rows current_ names nothing, so the key goes to the base class.
    if (count == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const bool move = event->modifiers() & Qt::AltModifier;
    switch (event->key()) {
    case Qt::Key_Up:
        if (move && current_ > 0) {
            logic_.reorder(current_, current_ - 1);
            --current_;
            apply();
        } else if (!move && current_ > 0) {
            --current_;
            update();
        }
        break;
    case Qt::Key_Down:
        if (move && current_ < count - 1) {
            // reorder() takes a gap counted with the moved row still in place: row 1 goes to gap
            // 3, below row 2, and ends as row 2. Gap 2 would leave it where it is.
            logic_.reorder(current_, current_ + 2);
            ++current_;
            apply();
        } else if (!move && current_ < count - 1) {
            ++current_;
            update();
        }
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        logic_.toggle(current_);
        apply();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Arrow keys are accepted at the ends of the list as well, so they don't pass on to the
    // parent.
    event->accept();
}
