#include "app/kit/controls/fab_with_bubble_menu.h"
#include "app/kit/controls/control_icon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

MenuItemData MenuItemData::addMenuEntry(const QString &iconResource, const QString &label, const QString &value)
{
    MenuItemData item;
    item.icon = QIcon(controlIcon(iconResource, 28, QColor(0x00, 0x7A, 0xFF)));
    item.label = label;
    item.value = value;
    return item;
}

namespace {
constexpr double bubbleLift = 60;  // bubble's lower edge above the control's
constexpr double arrowMargin = 10; // under the box, where the triangle sits
constexpr double arrowWidth = 16;
constexpr double arrowRight = 18; // triangle's right edge from the bubble's
constexpr double radius = 12;
constexpr double sideMargin = 16; // the least room left of the bubble
constexpr int shadowReach = 4;
constexpr int iconSize = 24;
const QColor fabGreen(0x4C, 0xAF, 0x50);
const QColor dividerGrey(0xE0, 0xE0, 0xE0);

QFont defaultLabelFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(20);
    f.setWeight(QFont::Normal);
    return f;
}
} // namespace

void TrianglePainter::paint(QPainter &painter, QSizeF size) const
{
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(size.width(), 0);
    path.lineTo(size.width() / 2, size.height());
    path.closeSubpath();
    painter.fillPath(path, color);
}

// The round button; its plus turns into a cross as the menu opens.
class FabButton : public QAbstractButton {
public:
    FabButton(FabWithBubbleMenu &owner) : QAbstractButton(&owner), owner(owner)
    {
        setFixedSize(FabWithBubbleMenu::buttonSize, FabWithBubbleMenu::buttonSize);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Elevation 4: a soft shadow under the disc.
        for (int i = 3; i >= 1; --i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 18));
            p.drawEllipse(QRectF(4 - i * 0.5, 5 - i * 0.5 + 1, 40 + i, 40 + i));
        }
        p.setBrush(isDown() ? fabGreen.darker(115) : fabGreen);
        p.drawEllipse(QRectF(4, 4, 40, 40));
        if (showsFocusRing(this)) {
            p.setPen(QPen(QColor(0, 0x7A, 0xFF), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(2, 2, 44, 44));
        }
        p.translate(24, 24);
        p.rotate(45 * owner.value());
        p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(-8, 0), QPointF(8, 0));
        p.drawLine(QPointF(0, -8), QPointF(0, 8));
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (owner.value() > 0) {
            QApplication::sendEvent(&owner, event);
            if (event->isAccepted())
                return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    FabWithBubbleMenu &owner;
};

FabWithBubbleMenu::FabWithBubbleMenu(std::function<void(const QString &)> onSelected,
                                     std::vector<MenuItemData> items, Options options, QWidget *parent)
    : QWidget(parent), onSelected_(std::move(onSelected)), items_(std::move(items)), options_(std::move(options))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    button_ = new FabButton(*this);
    setFocusProxy(button_);
    connect(button_, &QAbstractButton::clicked, this, &FabWithBubbleMenu::toggleMenu);
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(animationMs);
    animation_->setEasingCurve(QEasingCurve::Linear);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setValue(v.toDouble()); });
    connect(animation_, &QVariantAnimation::stateChanged, this, [this] { onAnimationStatusChange(); });
    connect(animation_, &QVariantAnimation::finished, this, [this] { onAnimationStatusChange(); });
    updateMenuWidthIfNeeded();
}

void FabWithBubbleMenu::setItems(std::vector<MenuItemData> items)
{
    items_ = std::move(items);
    contentWidth_.reset();
    lastScreenSize_.reset();
    highlighted_ = -1;
    updateMenuWidthIfNeeded();
    update();
}

double FabWithBubbleMenu::calculateContentWidth(const std::vector<MenuItemData> &items, const QMargins &itemPadding)
{
    // Measured at size 20 whatever the entries' own style, so the width does
    // not depend on it.
    const QFontMetricsF fm(defaultLabelFont(QFont()));
    double widest = 0;
    for (const MenuItemData &item : items)
        widest = std::max(widest, fm.horizontalAdvance(item.label));
    return widest + 40 + itemPadding.left() + itemPadding.right();
}

double FabWithBubbleMenu::calculateMenuWidth(double contentWidth, double windowWidth)
{
    double w = std::min(contentWidth + 48 + 16, windowWidth - 48 - 32);
    w = std::min(w, 600.0);
    return std::max(w, 200.0);
}

void FabWithBubbleMenu::updateMenuWidthIfNeeded()
{
    const QSize screen = window()->size();
    if (lastScreenSize_ != screen || !contentWidth_) {
        lastScreenSize_ = screen;
        if (!contentWidth_)
            contentWidth_ = calculateContentWidth(items_, options_.itemPadding);
    }
    menuWidth_ = calculateMenuWidth(*contentWidth_, screen.width());
    // The window's width is not the room the bubble has: the control may sit
    // anywhere in its parent, which clips it.
    const QRect given = givenGeometry();
    const double room = (parentWidget() ? given.x() + given.width() : given.width()) - sideMargin;
    menuWidth_ = std::max(1.0, std::min(menuWidth_, room));
}

void FabWithBubbleMenu::geometrySet()
{
    if (fitting_)
        return;
    given_ = geometry();
    updateMenuWidthIfNeeded();
    fitBubble();
}

void FabWithBubbleMenu::fitBubble()
{
    const QRect given = givenGeometry();
    QRect wanted = given;
    if (parentWidget() && (value_ > 0 || isAnimating_)) {
        // The bubble with its shadow, measured from the given area's lower
        // right corner, kept inside the parent.
        const int right = given.x() + given.width();
        const int bottom = given.y() + given.height();
        const int left = right - int(std::ceil(menuWidth_)) - shadowReach;
        const int top = bottom - int(std::ceil(bubbleLift + arrowMargin + bubbleHeight())) - shadowReach;
        wanted.setLeft(std::max(0, std::min(given.left(), left)));
        wanted.setTop(std::max(0, std::min(given.top(), top)));
    }
    if (wanted == geometry())
        return;
    fitting_ = true;
    setGeometry(wanted);
    fitting_ = false;
}

double FabWithBubbleMenu::itemHeight(int index) const
{
    const MenuItemData &item = items_.at(size_t(index));
    const QFont font = item.textStyle ? item.textStyle->font : defaultLabelFont(this->font());
    const double content = std::max<double>(iconSize, QFontMetricsF(font).height());
    return options_.itemPadding.top() + content + options_.itemPadding.bottom();
}

double FabWithBubbleMenu::bubbleHeight() const
{
    const QMargins pad = options_.bubblePadding.value_or(QMargins());
    const double spacing = options_.itemSpacing.value_or(0);
    const bool dividers = options_.itemColor.alpha() == 0;
    double h = pad.top() + pad.bottom();
    for (int i = 0; i < int(items_.size()); ++i) {
        h += spacing + itemHeight(i);
        if (dividers && i + 1 < int(items_.size()))
            h += 0.5;
    }
    return h;
}

QRectF FabWithBubbleMenu::bubbleRect() const
{
    const double bottom = height() - bubbleLift - arrowMargin;
    const double h = bubbleHeight();
    return {width() - menuWidth_, bottom - h, menuWidth_, h};
}

QRectF FabWithBubbleMenu::triangleRect() const
{
    const double top = height() - bubbleLift - arrowMargin;
    return {width() - arrowRight - arrowWidth, top, arrowWidth, arrowMargin};
}

QRectF FabWithBubbleMenu::itemRect(int index) const
{
    const QRectF box = bubbleRect();
    const QMargins pad = options_.bubblePadding.value_or(QMargins());
    const double spacing = options_.itemSpacing.value_or(0);
    const bool dividers = options_.itemColor.alpha() == 0;
    double y = box.top() + pad.top();
    for (int i = 0; i < int(items_.size()); ++i) {
        y += spacing / 2;
        const double h = itemHeight(i);
        if (i == index)
            return {box.left() + pad.left(), y, box.width() - pad.left() - pad.right(), h};
        y += h + spacing / 2;
        if (dividers && i + 1 < int(items_.size()))
            y += 0.5;
    }
    return {};
}

int FabWithBubbleMenu::itemAt(QPointF pos) const
{
    for (int i = 0; i < int(items_.size()); ++i)
        if (itemRect(i).contains(pos))
            return i;
    return -1;
}

void FabWithBubbleMenu::toggleMenu()
{
    const bool allowed = options_.canOpen ? options_.canOpen() : true;
    if (!allowed || isAnimating_)
        return;
    if (value_ >= 1.0)
        runTo(0);
    else
        runTo(1);
}

void FabWithBubbleMenu::closeMenu()
{
    if (!isAnimating_ && value_ >= 1.0)
        runTo(0);
}

void FabWithBubbleMenu::runTo(double target)
{
    updateMenuWidthIfNeeded();
    // A finished animation reports its new end value as its value at once:
    // taken as the control's, the close would last a single frame, with the
    // open bubble's last picture never drawn over.
    const double from = value_;
    animation_->stop();
    {
        const QSignalBlocker quiet(animation_);
        animation_->setStartValue(from);
        animation_->setEndValue(target);
    }
    animation_->setDuration(qMax(1, qRound(animationMs * std::abs(target - from))));
    if (target > 0) {
        highlighted_ = -1;
        watchOutside(true);
    }
    animation_->start();
}

void FabWithBubbleMenu::onAnimationStatusChange()
{
    isAnimating_ = animation_->state() == QAbstractAnimation::Running;
    if (!isAnimating_ && animation_->endValue().isValid())
        setValue(animation_->endValue().toDouble());
    fitBubble();
    updateMask();
    update();
    if (!isAnimating_ && value_ <= 0)
        watchOutside(false);
}

void FabWithBubbleMenu::watchOutside(bool on)
{
    if (on == watching_)
        return;
    watching_ = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool FabWithBubbleMenu::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick
        && type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    auto *target = qobject_cast<QWidget *>(watched);
    // Only the widgets of this window beside the control; popups and other
    // windows keep their clicks.
    const bool outside = target && target != this && !isAncestorOf(target) && target->window() == window()
        && !target->isWindow();
    if (type == QEvent::MouseButtonRelease) {
        if (swallowRelease_ && outside) {
            swallowRelease_ = false;
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (!outside || (value_ <= 0 && !isAnimating_))
        return QWidget::eventFilter(watched, event);
    swallowRelease_ = true;
    if (isAnimating_)
        runTo(0);
    else
        closeMenu();
    return true;
}

void FabWithBubbleMenu::setValue(double value)
{
    value_ = value;
    updateMask();
    button_->update();
    update();
}

void FabWithBubbleMenu::updateMask()
{
    // Closed, the control lets every click but the button's through to the
    // page beneath. Open, it takes those in the area the page gave it and on
    // the bubble, which may reach beyond it.
    QRegion area;
    if (value_ <= 0 && !isAnimating_) {
        area = QRegion(button_->geometry(), QRegion::Ellipse);
    } else {
        const QRect given = givenGeometry();
        area = QRegion(QRect(given.topLeft() - pos(), given.size()));
        area += bubbleRect()
                    .adjusted(-shadowReach, -shadowReach, shadowReach, arrowMargin + shadowReach)
                    .toAlignedRect();
    }
    setMask(area);
    // A translucent child that shrinks its mask leaves the pixels under the
    // part it no longer covers as they were: the bubble's picture would stay
    // there until something else repainted it.
    const QRegion shown = area.translated(pos());
    if (QWidget *parent = parentWidget(); parent && !shownArea_.isEmpty()) {
        const QRegion uncovered = shownArea_ - shown;
        if (!uncovered.isEmpty())
            repaintBeneath(parent, uncovered);
    }
    shownArea_ = shown;
}

void FabWithBubbleMenu::repaintBeneath(QWidget *widget, const QRegion &region)
{
    // Updating the parent alone is not enough: an update repaints a widget
    // only where no opaque child covers it (the page's list is one), and a
    // child is not told that the bubble was drawn over it. Each widget under
    // the uncovered part is asked for its own share.
    widget->update(region);
    for (QObject *object : widget->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (!child || child == this || child->isWindow() || !child->isVisible())
            continue;
        const QRegion inChild = region.translated(-child->pos()) & child->rect();
        if (!inChild.isEmpty())
            repaintBeneath(child, inChild);
    }
}

void FabWithBubbleMenu::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The page sets the control's area as the window changes size.
    geometrySet();
    button_->move(width() - buttonSize, height() - buttonSize);
    updateMask();
}

void FabWithBubbleMenu::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    geometrySet();
    updateMask();
}

bool FabWithBubbleMenu::event(QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
        updateMenuWidthIfNeeded();
    if (event->type() == QEvent::Hide)
        watchOutside(false);
    if (event->type() == QEvent::Hide && value_ > 0) {
        // A hidden control shows again closed, in the area it was given.
        animation_->stop();
        isAnimating_ = false;
        value_ = 0;
        highlighted_ = -1;
        fitBubble();
        updateMask();
    }
    return QWidget::event(event);
}

void FabWithBubbleMenu::paintEvent(QPaintEvent *)
{
    if (value_ <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Scaled by the animation around the bubble's lower right corner.
    const QPointF corner(width(), height() - bubbleLift);
    p.translate(corner);
    p.scale(value_, value_);
    p.translate(-corner);

    const QRectF box = bubbleRect();
    // Shadows: black 15 % under the box, 10 % under the triangle, 2 down,
    // spread over about 8 px.
    for (int i = 4; i >= 1; --i) {
        QColor c(0, 0, 0, qRound(255 * 0.15 / 4));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(box.translated(0, 2).adjusted(-i, -i + 1, i, i), radius + i, radius + i);
    }
    const QRectF tri = triangleRect();
    if (options_.showArrow) {
        p.save();
        p.translate(tri.topLeft() + QPointF(0, 2));
        TrianglePainter(QColor(0, 0, 0, qRound(255 * 0.10))).paint(p, tri.size());
        p.restore();
    }
    p.setBrush(options_.bubbleColor);
    p.drawRoundedRect(box, radius, radius);
    if (options_.showArrow) {
        p.save();
        p.translate(tri.topLeft() + QPointF(0, -0.5));
        TrianglePainter(options_.bubbleColor).paint(p, tri.size() + QSizeF(0, 0.5));
        p.restore();
    }

    const bool dividers = options_.itemColor.alpha() == 0;
    for (int i = 0; i < int(items_.size()); ++i) {
        const MenuItemData &item = items_[size_t(i)];
        const QRectF r = itemRect(i);
        if (options_.itemColor.alpha() > 0) {
            p.setBrush(options_.itemColor);
            p.drawRoundedRect(r, options_.itemRadius, options_.itemRadius);
        }
        if (i == highlighted_ || i == pressedItem_) {
            p.setBrush(QColor(0, 0, 0, i == pressedItem_ ? 30 : 18));
            p.drawRoundedRect(r, options_.itemRadius, options_.itemRadius);
        }
        const QRectF inner = r.marginsRemoved(QMarginsF(options_.itemPadding));
        const QRectF iconRect(inner.left(), inner.center().y() - iconSize / 2.0, iconSize, iconSize);
        item.icon.paint(&p, iconRect.toRect());
        const QFont font = item.textStyle ? item.textStyle->font : defaultLabelFont(this->font());
        p.setFont(font);
        p.setPen(item.textStyle ? item.textStyle->color : QColor(Qt::black));
        const QRectF textRect(iconRect.right() + 16, inner.top(), inner.right() - iconRect.right() - 16, inner.height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(font).elidedText(item.label, Qt::ElideRight, textRect.width()));
        if (dividers && i + 1 < int(items_.size())) {
            p.setPen(Qt::NoPen);
            p.setBrush(dividerGrey);
            const double spacing = options_.itemSpacing.value_or(0);
            p.drawRect(QRectF(box.left(), r.bottom() + spacing / 2, box.width(), 0.5));
        }
    }
}

void FabWithBubbleMenu::mousePressEvent(QMouseEvent *event)
{
    if (value_ <= 0 || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressedItem_ = isOpen() ? itemAt(event->position()) : -1;
    update();
}

void FabWithBubbleMenu::mouseReleaseEvent(QMouseEvent *event)
{
    if (value_ <= 0 || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int item = isOpen() ? itemAt(event->position()) : -1;
    const int pressed = pressedItem_;
    pressedItem_ = -1;
    if (item >= 0 && item == pressed) {
        select(item);
        return;
    }
    // Anywhere else in the layer, the bubble's own margins included.
    update();
    closeMenu();
}

void FabWithBubbleMenu::select(int index)
{
    const QString value = items_.at(size_t(index)).value;
    // The entry's work runs from the event loop, after the bubble has begun
    // to close: work that opens a modal dialog holds this call until the
    // dialog ends, and the open bubble stayed drawn behind the dialog all
    // that time.
    closeMenu();
    if (onSelected_)
        QTimer::singleShot(0, this, [this, value] {
            if (onSelected_)
                onSelected_(value);
        });
}

void FabWithBubbleMenu::keyPressEvent(QKeyEvent *event)
{
    if (!isOpen() || items_.empty()) {
        event->ignore();
        return;
    }
    const int count = int(items_.size());
    switch (event->key()) {
    case Qt::Key_Down:
        highlighted_ = highlighted_ < 0 ? 0 : qMin(highlighted_ + 1, count - 1);
        break;
    case Qt::Key_Up:
        highlighted_ = highlighted_ < 0 ? count - 1 : qMax(highlighted_ - 1, 0);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (highlighted_ >= 0) {
            select(highlighted_);
            break;
        }
        event->ignore();
        return;
    case Qt::Key_Escape:
        closeMenu();
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
    update();
}
