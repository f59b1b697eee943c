#include "platform/locator.h"

#include "platform/known_folders.h"
#include "platform/locator_exception.h"

#include <QDir>
#include <QFileInfo>

QString Locator::_findPlatformPath() { return KnownFolders::roamingAppData(); }

QString Locator::_verify(const QString &path)
{
    // On Linux the per-user configuration folder may not exist yet on a new
    // account; it is ours to create (XDG). A path that still is no folder
    // afterwards fails the lookup.
    if (!path.isEmpty() && !QFileInfo(path).isDir())
        QDir().mkpath(path);
    if (path.isEmpty() || !QFileInfo(path).isDir())
        throw LocatorException(QStringLiteral("The user application path for this platform (\"%1\") does not exist on this system")
                                   .arg(path));
    return path;
}

QCoro::Task<QString> Locator::getPlatformSpecificCachePath() { co_return _verify(_findPlatformPath()); }
