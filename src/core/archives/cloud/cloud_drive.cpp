/*
 * Turns an already downloaded file into a new section of a book, and creates the SQLite file that
 * goes with the sign-in question. The import runs one way: checks, then records built in memory,
 * then the file copied into the new section's folder, then the caller's save. It is static and
 * does not touch the database that ready() opens and keeps in the object. Names pass through one
 * cleaning helper before they become a title or a file name.
 */
#include "archives/cloud/cloud_drive.h"

#include "account/record_context.h"
#include "base/file_util.h"
#include "base/format_util.h"
#include "base/path_safety.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/book_folder_tree.h"
#include "books/file.h"
#include "books/store/sqlite_service.h"
#include "sqlite/sqlite_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

// Has no closing semicolon: ready() adds it when it joins this into its script.
const QString cloudCreateTable = QStringLiteral(
    "CREATE TABLE google_drive_download_files (num INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, size TEXT, "
    "bookId TEXT, fileExtension TEXT , email TEXT , id TEXT , md5Checksum TEXT)");

// The edit bit of a book's permission mask.
constexpr int cloudEditPermission = 2;

// Characters are replaced before trimming, so a tab at the start becomes "_" and stays, while
// outer spaces go: "a/b " gives "a_b".
QString cloudSafeComponent(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name)
        out += (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
                   ? QLatin1Char('_')
                   : c;
    out = out.trimmed();
    // The end is kept rather than the start, so the extension survives: of 250 characters the
    // first 50 go.
    if (out.size() > 200)
        out = out.right(200);
    // "." and ".." name folders, so they cannot serve as file names.
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        return QStringLiteral("file");
    return out;
}

} // namespace

CloudDrive::CloudDrive(QString folder) : _folder(std::move(folder)) {}

// Defined here because the header only forward-declares SqliteDatabase, and unique_ptr needs the
// full type to delete it.
CloudDrive::~CloudDrive() = default;

SqliteDatabase &CloudDrive::ready()
{
    if (_db)
        return *_db;
    QDir().mkpath(_folder);
    auto db = SqliteDatabase::open(QDir(_folder).filePath(QLatin1String(databaseName)));
    // A new SQLite file reports version 0. The table and the version number are committed in one
    // transaction, so a version other than 0 means the table was made too.
    if (db->userVersion() == 0) {
        db->execScript(QStringLiteral("BEGIN;") + cloudCreateTable + QStringLiteral(";PRAGMA user_version = ")
                       + QString::number(schemaVersion) + QStringLiteral(";COMMIT;"));
    }
    // Set last: if a step above throws, _db stays null and the next call starts over.
    _db = std::move(db);
    return *_db;
}

bool CloudDrive::isSignedIn()
{
    // The page that asks redraws often: after the first time in a folder
    // only the file's presence is looked at.
    static QString madeIn;
    const QString folder = FileUtil::appSupportPath;
    if (folder.isEmpty())
        return false;
    if (madeIn == folder && QFileInfo::exists(QDir(folder).filePath(QLatin1String(databaseName))))
        return false;
    try {
        CloudDrive drive(folder);
        drive.ready();
        // Reached only when ready() did not throw, so a failed attempt is repeated on the next
        // call.
        madeIn = folder;
    } catch (const std::exception &e) {
        qWarning("The cloud-drive file database could not be made: %s", e.what());
    }
    return false;
}

QString CloudDrive::fileNameFor(const DownloadedFile &file)
{
    const QString extension = file.extension.value_or(QString());
    // An absent extension is an empty string here, which every name ends with, so the name gets no
    // trailing dot. "Report" with "pdf" gives "Report.pdf".
    const QString name = file.name.endsWith(extension) ? file.name : file.name + QLatin1Char('.') + extension;
    return cloudSafeComponent(name);
}

// The arguments are taken by value so that the coroutine owns them across its suspensions.
QCoro::Task<SectionsPtr> CloudDrive::importDownloaded(DownloadedFile file, ImportUtil::SaveSection save)
{
    // Everything is checked before anything is written.
    const std::optional<QString> me = RecordContext::signedInUser() ? RecordContext::signedInUser()->userId
                                                                    : std::nullopt;
    if (!me)
        throw std::runtime_error("Nobody is signed in");
    if (!PathSafety::isUuid(file.bookId))
        throw std::runtime_error("The target book is not valid");
    BookPtr book = co_await SQLIteService::getInstance().getBookBean(file.bookId);
    if (!book || book->userId != me)
        throw std::runtime_error("The target book is not one of the user's books");
    // A mask of 15 has the bit (15 & 2 is 2); a mask of 1 does not.
    if (!(book->permission & cloudEditPermission))
        throw std::runtime_error("The target book cannot be edited");
    const std::optional<QString> source = PathSafety::resolveInside(FileUtil::tempPath, file.tempName);
    // isFile() follows links, so a link to a file needs its own test.
    if (!source || *source == QDir::cleanPath(FileUtil::tempPath) || !QFileInfo(*source).isFile()
        || QFileInfo(*source).isSymLink())
        throw std::runtime_error("The downloaded file is not in the temporary folder");

    const QString now = FormatUtil::getTimeFormat();
    const QString sectionId = FormatUtil::getUUID();
    const QString fileId = FormatUtil::getUUID();
    const QString fileName = fileNameFor(file);
    const QString title = cloudSafeComponent(file.name);

    // First in the book: before the lowest position it holds.
    int first = 0;
    // Positions 0 and 1 give -1; positions 3 and 5 give 0, the starting value. Sections without a
    // position are passed over.
    if (book->sections)
        for (const SectionsPtr &s : *book->sections)
            if (s->manualOrder)
                first = std::min(first, *s->manualOrder - 1);
    Sections::Args sectionArgs;
    sectionArgs.bookId = file.bookId;
    sectionArgs.id = sectionId;
    sectionArgs.title = title;
    sectionArgs.createTime = now;
    sectionArgs.updateTime = now;
    sectionArgs.manualOrder = first;
    SectionsPtr section = Sections::create(sectionArgs);
    section->status = 1;

    File::Args fileArgs;
    fileArgs.bookId = file.bookId;
    fileArgs.sectionId = sectionId;
    fileArgs.id = fileId;
    fileArgs.fileSize = FormatUtil::getSizeFormat(QFileInfo(*source).size());
    fileArgs.fileUpdateTime = now;
    fileArgs.originalFileName = fileName;
    fileArgs.title = fileName;
    fileArgs.previewTitle = fileName;
    // Built from the same three ids as the folder below, so the record and the copied file agree.
    fileArgs.attachmentPath = BookFolderTree::attachmentPathText(file.bookId, sectionId, fileId);
    fileArgs.attachmentType = FileUtil::getAttachmentType(fileName);
    fileArgs.isUploaded = false;
    Attachments::Args itemArgs;
    itemArgs.bookId = file.bookId;
    itemArgs.sectionId = sectionId;
    itemArgs.id = fileId;
    itemArgs.sectionTitle = title;
    itemArgs.file = File::create(fileArgs);
    itemArgs.createTime = now;
    itemArgs.updateTime = now;
    AttachmentsPtr item = Attachments::create(itemArgs);
    item->status = 1;
    section->attachments.push_back(item);

    const std::optional<QString> folder = BookFolderTree::fileFolder(file.bookId, sectionId, fileId);
    const std::optional<QString> sectionFolder = BookFolderTree::sectionFolder(file.bookId, sectionId);
    if (!folder || !sectionFolder)
        throw std::runtime_error("No folder for the new section");
    const std::optional<QString> target = PathSafety::resolveInside(*folder, fileName);
    if (!target)
        throw std::runtime_error("The file name is not valid");
    bool stored = false;
    try {
        if (!QDir().mkpath(*folder) || !QFile::copy(*source, *target))
            throw std::runtime_error("The downloaded file could not be copied");
        // The copy comes first, so no record is stored for a file that failed to copy.
        co_await save(section);
        stored = true;
    } catch (...) {
        if (!stored)
            QDir(*sectionFolder).removeRecursively();
        throw;
    }
    co_return section;
}
