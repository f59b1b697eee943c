#include "base/file_presence.h"

#include "base/workers/worker_task.h"

#include <QFile>

#include <sys/stat.h>

bool FilePresence::exists(const QString &path, Kind kind)
{
    // QFileInfo's own bookkeeping costs more than the system call itself.
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return kind == AnyEntry || S_ISREG(info.st_mode);
}

namespace {
std::function<void()> &checkHook()
{
    static std::function<void()> hook;
    return hook;
}

QSet<QString> missingNow(const QStringList &paths, FilePresence::Kind kind)
{
    QSet<QString> missing;
    for (const QString &path : paths)
        if (!FilePresence::exists(path, kind))
            missing.insert(path);
    return missing;
}
} // namespace

QCoro::Task<QSet<QString>> FilePresence::missing(QStringList paths, Kind kind)
{
    if (paths.size() <= inlineChecks)
        co_return missingNow(paths, kind);
    auto check = [paths = std::move(paths), kind] { return missingNow(paths, kind); };
    QCoro::Task<QSet<QString>> checking = onWorker<QSet<QString>>(std::move(check));
    if (checkHook())
        checkHook()();
    co_return co_await checking;
}

void FilePresence::setCheckHookForTests(std::function<void()> hook)
{
    checkHook() = std::move(hook);
}
