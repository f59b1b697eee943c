#pragma once

#include <QString>

// The platform's known folders. FOLVANEX_HOME, when set, moves every one of
// them below that folder, so tests and demos never touch the real home.
class KnownFolders {
public:
    static QString applicationSupport();
    static QString temporary();
    static QString downloads();
    static QString roamingAppData();
};
