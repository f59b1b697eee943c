#pragma once

#include "app/kit/navigator.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>

// How every dialog must open: with the focus on its first field when it has
// one, and never on a button, so a key typed as it appears (a space) presses
// neither Cancel, losing the input, nor a button that deletes.
inline void expectDialogOpensOnAField(Navigator &nav, const QString &name)
{
    QDialog *dialog = nav.topDialog();
    if (!dialog)
        return;
    QWidget *focus = nav.window()->focusWidget();
    ASSERT_NE(focus, nullptr) << name.toStdString();
    // An overlay above the dialog (the busy overlay) may hold the keys.
    if (!focus->isAncestorOf(dialog) && focus != dialog && !dialog->isAncestorOf(focus))
        return;
    auto isField = [](const QWidget *w) {
        const bool edit = w->inherits("QLineEdit") || w->inherits("QPlainTextEdit") || w->inherits("QTextEdit");
        return edit && !w->property("readOnly").toBool();
    };
    if (auto *button = qobject_cast<QAbstractButton *>(focus); button && dialog->isAncestorOf(button))
        ADD_FAILURE() << name.toStdString() << " opens with the focus on the button " << button->text().toStdString();
    bool hasField = false;
    for (QWidget *w : dialog->findChildren<QWidget *>())
        hasField = hasField || (isField(w) && w->isVisibleTo(dialog) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus));
    if (hasField) {
        // A field of its own: the dialog's choice, or the first one.
        EXPECT_TRUE(isField(focus) || (focus->focusProxy() && isField(focus->focusProxy())))
            << name.toStdString() << " opens with the focus on " << focus->metaObject()->className() << " "
            << focus->objectName().toStdString();
    }
}
