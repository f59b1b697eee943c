/*
 * Gathers the program's folder paths and its helpers for naming, copying, measuring, deleting and
 * classifying files. Writes take one of three ways: under a free name, through a hidden part file
 * that is renamed once complete; over an existing name, through a temporary file that replaces it
 * at the end; or straight into the destination. The awaitable save picks between the first two and
 * copies on a worker thread. Inner helpers hand back error texts or an errno, which the public
 * functions turn into a FileSystemException, an empty result or another attempt. File types come
 * from the extension alone.
 */
#include "base/file_util.h"

#include "base/path_safety.h"
#include "base/workers/worker_task.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSaveFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <QCoroFuture>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

// These four stay empty until setFolders() runs, so it must come before anything that builds a
// path from them.
QString FileUtil::appSupportPath;
QString FileUtil::tempPath;
QString FileUtil::thumbnailPath;
QString FileUtil::filesPath;

namespace {
// Streams an open file into another; the error text, or none on success.
std::optional<QString> streamInto(QFile &in, QFileDevice &out)
{
    // One buffer of 1 MiB serves the whole copy. It needs no initial content, because only the n
    // bytes just read are written out again.
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            out.flush();
            return QStringLiteral("Cannot read file: %1 (%2)").arg(in.fileName(), in.errorString());
        }
        if (n == 0)
            break;
        // A write that takes fewer bytes than it was given counts as a failure, as on a full disk.
        if (out.write(buffer.constData(), n) != n) {
            out.flush();
            return QStringLiteral("Cannot write file: %1 (%2)").arg(out.fileName(), out.errorString());
        }
    }
    // QFile buffers writes, so a full disk may show only here; without this check a truncated copy
    // would pass for a success.
    if (!out.flush())
        return QStringLiteral("Cannot write file: %1 (%2)").arg(out.fileName(), out.errorString());
    return std::nullopt;
}

// Gives back a text instead of throwing, because streamCopy() returns its errors while
// copyToFreeName() wraps them in an exception.
std::optional<QString> openSource(QFile &in)
{
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot open file: %1 (%2)").arg(in.fileName(), in.errorString());
    return std::nullopt;
}

// Streams one file into another; the error text, or none on success.
// Runs on a worker so a large copy never stalls the event loop.
// Written through a temporary file that replaces the destination only once
// the whole content is there: a copy that fails half way leaves nothing
// behind that a later step could take for the complete file.
std::optional<QString> streamCopy(const QString &source, const QString &destination)
{
    QFile in(source);
    if (auto error = openSource(in))
        return error;
    // Unless commit() is reached, QSaveFile discards its temporary file when it goes out of scope,
    // so each early return below leaves an existing destination as it was.
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot create file: %1 (%2)").arg(destination, out.errorString());
    if (auto error = streamInto(in, out))
        return error;
    // The destination changes here, by a rename; until this succeeds it still holds its old
    // content.
    if (!out.commit())
        return QStringLiteral("Cannot write file: %1 (%2)").arg(destination, out.errorString());
    return std::nullopt;
}

// Whether any directory entry holds the path: QFileInfo::exists follows a
// link, so a dangling one would count as free.
bool entryExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Renames without ever replacing an existing entry: 0, or the errno (EEXIST
// when the name is taken).
int renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // The kernel tests the name and renames in one step, so no other process can take the name in
    // between.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // These three codes say that the flag or the call is not supported here, which the fallbacks
    // below can work around. Any other code, EEXIST included, is the final answer.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // A file system without the flag: a hard link fails on any entry too.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        // For a moment the file had both names; with the old one unlinked, the result equals a
        // rename.
        return 0;
    }
    // errno still belongs to link() here. A taken name is reported to the caller; any other
    // failure means that hard links do not work for this file, and the plain rename is tried.
    if (errno == EEXIST)
        return EEXIST;
    // Neither (FAT): checked first, then a plain rename, which at worst
    // replaces a link that appeared in between but never writes through it.
    if (entryExists(to))
        return EEXIST;
    return std::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

// A new hidden file beside the wanted name, created exclusively (never
// through a link) and with the permissions of any new file, removed again
// unless it was given its name.
class PartFile {
public:
    // The part file lies in the folder of the wanted name, so that the later rename stays on one
    // file system and moves no bytes. That folder must already exist. The random UUID keeps
    // parallel writers of the same name apart.
    explicit PartFile(const QString &wanted)
        : _wanted(wanted)
        , _file(QDir(QFileInfo(wanted).absolutePath())
                    .filePath(QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part")))
    {
        // The error names the wanted file, since the hidden name would mean nothing to the caller.
        // No clean-up is needed: nothing was created, and a destructor does not run when its
        // constructor throws.
        if (!_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw FileSystemException(QStringLiteral("Cannot create file"), wanted);
    }
    ~PartFile()
    {
        // Also runs while an exception unwinds, so a failed read or write leaves no part file
        // beside the real ones.
        if (!_claimed) {
            _file.close();
            QFile::remove(_file.fileName());
        }
    }
    QFile &file() { return _file; }

    // Gives the finished file a free name; throws when none.
    QString claimFreeName()
    {
        // close() returns no error, so the content must have been flushed and checked before this
        // call; streamInto() and writeToFreeName() both do that.
        _file.close();
        const QString written = FileUtil::moveToFreeName(_file.fileName(), _wanted);
        if (written.isEmpty())
            throw FileSystemException(QStringLiteral("Cannot create file"), _wanted);
        // Set after the rename has worked: if the throw above happens, the destructor still
        // removes the part file.
        _claimed = true;
        return written;
    }

private:
    QString _wanted;
    QFile _file;
    bool _claimed = false;
};

bool samePath(const QString &a, const QString &b)
{
    // The canonical path resolves links and ".." and is empty for a path that does not exist. Two
    // missing files would therefore compare equal without the test for empty.
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

void makeParent(const QString &path)
{
    const QString parent = QFileInfo(path).absolutePath();
    // mkpath() also answers true when the folder is already there, so callers may call this
    // without looking first.
    if (!QDir().mkpath(parent))
        throw FileSystemException(QStringLiteral("Cannot create directory"), parent);
}

// Writes into the destination itself, with no temporary file: old content is dropped on opening.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileSystemException(QStringLiteral("Cannot create file"), path);
    // The flush belongs to the check, since write() may only have filled QFile's buffer.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw FileSystemException(QStringLiteral("Cannot write file"), path);
}

QSizeF imageSize(QImageReader &reader)
{
    // A rotation stored in the picture is not applied, so both ways below give the size as stored:
    // a photo kept as 4000 by 3000 with a quarter-turn mark still gives 4000 by 3000.
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    // Many formats state their size in the header, which spares decoding the picture; the full
    // read below is for those that do not.
    if (size.isValid())
        return QSizeF(size);
    const QImage image = reader.read();
    // A picture that cannot be decoded counts as 1 by 1, the same answer getImageFileSizeSync()
    // gives for a missing file, so the result is not empty or negative.
    if (image.isNull())
        return QSizeF(1, 1);
    return QSizeF(image.size());
}

// The extension of the file name (never of a folder name), lower case;
// empty when the name has none.
QString extensionOf(const QString &path)
{
    // Both kinds of separator count, whatever the platform. "a.b/Report.PDF" gives "pdf",
    // "a.b/report" gives nothing, and "x.tar.gz" gives "gz". Without a separator slash is -1, and
    // the whole text is the name.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    return name.mid(dot + 1).toLower();
}

// The common extension-to-MIME-type table. Our own, so that a file's type
// never depends on what the machine's MIME database happens to hold.
const QHash<QString, QString> &mimeTable()
{
    // Built once, on the first call. Keys must be lower case and without the dot, as extensionOf()
    // delivers them, or they are never found. getAttachmentType() compares the part after the
    // slash with fixed texts, so a changed document type must be changed there too.
    static const QHash<QString, QString> table = {
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpe"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
        {QStringLiteral("tif"), QStringLiteral("image/tiff")},
        {QStringLiteral("tiff"), QStringLiteral("image/tiff")},
        {QStringLiteral("ico"), QStringLiteral("image/x-icon")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("heif"), QStringLiteral("image/heif")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("m4v"), QStringLiteral("video/x-m4v")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("avi"), QStringLiteral("video/x-msvideo")},
        {QStringLiteral("wmv"), QStringLiteral("video/x-ms-wmv")},
        {QStringLiteral("mkv"), QStringLiteral("video/x-matroska")},
        {QStringLiteral("webm"), QStringLiteral("video/webm")},
        {QStringLiteral("mpeg"), QStringLiteral("video/mpeg")},
        {QStringLiteral("mpg"), QStringLiteral("video/mpeg")},
        {QStringLiteral("3gp"), QStringLiteral("video/3gpp")},
        {QStringLiteral("flv"), QStringLiteral("video/x-flv")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("wav"), QStringLiteral("audio/x-wav")},
        {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},
        {QStringLiteral("aac"), QStringLiteral("audio/aac")},
        {QStringLiteral("ogg"), QStringLiteral("audio/ogg")},
        {QStringLiteral("oga"), QStringLiteral("audio/ogg")},
        {QStringLiteral("flac"), QStringLiteral("audio/x-flac")},
        {QStringLiteral("wma"), QStringLiteral("audio/x-ms-wma")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("text"), QStringLiteral("text/plain")},
        {QStringLiteral("log"), QStringLiteral("text/plain")},
        {QStringLiteral("htm"), QStringLiteral("text/html")},
        {QStringLiteral("html"), QStringLiteral("text/html")},
        {QStringLiteral("css"), QStringLiteral("text/css")},
        {QStringLiteral("csv"), QStringLiteral("text/csv")},
        {QStringLiteral("md"), QStringLiteral("text/markdown")},
        {QStringLiteral("js"), QStringLiteral("text/javascript")},
        {QStringLiteral("xml"), QStringLiteral("application/xml")},
        {QStringLiteral("json"), QStringLiteral("application/json")},
        {QStringLiteral("rtf"), QStringLiteral("application/rtf")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("dot"), QStringLiteral("application/msword")},
        {QStringLiteral("docx"), QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
        {QStringLiteral("pps"), QStringLiteral("application/vnd.ms-powerpoint")},
        {QStringLiteral("pptx"), QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
        {QStringLiteral("ppsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.slideshow")},
        {QStringLiteral("odt"), QStringLiteral("application/vnd.oasis.opendocument.text")},
        {QStringLiteral("ods"), QStringLiteral("application/vnd.oasis.opendocument.spreadsheet")},
        {QStringLiteral("odp"), QStringLiteral("application/vnd.oasis.opendocument.presentation")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("gz"), QStringLiteral("application/gzip")},
        {QStringLiteral("tar"), QStringLiteral("application/x-tar")},
        {QStringLiteral("7z"), QStringLiteral("application/x-7z-compressed")},
        {QStringLiteral("rar"), QStringLiteral("application/vnd.rar")},
        {QStringLiteral("epub"), QStringLiteral("application/epub+zip")},
        {QStringLiteral("swf"), QStringLiteral("application/x-shockwave-flash")},
    };
    return table;
}

} // namespace

// ---------------------------------------------------------------- folders

void FileUtil::setFolders(const QString &applicationSupport, const QString &temporary)
{
    appSupportPath = applicationSupport;
    tempPath = temporary;
    QDir().mkpath(appSupportPath);
    // Without a temporary folder neither derived path is set, not even the thumbnails, although
    // they lie under the application support folder.
    if (!tempPath.isEmpty()) {
        thumbnailPath = QDir(appSupportPath).filePath(QStringLiteral("thumbnails"));
        filesPath = QDir(tempPath).filePath(QStringLiteral("files"));
        QDir().mkpath(thumbnailPath);
        QDir().mkpath(filesPath);
    }
}

// Lists the folders directly inside, hidden ones included, in no particular order; ordinary files
// are left out despite the name. A path that is no folder gives an empty list.
QFileInfoList FileUtil::getFiles(const QString &folderPath)
{
    if (!QFileInfo(folderPath).isDir())
        return {};
    return QDir(folderPath).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                          QDir::Unsorted);
}

QCoro::Task<bool> FileUtil::renameFolder(const QString &base, const QString &oldName, const QString &newName)
{
    // The names are appended as they are, so base must end with a separator: "/data/" and "old"
    // make "/data/old", while "/data" would make "/dataold".
    const QString from = base + oldName;
    const QString to = base + newName;
    if (!QFileInfo(from).isDir())
        co_return false;
    // QDir::rename() does not replace an existing entry, so a taken new name ends in false with
    // both folders unchanged.
    if (!QDir().rename(from, to))
        co_return false;
    co_return QFileInfo(to).isDir();
}

QCoro::Task<> FileUtil::deleteDirectory(const QString &folderPath)
{
    const QFileInfo info(folderPath);
    // A link to a folder also answers true to isDir(), hence the second test: here a link is left
    // alone, whereas deleteDirectorySync() removes the link.
    if (!info.isDir() || info.isSymLink())
        co_return;
    {
        // Without the FollowSymlinks flag the iterator does not enter linked folders, so files
        // behind a link inside the tree survive.
        QDirIterator it(folderPath, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            QFile::remove(it.next());
    }
    // The result is not looked at: whatever cannot be deleted stays, and the caller is not told.
    // Use deleteDirectorySync() where a failure matters.
    QDir(folderPath).removeRecursively();
}

QCoro::Task<> FileUtil::deleteDirectoryOnWorker(QString folderPath)
{
    // Named first: g++ 12 destroys temporaries made inside an awaited
    // expression twice.
    auto remove = [folderPath] { deleteDirectorySync(folderPath); };
    // The folder path is taken by value and copied into the work, so the caller's string may go
    // away while the worker still runs.
    co_await onWorker<void>(std::move(remove));
}

void FileUtil::deleteDirectorySync(const QString &folderPath)
{
    const QFileInfo info(folderPath);
    // A missing path or an ordinary file is no error, so deleting the same folder twice does no
    // harm. A dangling link also ends here, because isDir() follows it to nothing.
    if (!info.isDir())
        return;
    if (info.isSymLink()) {
        // Remove the link itself, never what it points to.
        if (!QFile::remove(folderPath))
            throw FileSystemException(QStringLiteral("Cannot delete directory"), folderPath);
        return;
    }
    // False means that at least one entry could not be removed; others may already be gone by the
    // time this throws.
    if (!QDir(folderPath).removeRecursively())
        throw FileSystemException(QStringLiteral("Cannot delete directory"), folderPath);
}

QString FileUtil::getFormatPath(const QString &path)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // Skipping empty pieces merges doubled separators and drops a trailing one: "a\b//c/" becomes
    // "a/b/c" here. Pieces such as ".." are kept, not resolved.
    const QStringList parts = path.split(separators, Qt::SkipEmptyParts);
    QString joined = parts.join(QDir::separator());
    // Dropping the empty first piece would turn an absolute path into a
    // relative one on this platform.
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')))
        joined.prepend(QDir::separator());
    return joined;
}

QString FileUtil::makeFileNamePathSafe(const QString &name)
{
    static const QString forbidden = QStringLiteral("\"\\/:*?<>|");
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        // Unwanted characters are dropped, not replaced, so "a/b:c?.png" becomes "abc.png", and
        // two different names can become the same one. Control characters go as well.
        if (forbidden.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f)
            continue;
        out += c;
    }
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        return QStringLiteral("QRCode");
    return out;
}

// ---------------------------------------------------------------- files

bool FileUtil::fileExist(const QString &path) { return QFileInfo(path).isFile(); }

QString FileUtil::getFile(const QString &path)
{
    // An existing entry is left untouched; a missing one is created empty, together with its
    // folders. The path comes back unchanged either way.
    if (!QFileInfo::exists(path)) {
        makeParent(path);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw FileSystemException(QStringLiteral("Cannot create file"), path);
    }
    return path;
}

QByteArray FileUtil::getFileData(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Cannot open file"), path);
    // The whole file is held in memory at once, so the caller should know that its size is
    // bearable.
    return file.readAll();
}

qint64 FileUtil::getFileSize(const QString &path)
{
    const QFileInfo info(path);
    // Answers for a file its own size, for a folder the sum of the files at every depth below it,
    // and for anything else 0.
    if (info.isFile())
        return info.size();
    if (!info.isDir())
        return 0;
    qint64 sum = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        // size() of a link is that of its target, which may lie outside the folder or be counted
        // already, so links add nothing.
        if (entry.isSymLink())
            continue;
        sum += entry.size();
    }
    return sum;
}

void FileUtil::deleteFile(const QString &path)
{
    // Folders and missing paths are passed over. For a link to a file the link goes, not its
    // target. A failed removal is not reported.
    if (QFileInfo(path).isFile())
        QFile::remove(path);
}

QString FileUtil::freeFileName(const QString &path)
{
    // The answer is only a look at this moment and reserves nothing; moveToFreeName() deals with a
    // name taken in between.
    if (!entryExists(path))
        return path;
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A "." in a folder name is no extension: a.b/report becomes a.b/report(1).
    if (dot <= slash)
        dot = path.size();
    // The number goes before the last extension: "notes.txt" becomes "notes(1).txt", and
    // "x.tar.gz" becomes "x.tar(1).gz". Without an extension dot is the length of the path, so
    // extension is empty and the number comes last.
    const QString stem = path.left(dot);
    const QString extension = path.mid(dot);
    // Counts from 1 on each call and stops at the first gap: with (1) and (3) taken, the answer is
    // (2).
    for (int n = 1;; ++n) {
        const QString candidate = stem + QLatin1Char('(') + QString::number(n) + QLatin1Char(')') + extension;
        if (!entryExists(candidate))
            return candidate;
    }
}

QString FileUtil::moveToFreeName(const QString &source, const QString &wanted)
{
    // Another writer may take the free name between the look and the
    // rename: then the next free one is tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString target = freeFileName(wanted);
        const int error = renameNoReplace(source, target);
        if (error == 0)
            return target;
        // Only a taken name is worth another try. Other errors would come back each time, such as
        // a source on another file system, which a rename cannot cross. The empty string tells the
        // caller that the source still has its old name.
        if (error != EEXIST)
            return QString();
    }
    return QString();
}

QString FileUtil::copyToFreeName(const QString &source, const QString &wanted)
{
    // The source is opened before the part file is made, so an unreadable source creates nothing.
    QFile in(source);
    if (const std::optional<QString> error = openSource(in))
        throw FileSystemException(*error, wanted);
    PartFile part(wanted);
    // The throw unwinds through part, whose destructor deletes the half-written file.
    if (const std::optional<QString> error = streamInto(in, part.file()))
        throw FileSystemException(*error, wanted);
    // The returned path may differ from the wanted one, so callers must record this one.
    return part.claimFreeName();
}

QString FileUtil::writeToFreeName(const QByteArray &bytes, const QString &wanted)
{
    PartFile part(wanted);
    // write() may accept the bytes into its buffer, so the flush has to succeed too before the
    // file gets its name.
    if (part.file().write(bytes) != bytes.size() || !part.file().flush())
        throw FileSystemException(QStringLiteral("Cannot write file"), wanted);
    return part.claimFreeName();
}

QString FileUtil::cutName(const QString &name, int maxChars, int maxBytes)
{
    // Cuts at the borders of whole visible characters, so an accent or a joined emoji is not torn
    // from its base, as a plain cut by length could do.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, name);
    qsizetype kept = 0;
    qsizetype bytes = 0;
    for (qsizetype next = characters.toNextBoundary(); next > 0; next = characters.toNextBoundary()) {
        // Just the bytes of the newest character are counted. maxChars limits UTF-16 units,
        // maxBytes the UTF-8 form: with limits 4 and 6, "a", a one-unit "é" and a two-unit emoji
        // reach 4 units but 1 + 2 + 4 = 7 bytes, so "aé" remains.
        const qsizetype more = name.mid(kept, next - kept).toUtf8().size();
        if (next > maxChars || bytes + more > maxBytes)
            break;
        bytes += more;
        kept = next;
    }
    // When even the first character does not fit, kept is still 0 and the result is empty, as it
    // is for an empty name.
    return name.left(kept);
}

QCoro::Task<QString> FileUtil::saveFile(const QString &destination, const QString &source, bool needRename)
{
    // A missing source is answered with an empty string, not an exception, so callers must test
    // the result before storing it.
    if (!QFileInfo(source).isFile())
        co_return QString();
    // A copy, because destination is a reference and the caller's string may be gone once this
    // coroutine has been suspended; after the wait only locals are used.
    const QString target = destination;
    if (!QFileInfo(QFileInfo(destination).absolutePath()).isDir())
        makeParent(destination);
    if (needRename) {
        // A new file beside the existing ones: it claims its name only once
        // complete, and never through a link of that name. What the copy
        // throws comes back as it is.
        auto copy = [source, destination] { return copyToFreeName(source, destination); };
        const QString written = co_await onWorker<QString>(std::move(copy));
        co_return written;
    }
    // Copying a file onto itself would truncate it before it is read.
    if (!samePath(source, target)) {
        // The work is a named local: g++ 12 destroys a temporary that holds
        // captures (the lambda) twice when it lives across a co_await.
        auto copy = [source, target] { return streamCopy(source, target); };
        // streamCopy() reports by text, and the exception is raised here, back in the coroutine.
        const std::optional<QString> error = co_await onWorker<std::optional<QString>>(std::move(copy));
        if (error)
            throw FileSystemException(*error, target);
    }
    // Also reached when source and destination are the same file, which counts as saved without
    // any copying.
    co_return target;
}

QCoro::Task<QString> FileUtil::saveWithBytes(const QByteArray &bytes, const QString &path, bool needRename)
{
    // If the entry exists, so does its folder, and the check for the parent can be skipped.
    if (!QFileInfo::exists(path))
        makeParent(path);
    // Both ways run on the calling thread without suspending, so the reference parameters stay
    // valid, but large content holds up the event loop.
    if (needRename)
        co_return writeToFreeName(bytes, path);
    writeBytes(path, bytes);
    co_return path;
}

void FileUtil::saveFileSync(const QString &destination, const QString &source)
{
    // As in saveFile(), a missing source is no error; here nothing tells the caller that no file
    // was written.
    if (!QFileInfo(source).isFile())
        return;
    if (samePath(source, destination))
        return;
    if (!QFileInfo::exists(destination))
        makeParent(destination);
    // The source must open before the destination is truncated, or an unreadable source would cost
    // the old content.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Cannot open file"), source);
    QFile out(destination);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileSystemException(QStringLiteral("Cannot create file"), destination);
    // A small file needs no 5 MiB buffer: copies of thousands of question
    // pictures would spend more on the buffers than on the bytes.
    QByteArray buffer(qBound<qint64>(4096, in.size() + 1, copyChunkSize), Qt::Uninitialized);
    // The buffer is one byte larger than the file, within its limits: a file of 10,000 bytes gets
    // 10,001, so one read normally takes it all and the next returns 0 and ends the loop. An empty
    // file gets 4096 and ends at once.
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            throw FileSystemException(QStringLiteral("Cannot read file"), source);
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n)
            throw FileSystemException(QStringLiteral("Cannot write file"), destination);
    }
    if (!out.flush())
        throw FileSystemException(QStringLiteral("Cannot write file"), destination);
}

QCoro::Task<QSizeF> FileUtil::getImageFileSize(const QString &path)
{
    // Nothing is awaited: the picture is read on the calling thread, and the task merely suits
    // callers that await.
    co_return getImageFileSizeSync(path);
}

QSizeF FileUtil::getImageFileSizeSync(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return QSizeF(1, 1);
    QImageReader reader(path);
    return imageSize(reader);
}

QCoro::Task<QSizeF> FileUtil::getImageAssetsSize(const QString &assetName)
{
    // Names may come with or without the resource prefix: "img/a.png" is looked up as
    // ":/img/a.png", while ":/img/a.png" is used as it is.
    const QString resource = assetName.startsWith(QLatin1Char(':')) ? assetName : QStringLiteral(":/") + assetName;
    // Unlike a missing file, which counts as 1 by 1, a missing asset throws.
    if (!QFileInfo::exists(resource))
        throw FileSystemException(QStringLiteral("No such asset"), assetName);
    QImageReader reader(resource);
    co_return imageSize(reader);
}

// ---------------------------------------------------------------- types

std::optional<QString> FileUtil::getMineType(const QString &path)
{
    // The file is not opened and need not exist. No extension and an extension outside the table
    // give the same empty optional.
    const QString extension = extensionOf(path);
    if (extension.isEmpty())
        return std::nullopt;
    const auto it = mimeTable().constFind(extension);
    if (it == mimeTable().constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> FileUtil::getAttachmentType(const QString &fileName)
{
    // Three kinds of answer come out of this: no value when the type is unknown, an empty string
    // when it is known but fits no group, and otherwise the group's name.
    const std::optional<QString> mime = getMineType(fileName);
    if (!mime)
        return std::nullopt;
    // Splits "application/pdf" into "application" and "pdf". The first part decides for pictures,
    // films, sound and text, so "svg" is an Image and "csv" a Text; office documents and PDF share
    // "application" and need the second.
    const qsizetype slash = mime->indexOf(QLatin1Char('/'));
    const QString major = mime->left(slash);
    const QString minor = mime->mid(slash + 1);
    if (major == QLatin1String("image"))
        return QStringLiteral("Image");
    if (major == QLatin1String("video"))
        return QStringLiteral("Video");
    if (major == QLatin1String("audio"))
        return QStringLiteral("Audio");
    if (major == QLatin1String("text"))
        return QStringLiteral("Text");
    if (minor == QLatin1String("msword")
        || minor == QLatin1String("vnd.openxmlformats-officedocument.wordprocessingml.document"))
        return QStringLiteral("Word");
    if (minor == QLatin1String("vnd.ms-excel")
        || minor == QLatin1String("vnd.openxmlformats-officedocument.spreadsheetml.sheet"))
        return QStringLiteral("Excel");
    if (minor == QLatin1String("vnd.ms-powerpoint")
        || minor == QLatin1String("vnd.openxmlformats-officedocument.presentationml.presentation"))
        return QStringLiteral("PPT");
    if (minor == QLatin1String("pdf"))
        return QStringLiteral("PDF");
    // Known types without a group end here, such as zip, json and epub.
    return QString();
}
