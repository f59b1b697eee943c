#include "base/file_util.h"

#include "account/current_user.h"
#include "platform/known_folders.h"
#include "base/log.h"
#include "archives/archive_writer.h"
#include "base/path_safety.h"
#include "base/windowed_file.h"
#include "base/worker_progress.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QPointer>
#include <QFile>
#include <QSaveFile>
#include <QFileInfo>
#include <QSet>
#include <QHash>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTextBoundaryFinder>
#include <QUuid>
#include <QMetaObject>
#include <QtConcurrent>

#include <QCoroFuture>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>
#include <quazipnewinfo.h>
#include <unzip.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <limits>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString FileUtil::appSupportPath;
QString FileUtil::tempPath;
QString FileUtil::thumbnailPath;
QString FileUtil::filesPath;
qint64 FileUtil::unzipSizeCap = FileUtil::defaultUnzipSizeCap;
qint64 FileUtil::unzipMaxEntries = FileUtil::defaultUnzipMaxEntries;
qint64 FileUtil::unzipMaxRatio = FileUtil::defaultUnzipMaxRatio;

namespace {
// Streams an open file into another; the error text, or none on success.
std::optional<QString> streamInto(QFile &in, QFileDevice &out)
{
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            out.flush();
            return QStringLiteral("Cannot read file: %1 (%2)").arg(in.fileName(), in.errorString());
        }
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n) {
            out.flush();
            return QStringLiteral("Cannot write file: %1 (%2)").arg(out.fileName(), out.errorString());
        }
    }
    if (!out.flush())
        return QStringLiteral("Cannot write file: %1 (%2)").arg(out.fileName(), out.errorString());
    return std::nullopt;
}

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
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot create file: %1 (%2)").arg(destination, out.errorString());
    if (auto error = streamInto(in, out))
        return error;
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
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // A file system without the flag: a hard link fails on any entry too.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return 0;
    }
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
    explicit PartFile(const QString &wanted)
        : _wanted(wanted)
        , _file(QDir(QFileInfo(wanted).absolutePath())
                    .filePath(QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part")))
    {
        if (!_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw FileSystemException(QStringLiteral("Cannot create file"), wanted);
    }
    ~PartFile()
    {
        if (!_claimed) {
            _file.close();
            QFile::remove(_file.fileName());
        }
    }
    QFile &file() { return _file; }

    // Gives the finished file a free name; throws when none.
    QString claimFreeName()
    {
        _file.close();
        const QString written = FileUtil::moveToFreeName(_file.fileName(), _wanted);
        if (written.isEmpty())
            throw FileSystemException(QStringLiteral("Cannot create file"), _wanted);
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
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

void makeParent(const QString &path)
{
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        throw FileSystemException(QStringLiteral("Cannot create directory"), parent);
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileSystemException(QStringLiteral("Cannot create file"), path);
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw FileSystemException(QStringLiteral("Cannot write file"), path);
}

QSizeF imageSize(QImageReader &reader)
{
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (size.isValid())
        return QSizeF(size);
    const QImage image = reader.read();
    if (image.isNull())
        return QSizeF(1, 1);
    return QSizeF(image.size());
}

// The extension of the file name (never of a folder name), lower case;
// empty when the name has none.
QString extensionOf(const QString &path)
{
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

QStringList list(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *i : items)
        out << QString::fromLatin1(i);
    return out;
}
} // namespace

const std::map<std::optional<QString>, QStringList> FileUtil::allowance = {
    {QStringLiteral("pdf"), list({"pdf"})},
    {QStringLiteral("video"), list({"mp4"})},
    {QStringLiteral("image"), list({"jpeg", "jpg", "png"})},
    {QStringLiteral("import"), list({"fvz", "fvx"})},
    {QStringLiteral("importSection"), list({"fvz", "fvs"})},
    {QStringLiteral("media"), list({"mp4", "jpg", "jpeg", "png"})},
    {QStringLiteral("importQuestion"), list({"fvz", "fvx", "qbz", "fqz"})},
    {QStringLiteral("importQuestionBook"), list({"fqz"})},
    {std::nullopt,
     list({"jpeg", "jpg", "png", "mp4", "pdf", "doc", "xls", "docx", "xlsx", "ppt", "pptx", "mp3", "txt"})},
};

// ---------------------------------------------------------------- folders

void FileUtil::setAppDirectoryPathSync()
{
    appSupportPath = KnownFolders::applicationSupport();
    tempPath = KnownFolders::temporary();
    QDir().mkpath(appSupportPath);
    if (!tempPath.isEmpty()) {
        thumbnailPath = QDir(appSupportPath).filePath(QStringLiteral("thumbnails"));
        filesPath = QDir(tempPath).filePath(QStringLiteral("files"));
        QDir().mkpath(thumbnailPath);
        QDir().mkpath(filesPath);
    }
    Log::setAppSupportPath(appSupportPath);
}

QCoro::Task<> FileUtil::setAppDirectoryPath()
{
    setAppDirectoryPathSync();
    co_return;
}

std::optional<QString> FileUtil::cacheFiles()
{
    if (filesPath.isEmpty())
        return std::nullopt;
    const QString userId = CurrentUser::id();
    // The id comes from the server: it must name exactly one folder.
    if (!PathSafety::isSafeName(userId))
        return std::nullopt;
    return filesPath + QLatin1Char('/') + userId;
}

QCoro::Task<std::optional<QString>> FileUtil::getDirectoryPath()
{
    const std::shared_ptr<FilePicker> picker = FilePicker::installed();
    if (!picker)
        co_return std::nullopt;
    co_return co_await picker->getDirectoryPath();
}

QFileInfoList FileUtil::getFiles(const QString &folderPath)
{
    if (!QFileInfo(folderPath).isDir())
        return {};
    return QDir(folderPath).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                          QDir::Unsorted);
}

QCoro::Task<bool> FileUtil::renameFolder(const QString &base, const QString &oldName, const QString &newName)
{
    const QString from = base + oldName;
    const QString to = base + newName;
    if (!QFileInfo(from).isDir())
        co_return false;
    if (!QDir().rename(from, to))
        co_return false;
    co_return QFileInfo(to).isDir();
}

QCoro::Task<> FileUtil::deleteDirectory(const QString &folderPath)
{
    const QFileInfo info(folderPath);
    if (!info.isDir() || info.isSymLink())
        co_return;
    {
        QDirIterator it(folderPath, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            QFile::remove(it.next());
    }
    QDir(folderPath).removeRecursively();
}

QCoro::Task<> FileUtil::deleteDirectoryOnWorker(QString folderPath)
{
    // Named first: g++ 12 destroys temporaries made inside an awaited
    // expression twice.
    const auto remove = [folderPath] { deleteDirectorySync(folderPath); };
    QFuture<void> removed = QtConcurrent::run(remove);
    co_await removed;
}

void FileUtil::deleteDirectorySync(const QString &folderPath)
{
    const QFileInfo info(folderPath);
    if (!info.isDir())
        return;
    if (info.isSymLink()) {
        // Remove the link itself, never what it points to.
        if (!QFile::remove(folderPath))
            throw FileSystemException(QStringLiteral("Cannot delete directory"), folderPath);
        return;
    }
    if (!QDir(folderPath).removeRecursively())
        throw FileSystemException(QStringLiteral("Cannot delete directory"), folderPath);
}

QString FileUtil::getFormatPath(const QString &path)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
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
    return file.readAll();
}

qint64 FileUtil::getFileSize(const QString &path)
{
    const QFileInfo info(path);
    if (info.isFile())
        return info.size();
    if (!info.isDir())
        return 0;
    qint64 sum = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        if (entry.isSymLink())
            continue;
        sum += entry.size();
    }
    return sum;
}

void FileUtil::deleteFile(const QString &path)
{
    if (QFileInfo(path).isFile())
        QFile::remove(path);
}

QString FileUtil::freeFileName(const QString &path)
{
    if (!entryExists(path))
        return path;
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A "." in a folder name is no extension: a.b/report becomes a.b/report(1).
    if (dot <= slash)
        dot = path.size();
    const QString stem = path.left(dot);
    const QString extension = path.mid(dot);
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
        if (error != EEXIST)
            return QString();
    }
    return QString();
}

QString FileUtil::copyToFreeName(const QString &source, const QString &wanted)
{
    QFile in(source);
    if (const std::optional<QString> error = openSource(in))
        throw FileSystemException(*error, wanted);
    PartFile part(wanted);
    if (const std::optional<QString> error = streamInto(in, part.file()))
        throw FileSystemException(*error, wanted);
    return part.claimFreeName();
}

QString FileUtil::writeToFreeName(const QByteArray &bytes, const QString &wanted)
{
    PartFile part(wanted);
    if (part.file().write(bytes) != bytes.size() || !part.file().flush())
        throw FileSystemException(QStringLiteral("Cannot write file"), wanted);
    return part.claimFreeName();
}

QString FileUtil::cutName(const QString &name, int maxChars, int maxBytes)
{
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, name);
    qsizetype kept = 0;
    qsizetype bytes = 0;
    for (qsizetype next = characters.toNextBoundary(); next > 0; next = characters.toNextBoundary()) {
        const qsizetype more = name.mid(kept, next - kept).toUtf8().size();
        if (next > maxChars || bytes + more > maxBytes)
            break;
        bytes += more;
        kept = next;
    }
    return name.left(kept);
}

QCoro::Task<QString> FileUtil::saveFile(const QString &destination, const QString &source, bool needRename)
{
    if (!QFileInfo(source).isFile())
        co_return QString();
    const QString target = destination;
    if (!QFileInfo(QFileInfo(destination).absolutePath()).isDir())
        makeParent(destination);
    if (needRename) {
        // A new file beside the existing ones: it claims its name only once
        // complete, and never through a link of that name. The worker hands
        // its exception back as it is (QtConcurrent would wrap it).
        struct Outcome {
            QString written;
            std::exception_ptr error;
        };
        QFuture<Outcome> copy = QtConcurrent::run([source, destination]() -> Outcome {
            try {
                return {copyToFreeName(source, destination), nullptr};
            } catch (...) {
                return {QString(), std::current_exception()};
            }
        });
        const Outcome outcome = co_await copy;
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        co_return outcome.written;
    }
    // Copying a file onto itself would truncate it before it is read.
    if (!samePath(source, target)) {
        // The future is a named local: g++ 12 destroys a temporary that holds
        // captures (the lambda) twice when it lives across a co_await.
        QFuture<std::optional<QString>> copy =
            QtConcurrent::run([source, target] { return streamCopy(source, target); });
        const std::optional<QString> error = co_await copy;
        if (error)
            throw FileSystemException(*error, target);
    }
    co_return target;
}

QCoro::Task<QString> FileUtil::saveWithBytes(const QByteArray &bytes, const QString &path, bool needRename)
{
    if (!QFileInfo::exists(path))
        makeParent(path);
    if (needRename)
        co_return writeToFreeName(bytes, path);
    writeBytes(path, bytes);
    co_return path;
}

void FileUtil::saveFileSync(const QString &destination, const QString &source)
{
    if (!QFileInfo(source).isFile())
        return;
    if (samePath(source, destination))
        return;
    if (!QFileInfo::exists(destination))
        makeParent(destination);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Cannot open file"), source);
    QFile out(destination);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileSystemException(QStringLiteral("Cannot create file"), destination);
    // A small file needs no 5 MiB buffer: copies of thousands of question
    // pictures would spend more on the buffers than on the bytes.
    QByteArray buffer(qBound<qint64>(4096, in.size() + 1, copyChunkSize), Qt::Uninitialized);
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
    const QString resource = assetName.startsWith(QLatin1Char(':')) ? assetName : QStringLiteral(":/") + assetName;
    if (!QFileInfo::exists(resource))
        throw FileSystemException(QStringLiteral("No such asset"), assetName);
    QImageReader reader(resource);
    co_return imageSize(reader);
}

// ---------------------------------------------------------------- archives

void FileUtil::zipFolderInFile(const QString &folder, const QString &archivePath)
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
                                       const QString &namePrefix, const UnzipLimits &limits)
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
                                     const QString &namePrefix, const UnzipLimits &limits, UnzipWork &work,
                                     const std::function<void(qint64, qint64)> &progress)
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
    if (auto error = checkArchive(zip, archivePath, folder, namePrefix, limits))
        return error;

    UnzipWork work(folder);
    if (!work.makeRoot())
        return UnzipError{QStringLiteral("Cannot create directory"), folder};
    std::optional<UnzipError> error = extractAll(zip, archivePath, folder, namePrefix, limits, work, progress);
    if (error)
        work.undo();
    return error;
}
} // namespace

QCoro::Task<> FileUtil::unZipFileInEmptyDirectory(const QString &archivePath, const QString &folder,
                                                  std::function<void(qint64, qint64)> progress)
{
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink() || !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        throw FileSystemException(QStringLiteral("Not an empty directory"), folder);
    co_await unzip(archivePath, QDir::cleanPath(folder) + QLatin1Char('/'), std::move(progress), true);
}

QCoro::Task<> FileUtil::unZipFileInDirectory(const QString &archivePath, const QString &destinationPrefix,
                                             std::function<void(qint64, qint64)> progress)
{
    co_await unzip(archivePath, destinationPrefix, std::move(progress), false);
}

QCoro::Task<> FileUtil::unzip(QString archivePath, QString destinationPrefix,
                              std::function<void(qint64, qint64)> progress, bool intoEmptyFolder)
{
    if (!QFileInfo(archivePath).isFile())
        throw FileSystemException(QStringLiteral("Cannot open archive"), archivePath);
    const UnzipLimits limits{unzipSizeCap, unzipMaxEntries, unzipMaxRatio, intoEmptyFolder};
    WorkerProgress figures(progress);
    const WorkerProgress::Report report = figures.reporter();
    QFuture<std::optional<UnzipError>> work = QtConcurrent::run([archivePath, destinationPrefix, limits, report] {
        return unzipInto(archivePath, destinationPrefix, limits, report);
    });
    const std::optional<UnzipError> error = co_await work;
    figures.flush();
    if (error)
        throw FileSystemException(error->message, error->path);
}

// ---------------------------------------------------------------- types

std::optional<QString> FileUtil::getMineType(const QString &path)
{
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
    const std::optional<QString> mime = getMineType(fileName);
    if (!mime)
        return std::nullopt;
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
    return QString();
}

QCoro::Task<QList<PickedFile>> FileUtil::pickFile(std::optional<QString> type, bool allowMultiple)
{
    std::optional<QStringList> extensions;
    if (const auto it = allowance.find(type); it != allowance.end())
        extensions = it->second;
    const std::shared_ptr<FilePicker> picker = FilePicker::installed();
    if (!picker)
        co_return QList<PickedFile>();
    const std::optional<QList<PickedFile>> picked = co_await picker->pickFiles(extensions, allowMultiple);
    if (!picked)
        co_return QList<PickedFile>();

    if (!extensions)
        co_return *picked;
    QList<PickedFile> kept;
    for (const PickedFile &file : *picked) {
        const QString last = file.name.split(QLatin1Char('.')).last().toLower();
        if (extensions->contains(last))
            kept << file;
    }
    co_return kept;
}
