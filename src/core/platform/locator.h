#pragma once

#include <QString>

#include <QCoroTask>

// Finds the user's roaming application-data folder, the home of the
// question folder tree.
class Locator {
public:
    // The folder, verified to exist; throws LocatorException otherwise.
    static QCoro::Task<QString> getPlatformSpecificCachePath();

private:
    // Where the folder is on this platform: the per-user configuration
    // folder (XDG), or FOLVANEX_HOME's "roaming" folder.
    static QString _findPlatformPath();
    static QString _verify(const QString &path);
};
