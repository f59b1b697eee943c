#include "archives/zip_util.h"

#include "archives/archive_writer.h"
#include "base/file_util.h"
#include "base/path_safety.h"
#include "base/windowed_file.h"
#include "base/workers/worker_progress.h"
#include "base/workers/worker_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>
#include <unzip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

qint64 ZipUtil::unzipSizeCap = ZipUtil::defaultUnzipSizeCap;
qint64 ZipUtil::unzipMaxEntries = ZipUtil::defaultUnzipMaxEntries;
qint64 ZipUtil::unzipMaxRatio = ZipUtil::defaultUnzipMaxRatio;
qint64 ZipUtil::unzipFreeSpaceReserve = ZipUtil::defaultUnzipFreeSpaceReserve;

void ZipUtil::zipFolderInFile(const QString &folder, const QString &archivePath)
{
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir())
        throw FileSystemException(QStringLiteral("No such directory"), folder);
    const QString root = folderInfo.canonicalFilePath();
    // The archive would otherwise be zipped into itself while it grows.
    const QFileInfo archiveInfo(archivePath);
    QString archiveParent = QFileInfo(archiveInfo.absolutePath()).canonicalFilePath();
    if (archiveParent.isEmpty())
        archiveParent = QDir::cleanPath(archiveInfo.absolutePath());
    if (PathSafety::isInside(root, archiveParent + QLatin1Char('/') + archiveInfo.fileName()))
        throw FileSystemException(QStringLiteral("The archive must not lie inside the folder it zips"), archivePath);

    // Links are left out: they could pull in content from elsewhere.
    ArchiveEntries entries;
    ArchiveWriter::addFolder(entries, root, QString());
    QFile::remove(archivePath);
    ArchiveWriter::writeSync(archivePath, entries);
}

namespace {
struct UnzipError {
    QString message;
    QString path;
};

struct UnzipLimits {
    qint64 totalSize;
    qint64 entries;
    qint64 ratio;
    qint64 freeSpaceReserve = 0;
    // The destination is a new empty folder of the caller's: files are
    // created under their names at once (never replacing anything), with no
    // temporary file to rename each.
    bool intoEmptyFolder = false;
};

// Entries smaller than this may be compressed as far as they like (a small
// file of one repeated byte is no threat); larger ones are held to the ratio.
constexpr qint64 ratioFreeSize = 1024 * 1024;

bool beyondRatio(qint64 size, qint64 compressed, qint64 ratio)
{
    return size > ratioFreeSize && size / qMax<qint64>(compressed, 1) >= ratio;
}

// What the whole archive may unpack to, beside the per-entry checks: its
// content held to the ratio against the archive's own size (many entries
// of just under 1 MiB each escape the per-entry check), and to the space
// its disk has free beyond the reserve.
struct WholeArchive {
    qint64 archiveBytes = 0;
    qint64 room = 0;

    std::optional<UnzipError> check(qint64 content, qint64 ratio, const QString &archivePath) const
    {
        if (content > room)
            return UnzipError{QStringLiteral("Not enough free disk space for the archive's content"), archivePath};
        if (beyondRatio(content, archiveBytes, ratio))
            return UnzipError{QStringLiteral("Archive is compressed beyond the allowed ratio"), archivePath};
        return std::nullopt;
    }
};

// The free space of the disk that will hold `folder` (which need not exist
// yet), less the reserve. When it cannot be told only the size cap bounds
// the content (a write that fails still undoes the unpack).
qint64 roomFor(const QString &folder, qint64 reserve)
{
    QString existing = folder;
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing)
            break;
        existing = parent;
    }
    const QStorageInfo storage(existing);
    if (!storage.isValid() || !storage.isReady())
        return std::numeric_limits<qint64>::max();
    return qMax<qint64>(0, storage.bytesAvailable() - reserve);
}

bool isFolderEntry(const QString &name) { return name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\')); }

// What an unpack has written so far, undone when it fails: nothing replaces
// an existing file until every entry has been written to a temporary file
// beside it, so a failed unpack leaves the destination as it found it.
//
// The folders below the destination are checked once each (not a link,
// not a file) or made by the unpack, and remembered: an archive of ten
// thousand files in one folder would otherwise look at the same folders
// ten thousand times, and those checks were most of the unpack's time.
struct UnzipWork {
    QString root;
    QStringList createdFolders; // in creation order
    QList<QPair<QString, QString>> pending; // temporary file -> target
    QSet<QString> knownFolders;

    explicit UnzipWork(QString destination) : root(std::move(destination)) {}

    bool makeRoot()
    {
        QStringList missing;
        for (QString p = root; !QFileInfo::exists(p); p = QFileInfo(p).absolutePath()) {
            missing.prepend(p);
            if (p == QFileInfo(p).absolutePath())
                break;
        }
        if (!QDir().mkpath(root))
            return false;
        createdFolders += missing;
        return true;
    }

    // Makes sure every folder from the destination down to `path` is a real
    // folder (never a link, never a file), making the missing ones.
    // `folderEntry`: `path` is a folder entry's own (which may exist as a
    // folder); otherwise it is the folder of the file `entryPath`. Gives
    // the error to report.
    std::optional<UnzipError> ensureFolders(const QString &path, bool folderEntry, const QString &entryPath)
    {
        if (path == root) {
            struct stat info {};
            if (folderEntry && ::lstat(QFile::encodeName(root).constData(), &info) == 0 && S_ISLNK(info.st_mode))
                return UnzipError{QStringLiteral("Archive entry would be written through a link or a file"), root};
            return std::nullopt;
        }
        if (knownFolders.contains(path))
            return std::nullopt;
        const QString relative = path.mid(root.size() + 1);
        const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QString at = root;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            at += QLatin1Char('/') + parts[i];
            if (knownFolders.contains(at))
                continue;
            const bool isEntry = folderEntry && i + 1 == parts.size();
            const QByteArray native = QFile::encodeName(at);
            struct stat info {};
            if (::lstat(native.constData(), &info) == 0) {
                if (S_ISLNK(info.st_mode) || (!isEntry && !S_ISDIR(info.st_mode)))
                    return UnzipError{QStringLiteral("Archive entry would be written through a link or a file"), at};
                if (!S_ISDIR(info.st_mode))
                    return UnzipError{QStringLiteral("Cannot create directory"), at};
            } else if (errno != ENOENT || ::mkdir(native.constData(), 0777) != 0) {
                return folderEntry ? UnzipError{QStringLiteral("Cannot create directory"), entryPath}
                                   : UnzipError{QStringLiteral("Cannot create file"), entryPath};
            } else {
                createdFolders << at;
            }
            knownFolders.insert(at);
        }
        return std::nullopt;
    }

    void undo()
    {
        for (const auto &[temporary, target] : std::as_const(pending))
            QFile::remove(temporary);
        pending.clear();
        for (auto it = createdFolders.crbegin(); it != createdFolders.crend(); ++it)
            QDir(*it).removeRecursively();
        createdFolders.clear();
    }
};

// A file of an unpack into a new empty folder, created under its name at
// once: never through a link, never replacing anything.
class NewFile {
public:
    explicit NewFile(const QString &path)
        : _fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666))
    {
    }
    ~NewFile()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;
    bool isOpen() const { return _fd >= 0; }
    bool write(const char *data, qint64 size)
    {
        while (size > 0) {
            const ssize_t n = ::write(_fd, data, size_t(size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }
    bool close()
    {
        const int fd = std::exchange(_fd, -1);
        return ::close(fd) == 0;
    }

private:
    int _fd;
};

// First pass: everything the central directory tells is checked before a
// byte is written. Entries that would leave the folder or are links fail the
// unpack; so do too many entries, a declared size past the limit, a ratio
// past the limit, and entries whose compressed data overlap (one stream
// shared by many entries expands far beyond the archive's size), and two
// entries of one file.
std::optional<UnzipError> checkArchive(QuaZip &zip, const QString &archivePath, const QString &folder,
                                       const QString &namePrefix, const UnzipLimits &limits, const WholeArchive &whole)
{
    if (zip.getEntriesCount() > limits.entries)
        return UnzipError{QStringLiteral("Archive has more than %1 entries").arg(limits.entries), archivePath};
    struct Range {
        quint64 start;
        quint64 end;
        QString name;
    };
    std::vector<Range> ranges;
    QSet<QString> files;
    qint64 declared = 0;
    qint64 count = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        if (++count > limits.entries)
            return UnzipError{QStringLiteral("Archive has more than %1 entries").arg(limits.entries), archivePath};
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return UnzipError{QStringLiteral("Corrupt archive"), archivePath};
        if (info.isSymbolicLink())
            return UnzipError{QStringLiteral("Archive entry is a symbolic link"), info.name};
        // Without a password the reader would hand out the cipher text as
        // the entry's content.
        if (info.flags & 1)
            return UnzipError{QStringLiteral("Archive entry is encrypted"), info.name};
        const std::optional<QString> target = PathSafety::resolveInside(folder, namePrefix + info.name);
        if (!target)
            return UnzipError{QStringLiteral("Archive entry would leave the destination folder"), info.name};
        // Two entries of one file: which one a reader gets would depend on
        // the tool, so what was looked at need not be what is unpacked.
        if (!isFolderEntry(info.name)) {
            if (files.contains(*target))
                return UnzipError{QStringLiteral("Archive entry appears twice"), info.name};
            files.insert(*target);
        }
        const qint64 size = qint64(qMin<quint64>(info.uncompressedSize, quint64(std::numeric_limits<qint64>::max() / 2)));
        declared += size;
        if (declared > limits.totalSize)
            return UnzipError{QStringLiteral("Archive content exceeds the size limit"), archivePath};
        if (beyondRatio(size, qint64(info.compressedSize), limits.ratio))
            return UnzipError{QStringLiteral("Archive entry is compressed beyond the allowed ratio"), info.name};
        QuaZipFile entry(&zip);
        if (!entry.open(QIODevice::ReadOnly))
            return UnzipError{QStringLiteral("Cannot read archive entry"), info.name};
        const quint64 start = unzGetCurrentFileZStreamPos64(zip.getUnzFile());
        entry.close();
        ranges.push_back(Range{start, start + qMax<quint64>(info.compressedSize, 1), info.name});
    }
    if (zip.getZipError() != UNZ_OK)
        return UnzipError{QStringLiteral("Corrupt archive"), archivePath};
    if (auto error = whole.check(declared, limits.ratio, archivePath))
        return error;
    std::sort(ranges.begin(), ranges.end(), [](const Range &a, const Range &b) { return a.start < b.start; });
    for (size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].start < ranges[i - 1].end)
            return UnzipError{QStringLiteral("Archive entries overlap"), ranges[i].name};
    }
    return std::nullopt;
}

// The extraction loop, run on a worker. Every entry name is resolved inside
// the destination folder before anything is written.
std::optional<UnzipError> extractAll(QuaZip &zip, const QString &archivePath, const QString &folder,
                                     const QString &namePrefix, const UnzipLimits &limits, const WholeArchive &whole,
                                     UnzipWork &work, const std::function<void(qint64, qint64)> &progress)
{
    qint64 declared = 0;
    if (progress) {
        for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
            QuaZipFileInfo64 info;
            if (zip.getCurrentFileInfo(&info))
                declared += qint64(qMin<quint64>(info.uncompressedSize, quint64(limits.totalSize)));
        }
    }
    QElapsedTimer sinceReport;
    sinceReport.start();
    qint64 written = 0;
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return UnzipError{QStringLiteral("Corrupt archive"), archivePath};
        const QString name = info.name;
        const std::optional<QString> target = PathSafety::resolveInside(folder, namePrefix + name);
        if (!target)
            return UnzipError{QStringLiteral("Archive entry would leave the destination folder"), name};
        if (isFolderEntry(name)) {
            if (auto error = work.ensureFolders(*target, true, *target))
                return error;
            continue;
        }
        // A file entry naming the folder itself has nowhere to go.
        if (*target == folder)
            return UnzipError{QStringLiteral("Archive entry has no file name"), name};
        const QString parent = QFileInfo(*target).absolutePath();
        if (auto error = work.ensureFolders(parent, false, *target))
            return error;
        QuaZipFile entry(&zip);
        if (!entry.open(QIODevice::ReadOnly))
            return UnzipError{QStringLiteral("Cannot read archive entry"), name};
        // Into a new empty folder each file is created under its name at
        // once; elsewhere it is written beside its target and renamed once
        // every entry is written.
        std::optional<NewFile> direct;
        std::optional<QTemporaryFile> temporary;
        if (limits.intoEmptyFolder) {
            direct.emplace(*target);
            if (!direct->isOpen())
                return UnzipError{QStringLiteral("Cannot create file"), *target};
            work.pending.append(qMakePair(*target, *target));
        } else {
            temporary.emplace(parent + QStringLiteral("/.unzip-XXXXXX"));
            temporary->setAutoRemove(false);
            if (!temporary->open())
                return UnzipError{QStringLiteral("Cannot create file"), *target};
            work.pending.append(qMakePair(temporary->fileName(), *target));
        }
        auto write = [&](const char *data, qint64 size) {
            return direct ? direct->write(data, size) : temporary->write(data, size) == size;
        };
        qint64 entryWritten = 0;
        for (;;) {
            const qint64 n = entry.read(buffer.data(), buffer.size());
            if (n < 0)
                return UnzipError{QStringLiteral("Corrupt archive entry"), name};
            if (n == 0)
                break;
            written += n;
            entryWritten += n;
            if (written > limits.totalSize)
                return UnzipError{QStringLiteral("Archive content exceeds the size limit"), archivePath};
            if (beyondRatio(entryWritten, qint64(info.compressedSize), limits.ratio))
                return UnzipError{QStringLiteral("Archive entry is compressed beyond the allowed ratio"), name};
            // The sizes the archive declared were checked; what it really
            // holds is held to the same bounds as it comes.
            if (auto error = whole.check(written, limits.ratio, archivePath))
                return error;
            if (!write(buffer.constData(), n))
                return UnzipError{QStringLiteral("Cannot write file"), *target};
            if (progress && sinceReport.nsecsElapsed() >= 50'000'000) {
                sinceReport.restart();
                progress(written, qMax(declared, written));
            }
        }
        entry.close();
        if (entry.getZipError() != UNZ_OK)
            return UnzipError{QStringLiteral("Corrupt archive entry"), name};
        if (direct ? !direct->close() : !temporary->flush())
            return UnzipError{QStringLiteral("Cannot write file"), *target};
    }
    if (zip.getZipError() != UNZ_OK)
        return UnzipError{QStringLiteral("Corrupt archive"), archivePath};
    // Every entry is written: now, and only now, the files take their names
    // (an existing file is replaced, a link in its place included).
    for (qsizetype i = 0; i < work.pending.size(); ++i) {
        const auto &[temporary, target] = work.pending.at(i);
        if (temporary == target) {
            work.pending[i].first.clear();
            continue;
        }
        const QFileInfo existing(target);
        if (existing.isDir() && !existing.isSymLink())
            return UnzipError{QStringLiteral("Cannot create file"), target};
        if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0)
            return UnzipError{QStringLiteral("Cannot create file"), target};
        work.pending[i].first.clear();
    }
    work.pending.clear();
    return std::nullopt;
}

std::optional<UnzipError> unzipInto(const QString &archivePath, const QString &prefix, const UnzipLimits &limits,
                                    const std::function<void(qint64, qint64)> &progress)
{
    // The folder named by the prefix, and what the prefix adds to names.
    QString folder;
    QString namePrefix;
    if (prefix.endsWith(QLatin1Char('/')) || prefix.endsWith(QLatin1Char('\\'))) {
        folder = QDir::cleanPath(prefix);
    } else {
        const QFileInfo info(prefix);
        folder = QDir::cleanPath(info.absolutePath());
        namePrefix = info.fileName();
    }

    // Read through a few windows in memory: the checks and the extraction
    // jump between the central directory and the entries thousands of
    // times.
    WindowedFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return UnzipError{QStringLiteral("Cannot open archive"), archivePath};
    QuaZip zip(&file);
    if (!zip.open(QuaZip::mdUnzip))
        return UnzipError{QStringLiteral("Cannot open archive"), archivePath};
    const WholeArchive whole{QFileInfo(archivePath).size(), roomFor(folder, limits.freeSpaceReserve)};
    if (auto error = checkArchive(zip, archivePath, folder, namePrefix, limits, whole))
        return error;

    UnzipWork work(folder);
    if (!work.makeRoot())
        return UnzipError{QStringLiteral("Cannot create directory"), folder};
    std::optional<UnzipError> error = extractAll(zip, archivePath, folder, namePrefix, limits, whole, work, progress);
    if (error)
        work.undo();
    return error;
}
} // namespace

QCoro::Task<> ZipUtil::unZipFileInEmptyDirectory(const QString &archivePath, const QString &folder,
                                                  std::function<void(qint64, qint64)> progress)
{
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink() || !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        throw FileSystemException(QStringLiteral("Not an empty directory"), folder);
    co_await unzip(archivePath, QDir::cleanPath(folder) + QLatin1Char('/'), std::move(progress), true);
}

QCoro::Task<> ZipUtil::unZipFileInDirectory(const QString &archivePath, const QString &destinationPrefix,
                                             std::function<void(qint64, qint64)> progress)
{
    co_await unzip(archivePath, destinationPrefix, std::move(progress), false);
}

QCoro::Task<> ZipUtil::unzip(QString archivePath, QString destinationPrefix,
                              std::function<void(qint64, qint64)> progress, bool intoEmptyFolder)
{
    if (!QFileInfo(archivePath).isFile())
        throw FileSystemException(QStringLiteral("Cannot open archive"), archivePath);
    const UnzipLimits limits{unzipSizeCap, unzipMaxEntries, unzipMaxRatio, unzipFreeSpaceReserve, intoEmptyFolder};
    WorkerProgress figures(progress);
    const WorkerProgress::Report report = figures.reporter();
    auto work = [archivePath, destinationPrefix, limits, report] {
        return unzipInto(archivePath, destinationPrefix, limits, report);
    };
    const std::optional<UnzipError> error = co_await onWorker<std::optional<UnzipError>>(std::move(work));
    figures.flush();
    if (error)
        throw FileSystemException(error->message, error->path);
}
