/*
 * Puts a count into the translated text, so that 5 gives "5 question loaded", and shows it as the
 * dialog's single line.
 */
#include "app/studio/archives/question_import_success_dialog.h"

#include "l10n/app_localizations.h"

#include <QLabel>

QString QuestionImportSuccessDialog::countText(int count)
{
    return tr("%i question loaded").replace(QStringLiteral("%i"), QString::number(count));
}

QuestionImportSuccessDialog::QuestionImportSuccessDialog(int count, QWidget *parent)
    : ImportCountDialog({countText(count)}, parent)
{
    setObjectName(QStringLiteral("questionImportSuccessDialog"));
    // countLabel() takes the first label, which needs the one line passed to the base above.
    countLabel()->setObjectName(QStringLiteral("importCount"));
}
