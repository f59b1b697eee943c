#include "app/kit/dialogs/enter_key.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

bool enterPressesFocusedButton(QWidget *dialog, QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!enter || modifiers != Qt::NoModifier || !dialog)
        return false;
    // The dialog's focus child is the widget the key went to (the
    // application's focus widget may be elsewhere while the window is not
    // the active one).
    QWidget *focused = dialog->focusWidget() ? dialog->focusWidget() : QApplication::focusWidget();
    auto *button = qobject_cast<QAbstractButton *>(focused);
    if (!button || !button->isEnabled() || !button->isVisible() || !dialog->isAncestorOf(button))
        return false;
    event->accept();
    if (event->isAutoRepeat())
        return true;
    // The very path Space takes: pressed, then released, so that a tool
    // button's menu, a toggle's check state and the clicked signal all come
    // out as they do from the keyboard's own activation key.
    QPointer<QAbstractButton> target = button;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(target, &press);
    if (target) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(target, &release);
    }
    return true;
}
