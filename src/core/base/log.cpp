/*
 * Queues log entries in memory and lets one background run at a time append them to the day's
 * file. A caller pushes its entry under the mutex and starts a run only when none is claimed; the
 * run drains the queue oldest first and gives up its claim under the same mutex. Until a folder is
 * set, entries stay queued. Console output goes straight through Qt's message macros, and a
 * warning takes both ways.
 */
#include "base/log.h"

#include "base/format_util.h"
#include "base/workers/worker_pools.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThreadPool>
#include <QtConcurrent>

#include <cstdio>
#include <utility>

std::function<void(const QString &)> Log::beforeLogWrite;
QMutex Log::_logMutex;
QString Log::_appSupportPath;
std::deque<QString> Log::futures;
// Holds a value, possibly an empty string, from the moment a run is claimed until that run ends;
// no value means the next caller must start one. Guarded by _logMutex, like futures,
// _appSupportPath and _writerRuns.
std::optional<QString> Log::currentLine;
int Log::_writerRuns = 0;


// ---------------------------------------------------------------- daily log

void Log::setAppSupportPath(const QString &appSupportPath)
{
    {
        // The writer thread reads the folder while start-up assigns it.
        QMutexLocker lock(&_logMutex);
        _appSupportPath = appSupportPath;
    }
    if (appSupportPath.isEmpty())
        return;
    // The lock is released by now because checkLog takes the same non-recursive mutex through
    // logFolderPath; holding it here would deadlock.
    checkLog();
    // Entries handed over before the folder was known are written now.
    _startPending();
}

void Log::_startPending()
{
    bool start = false;
    {
        QMutexLocker lock(&_logMutex);
        if (!futures.empty() && !currentLine) {
            currentLine = QString();
            ++_writerRuns;
            start = true;
        }
    }
    if (start)
        _scheduleRun();
}

QString Log::logFolderPath()
{
    QMutexLocker lock(&_logMutex);
    return _appSupportPath + QStringLiteral("/log");
}

QString Log::logFilePath(const QDate &date)
{
    // Noon exists on every date, whereas midnight can be skipped where clocks go forward at that
    // hour.
    return logFolderPath() + QStringLiteral("/folvaneXlog")
        + FormatUtil::getTime(QStringLiteral("yyyy-MM-dd"), QDateTime(date, QTime(12, 0)))
        + QStringLiteral(".log");
}

void Log::writeLogLine(const QString &text)
{
    writeString(FormatUtil::getTimeFormat() + QStringLiteral("\t\t") + text);
}

QString Log::truncationNote(qint64 totalSize)
{
    return QStringLiteral(" ... [%1 in total]").arg(totalSize);
}

void Log::writeString(const QString &line)
{
    // Lengths count UTF-16 units: an entry of 20000 keeps its first 16384 and gains " ... [20000
    // in total]", so a cut entry ends up slightly longer than the limit.
    const QString entry = line.size() > maxLogEntryLength
        ? line.left(maxLogEntryLength) + truncationNote(line.size())
        : line;
    bool start = false;
    {
        QMutexLocker lock(&_logMutex);
        futures.push_front(entry);
        if (!currentLine) {
            // Mark the run before it starts so a second caller starts none.
            currentLine = QString();
            ++_writerRuns;
            start = true;
        }
    }
    if (start)
        _scheduleRun();
}

void Log::_scheduleRun() { WorkerPools::pool(WorkerPool::Log).start(&Log::_send); }

int Log::logWriterRuns()
{
    QMutexLocker lock(&_logMutex);
    return _writerRuns;
}

void Log::_send()
{
    // Before start-up has fixed the folders there is no log folder yet (an
    // empty path would put it at the root of the file system): the entries
    // wait, and setAppSupportPath starts the run that writes them.
    QString root;
    {
        QMutexLocker lock(&_logMutex);
        root = _appSupportPath;
        if (root.isEmpty()) {
            currentLine.reset();
            return;
        }
    }
    // The file of the day on which this run started, even past midnight.
    const QString path = root + QStringLiteral("/log/folvaneXlog")
        + FormatUtil::getTime(QStringLiteral("yyyy-MM-dd"), QDateTime(QDate::currentDate(), QTime(12, 0)))
        + QStringLiteral(".log");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Append);
    for (;;) {
        QString text;
        {
            QMutexLocker lock(&_logMutex);
            // Finding the queue empty and giving up the claim happen under one lock, so an entry
            // pushed at that moment is either seen here or starts a run of its own.
            if (futures.empty()) {
                currentLine.reset();
                return;
            }
            text = futures.back() + QLatin1Char('\n');
            futures.pop_back();
            currentLine = text;
        }
        // Called without the mutex held, so the hook may itself use the log.
        if (beforeLogWrite)
            beforeLogWrite(text);
        const QByteArray bytes = text.toUtf8();
        // A failed run has still taken one entry off the queue and leaves the others for a later
        // run, so the repeated runs of flushLog come to an end.
        if (!opened || file.write(bytes) != bytes.size() || !file.flush()) {
            // The log cannot report its own failure to itself.
            std::fprintf(stderr, "Error: %s\n", qPrintable(file.errorString()));
            QMutexLocker lock(&_logMutex);
            currentLine.reset();
            return;
        }
    }
}

void Log::flushLog()
{
    for (;;) {
        WorkerPools::pool(WorkerPool::Log).waitForDone();
        QMutexLocker lock(&_logMutex);
        // Without a folder _send returns with the queue untouched, so waiting for it to empty
        // would never end.
        if (futures.empty() || _appSupportPath.isEmpty())
            return;
        if (!currentLine) {
            currentLine = QString();
            ++_writerRuns;
            lock.unlock();
            _scheduleRun();
        }
    }
}

QFuture<void> Log::checkLog()
{
    const QString folder = logFolderPath();
    if (!QFileInfo(folder).isDir()) {
        QDir().mkpath(folder);
        return QtFuture::makeReadyFuture();
    }
    const QDateTime cutOff = QDateTime::currentDateTime().addSecs(-3 * 24 * 3600);
    return QtConcurrent::run([folder, cutOff] {
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        // Paths are collected before anything is deleted, so the iterator does not walk a tree
        // that is changing under it.
        QStringList stale;
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (info.lastRead() < cutOff)
                stale << info.absoluteFilePath();
        }
        for (const QString &path : stale) {
            const QFileInfo info(path);
            // A link to a folder is removed as a link; its target keeps its contents.
            if (info.isDir() && !info.isSymLink())
                QDir(path).removeRecursively();
            else
                QFile::remove(path);
        }
    });
}

// ---------------------------------------------------------------- console

namespace {
Q_LOGGING_CATEGORY(lcFolvanex, "folvanex", Log::categoryThreshold)
}

void Log::debug(const QString &text) { qCDebug(lcFolvanex).noquote() << text; }

void Log::debug(const QLoggingCategory &category, const QString &text) { qCDebug(category).noquote() << text; }

void Log::info(const QString &text) { qInfo().noquote() << text; }

void Log::warning(const QString &text)
{
    consoleWarning(text);
    writeLogLine(text);
}

void Log::consoleWarning(const QString &text) { qWarning().noquote() << text; }

void Log::setUpConsole()
{
    const QByteArray asked = qgetenv("FOLVANEX_DEBUG");
    // Unset, empty and exactly "0" mean off; another value, even "false", means on.
    const bool on = !asked.isEmpty() && asked != "0";
    QLoggingCategory::setFilterRules(on ? QStringLiteral("folvanex.debug=true\nfolvanex.*.debug=true") : QString());
}

// ---------------------------------------------------------------- one part's lines

Log::Log(QString prefix, Echo echo) : _prefix(std::move(prefix)), _echo(echo) {}

void Log::line(const QString &text) const
{
    const QString marked = _prefix + text;
    if (_echo == Echo::info)
        info(marked);
    writeLogLine(marked);
}

void Log::entry(const QString &text) const
{
    // The prefix counts towards maxLogEntryLength, as writeString cuts the marked text.
    const QString marked = _prefix + text;
    if (_echo == Echo::info)
        info(marked);
    writeString(marked);
}
