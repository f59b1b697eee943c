#pragma once

#include "base/file_util.h"

#include <QString>

#include <QCoroTask>

#include <functional>

// Zip archives of folders on disk: writing one from a folder, and unpacking
// one (untrusted: every entry is checked first) into a folder. Failures
// throw FileSystemException.
class ZipUtil {
public:
    // Writes a deflate zip of everything below the folder (the folder itself
    // is not an entry). Throws FileSystemException, also when the archive
    // would lie inside the folder.
    static void zipFolderInFile(const QString &folder, const QString &archivePath);
    // Extracts the archive below destinationPrefix (which ends with a
    // separator). The archive is checked whole before anything is written:
    // an entry that would leave the destination (absolute names, "..",
    // either slash), a link entry, an entry whose parent inside the
    // destination is a link or a file, an encrypted entry, entries whose data
    // overlap, too many entries, too much content (past the cap or the free
    // space) or a compression ratio past the limit (of an entry or of the
    // whole archive) fail
    // the whole unpack with a FileSystemException naming the entry. A
    // failure at any point (corrupt data too) removes what the unpack wrote;
    // existing files are replaced only once every entry has been extracted.
    // `progress` gets the bytes written and the bytes the archive declares,
    // on the calling thread.
    static QCoro::Task<> unZipFileInDirectory(const QString &archivePath, const QString &destinationPrefix,
                                              std::function<void(qint64, qint64)> progress = {});
    // The same checks into a folder that exists and is empty (throws
    // otherwise), each file created under its name at once: faster for
    // archives of thousands of small files. A failure removes what it
    // wrote; the folder itself is the caller's.
    static QCoro::Task<> unZipFileInEmptyDirectory(const QString &archivePath, const QString &folder,
                                                   std::function<void(qint64, qint64)> progress = {});
    // Limits of an unpack, settings (tests lower them). The largest books
    // are a few GiB of documents and recorded videos; 8 GiB leaves room for
    // them and still stops an archive from filling the disk.
    static constexpr qint64 defaultUnzipSizeCap = 8LL * 1024 * 1024 * 1024;
    static qint64 unzipSizeCap;
    // A book archive holds a folder and a file per item and a folder per
    // section: 100,000 entries is far beyond any real book.
    static constexpr qint64 defaultUnzipMaxEntries = 100000;
    static qint64 unzipMaxEntries;
    // Entries above 1 MiB, and an archive whose content is above 1 MiB as a
    // whole, may not expand more than this many times; real documents (PDF,
    // pictures, video, Office files) are compressed already and stay far
    // below it, a zip bomb goes far beyond (also one spread over many small
    // entries).
    static constexpr qint64 defaultUnzipMaxRatio = 100;
    static qint64 unzipMaxRatio;
    // An unpack must leave this much of its disk free: the database, the
    // log and the import's own copies still need room once the files are
    // in. Content that would not fit fails the unpack before anything is
    // written.
    static constexpr qint64 defaultUnzipFreeSpaceReserve = 64LL * 1024 * 1024;
    static qint64 unzipFreeSpaceReserve;

private:
    static QCoro::Task<> unzip(QString archivePath, QString destinationPrefix,
                               std::function<void(qint64, qint64)> progress, bool intoEmptyFolder);
};
