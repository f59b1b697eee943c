/*
 * Builds a single icon button without a parent, so the caller must place it in a layout or delete
 * it.
 */
#include "app/widget/action_button.h"

#include "app/widget/control_icon.h"

#include <QIcon>
#include <QToolButton>

QToolButton *actionButton(const QString &icon, const QString &tip)
{
    auto *b = new QToolButton;
    b->setAutoRaise(true);
    b->setIcon(QIcon(controlIcon(icon, 24, QColor(0x33, 0x33, 0x33))));
    b->setIconSize(QSize(24, 24));
    b->setFixedSize(40, 40);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    return b;
}
