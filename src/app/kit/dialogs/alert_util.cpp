/*
 * Opens a message dialog on a navigator and suspends the coroutine until it closes, then turns the
 * dialog's code into an optional bool. The notice and the choice share the same steps and differ
 * in their buttons and in how they may be dismissed. Missing texts are filled in before the dialog
 * is built.
 */
#include "app/kit/dialogs/alert_util.h"

#include "app/kit/dialogs/common_alert_dialog.h"
#include "app/kit/navigator.h"
#include "l10n/app_localizations.h"

#include <QCoreApplication>

QString AlertUtil::defaultTitle()
{
    return QCoreApplication::translate("AlertUtil", "Alert");
}

// The texts are taken by value because a coroutine keeps its parameters in its own frame;
// references to a caller's temporaries could dangle once it suspends.
QCoro::Task<std::optional<bool>> AlertUtil::show(QString message,
                                                 std::optional<QString> title,
                                                 Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new CommonAlertDialog(title.value_or(defaultTitle()), message, std::nullopt,
                                         std::nullopt, false);
    Navigator::DialogOptions options;
    options.barrierDismissible = true;
    // Past this wait just the code is used. The dialog pointer isn't touched again, so nothing
    // here depends on the dialog still existing.
    const int code = co_await nav->showDialog(dialog, options);
    // Only OK gives a value; any other close leaves none.
    if (code == QDialog::Accepted)
        co_return true;
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> AlertUtil::showChoiceDialog(std::optional<QString> title,
                                                             std::optional<QString> content,
                                                             std::optional<QString> sureButton,
                                                             std::optional<QString> cancelButton,
                                                             Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new CommonAlertDialog(title.value_or(defaultTitle()), content.value_or(QString()),
                                         sureButton.value_or(QStringLiteral("OK")),
                                         cancelButton.value_or(QCoreApplication::translate("AlertUtil",
                                                                                           "Cancel")), true);
    Navigator::DialogOptions options;
    options.barrierDismissible = false;
    // Escape closes with the same code as a rejected dialog, so the caller gets an answer for it
    // as for Cancel.
    options.escapeResult = QDialog::Rejected;
    const int code = co_await nav->showDialog(dialog, options);
    co_return CommonAlertDialog::resultOf(code);
}
