/*
 * Carries the steps that imports and exports of book archives run through, with disk work handed
 * to a worker where it may be slow. An import starts in runImport, which lends its body an
 * ImportScratch; the body can make a work folder, unpack into it, locate and check files there,
 * parse them into records and queue database rows. An export lists folders into archive entries
 * and goes through writeAndName, which writes under a temporary name and renames at the end.
 * Failures travel as exceptions up to runImport, which turns them into a result object and then
 * clears the scratch.
 */
#include "archives/archive_work.h"

#include "archives/xml_node.h"

#include "account/user_bean.h"
#include "base/core_ports.h"
#include "sqlite/db_batch.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/book_folder_tree.h"
#include "books/file.h"
#include "books/headline.h"
#include "account/record_context.h"
#include "books/sections.h"
#include "base/file_util.h"
#include "archives/zip_util.h"
#include "base/log.h"
#include "base/format_util.h"
#include "base/json.h"
#include "base/path_safety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <QCoroFuture>

#include <stdexcept>
#include <utility>

namespace archive_work {

const QString &ImportScratch::createWorkFolder()
{
    // A failed mkpath is not tested here: it shows up as mkdir failing below, and then as the
    // exception.
    const QString base = FileUtil::tempPath.isEmpty() ? QDir::tempPath() : FileUtil::tempPath;
    QDir().mkpath(base);
    // Once a work folder exists the loop does not run, so a second call returns the same folder.
    // mkdir fails on a name that is already taken, so an existing folder is never adopted; another
    // name is tried instead, up to eight times.
    for (int attempt = 0; attempt < 8 && _work.isEmpty(); ++attempt) {
        const QString candidate = base + QStringLiteral("/archive-") + FormatUtil::getUUID();
        if (QDir().mkdir(candidate, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            _work = candidate;
    }
    if (_work.isEmpty())
        throw FileSystemException(QStringLiteral("Cannot create directory"), base);
    return _work;
}

QStringList ImportScratch::leftovers() const
{
    QStringList folders;
    if (!_work.isEmpty())
        folders << _work;
    // Without keep() the folders announced through made() go too, so a failed import leaves no
    // half-filled book folder. The work folder is listed either way.
    if (!_keep)
        folders += _made;
    return folders;
}

namespace {
// Links are removed, never followed.
void removeFolders(const QStringList &folders)
{
    for (const QString &folder : folders)
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
}
} // namespace

QCoro::Task<> ImportScratch::dropWorkFolder()
{
    // The name is taken out of _work before the await, so a finish() that runs meanwhile no longer
    // lists this folder and the two do not remove it at once. With no work folder the list holds
    // an empty string, which removeFolders skips.
    const QStringList folders{std::exchange(_work, QString())};
    auto work = [folders] { removeFolders(folders); };
    co_await onWorker<void>(std::move(work));
}

QCoro::Task<> ImportScratch::finish()
{
    // The list is settled before the await, so keep() must be called before finish(); a later call
    // changes nothing.
    const QStringList folders = leftovers();
    // Set before the await, so the destructor does not go over the same folders again once the
    // worker has been given them.
    _finished = true;
    auto work = [folders] { removeFolders(folders); };
    co_await onWorker<void>(std::move(work));
}

ImportScratch::~ImportScratch()
{
    // The fallback for a scratch that never reached finish(). A destructor cannot await, so this
    // removal blocks the thread it runs on.
    if (!_finished)
        removeFolders(leftovers());
}

std::pair<std::optional<QString>, std::optional<QString>> signedInNames()
{
    const std::optional<UserBean> user = RecordContext::signedInUser();
    if (!user)
        return {};
    return {user->firstName, user->lastName};
}

QCoro::Task<> unpack(QString archivePath, QString folder, ArchiveBasics::Progress progress, int from, int to,
                     bool emptyFolder)
{
    // Stays empty when the caller wants no progress; the extraction is then handed an empty
    // function.
    std::function<void(qint64, qint64)> report;
    if (progress)
        report = [progress, from, to](qint64 done, qint64 total) {
            // Scales bytes into the caller's share of the bar: from 10 to 60 with 25 of 100 bytes
            // done gives 10 + 50 * 0.25 = 22.5, cut to 22. A total of 0 would divide by zero, so
            // it reports the end of the range.
            progress(total > 0 ? int(from + (to - from) * double(done) / double(total)) : to);
        };
    if (emptyFolder) {
        co_await ZipUtil::unZipFileInEmptyDirectory(archivePath, folder, report);
    } else {
        const QString prefix = folder + QLatin1Char('/');
        co_await ZipUtil::unZipFileInDirectory(archivePath, prefix, report);
    }
    // Ends the range exactly at `to`, even when the last report fell short of it or none came.
    if (progress)
        progress(to);
}

QString firstFolder(const QString &folder)
{
    // Hidden and system entries are listed as well, so they count when deciding which entry comes
    // first. Files and folders are sorted together: a plain file whose name sorts ahead of the
    // folder makes the archive refused.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    if (entries.isEmpty())
        throw std::runtime_error("The archive is empty");
    const QFileInfo &first = entries.first();
    // isDir() follows links and is true for a link to a folder, hence the separate test.
    if (!first.isDir() || first.isSymLink())
        throw std::runtime_error("The archive does not begin with a folder");
    return first.absoluteFilePath();
}

QString fileInside(const QString &root, const QString &relative)
{
    // A path that resolves to the root itself is refused along with one that leads outside,
    // because it names no file in the archive.
    const std::optional<QString> path = PathSafety::resolveInside(root, relative);
    if (!path || *path == QDir::cleanPath(root))
        throw std::runtime_error(("The archive names a path outside its folder: " + relative).toStdString());
    const QFileInfo info(*path);
    if (!info.isFile() || info.isSymLink())
        throw std::runtime_error(("Missing file in the archive: " + relative).toStdString());
    return *path;
}

XmlNode readXmlFile(const QString &path)
{
    const QFileInfo info(path);
    // The size is checked before readAll() brings the whole file into memory. A missing file has
    // size 0 here and is caught by the open below.
    if (info.size() > maxXmlBytes)
        throw std::runtime_error(("File too large: " + info.fileName()).toStdString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("Cannot open file: " + info.fileName()).toStdString());
    try {
        return XmlNode::parse(file.readAll());
    } catch (const XmlError &e) {
        // The parser knows only the bytes, so the file's name is put in front of its message here.
        throw std::runtime_error((info.fileName() + QStringLiteral(": ") + QString::fromUtf8(e.what())).toStdString());
    }
}

Json readJsonFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink())
        throw FileSystemException(QStringLiteral("No such file"), info.fileName());
    if (info.size() > maxModelBytes)
        throw FileSystemException(QStringLiteral("File too large"), info.fileName());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Cannot open file"), info.fileName());
    // What the size promised and a byte more, never a buffer as large as the
    // limit: read(n) reserves n bytes at once, for every small file. A file
    // that grew since its size was read is not the one that was checked.
    const QByteArray bytes = file.read(info.size() + 1);
    // For a size of 100 up to 101 bytes are asked for, and getting 101 proves that the file grew.
    // A file that shrank passes this test and is left to the parser.
    if (bytes.size() > info.size())
        throw FileSystemException(QStringLiteral("File changed while read"), info.fileName());
    QString error;
    std::optional<Json> json = JsonText::tryParse(bytes, &error);
    if (!json)
        throw std::runtime_error((info.fileName() + QStringLiteral(": ") + error).toStdString());
    // Moves the parsed tree out of the optional; returning *json plainly would copy it.
    return std::move(*json);
}

QCoro::Task<BookPtr> readBook(QString path, std::optional<QString> firstName, std::optional<QString> lastName)
{
    // The work is named before it is awaited: g++ 12 destroys a closure
    // passed as a temporary to an awaited coroutine twice.
    auto read = [path, firstName, lastName] {
        const Json json = readJsonFile(path);
        QString error;
        // A value that is not an object never reaches fromJson; the pointer is then null and
        // `error` stays empty, so the message carries no detail.
        BookPtr book = json.is_object() ? Book::fromJson(json, firstName, lastName, &error) : nullptr;
        if (!book)
            throw std::runtime_error(("bookModel.json: not a book " + error).toStdString());
        return book;
    };
    co_return co_await onWorker<BookPtr>(std::move(read));
}

QCoro::Task<SectionsPtr> readSection(QString path)
{
    // Named before the await for the reason given in readBook. Unlike there, no creator names are
    // passed on to the records.
    auto read = [path] {
        const Json json = readJsonFile(path);
        QString error;
        SectionsPtr section = json.is_object() ? Sections::fromJson(json, std::nullopt, std::nullopt, &error) : nullptr;
        if (!section)
            throw std::runtime_error(("sectionModel.json: not a section " + error).toStdString());
        return section;
    };
    co_return co_await onWorker<SectionsPtr>(std::move(read));
}

bool isUsablePicture(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink())
        return false;
    QImageReader reader(path);
    const QSize size = reader.size();
    // The product is taken in 64 bits, since a header may claim sides whose product overflows an
    // int. 8192 x 8192 is exactly the limit of 67,108,864 and passes; 8193 x 8192 does not.
    return reader.canRead() && size.isValid() && qint64(size.width()) * size.height() <= ArchiveBasics::maxCoverPixels;
}

namespace {

// The picture of a web section's page, directly in a section folder: it is
// made again from the link wherever the section is shown, so an archive
// does not carry it.
bool isPagePictureEntry(const ArchiveEntry &entry)
{
    if (entry.isFolder())
        return false;
    const QStringList parts = entry.name.split(QLatin1Char('/'));
    // Only the direct parent counts: "b/x_section/p.png" is tested by its file name, while
    // "b/x_section/sub/p.png" has the parent "sub" and stays in the archive.
    return parts.size() >= 2 && parts[parts.size() - 2].endsWith(QLatin1String("_section"))
        && BookFolderTree::isWebPagePictureName(parts.last());
}

} // namespace

QCoro::Task<> listFolder(ArchiveEntries &entries, QString folder, QString prefix, QStringList skip)
{
    // The worker fills a list of its own, and `entries` is touched only after the await. The
    // caller must keep `entries` alive until the task is done, as it is held by reference.
    auto list = [folder, prefix] {
        ArchiveEntries found;
        ArchiveWriter::addFolder(found, folder, prefix);
        return found;
    };
    ArchiveEntries listed = co_await onWorker<ArchiveEntries>(std::move(list));
    for (ArchiveEntry &entry : listed) {
        // The folder entry itself is already there.
        if (entry.name == prefix + QLatin1Char('/') || skip.contains(entry.name) || isPagePictureEntry(entry))
            continue;
        entries.push_back(std::move(entry));
    }
}

ArchiveWriter::Progress byteProgress(const ArchiveBasics::Progress &progress)
{
    // An empty function stays empty, so the writer can still tell that nobody listens.
    if (!progress)
        return {};
    // 300 of 1200 bytes give 25. An archive with no bytes to write counts as complete.
    return [progress](qint64 done, qint64 total) { progress(total > 0 ? int(100 * double(done) / double(total)) : 100); };
}

QString archivePath(const QString &folder, const QString &title, const QString &extension)
{
    // Characters that file systems refuse are replaced one for one, then the ends are tidied: "
    // ..a/b: c" becomes "a_b_ c".
    QString name;
    for (const QChar c : title) {
        const bool bad = c.unicode() < 0x20 || c == QChar(0x7f) || QStringLiteral("\\/:*?\"<>|").contains(c);
        name += bad ? QChar('_') : c;
    }
    name = name.trimmed();
    // Leading dots would hide the file or climb ("..").
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    name = name.trimmed();
    // Cut on whole characters, with room left in the file system's byte
    // limit for the extension and a "(n)" the free-name search may add.
    const int numberRoom = 8;
    // An extension of four bytes leaves the name maxNameBytes - 4 - 8 bytes. It is trimmed once
    // more because the cut may fall just after a space.
    name = FileUtil::cutName(name, 120, FileUtil::maxNameBytes - int(extension.toUtf8().size()) - numberRoom).trimmed();
    // Reached by a title made only of spaces or dots, such as "...".
    if (name.isEmpty())
        name = QStringLiteral("Untitled");
    return FileUtil::freeFileName(QDir(folder).filePath(name + extension));
}

QCoro::Task<QString> writeAndName(QString folder, QString title, QString extension,
                                  std::function<QCoro::Task<>(QString)> write)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw FileSystemException(QStringLiteral("No such directory"), folder);
    // Hidden, and unique to this run; only this file is ever removed.
    const QString temporary = QDir(folder).filePath(QStringLiteral(".") + FormatUtil::getUUID() + QStringLiteral(".part"));
    // Whatever `write` throws is passed on with its type intact, after the partial file is gone.
    try {
        co_await write(temporary);
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    // The name is claimed without replacing an earlier export of the same
    // title or following a link of that name.
    const QString wanted = archivePath(folder, title, extension);
    // The path returned to the caller is the one the move reports, not `wanted`, which was only
    // free when it was looked up. An empty string means that the move failed.
    const QString written = FileUtil::moveToFreeName(temporary, wanted);
    if (written.isEmpty()) {
        QFile::remove(temporary);
        throw FileSystemException(QStringLiteral("Cannot create file"), wanted);
    }
    co_return written;
}

void addBookRow(DbBatch &batch, Book &book)
{
    batch.insertRecord(QStringLiteral("Book"), book, ConflictAlgorithm::Replace);
}

void addSectionRows(DbBatch &batch, Sections &section, int index)
{
    // The section's position is always overwritten, whereas an item below keeps one it already
    // has.
    section.manualOrder = index;
    batch.insertRecord(QStringLiteral("Section"), section, ConflictAlgorithm::Replace);
    // Archives of this program carry no item positions: the items keep the
    // order in which the archive lists them.
    int position = 0;
    for (const AttachmentsPtr &item : section.attachments) {
        if (!item->manualOrder)
            item->manualOrder = position;
        // Advances for items with a position of their own too: positions none, 7, none become 0,
        // 7, 2.
        ++position;
        batch.insertRecord(QStringLiteral("Attachment"), *item, ConflictAlgorithm::Replace);
        if (item->file) {
            // Changes the caller's record as well as the row. The flag must be cleared before the
            // insert, or the row would carry over what the archive said.
            item->file->isUploaded = false;
            batch.insertRecord(QStringLiteral("File"), *item->file, ConflictAlgorithm::Replace);
        } else if (item->headline) {
            batch.insert(QStringLiteral("Headline"), item->headline->toDBJson(), ConflictAlgorithm::Replace);
        }
    }
}

void addBookRows(DbBatch &batch, Book &book)
{
    addBookRow(batch, book);
    // A book without a section list gets its own row and nothing more.
    if (!book.sections)
        return;
    int index = 0;
    for (const SectionsPtr &section : *book.sections)
        addSectionRows(batch, *section, index++);
}

QCoro::Task<> shiftQuestionBooks(QString userId, int times)
{
    // Without this port the loop does not run and the import goes on unshifted.
    const auto shift = CoreHost::ports().shiftPublishedQuestionBooks;
    for (int i = 0; shift && i < times; ++i) {
        try {
            co_await shift(userId);
        } catch (const std::exception &e) {
            // The first failure ends the loop: places already moved stay moved, and the rest are
            // not tried.
            Log::writeLogLine(QStringLiteral("Import: question books not moved: ") + QString::fromUtf8(e.what()));
            co_return;
        }
    }
}

QCoro::Task<ImportResultPtr> runImport(ImportBody body, QString context)
{
    // Lives in this coroutine's frame, so the reference given to the body holds until the cleanup
    // below is done.
    ImportScratch scratch;
    ImportResultPtr result;
    QString message;
    try {
        result = co_await body(scratch);
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    // Also catches a body that returned null without throwing; the message is then empty. The
    // handlers only note the text, as a coroutine cannot await inside a catch block.
    if (!result) {
        Log::writeLogLine(context + QStringLiteral(" failed: ") + message);
        result = std::make_shared<ImportErrorResult>(message);
    }
    // Awaited on success and failure alike; whether the new folders survive depends on the body
    // having called keep().
    co_await scratch.finish();
    co_return result;
}

} // namespace archive_work
