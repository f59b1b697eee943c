#include "app/kit/dialogs/export_result.h"

#include "l10n/app_localizations.h"

QString ExportResult::message() const
{
    if (!folder)
        return tr2("Wrong Path", "Wrong Path");
    if (failed.isEmpty())
        return *folder;
    return tr2("Could not export: %1", "書き出せませんでした: %1").arg(failed.join(QStringLiteral(", ")));
}
