/*
 * Covers the navigator with a transparent widget holding a spinner and an optional status text,
 * and swallows the window's input while an operation runs. install() builds it with the toast
 * overlay and connects both to LoadingManager, whose signals then drive showBusy() and hideBusy().
 * While busy, an application-wide event filter stops input bound for other widgets of the window,
 * and event() stops what reaches the overlay itself. Showing or hiding the overlay also starts or
 * stops the ring, its child.
 */
#include "app/kit/dialogs/busy_overlay.h"

#include "app/kit/navigator.h"
#include "app/kit/controls/spinner_ring.h"
#include "app/kit/dialogs/toast.h"
#include "app/kit/widget_screen_renderer.h"
#include "base/loading_manager.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

namespace {
QPointer<BusyOverlay> &installedOverlay()
{
    // A QPointer turns null when its widget is deleted, so installed() gives null rather than a
    // dangling pointer once the navigator has taken its overlays down.
    static QPointer<BusyOverlay> overlay;
    return overlay;
}
QPointer<ToastOverlay> &installedToastOverlay()
{
    static QPointer<ToastOverlay> toasts;
    return toasts;
}

constexpr int boxMinimum = 96;
constexpr int boxPadding = 20;

bool isInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}
} // namespace

BusyOverlay::BusyOverlay(Navigator *navigator)
    : QWidget(navigator)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    _ring = new SpinnerRing(40, this);
    hide();
}

BusyOverlay::~BusyOverlay()
{
    // Covers destruction while still busy, when hideBusy() has not run.
    qApp->removeEventFilter(this);
}

BusyOverlay *BusyOverlay::install(Navigator *navigator)
{
    auto *overlay = new BusyOverlay(navigator);
    navigator->addOverlay(overlay);
    auto *toasts = new ToastOverlay(navigator);
    navigator->addOverlay(toasts);
    toasts->hide();

    LoadingManager *manager = LoadingManager::instance();
    QObject::connect(manager, &LoadingManager::overlayShown, overlay, &BusyOverlay::showBusy);
    QObject::connect(manager, &LoadingManager::overlayHidden, overlay, &BusyOverlay::hideBusy);
    QObject::connect(manager, &LoadingManager::errorToast, toasts, &ToastOverlay::showError);
    QObject::connect(manager, &LoadingManager::plainToast, toasts,
                     [toasts](const QString &text) { toasts->showPlain(text); });
    // An overlay installed while an operation is already running shows it.
    if (LoadingManager::isShown())
        overlay->showBusy(QString());

    installedOverlay() = overlay;
    installedToastOverlay() = toasts;
    ScreenRenderer::install(std::make_shared<WidgetScreenRenderer>());
    return overlay;
}

BusyOverlay *BusyOverlay::installed()
{
    return installedOverlay();
}

ToastOverlay *BusyOverlay::installedToasts()
{
    return installedToastOverlay();
}

void BusyOverlay::showBusy(const QString &status)
{
    _status = status;
    // A repeated call just updates the text and position. Recording the focus again would store
    // the overlay itself, and hideBusy() could not give the focus back.
    if (!_busy) {
        _busy = true;
        _focusBefore = window()->focusWidget();
        qApp->installEventFilter(this);
    }
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    placeRing();
    update();
}

void BusyOverlay::hideBusy()
{
    if (!_busy)
        return;
    _busy = false;
    qApp->removeEventFilter(this);
    hide();
    // A widget hidden in the meantime doesn't get the focus back.
    if (_focusBefore && _focusBefore->isVisible())
        _focusBefore->setFocus(Qt::OtherFocusReason);
    _focusBefore = nullptr;
}

QRect BusyOverlay::boxRect() const
{
    const QFontMetrics fm(font());
    int w = boxMinimum;
    int h = boxMinimum;
    if (!_status.isEmpty()) {
        // Text wraps at the overlay's width less 96 px, but not below 120. In a 400 px overlay the
        // limit is 304; a text of 200 by 16 px then gives a box of 200 + 40 = 240 by 20 + 40 + 12
        // + 16 + 20 = 108.
        const int maxText = qMax(120, width() - 96);
        const QRect text = fm.boundingRect(QRect(0, 0, maxText, 10000), Qt::TextWordWrap | Qt::AlignHCenter, _status);
        w = qMax(w, text.width() + 2 * boxPadding);
        h = boxPadding + _ring->height() + 12 + text.height() + boxPadding;
    }
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void BusyOverlay::placeRing()
{
    const QRect box = boxRect();
    const int y = _status.isEmpty() ? box.center().y() - _ring->height() / 2 : box.top() + boxPadding;
    // QRect::center() rounds down for even widths, hence the + 1: a box from 0 to 95 has its
    // centre at 47, and 47 - 20 + 1 = 28 leaves 28 px on both sides of the 40 px ring.
    _ring->move(box.center().x() - _ring->width() / 2 + 1, y);
}

void BusyOverlay::resizeEvent(QResizeEvent *)
{
    placeRing();
}

void BusyOverlay::paintEvent(QPaintEvent *)
{
    // A clear mask: the window stays visible; only the light box is drawn.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect box = boxRect();
    painter.setPen(Qt::NoPen);
    // A faint copy of the box, 2 px lower, serves as its shadow and so must be drawn first.
    painter.setBrush(QColor(0, 0, 0, 28));
    painter.drawRoundedRect(QRectF(box).translated(0, 2), 10, 10);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(box, 10, 10);
    if (!_status.isEmpty()) {
        painter.setPen(QColor(0x21, 0x21, 0x21));
        // The text hangs from the ring's actual position, so placeRing() has to run after a change
        // of status or size and before painting.
        const QRect text(box.left() + boxPadding, _ring->geometry().bottom() + 12,
                         box.width() - 2 * boxPadding, box.bottom() - _ring->geometry().bottom() - 12);
        painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, _status);
    }
}

bool BusyOverlay::event(QEvent *event)
{
    // Whatever reaches the overlay itself ends here.
    if (_busy && isInputEvent(event->type())) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

bool BusyOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // Returning false lets an event go on to its target, so paints, timers and the like still work
    // while busy.
    if (!_busy || !isInputEvent(event->type()))
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // Widgets in other top-level windows keep their input. The overlay's own events pass through
    // here because event() ends them.
    if (!widget || widget == this || widget->window() != window())
        return false;
    // Accepting the shortcut override tells the shortcut map that the key is
    // taken, so no shortcut of the window fires either.
    event->accept();
    return true;
}
