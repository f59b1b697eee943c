#pragma once

#include "base/stack_trace.h"

#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

// A failure of the file system (a file that cannot be created, read or
// written, an archive that cannot be opened...). The message names the path.
class FileSystemException : public AppError {
public:
    FileSystemException(const QString &message, const QString &path)
        : AppError(message + QStringLiteral(": ") + path), _path(path)
    {
    }
    const QString &path() const { return _path; }

private:
    QString _path;
};

// Static helpers through which the program reaches the file system. The
// folder paths are fixed once at start-up (AppFolders::setAppDirectoryPath).
class FileUtil {
public:
    // ---- folders ----
    static QString appSupportPath;
    static QString tempPath;
    static QString thumbnailPath;
    // The cache of files fetched for viewing; each user has a folder of
    // their own below it (UserCache::cacheFiles).
    static QString filesPath;

    // Takes the application-support and temporary folders (start-up resolves
    // them: AppFolders) and creates the thumbnail and file-cache folders.
    static void setFolders(const QString &applicationSupport, const QString &temporary);

    // The sub-folders directly inside the folder, in listing order.
    static QFileInfoList getFiles(const QString &folderPath);
    // Renames base + oldName to base + newName; true when the new folder
    // exists afterwards. Never throws.
    static QCoro::Task<bool> renameFolder(const QString &base, const QString &oldName, const QString &newName);
    // Deletes the folder and everything below it; every error is swallowed.
    static QCoro::Task<> deleteDirectory(const QString &folderPath);
    // Deletes the folder and everything below it; throws FileSystemException.
    static void deleteDirectorySync(const QString &folderPath);
    // deleteDirectorySync on a worker thread, so a large folder never holds
    // the event loop; its failure reaches the awaiting caller.
    static QCoro::Task<> deleteDirectoryOnWorker(QString folderPath);
    // The path split at "/" and "\" and joined with the platform's separator.
    static QString getFormatPath(const QString &path);
    // A name that can be one path component: no "\/:*?<>| or control
    // characters, never "", "." or ".." (those become "QRCode").
    static QString makeFileNamePathSafe(const QString &name);

    // ---- files ----
    static bool fileExist(const QString &path);
    // The path of the file, created empty (with its folders) when absent.
    static QString getFile(const QString &path);
    // The whole content; throws FileSystemException when it cannot be read.
    static QByteArray getFileData(const QString &path);
    // A file's length, or the sum of all files below a folder; 0 otherwise.
    static qint64 getFileSize(const QString &path);
    static void deleteFile(const QString &path);
    // Streams source into destination; "" when the source does not exist.
    // With needRename an existing destination is kept and a free name
    // "name(n).ext" is chosen. Returns the path written.
    static QCoro::Task<QString> saveFile(const QString &destination, const QString &source, bool needRename = false);
    static QCoro::Task<QString> saveWithBytes(const QByteArray &bytes, const QString &path, bool needRename = false);
    // Copies in 5 MiB chunks; does nothing when the source is missing.
    static void saveFileSync(const QString &destination, const QString &source);
    static constexpr qint64 copyChunkSize = 5 * 1024 * 1024;
    // The first free path among path, name(1).ext, name(2).ext ... The
    // extension is looked for in the file name only, never in a folder name.
    // A name held by any directory entry is taken: a file, a folder, or a
    // link, a dangling one included.
    static QString freeFileName(const QString &path);
    // Gives the finished file `source` the name `wanted`, or the first free
    // numbered name after it, and returns the path; "" when it cannot. The
    // name is claimed atomically, so an entry of that name that appears in
    // the meantime, or a link in its place, is never replaced nor written
    // through. source must lie on the same file system (its folder).
    static QString moveToFreeName(const QString &source, const QString &wanted);
    // Copies the file, or writes the bytes, into a hidden temporary file in
    // the wanted folder, then claims a free name for it (moveToFreeName).
    // Returns the path written; throws FileSystemException, leaving nothing
    // behind.
    static QString copyToFreeName(const QString &source, const QString &wanted);
    static QString writeToFreeName(const QByteArray &bytes, const QString &wanted);
    // The longest head of the name made of whole characters (an emoji, a
    // flag or a letter with its accents is never split) that has at most
    // maxChars UTF-16 units and maxBytes bytes in UTF-8.
    static QString cutName(const QString &name, int maxChars, int maxBytes);
    // The longest file name most file systems take, in bytes.
    static constexpr int maxNameBytes = 255;

    // Pixel size of the picture; (1, 1) when the file is missing or cannot
    // be decoded.
    static QCoro::Task<QSizeF> getImageFileSize(const QString &path);
    // The same on the calling thread (workers).
    static QSizeF getImageFileSizeSync(const QString &path);
    // Pixel size of one of the program's own picture assets ("assets/...").
    static QCoro::Task<QSizeF> getImageAssetsSize(const QString &assetName);

    // ---- types ----
    // "PDF", "Image", "Video", "Audio", "Text", "Word", "Excel", "PPT", ""
    // for any other known type; none for an unknown extension.
    static std::optional<QString> getAttachmentType(const QString &fileName);
    // The MIME type by the extension of the file name; none when unknown.
    static std::optional<QString> getMineType(const QString &path);

};
