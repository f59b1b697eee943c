#include "base/file_presence.h"

#include "base/workers/worker_task.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <vector>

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
    // A long list goes to a few workers at once: each look-up is a system
    // call that waits on nothing but the processor (the folders' entries are
    // cached), so a synchronisation's hundred thousand files take a quarter
    // of the time on four cores.
    const qsizetype parts = workerParts(paths.size());
    std::vector<QCoro::Task<QSet<QString>>> checking;
    for (qsizetype part = 0; part < parts; ++part) {
        const qsizetype from = paths.size() * part / parts, to = paths.size() * (part + 1) / parts;
        auto check = [slice = paths.mid(from, to - from), kind] { return missingNow(slice, kind); };
        checking.push_back(onWorker<QSet<QString>>(std::move(check)));
    }
    if (checkHook())
        checkHook()();
    QSet<QString> missing;
    for (auto &task : checking) {
        const QSet<QString> found = co_await task;
        missing.unite(found);
    }
    co_return missing;
}

void FilePresence::setCheckHookForTests(std::function<void()> hook)
{
    checkHook() = std::move(hook);
}
