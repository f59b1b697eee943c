#pragma once

#include "l10n/app_localizations.h"

#include <QCoreApplication>
#include <QString>

// What an export says when it has written its archive: the folder it went
// to, as every export of the program says it.
inline QString savedInText(const QString &folder)
{
    return QCoreApplication::translate("SavedInText", "Saved In : ") + QLatin1Char('"') + folder + QLatin1Char('"');
}
