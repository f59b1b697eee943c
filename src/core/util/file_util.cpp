/*
 * Sets up the application's folders and keeps a daily log. Log lines from any thread enter a queue
 * under `_logMutex`, and a single scheduled run of _send() empties it into the file, so callers do
 * not wait for the disk while an application object exists. The folder paths have to be set first,
 * because the log path is built from them.
 */
#include "util/file_util.h"

#include "platform/known_folders.h"
#include "util/format_util.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QtConcurrent>

#include <cstdio>

QString FileUtil::appSupportPath;
QString FileUtil::tempPath;
QString FileUtil::thumbnailPath;
QString FileUtil::filesPath;
QMutex FileUtil::_logMutex;
// Newest line at the front, oldest at the back; guarded by `_logMutex`.
std::deque<QString> FileUtil::futures;
// Has a value from the moment a run is scheduled until it ends, which is how writeString() knows
// not to start another.
std::optional<QString> FileUtil::currentLine;

void FileUtil::setAppDirectoryPathSync()
{
    appSupportPath = KnownFolders::applicationSupport();
    tempPath = KnownFolders::temporary();
    QDir().mkpath(appSupportPath);
    // Without a temporary folder both paths below stay unset.
    if (!tempPath.isEmpty()) {
        thumbnailPath = QDir(appSupportPath).filePath(QStringLiteral("thumbnails"));
        filesPath = QDir(tempPath).filePath(QStringLiteral("files"));
        QDir().mkpath(thumbnailPath);
        QDir().mkpath(filesPath);
    }
    checkLog();
}

QCoro::Task<> FileUtil::setAppDirectoryPath()
{
    setAppDirectoryPathSync();
    co_return;
}

QString FileUtil::logFolderPath() { return appSupportPath + QStringLiteral("/log"); }

QString FileUtil::logFilePath(const QDate &date)
{
    // Noon stays on the same date even where a clock change skips midnight.
    return logFolderPath() + QStringLiteral("/folvaneXlog")
        + FormatUtil::getTime(QStringLiteral("yyyy-MM-dd"), QDateTime(date, QTime(12, 0)))
        + QStringLiteral(".log");
}

void FileUtil::writeString(const QString &line)
{
    bool start = false;
    {
        QMutexLocker lock(&_logMutex);
        futures.push_front(line);
        if (!currentLine) {
            // Mark the run before it starts so a second caller starts none.
            currentLine = QString();
            start = true;
        }
    }
    if (!start)
        return;
    // The queued call moves the writing to the application's thread. With no application object
    // there is no event loop to wait for, so the line is written right here.
    if (auto *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &FileUtil::_send, Qt::QueuedConnection);
    else
        _send();
}

void FileUtil::_send()
{
    // The file of the day on which this run started, even past midnight.
    const QString path = logFilePath(QDate::currentDate());
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Append);
    for (;;) {
        QString text;
        {
            QMutexLocker lock(&_logMutex);
            if (futures.empty()) {
                // Finding the queue empty and clearing the mark happen under one lock. A line
                // added afterwards therefore sees no run and starts its own, and none is left
                // stranded.
                currentLine.reset();
                return;
            }
            text = futures.back() + QLatin1Char('\n');
            futures.pop_back();
            currentLine = text;
        }
        // Converted and written outside the lock, so other threads can keep queueing.
        const QByteArray bytes = text.toUtf8();
        if (!opened || file.write(bytes) != bytes.size() || !file.flush()) {
            std::fprintf(stderr, "Error: %s\n", qPrintable(file.errorString()));
            QMutexLocker lock(&_logMutex);
            // The failed line is already out of the queue and is lost; the others wait for the
            // next run.
            currentLine.reset();
            return;
        }
    }
}

void FileUtil::flushLog()
{
    for (;;) {
        {
            QMutexLocker lock(&_logMutex);
            if (futures.empty())
                return;
        }
        // Each call removes at least one line even when the file cannot be written, so the loop
        // ends.
        _send();
    }
}

void FileUtil::checkLog()
{
    const QString folder = logFolderPath();
    if (!QFileInfo(folder).isDir()) {
        QDir().mkpath(folder);
        return;
    }
    // 3 * 24 * 3600 = 259200 seconds, three days, measured against the last access and not the
    // last change.
    const QDateTime cutOff = QDateTime::currentDateTime().addSecs(-3 * 24 * 3600);
    (void)QtConcurrent::run([folder, cutOff] {
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        QStringList stale;
        // Paths are collected first, so nothing is deleted under the running iterator.
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (info.lastRead() < cutOff)
                stale << info.absoluteFilePath();
        }
        for (const QString &path : stale) {
            // Looked up again because an entry may have gone with its parent folder. For a link to
            // a folder only the link is removed, not the contents it points to.
            const QFileInfo info(path);
            if (info.isDir() && !info.isSymLink())
                QDir(path).removeRecursively();
            else
                QFile::remove(path);
        }
    });
}
