#pragma once

#include <QCoroTask>

// The program's folders, fixed once at start-up from the platform's known
// folders (FOLVANEX_HOME moves them all): FileUtil's application-support,
// temporary, thumbnail and file-cache folders, and the daily log below the
// application-support folder.
class AppFolders {
public:
    // Resolves the application-support and temporary folders, creates the
    // thumbnail and file-cache folders and opens the daily log (which starts
    // its clean-up).
    static QCoro::Task<> setAppDirectoryPath();
    static void setAppDirectoryPathSync();
};
