/*
 * Puts together the question's texts, suspends the caller while the choice dialog is up, and turns
 * its optional answer into a plain yes or no.
 */
#include "app/studio/home/studio_delete_confirmation.h"

#include "app/kit/dialogs/alert_util.h"
#include "l10n/app_localizations.h"

#include <QCoreApplication>

QCoro::Task<bool> StudioDeleteConfirmation::ask()
{
    const QString title;
    const QString text = QCoreApplication::translate("StudioDeleteConfirmation",
                                                     "Are you sure you want to delete the selected item?");
    const QString ok = QStringLiteral("OK");
    const QString cancel = QCoreApplication::translate("StudioDeleteConfirmation", "Cancel");
    const std::optional<bool> answer = co_await AlertUtil::showChoiceDialog(title, text, ok, cancel);
    // No answer counts as no, so a deletion needs an explicit true.
    co_return answer.value_or(false);
}
