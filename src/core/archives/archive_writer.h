#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// One entry of an archive being written: a folder (name ends in "/"), a file
// read from disk, or bytes held in memory.
struct ArchiveEntry {
    QString name;
    QString sourcePath;
    QByteArray bytes;

    static ArchiveEntry folder(const QString &name) { return ArchiveEntry{name, QString(), QByteArray()}; }
    static ArchiveEntry file(const QString &name, const QString &path) { return ArchiveEntry{name, path, QByteArray()}; }
    static ArchiveEntry data(const QString &name, const QByteArray &bytes) { return ArchiveEntry{name, QString(), bytes}; }
    bool isFolder() const { return name.endsWith(QLatin1Char('/')); }
};
using ArchiveEntries = std::vector<ArchiveEntry>;

// Writes zip archives of the book folder tree straight from the files where
// they lie: nothing is staged in a copy first, so exporting a book of
// several GiB needs no more free space than the archive itself.
class ArchiveWriter {
public:
    // Bytes written so far and bytes to write, on the calling thread.
    using Progress = std::function<void(qint64 done, qint64 total)>;
    using CancelFlag = std::shared_ptr<std::atomic_bool>;

    // Adds `prefix` + "/" as a folder entry and an entry for every folder
    // and file below `folder`, named `prefix` + "/" + the path relative to
    // it, in a stable order. Links are left out: they could pull in content
    // from elsewhere. Throws FileSystemException when `folder` is missing.
    static void addFolder(ArchiveEntries &entries, const QString &folder, const QString &prefix);

    // Writes the entries in order as a zip file (folders as their own
    // entries, files deflated) at `archivePath`, which must not exist.
    // Runs on a worker. A failure (a file that cannot be read, a full
    // disk, a cancel) removes the half-written file and throws
    // FileSystemException.
    static QCoro::Task<> write(QString archivePath, ArchiveEntries entries, Progress progress = {},
                               CancelFlag cancel = {});
    // The same work on the calling thread.
    static void writeSync(const QString &archivePath, const ArchiveEntries &entries,
                          const std::function<void(qint64, qint64)> &progress = {}, const CancelFlag &cancel = {});
};
