/*
 * Draws a row of tab labels inside a sideways scroll area and keeps it in step with an optional
 * TabController. Clicks and keys on the strip go through Tabs::tap(), which moves the controller
 * and then calls the page's callback. The controller's signal comes back to scroll the chosen tab
 * into view and repaint. Without a controller the strip marks index_, which changes when the page
 * calls rebuild().
 */
#include "app/kit/controls/tabs.h"
#include "app/kit/controls/control_icon.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

TabController::TabController(int length, int initialIndex, QObject *parent)
    : QObject(parent), index_(initialIndex), length_(length)
{
}

void TabController::setIndex(int index)
{
    // Setting the current index again emits nothing, which stops loops between the controller and
    // its listeners. A length of 0 sets no upper limit.
    if (index < 0 || (length_ > 0 && index >= length_) || index == index_)
        return;
    index_ = index;
    emit indexChanged(index_);
}

void TabController::setLength(int length)
{
    length_ = length;
    // A shorter list pulls the selection back to the last tab: index 4 with length 3 becomes 2,
    // and listeners are told. A length of 0 leaves the index alone.
    if (index_ >= length_ && length_ > 0)
        setIndex(length_ - 1);
}

namespace {
QFont labelFont(const QFont &base, bool selected)
{
    QFont f = base;
    f.setPixelSize(13);
    f.setWeight(selected ? QFont::Bold : QFont::Medium);
    return f;
}

constexpr int tabPadding = 16; // each side of a label
} // namespace

// The scrolling content: the labels side by side, centred when they fit.
class TabStrip : public QWidget {
public:
    explicit TabStrip(Tabs &owner) : QWidget(nullptr), owner(owner)
    {
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QStringLiteral("tabs"));
    }

    int labelWidth(int i) const
    {
        // Measured in bold even for unselected tabs, so that labels don't shift when the selection
        // moves.
        return QFontMetrics(labelFont(font(), true)).horizontalAdvance(owner.tabs_.value(i));
    }

    int contentWidth() const
    {
        int w = 0;
        for (int i = 0; i < owner.tabs_.size(); ++i)
            w += labelWidth(i) + 2 * tabPadding;
        return w;
    }

    QRect tabRect(int index) const
    {
        // Content of 300 px in a 400 px strip starts at x = 50; wider content starts at 0 rather
        // than at a negative x.
        int x = qMax(0, (width() - contentWidth()) / 2);
        for (int i = 0; i < owner.tabs_.size(); ++i) {
            const int w = labelWidth(i) + 2 * tabPadding;
            if (i == index)
                return {x, 0, w, height()};
            x += w;
        }
        return {};
    }

    QSize sizeHint() const override { return {contentWidth(), Tabs::barHeight - 1}; }
    // The scroll area resizes its widget but not below this width, so labels that don't fit scroll
    // instead of being squeezed. One pixel of height is left for the border that Tabs paints.
    QSize minimumSizeHint() const override { return {contentWidth(), Tabs::barHeight - 1}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const int selected = owner.controller_ ? owner.controller_->index() : owner.index_;
        for (int i = 0; i < owner.tabs_.size(); ++i) {
            const QRect r = tabRect(i);
            const bool isSelected = i == selected;
            const QFont f = labelFont(font(), isSelected);
            p.setFont(f);
            p.setPen(isSelected ? QColor(Qt::black) : QColor(134, 134, 134));
            p.drawText(r, Qt::AlignCenter, owner.tabs_.at(i));
            if (isSelected) {
                // The indicator is as wide as the label.
                const int w = labelWidth(i);
                p.fillRect(QRect(r.center().x() - w / 2, r.bottom() - 1, w, 2), Qt::black);
                if (showsFocusRing(this)) {
                    QPen pen(QColor(0, 0x7A, 0xFF));
                    p.setPen(pen);
                    p.drawRoundedRect(r.adjusted(2, 6, -3, -8), 4, 4);
                }
            }
        }
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        for (int i = 0; i < owner.tabs_.size(); ++i)
            if (tabRect(i).contains(event->position().toPoint())) {
                owner.tap(i);
                return;
            }
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const int count = int(owner.tabs_.size());
        const int current = owner.controller_ ? owner.controller_->index() : owner.index_;
        int next = -1;
        switch (event->key()) {
        case Qt::Key_Left:
            next = current - 1;
            break;
        case Qt::Key_Right:
            next = current + 1;
            break;
        case Qt::Key_Home:
            next = 0;
            break;
        case Qt::Key_End:
            next = count - 1;
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
        }
        // Keys stop at the ends without wrapping and don't tap the current tab again, whereas a
        // click on the selected tab does reach the page's callback.
        if (next >= 0 && next < count && next != current)
            owner.tap(next);
        event->accept();
    }

    void focusInEvent(QFocusEvent *e) override
    {
        // The focus ring is part of paintEvent(), so gaining or losing focus needs a repaint.
        QWidget::focusInEvent(e);
        update();
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        QWidget::focusOutEvent(e);
        update();
    }

private:
    Tabs &owner;
};

Tabs::Tabs(QStringList tabs, int index, std::function<void(int)> onTap, TabController *controller,
           QWidget *parent)
    : QWidget(parent), tabs_(std::move(tabs)), index_(index), onTap_(std::move(onTap)), controller_(controller)
{
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    // 24 px in from the left and right; the first pixel row is the border.
    layout->setContentsMargins(24, 1, 24, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setStyleSheet(QStringLiteral("background: transparent;"));
    strip_ = new TabStrip(*this);
    scroll_->setWidget(strip_);
    layout->addWidget(scroll_);
    // Focus given to the bar goes to the strip, which handles the keys.
    setFocusProxy(strip_);
    if (controller_) {
        // The length comes first, since setIndex() refuses an index beyond it: with an old length
        // of 2, index 3 would be dropped. The connection is made before setIndex() so that the
        // starting tab is scrolled into view too.
        controller_->setLength(int(tabs_.size()));
        connect(controller_, &TabController::indexChanged, this, [this](int i) {
            // The margin is half the tab's width plus 8 px around its centre, so the whole tab
            // shows with a little of its neighbour.
            scroll_->ensureVisible(strip_->tabRect(i).center().x(), 0, strip_->tabRect(i).width() / 2 + 8, 0);
            strip_->update();
        });
        if (controller_->index() != index_)
            controller_->setIndex(index_);
    }
}

void Tabs::rebuild(QStringList tabs, int index)
{
    // The labels must be replaced before the controller is touched: its signal runs at once and
    // measures tabs_ through tabRect().
    tabs_ = std::move(tabs);
    index_ = index;
    if (controller_) {
        controller_->setLength(int(tabs_.size()));
        if (controller_->index() != index_)
            controller_->setIndex(index_);
    }
    strip_->updateGeometry();
    strip_->adjustSize();
    strip_->update();
}

QRect Tabs::tabRect(int index) const
{
    return strip_->tabRect(index);
}

QWidget *Tabs::strip() const
{
    return strip_;
}

void Tabs::tap(int index)
{
    // The controller moves first, so the callback already sees the new index there.
    if (controller_)
        controller_->setIndex(index);
    if (onTap_)
        onTap_(index);
    strip_->update();
}

void Tabs::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRect(0, 0, width(), 1), QColor(0, 0, 0, qRound(255 * 0.26)));
}
