/*
 * Picks one line of text for an export's outcome: a missing folder comes first, then failed names,
 * then the path.
 */
#include "app/kit/dialogs/export_result.h"

#include "l10n/app_localizations.h"

#include <QCoreApplication>

QString ExportResult::message() const
{
    if (!folder)
        return QCoreApplication::translate("ExportResult", "Wrong Path");
    if (failed.isEmpty())
        return *folder;
    return QCoreApplication::translate("ExportResult", "Could not export: %1").arg(failed.join(QStringLiteral(", ")));
}
