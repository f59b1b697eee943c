/*
 * Builds the three lines of the result dialog, taking the first from QuestionImportSuccessDialog
 * so that both dialogs word the loaded count alike.
 */
#include "app/studio/archives/question_import_result_dialog.h"

#include "app/studio/archives/question_import_success_dialog.h"
#include "l10n/app_localizations.h"

QStringList QuestionImportResultDialog::lines(int loaded, int updated, int failed)
{
    // Takes the text by value because QString::replace changes it in place: "%i question updated"
    // with 3 becomes "3 question updated".
    auto fill = [](QString text, int count) { return text.replace(QStringLiteral("%i"), QString::number(count)); };
    return {QuestionImportSuccessDialog::countText(loaded),
            fill(tr("%i question updated"), updated),
            fill(tr("%i question load failed"), failed)};
}

QuestionImportResultDialog::QuestionImportResultDialog(int loaded, int updated, int failed, QWidget *parent)
    : ImportCountDialog(lines(loaded, updated, failed), parent)
{
    setObjectName(QStringLiteral("questionImportResultDialog"));
}
