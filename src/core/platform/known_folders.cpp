/*
 * Resolves each folder in two steps: a subfolder of FOLVANEX_HOME when that variable is set,
 * otherwise the location Qt reports. Paths are only computed here; creating the folders is left to
 * callers.
 */
#include "platform/known_folders.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString underHome(const char *sub)
{
    // Read on each call. Unset and empty both give an empty result, which callers take as the sign
    // to use the platform's folder.
    const QString home = qEnvironmentVariable("FOLVANEX_HOME");
    if (home.isEmpty())
        return {};
    // cleanPath drops doubled slashes: "/tmp/t/" with "temp" gives "/tmp/t/temp".
    return QDir::cleanPath(home + QLatin1Char('/') + QLatin1String(sub));
}

QString located(const char *sub, QStandardPaths::StandardLocation location)
{
    const QString fromHome = underHome(sub);
    if (!fromHome.isEmpty())
        return fromHome;
    return QStandardPaths::writableLocation(location);
}
} // namespace

QString KnownFolders::applicationSupport()
{
    const QString fromHome = underHome("support");
    if (!fromHome.isEmpty())
        return fromHome;
    // The program's own subfolder is added only here, because the generic location is shared with
    // other programs.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/folvanex");
}

QString KnownFolders::temporary()
{
    const QString fromHome = underHome("temp");
    if (!fromHome.isEmpty())
        return fromHome;
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/folvanex");
}

QString KnownFolders::downloads() { return located("downloads", QStandardPaths::DownloadLocation); }

QString KnownFolders::roamingAppData() { return located("roaming", QStandardPaths::GenericConfigLocation); }
