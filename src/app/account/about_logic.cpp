/*
 * Counts logo taps until the log panel opens, and lists or zips the log folder; only the tap count
 * and the panel flag last between calls.
 */
#include "app/account/about_logic.h"

#include "base/file_util.h"
#include "archives/zip_util.h"
#include "base/log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

bool AboutLogic::tapLogo(qint64 ms)
{
    // A count of 10 or more sets the flag. Nothing here clears it again, so later slow taps still
    // return true.
    if (taps.tap(ms) > 9)
        logPanelShown = true;
    return logPanelShown;
}

QStringList AboutLogic::logEntries()
{
    QStringList entries;
    QDirIterator it(Log::logFolderPath(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    entries.sort();
    return entries;
}

std::optional<QString> AboutLogic::exportLogs(const QString &folder, qint64 ms)
{
    if (folder.isEmpty())
        return std::nullopt;
    const QString name = QStringLiteral("log") + QString::number(ms) + QStringLiteral(".zip");
    const QString staged = FileUtil::appSupportPath + QLatin1Char('/') + name;
    const QString target = QDir(folder).filePath(name);
    try {
        ZipUtil::zipFolderInFile(Log::logFolderPath(), staged);
    } catch (...) {
        QFile::remove(staged);
        return std::nullopt;
    }
    // QFile::copy refuses to overwrite, so a file of that name must go first.
    QFile::remove(target);
    const bool copied = QFile::copy(staged, target);
    QFile::remove(staged);
    if (!copied)
        return std::nullopt;
    return target;
}
