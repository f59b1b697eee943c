#pragma once

#include <QTemporaryDir>

#include "base/file_util.h"
#include "platform/app_folders.h"
#include "base/log.h"

// Points every known folder of the program at a fresh temporary folder for
// the life of a test, so tests run in parallel without touching each other.
class TempHome {
public:
    TempHome()
    {
        _previous = qgetenv("FOLVANEX_HOME");
        qputenv("FOLVANEX_HOME", _dir.path().toUtf8());
        AppFolders::setAppDirectoryPathSync();
    }
    ~TempHome()
    {
        Log::flushLog();
        qputenv("FOLVANEX_HOME", _previous);
    }
    QString path() const { return _dir.path(); }

private:
    QTemporaryDir _dir;
    QByteArray _previous;
};
