/*
 * Makes flat tool buttons that are returned without a parent, so the caller must put them in a
 * layout or otherwise own them.
 */
#include "app/kit/controls/action_button.h"

#include "app/kit/controls/control_icon.h"
#include "l10n/app_localizations.h"

#include <QApplication>
#include <QClipboard>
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

QToolButton *copyButton(const QString &objectName, std::function<QString()> text)
{
    auto *copy = new QToolButton;
    copy->setObjectName(objectName);
    copy->setIcon(QIcon(QStringLiteral(":/icons/copy.svg")));
    copy->setIconSize(QSize(14, 14));
    copy->setAutoRaise(true);
    copy->setToolTip(QCoreApplication::translate("ActionButton", "Copy"));
    // The function moves into the connection and lives as long as the button. It must not be
    // empty, and whatever it refers to must outlive the button.
    QObject::connect(copy, &QToolButton::clicked, copy, [text = std::move(text)] {
        QApplication::clipboard()->setText(text());
    });
    return copy;
}
