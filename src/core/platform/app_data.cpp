/*
 * Hands out folder handles only once the folder exists: both ways to get one go through
 * _findOrCreateAt, which throws when the folder cannot be made.
 */
#include "platform/app_data.h"

#include "platform/locator.h"
#include "base/stack_trace.h"

#include <QFileInfo>

// _path is declared before _directory, so it is already filled when _directory is built from it.
AppData::AppData(QString path) : _path(std::move(path)), _directory(_path) {}

AppData AppData::_findOrCreateAt(const QString &path)
{
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path))
        throw AppError(QStringLiteral("Cannot create directory: ") + path);
    return AppData(path);
}

QCoro::Task<AppData> AppData::_findOrCreate2(QString name)
{
    const QString roaming = co_await Locator::getPlatformSpecificCachePath();
    co_return _findOrCreateAt(QDir(roaming).filePath(name));
}

QCoro::Task<AppData> AppData::child(QString name) const { co_return _findOrCreateAt(QDir(_path).filePath(name)); }

QCoro::Task<bool> AppData::clear() const
{
    const QFileInfoList entries =
        QDir(_path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // isDir() follows links: a link to a folder is removed as a file, leaving its target's
        // content alone.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
    co_return true;
}
