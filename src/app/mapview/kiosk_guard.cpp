#include "app/mapview/kiosk_guard.h"

#include "app/session/kiosk_lock.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>

namespace {
bool leavesPage(const QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Back:
    case Qt::Key_Close:
        return true;
    case Qt::Key_F4:
        if (key->modifiers() & Qt::AltModifier)
            return true;
        break;
    default:
        break;
    }
    return key->matches(QKeySequence::Back) || key->matches(QKeySequence::Close) || key->matches(QKeySequence::Quit)
           || (key->key() == Qt::Key_Q && (key->modifiers() & Qt::ControlModifier));
}
} // namespace

KioskGuard::KioskGuard(QWidget *kiosk, QObject *parent) : QObject(parent), _kiosk(kiosk)
{
    qApp->installEventFilter(this);
    // Features outside the map view (links, the viewer's browser button)
    // ask the lock, not this class.
    KioskLock::add(this, [this] { return holding(); });
}

bool KioskGuard::anyActive()
{
    return KioskLock::held();
}

KioskGuard::~KioskGuard()
{
    if (qApp)
        qApp->removeEventFilter(this);
    KioskLock::remove(this);
}

void KioskGuard::release()
{
    _released = true;
}

bool KioskGuard::holding() const
{
    return !_released && _kiosk;
}

bool KioskGuard::active() const
{
    return holding() && _kiosk->isVisible();
}

bool KioskGuard::insideDialog(QObject *watched) const
{
    for (QObject *o = watched; o; o = o->parent())
        if (qobject_cast<QDialog *>(o))
            return true;
    return false;
}

bool KioskGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Close:
        // Also while a section opened from the kiosk lies above it.
        if (holding() && watched == _kiosk->window()) {
            event->ignore();
            if (_onCloseRefused) {
                // Not from inside the close handling: the answer may open a
                // dialog.
                QPointer<KioskGuard> self(this);
                QMetaObject::invokeMethod(this, [self] {
                    if (self && self->_onCloseRefused && self->holding())
                        self->_onCloseRefused();
                }, Qt::QueuedConnection);
            }
            return true;
        }
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        if (!active())
            break;
        auto *key = static_cast<QKeyEvent *>(event);
        if (!leavesPage(key))
            break;
        // A dialog over the kiosk closes itself on Escape; that leaves
        // nothing but the dialog. Backspace counts as "back" on some
        // desktops, but in a dialog it edits (the digits of the exit code).
        if ((key->key() == Qt::Key_Escape || key->key() == Qt::Key_Backspace) && key->modifiers() == Qt::NoModifier
            && insideDialog(watched))
            break;
        // Accepting the override keeps the shortcut from running; the key
        // press that follows is dropped.
        event->accept();
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        if (active() && static_cast<QMouseEvent *>(event)->button() == Qt::BackButton) {
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
