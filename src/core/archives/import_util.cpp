#include "archives/import_util.h"

#include "archives/archive_work.h"
#include "archives/archive_writer.h"

#include "books/book_copy_files.h"
#include "books/book_folder_tree.h"
#include "account/current_user.h"
#include "sqlite/db_batch.h"
#include "books/store/sqlite_service.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/file.h"
#include "books/headline.h"
#include "books/sections.h"
#include "books/map_view.h"
#include "base/file_copy_job.h"
#include "base/file_util.h"
#include "base/log.h"
#include "base/format_util.h"
#include "base/path_safety.h"

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>

using namespace archive_work;

namespace {

const QString bookModelName = QStringLiteral("bookModel.json");
const QString sectionModelName = QStringLiteral("sectionModel.json");

// Renames base + oldName to base + newName when that is a folder directly
// inside base. A name that is not one path component names no folder.
void renameInside(const QString &base, const QString &oldName, const QString &newName)
{
    if (!PathSafety::isSafeName(oldName) || !PathSafety::isSafeName(newName))
        return;
    const QFileInfo info(base + oldName);
    if (!info.isDir() || info.isSymLink())
        return;
    QDir(base).rename(oldName, newName);
}

QString text(const std::optional<QString> &value) { return value.value_or(QString()); }

// The ids of an archive come from outside. Two records with one id would
// share one folder (and one row); an item without an id cannot be renewed;
// a file name that is not one path component would lead out of its folder.
void checkRecords(const std::vector<SectionsPtr> &sections, QSet<QString> &sectionIds, QSet<QString> &itemIds)
{
    for (const SectionsPtr &section : sections) {
        if (!section)
            throw std::runtime_error("The archive holds an empty section");
        if (section->id && !section->id->isEmpty()) {
            if (sectionIds.contains(*section->id))
                throw std::runtime_error("The archive holds the section id " + section->id->toStdString() + " twice");
            sectionIds.insert(*section->id);
        }
        for (const AttachmentsPtr &item : section->attachments) {
            if (!item)
                throw std::runtime_error("The archive holds an empty item");
            if (!item->id || item->id->isEmpty())
                throw std::runtime_error("An item of the archive has no id");
            if (itemIds.contains(*item->id) || sectionIds.contains(*item->id))
                throw std::runtime_error("The archive holds the id " + item->id->toStdString() + " twice");
            itemIds.insert(*item->id);
            if (item->file && item->file->originalFileName && !PathSafety::isSafeName(*item->file->originalFileName))
                throw std::runtime_error("The archive names a file by a path: "
                                         + item->file->originalFileName->toStdString());
        }
    }
}

bool isOfficeType(const std::optional<QString> &type)
{
    static const QStringList office{QStringLiteral("Word"), QStringLiteral("PPT"), QStringLiteral("Excel")};
    return type && office.contains(*type);
}

// The copies of the files that the section's records name, from the
// section folder in the extraction folder into the new section's folder.
// Every file item must name a file of its own folder: an item without its
// file would be stored, and sent to the server, as an item that no device
// can ever download. The PDF rendition beside an Office file is made again
// when missing: it goes to `optional`.
void listItemFiles(const Sections &section, const QString &extractedSectionFolder, FileCopies &copies,
                   FileCopies &optional)
{
    for (const AttachmentsPtr &item : section.attachments) {
        if (!item->file)
            continue;
        const File &file = *item->file;
        const QString name = text(file.originalFileName);
        const QString from = extractedSectionFolder + QLatin1Char('/') + BookFolderTree::fileFolderName(text(file.id))
            + QLatin1Char('/');
        const QString path = text(file.attachmentPath);
        const auto to = BookFolderTree::filePath(path, name);
        if (name.isEmpty() || !to)
            throw std::runtime_error("An item of the archive names no file: " + text(file.title).toStdString());
        copies.push_back(FileCopy{from + name, *to});
        if (isOfficeType(file.attachmentType)) {
            const QString rendition = BookFolderTree::pdfRenditionName(name);
            if (const auto target = BookFolderTree::pdfRenditionPath(path, name); target && rendition != name)
                optional.push_back(FileCopy{from + rendition, *target});
        }
    }
}

// Throws, naming the first, when a source is not a regular file of the
// unpacked archive (missing, a folder or a link).
QCoro::Task<> requireSources(FileCopies copies)
{
    auto check = [copies] {
        for (const FileCopy &copy : copies) {
            const QFileInfo info(copy.source);
            if (!info.isFile() || info.isSymLink())
                throw std::runtime_error("Missing file in the archive: " + info.fileName().toStdString());
        }
    };
    co_await archive_work::onWorker<void>(std::move(check));
}

// Copies on a worker; progress maps onto [from, to] of the whole import.
QCoro::Task<> copyFiles(FileCopies copies, const ImportUtil::Progress &progress, int from, int to)
{
    FileCopyJob::Progress report;
    if (progress)
        report = [progress, from, to](qint64 done, qint64 total) {
            progress(total > 0 ? int(from + (to - from) * double(done) / double(total)) : to);
        };
    const FileCopyJob::Result result = co_await FileCopyJob::run(std::move(copies), report);
    if (!result.ok)
        throw std::runtime_error(result.error.toStdString());
}

// The book's model file as text. A book of thousands of items takes tens of
// milliseconds to turn into JSON, and as long again to write out: the tree
// is built here a section at a time, the event loop given a turn whenever
// ten milliseconds have passed, and the text is written on a worker. The
// records themselves never leave this thread: the screens may change them.
QCoro::Task<QByteArray> bookModelText(BookPtr book)
{
    Book header = *book;
    header.sections.reset();
    Json json = header.toJson();
    // The sections go where the book's own JSON has them: before the map.
    std::optional<Json> map;
    if (json.contains("mapView")) {
        map = std::move(json["mapView"]);
        json.erase("mapView");
    }
    if (book->sections) {
        const std::vector<SectionsPtr> sections = *book->sections;
        Json list = Json::array();
        QElapsedTimer sinceTurn;
        sinceTurn.start();
        for (const SectionsPtr &section : sections) {
            // Sections deleted here are left out, as Book::toJson leaves them.
            if (section && section->status != -1)
                list.push_back(section->toJson());
            if (sinceTurn.elapsed() >= 10) {
                const std::chrono::milliseconds nextTurn(0);
                co_await QCoro::sleepFor(nextTurn);
                sinceTurn.restart();
            }
        }
        json["sections"] = std::move(list);
    }
    if (map)
        json["mapView"] = std::move(*map);
    auto write = [json = std::move(json)] { return QByteArray::fromStdString(json.dump()); };
    co_return co_await archive_work::onWorker<QByteArray>(std::move(write));
}

} // namespace

// ---------------------------------------------------------------- names

QString ImportUtil::archivePath(const QString &folder, const QString &title, const QString &extension)
{
    return archive_work::archivePath(folder, title, extension);
}

// ---------------------------------------------------------------- id renewal

BookPtr ImportUtil::changeBookId(BookPtr book, const QString &baseFolder)
{
    const QString oldId = text(book->id);
    const QString newId = FormatUtil::getUUID();
    book->id = newId;
    renameInside(baseFolder, BookFolderTree::bookFolderName(oldId), BookFolderTree::bookFolderName(newId));
    const QString bookFolder = baseFolder + BookFolderTree::bookFolderName(newId) + QLatin1Char('/');
    QHash<QString, QString> renamed;
    if (book->sections) {
        for (SectionsPtr &section : *book->sections) {
            const QString oldSection = text(section->id);
            section = changeSectionId(section, newId, bookFolder, std::nullopt);
            if (!oldSection.isEmpty())
                renamed.insert(oldSection, text(section->id));
        }
    }
    if (book->mapView) {
        for (MapViewItem &area : book->mapView->items)
            if (const auto it = renamed.constFind(area.sectionId); it != renamed.constEnd())
                area.sectionId = *it;
    }
    return book;
}

SectionsPtr ImportUtil::changeSectionId(SectionsPtr section, const QString &bookId, const QString &bookFolder,
                                        std::optional<int> manualOrder)
{
    const QString oldId = text(section->id);
    const QString newId = FormatUtil::getUUID();
    section->id = newId;
    section->bookId = bookId;
    if (manualOrder)
        section->manualOrder = manualOrder;
    renameInside(bookFolder, BookFolderTree::sectionFolderName(oldId), BookFolderTree::sectionFolderName(newId));
    const QString sectionFolder = bookFolder + BookFolderTree::sectionFolderName(newId) + QLatin1Char('/');
    for (AttachmentsPtr &item : section->attachments)
        item = changeAttachementId(item, bookId, newId, sectionFolder);
    return section;
}

AttachmentsPtr ImportUtil::changeAttachementId(AttachmentsPtr item, const QString &bookId, const QString &sectionId,
                                               const QString &sectionFolder)
{
    if (!item->id || item->id->isEmpty())
        throw std::runtime_error("An item of the archive has no id");
    const QString oldId = *item->id;
    const QString newId = FormatUtil::getUUID();
    item->id = newId;
    item->bookId = bookId;
    item->sectionId = sectionId;
    if (item->file) {
        item->file->id = newId;
        item->file->bookId = bookId;
        item->file->sectionId = sectionId;
        item->file->attachmentPath = BookFolderTree::attachmentPathText(bookId, sectionId, newId);
        renameInside(sectionFolder, BookFolderTree::fileFolderName(oldId), BookFolderTree::fileFolderName(newId));
    }
    if (item->headline) {
        item->headline->id = newId;
        item->headline->bookId = bookId;
        item->headline->sectionId = sectionId;
    }
    return item;
}

// ---------------------------------------------------------------- book archive

QCoro::Task<> ImportUtil::writeFVXBook(BookPtr book, QString archivePath, Progress progress)
{
    const QString id = text(book->id);
    const auto folder = BookFolderTree::bookFolder(id);
    if (!folder || !QFileInfo(*folder).isDir())
        throw FileSystemException(QStringLiteral("No such directory"), folder.value_or(id));
    const QString root = BookFolderTree::bookFolderName(id);
    const QByteArray model = co_await bookModelText(book);
    // (Filled one by one: g++ 12 miscompiles a braced list in a coroutine.)
    ArchiveEntries entries;
    entries.push_back(ArchiveEntry::folder(root + QLatin1Char('/')));
    entries.push_back(ArchiveEntry::data(root + QLatin1Char('/') + bookModelName, model));
    QStringList skip{root + QLatin1Char('/') + bookModelName};
    // The cover and map view of the exported copy, from its own address,
    // under their names in the book's folder of the archive.
    const auto own = BookCopyFiles::folderOf(id, book->userId);
    if (own && *own != *folder) {
        for (const QString &name : BookCopyFiles::names()) {
            const QString entry = root + QLatin1Char('/') + name;
            skip << entry;
            const QString path = *own + QLatin1Char('/') + name;
            if (QFileInfo(path).isFile() && !QFileInfo(path).isSymLink())
                entries.push_back(ArchiveEntry::file(entry, path));
        }
    }
    co_await listFolder(entries, *folder, root, skip);
    ArchiveWriter::Progress report = byteProgress(progress);
    co_await ArchiveWriter::write(archivePath, std::move(entries), std::move(report));
}

QCoro::Task<bool> ImportUtil::exportFVXBook(BookPtr book, QString folder, QString title, Progress progress)
{
    try {
        // Named first: a closure passed as a temporary to an awaited
        // coroutine is destroyed twice by g++ 12.
        std::function<QCoro::Task<>(QString)> write = [book, progress](QString path) {
            return writeFVXBook(book, path, progress);
        };
        co_await writeAndName(folder, title, QStringLiteral(".fvx"), std::move(write));
        co_return true;
    } catch (const std::exception &e) {
        Log::writeLogLine(QStringLiteral("Export of a book failed: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

namespace {

QCoro::Task<ImportResultPtr> importBook(QString archivePath, ImportUtil::Progress progress, ImportScratch &scratch)
{
    const std::optional<QString> user = CurrentUser::signedInId();
    if (!user)
        throw std::runtime_error("Nobody is signed in");
    const auto names = signedInNames();
    const std::optional<QString> firstName = names.first;
    const std::optional<QString> lastName = names.second;
    if (progress)
        progress(0);

    // The work folder is new and empty: each file is written under its own
    // name at once, with no temporary file to rename.
    const QString work = scratch.createWorkFolder();
    co_await unpack(archivePath, work, progress, 0, 40, true);
    const QString extractedBook = firstFolder(work);
    const QString model = extractedBook + QLatin1Char('/') + bookModelName;
    BookPtr book = co_await readBook(model, firstName, lastName);
    if (!book->sections)
        book->sections = std::vector<SectionsPtr>{};
    QSet<QString> sectionIds;
    QSet<QString> itemIds;
    checkRecords(*book->sections, sectionIds, itemIds);

    // The importer owns the new book, whatever the archive says it was
    // allowed to do with the original.
    book->ownerId = *user;
    book->permission = 15;
    // On a worker: every section and item renames its folder in the
    // unpacked archive, thousands of renames for a large book.
    auto renew = [book, base = work + QLatin1Char('/')] { ImportUtil::changeBookId(book, base); };
    co_await archive_work::onWorker<void>(std::move(renew));
    const QString newId = text(book->id);
    const QString extracted = work + QLatin1Char('/') + BookFolderTree::bookFolderName(newId);
    const std::optional<QString> target = BookFolderTree::bookFolder(newId);
    if (!target)
        throw std::runtime_error("No folder for the new book");
    // From here on a failure removes the new book's folder.
    scratch.made(*target);
    // The importer's copy of the new book, with its own cover and map view.
    book->userId = *user;
    const std::optional<QString> ownFiles = BookCopyFiles::folderOf(newId, *user);
    if (!ownFiles)
        throw std::runtime_error("No folder for the new book");
    // The highest of its folders that is new goes again on a failure.
    QString newest = *ownFiles;
    while (!QFileInfo::exists(QFileInfo(newest).absolutePath())
           && QFileInfo(newest).absolutePath() != QFileInfo(FileUtil::appSupportPath).absoluteFilePath())
        newest = QFileInfo(newest).absolutePath();
    scratch.made(newest);

    FileCopies copies;
    FileCopies optional;
    for (const SectionsPtr &section : *book->sections)
        listItemFiles(*section, extracted + QLatin1Char('/') + BookFolderTree::sectionFolderName(text(section->id)),
                      copies, optional);
    co_await requireSources(copies);
    copies.insert(copies.end(), optional.begin(), optional.end());
    // The cover only when it is a picture of a sane size: a header that
    // claims a giant picture would exhaust memory wherever it is shown.
    book->coverUpdateTime.reset();
    const QString cover = extracted + QStringLiteral("/Cover.png");
    if (isUsablePicture(cover)) {
        copies.push_back(FileCopy{cover, *ownFiles + QStringLiteral("/Cover.png")});
        book->coverUpdateTime = FormatUtil::getTimeFormat();
    }
    // The map view belongs to the new book: its own id, the new book's id
    // (a later change of its picture would otherwise ask the server to
    // delete the original book's picture), and its picture under a new name.
    if (book->mapView) {
        MapViewConfig &map = *book->mapView;
        const QString picture = map.mapViewFileName;
        const QString source = extracted + QLatin1Char('/') + picture;
        if (PathSafety::isSafeName(picture) && QFileInfo(source).isFile() && !QFileInfo(source).isSymLink()) {
            const QString suffix = QFileInfo(picture).suffix();
            const QString newName = UuidUtil::newV4UuidString()
                + (suffix.isEmpty() || !PathSafety::isSafeName(suffix) ? QString() : QLatin1Char('.') + suffix);
            copies.push_back(FileCopy{source, *BookFolderTree::mapViewPicturePath(newId, newName)});
            map.mapViewFileName = newName;
            map.id = UuidUtil::newV4UuidString();
            map.bookId = newId;
        } else {
            book->mapView.reset();
        }
    }
    QDir().mkpath(*target);
    QDir().mkpath(*ownFiles);
    // The unpacked archive goes once the import is done: its files are moved
    // into the book, not copied (a book of a few GiB would be written twice).
    for (FileCopy &copy : copies)
        copy.movable = true;
    co_await copyFiles(std::move(copies), progress, 40, 95);
    if (book->mapView) {
        QString error;
        if (!MapViewService::saveSync(*book, *book->mapView, &error))
            throw std::runtime_error(error.toStdString());
    }

    book->userId = *user;
    book->manualOrder = 0;
    DbBatch batch = co_await SQLIteService::getInstance().getBatch();
    batch.execute(QStringLiteral("UPDATE Book SET manualOrder = manualOrder + 1 WHERE userId = ?"), {*user});
    addBookRows(batch, *book);
    co_await batch.commit();
    scratch.keep();
    // Question books move only once the book is there to go before them.
    co_await shiftQuestionBooks(*user, 1);
    if (progress)
        progress(100);
    co_return std::make_shared<ImportSuccessResult>(newId);
}

} // namespace

QCoro::Task<ImportResultPtr> ImportUtil::importFVXBook(QString archivePath, QString fileName, Progress progress)
{
    Q_UNUSED(fileName);
    const QString context = QStringLiteral("Import of ") + archivePath;
    ImportBody body = [archivePath, progress](ImportScratch &scratch) {
        return importBook(archivePath, progress, scratch);
    };
    co_return co_await runImport(std::move(body), context);
}

// ---------------------------------------------------------------- section archive

namespace {

// Whether a section has a folder of its own to pack: a folder that holds
// only the picture of a web section's page (made here from the link, and
// left out of archives) counts as none, so such a section exports as it did
// before its picture was made.
bool holdsSectionFiles(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    return std::any_of(names.cbegin(), names.cend(),
                       [](const QString &name) { return !BookFolderTree::isWebPagePictureName(name); });
}

} // namespace

QCoro::Task<bool> ImportUtil::exportFVXSection(SectionsPtr section, QString folder, QString title, Progress progress)
{
    try {
        if (!section || !section->bookId || !section->id)
            throw std::runtime_error("The section has no book");
        const auto source = BookFolderTree::sectionFolder(*section->bookId, *section->id);
        if (!source || !holdsSectionFiles(*source))
            throw FileSystemException(QStringLiteral("No such directory"), source.value_or(text(section->id)));
        const QString root = BookFolderTree::sectionFolderName(*section->id);
        const QByteArray json = QByteArray::fromStdString(section->toJson().dump());
        const QString sourceFolder = *source;
        std::function<QCoro::Task<>(QString)> write = [root, json, sourceFolder, progress](QString path) -> QCoro::Task<> {
                                  ArchiveEntries entries;
                                  entries.push_back(ArchiveEntry::folder(root + QLatin1Char('/')));
                                  entries.push_back(
                                      ArchiveEntry::data(root + QLatin1Char('/') + sectionModelName, json));
                                  const QStringList skip{root + QLatin1Char('/') + sectionModelName};
                                  co_await listFolder(entries, sourceFolder, root, skip);
                                  co_await ArchiveWriter::write(path, std::move(entries), byteProgress(progress));
                              };
        co_await writeAndName(folder, title, QStringLiteral(".fvs"), std::move(write));
        co_return true;
    } catch (const std::exception &e) {
        Log::writeLogLine(QStringLiteral("Export of a section failed: ") + QString::fromUtf8(e.what()));
    }
    throw std::runtime_error("Failed to export FVX section");
}

namespace {

QCoro::Task<> importSection(BookPtr book, QString archivePath, ImportUtil::SaveSection save,
                            ImportUtil::Progress progress, ImportScratch &scratch)
{
    if (!book || !book->id)
        throw std::runtime_error("No book to import into");
    const QString bookId = *book->id;
    if (progress)
        progress(0);
    const QString work = scratch.createWorkFolder();
    co_await unpack(archivePath, work, progress, 0, 40, true);
    const QString extracted = firstFolder(work);
    const QString model = extracted + QLatin1Char('/') + sectionModelName;
    SectionsPtr section = co_await readSection(model);
    QSet<QString> sectionIds;
    QSet<QString> itemIds;
    checkRecords({section}, sectionIds, itemIds);

    // After the book's last section.
    std::optional<int> position;
    if (book->sections && !book->sections->empty()) {
        auto &list = *book->sections;
        for (const SectionsPtr &s : list)
            if (!s->manualOrder)
                throw std::runtime_error("A section of the book has no position");
        std::stable_sort(list.begin(), list.end(),
                         [](const SectionsPtr &a, const SectionsPtr &b) { return *a->manualOrder < *b->manualOrder; });
        position = *list.back()->manualOrder + 1;
    }
    ImportUtil::changeSectionId(section, bookId, work + QLatin1Char('/'), position);
    const QString sectionId = text(section->id);
    for (const AttachmentsPtr &item : section->attachments)
        if (item->file)
            item->file->isUploaded = false;

    const auto target = BookFolderTree::sectionFolder(bookId, sectionId);
    const auto bookFolder = BookFolderTree::bookFolder(bookId);
    if (!target || !bookFolder)
        throw std::runtime_error("No folder for the new section");
    // A failure removes what this import made: the section's folder, and
    // the book's folder when the book had none before.
    scratch.made(QFileInfo::exists(*bookFolder) ? *target : *bookFolder);
    FileCopies copies;
    FileCopies optional;
    listItemFiles(*section, work + QLatin1Char('/') + BookFolderTree::sectionFolderName(sectionId), copies, optional);
    co_await requireSources(copies);
    copies.insert(copies.end(), optional.begin(), optional.end());
    co_await copyFiles(std::move(copies), progress, 40, 95);

    // The save stores the section with all its items (headline records
    // included) in one transaction: it stands whole or not at all.
    co_await save(section);
    scratch.keep();
    if (progress)
        progress(100);
}

} // namespace

QCoro::Task<bool> ImportUtil::importFVXSection(BookPtr book, QString folder, QString fileName, SaveSection save,
                                               Progress progress)
{
    ImportScratch scratch;
    bool done = false;
    try {
        const QString archive = folder + fileName;
        co_await importSection(book, archive, std::move(save), progress, scratch);
        done = true;
    } catch (const std::exception &e) {
        Log::writeLogLine(QStringLiteral("Import of a section failed: ") + QString::fromUtf8(e.what()));
    }
    co_await scratch.finish();
    if (!done)
        throw std::runtime_error("Failed to import FVS section");
    co_return true;
}
