/*
 * Builds zip archives from a list of entries, which are folders, bytes in memory or files on disk.
 * addFolder turns a folder tree into such a list in a stable order; write hands the list to a
 * worker, where writeSync streams it into a new archive. Progress figures come back through a
 * WorkerProgress, and a shared flag can stop the writing between chunks. An archive that fails or
 * is cancelled midway is deleted before the exception leaves writeSync.
 */
#include "archives/archive_writer.h"

#include "base/file_util.h"
#include "base/workers/worker_progress.h"
#include "base/workers/worker_task.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>
#include <zip.h>

#include <algorithm>

namespace {
// 1 MiB: the copy buffer's size, and so the most that is read between two looks at the cancel
// flag.
constexpr qint64 kChunk = 1 << 20;
// Progress reaches the caller at most this often.
constexpr qint64 kProgressEveryNs = 50'000'000;
} // namespace

void ArchiveWriter::addFolder(ArchiveEntries &entries, const QString &folder, const QString &prefix)
{
    // The root must be a real folder; a link to one is refused, just as links further down are
    // left out.
    const QFileInfo root(folder);
    if (!root.isDir() || root.isSymLink())
        throw FileSystemException(QStringLiteral("No such directory"), folder);
    // With the prefix "book" the file "a/b.txt" is entered as "book/a/b.txt", after an entry
    // "book/" for the folder itself. With an empty prefix names start at the folder's contents and
    // no entry stands for the folder.
    const QString base = prefix.isEmpty() ? QString() : prefix + QLatin1Char('/');
    if (!base.isEmpty())
        entries.push_back(ArchiveEntry::folder(base));
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    // The listing order of a folder is the file system's; a sorted list
    // gives the same archive for the same book.
    std::sort(paths.begin(), paths.end());
    const QDir dir(folder);
    for (const QString &path : std::as_const(paths)) {
        const QFileInfo info(path);
        // Tested before isDir() and isFile(), since both follow links and would take the target
        // for the entry.
        if (info.isSymLink())
            continue;
        // A link to a folder is not followed, so nothing below one is listed
        // either (QDirIterator does not follow links without FollowSymlinks).
        const QString relative = base + dir.relativeFilePath(path);
        // The slash at the end is what marks a folder in a zip. Sorting has put a folder ahead of
        // its contents, as its path is the beginning of theirs. What is neither folder nor regular
        // file, a socket for instance, is left out.
        if (info.isDir())
            entries.push_back(ArchiveEntry::folder(relative + QLatin1Char('/')));
        else if (info.isFile())
            entries.push_back(ArchiveEntry::file(relative, path));
    }
}

void ArchiveWriter::writeSync(const QString &archivePath, const ArchiveEntries &entries,
                              const std::function<void(qint64, qint64)> &progress, const CancelFlag &cancel)
{
    // exists() follows links and is false for a dangling one, so a link is asked for separately.
    // This must come before `fail` can be used, because `fail` deletes whatever is at this path.
    if (QFileInfo::exists(archivePath) || QFileInfo(archivePath).isSymLink())
        throw FileSystemException(QStringLiteral("File exists"), archivePath);
    // Counts bytes before compression, the same measure that `done` adds up below.
    qint64 total = 0;
    for (const ArchiveEntry &entry : entries)
        total += entry.sourcePath.isEmpty() ? entry.bytes.size() : std::max<qint64>(0, QFileInfo(entry.sourcePath).size());

    QuaZip zip(archivePath);
    zip.setUtf8Enabled(true);
    // Books of recorded videos pass 4 GiB.
    zip.setZip64Enabled(true);
    if (!zip.open(QuaZip::mdCreate))
        throw FileSystemException(QStringLiteral("Cannot create file"), archivePath);
    // Closes the archive before removing it, since some systems refuse to delete an open file. It
    // always throws, so the code after a call to it is not reached.
    auto fail = [&](const QString &message, const QString &path) {
        zip.close();
        QFile::remove(archivePath);
        throw FileSystemException(message, path);
    };

    qint64 done = 0;
    QElapsedTimer sinceReport;
    sinceReport.start();
    QByteArray buffer(kChunk, Qt::Uninitialized);
    // One time for folders and in-memory entries alike; an entry from disk takes its time from the
    // source file.
    const QDateTime now = QDateTime::currentDateTime();
    for (const ArchiveEntry &entry : entries) {
        // A null flag means that the caller cannot cancel.
        if (cancel && cancel->load())
            fail(QStringLiteral("Cancelled"), archivePath);
        QuaZipFile out(&zip);
        if (entry.isFolder()) {
            QuaZipNewInfo info(entry.name);
            info.dateTime = now;
            if (!out.open(QIODevice::WriteOnly, info))
                fail(QStringLiteral("Cannot write archive"), archivePath);
            // A folder entry has a name and no data, so it is closed right after opening.
            out.close();
            continue;
        }
        if (entry.sourcePath.isEmpty()) {
            QuaZipNewInfo info(entry.name);
            info.dateTime = now;
            // A short write counts as a failure, as the entry would otherwise be stored cut off.
            if (!out.open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED, Z_DEFAULT_COMPRESSION)
                || out.write(entry.bytes) != entry.bytes.size())
                fail(QStringLiteral("Cannot write archive"), archivePath);
            done += entry.bytes.size();
        } else {
            QFile in(entry.sourcePath);
            if (!in.open(QIODevice::ReadOnly))
                fail(QStringLiteral("Cannot open file"), entry.sourcePath);
            if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.name, entry.sourcePath), nullptr, 0, Z_DEFLATED,
                          Z_DEFAULT_COMPRESSION))
                fail(QStringLiteral("Cannot write archive"), archivePath);
            for (;;) {
                if (cancel && cancel->load())
                    fail(QStringLiteral("Cancelled"), archivePath);
                // A file of 2.5 MiB arrives as 1, 1 and 0.5 MiB, then 0 for its end; a negative
                // count is a read error.
                const qint64 n = in.read(buffer.data(), buffer.size());
                if (n < 0)
                    fail(QStringLiteral("Cannot read file"), entry.sourcePath);
                if (n == 0)
                    break;
                if (out.write(buffer.constData(), n) != n)
                    fail(QStringLiteral("Cannot write archive"), archivePath);
                done += n;
                // 50,000,000 ns are 50 ms, so at most about 20 reports a second leave this loop,
                // however fast the chunks go.
                if (progress && sinceReport.nsecsElapsed() >= kProgressEveryNs) {
                    sinceReport.restart();
                    progress(done, total);
                }
            }
        }
        out.close();
        // Closing flushes the compressed data still held back, and close() returns nothing, so an
        // error such as a full disk has to be asked for here.
        if (out.getZipError() != ZIP_OK)
            fail(QStringLiteral("Cannot write archive"), archivePath);
    }
    zip.close();
    // Closing the archive writes its central directory, without which the file is unreadable, so
    // this can still fail. The archive is already closed, so it is only removed.
    if (zip.getZipError() != ZIP_OK) {
        QFile::remove(archivePath);
        throw FileSystemException(QStringLiteral("Cannot write archive"), archivePath);
    }
    // The limit on reports may have swallowed the last figures, and an archive of folders alone
    // reports none in the loop; this one always states completion.
    if (progress)
        progress(total, total);
}

QCoro::Task<> ArchiveWriter::write(QString archivePath, ArchiveEntries entries, Progress progress, CancelFlag cancel)
{
    WorkerProgress figures(progress);
    const WorkerProgress::Report report = figures.reporter();
    // The worker's own exception comes back as it was thrown, keeping its
    // type and text for the caller; it is held until the progress is out.
    auto work = [archivePath, entries = std::move(entries), report, cancel] {
        // The closure holds its own path, entries, reporter and flag, so nothing on the worker
        // depends on the caller's arguments.
        writeSync(archivePath, entries, report, cancel);
    };
    std::exception_ptr error;
    try {
        co_await onWorker<void>(std::move(work));
    } catch (...) {
        error = std::current_exception();
    }
    // Runs after success and failure alike, so pending figures are dealt with before the caller
    // sees the outcome.
    figures.flush();
    if (error)
        std::rethrow_exception(error);
}
