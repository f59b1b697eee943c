/*
 * Sets the program's folders and then the log's path, in the same way for both the plain and the
 * coroutine form.
 */
#include "platform/app_folders.h"

#include "platform/known_folders.h"
#include "base/file_util.h"
#include "base/log.h"

void AppFolders::setAppDirectoryPathSync()
{
    FileUtil::setFolders(KnownFolders::applicationSupport(), KnownFolders::temporary());
    Log::setAppSupportPath(FileUtil::appSupportPath);
}

QCoro::Task<> AppFolders::setAppDirectoryPath()
{
    setAppDirectoryPathSync();
    co_return;
}
