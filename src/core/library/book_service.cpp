#include "library/book_service.h"

#include "account/current_user.h"
#include "account/user_cache.h"
#include "archives/import_util.h"
#include "base/async.h"
#include "base/file_copy_job.h"
#include "base/file_util.h"
#include "base/format_util.h"
#include "base/log.h"
#include "base/path_safety.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/book_duplicator.h"
#include "books/book_copy_files.h"
#include "books/book_folder_tree.h"
#include "books/file.h"
#include "books/sections.h"
#include "books/store/sqlite_service.h"
#include "books/response_book_db_bean.h"
#include "library/book_json_snapshot.h"
#include "net/map_view_files.h"
#include "net/records/book_request_bean.h"
#include "sqlite/db_batch.h"
#include "sqlite/sqlite_database.h"
#include "net/api_service.h"
#include "net/records/book_upload_request.h"
#include "net/transfer_queue.h"
#include "sync/synchronization_service.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>

#include <QCoroTimer>

#include <algorithm>
#include <chrono>

namespace {
SQLIteService &db() { return SQLIteService::getInstance(); }

// Shown on the console too, as the book list's problems are the first a
// developer looks for.
const Log bookLog(QString(), Log::Echo::info);

const QStringList officeTypes = {QStringLiteral("Word"), QStringLiteral("PPT"), QStringLiteral("Excel")};

// Stores the sections, items, headlines and files of a new copy and hands
// its files to the upload queue, for `account`'s copy.
QCoro::Task<> storeCopyTree(BookPtr copy, QString account)
{
    if (!copy->sections)
        co_return;
    SQLIteService &store = db();
    for (const SectionsPtr &section : *copy->sections) {
        section->status = 0;
        co_await store.insertSection(section);
        for (const AttachmentsPtr &item : section->attachments) {
            co_await store.insertAttachment(item);
            if (item->headline) {
                co_await store.insertHeadline(item->headline);
            } else if (item->file) {
                co_await store.insertFile(item->file);
                FilePtr file = item->file;
                // The queue marks the File row uploaded; the tile follows the
                // progress and an Office file fetches its PDF rendition.
                TransferQueue::_getInstance()->uploadFile(file, account, [file, account](int done, int total) {
                    if (total == 0 || done != total)
                        return;
                    file->isUploaded = true;
                    SynchronizationService &sync = SynchronizationService::getInstance();
                    emit sync.fileTransferred(file->sectionId.value_or(QString()), file->id.value_or(QString()));
                    emit sync.bookTileChanged(file->bookId.value_or(QString()));
                    emit sync.sectionTileChanged(file->sectionId.value_or(QString()));
                    if (officeTypes.contains(file->attachmentType.value_or(QString())))
                        fireAndForget(sync.syncOffice(file, account));
                });
            }
        }
    }
}
} // namespace

QCoro::Task<std::vector<BookPtr>> BookService::storedBooks()
{
    const std::optional<QString> signedIn;
    std::vector<BookPtr> books = co_await db().getBookBeans(signedIn);
    co_return books;
}

QCoro::Task<std::vector<BookPtr>> BookService::storedBooks(QStringList ids)
{
    std::vector<BookPtr> books = co_await db().getBookBeanByIds(std::move(ids));
    co_return books;
}

QCoro::Task<BookPtr> BookService::storedBook(QString id, bool offLoop)
{
    if (offLoop) {
        BookPtr book = co_await db().getBookBeanOffLoop(std::move(id));
        co_return book;
    }
    BookPtr book = co_await db().getBookBean(std::move(id));
    co_return book;
}

QCoro::Task<std::vector<BookPtr>> BookService::search(QString text)
{
    std::vector<BookPtr> books = co_await db().getBooksBySearch(std::move(text));
    co_return books;
}

QCoro::Task<std::vector<FilePtr>> BookService::searchableFiles()
{
    std::vector<FilePtr> files = co_await db().getLiveFilesForUser();
    co_return files;
}

QCoro::Task<QMap<QString, int>> BookService::permissions()
{
    QMap<QString, int> bits = co_await db().getBookPermission();
    co_return bits;
}

QCoro::Task<> BookService::markOpened(BookPtr book)
{
    book->newBook = 0;
    co_await db().updateBook(book);
}

QCoro::Task<> BookService::stampChanged(QString id, QString time) { co_await db().updateBookTime(id, time); }

QCoro::Task<std::vector<BookPtr>> BookService::clearBookmarks(std::vector<SectionsPtr> sections)
{
    std::vector<BookPtr> books = co_await db().deleteBookmarks(std::move(sections));
    co_return books;
}

QCoro::Task<> BookService::storeManualOrder(BookPtr book) { co_await db().updateBookManualOrder(book); }

QCoro::Task<> BookService::sendChanged(std::vector<BookPtr> books)
{
    const QString account = CurrentUser::id();
    std::vector<BookUploadRequest> requests;
    for (const BookPtr &book : books) {
        if (!book || !book->id)
            continue;
        if (book->sections)
            for (const SectionsPtr &section : *book->sections)
                if (section && section->status == 0) {
                    section->status = 1;
                    co_await db().updateSection(section);
                }
        const qint64 base = co_await db().getBaseRevisionById(*book->id);
        requests.push_back(SynchronizationService::requestFor(*book, base, book->updateTime));
    }
    if (!requests.empty())
        co_await SynchronizationService::getInstance().uploadBooks(requests, account);
}

QCoro::Task<bool> BookService::store(BookPtr book, bool isNew)
{
    if (isNew) {
        co_await db().insertBook(book, 0);
        co_return true;
    }
    // The stored row still holds the cover time the server was last given:
    // an unchanged cover is not sent again.
    const QString id = book->id.value_or(QString());
    const BookPtr before = co_await db().getBookBean(id);
    const bool coverChanged = !before || before->coverUpdateTime != book->coverUpdateTime;
    co_await db().updateBook(book);
    co_return coverChanged;
}

QCoro::Task<> BookService::send(BookPtr book, bool coverChanged)
{
    SynchronizationService &sync = SynchronizationService::getInstance();
    const QString id = book->id.value_or(QString());
    // The copy saved is this account's: its book, its cover and the
    // dropping of its cover go in its session, or wait for its next run.
    const QString account = SynchronizationService::accountOf(*book);
    // Read before the merge: a book the server has never accepted sends
    // its cover from the merge, and only from there.
    const qint64 revision = co_await db().getBaseRevisionById(id);
    if (!CurrentUser::isSignedIn(account))
        co_return;
    BookPtr merged = co_await sync.mergeBook(book, nullptr);
    const BookUploadRequest request = SynchronizationService::requestFor(*merged, revision, merged->updateTime);
    std::vector<BookUploadRequest> requests{request};
    co_await sync.uploadBooks(std::move(requests), account);
    if (!book->coverUpdateTime)
        fireAndForget(ApiService::_getInstance().deleteBookCoverCache(id, account));
    else if (coverChanged && revision != 0)
        // Read from the account's copy when it goes; when another account
        // is signed in by then it waits, in books.db, for this one's next
        // run.
        sync.sendCover(*book, account);
}

QCoro::Task<UploadResult> BookService::sendWhole(BookPtr book, BookPtr server)
{
    // The merge walks every item of the book: after a large change (a copy
    // of thousands of items) it starts on a turn of its own, once the page
    // has been redrawn, rather than holding the loop for both.
    const QString account = SynchronizationService::accountOf(*book);
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // Another account signed in meanwhile: its copy is live now, and this
    // one's change waits in the account's own copy for its next run.
    if (!CurrentUser::isSignedIn(account))
        co_return std::nullopt;
    auto &sync = SynchronizationService::getInstance();
    BookPtr merged = co_await sync.mergeBook(book, server);
    const UploadResult result = co_await sendTextOf(merged, account);
    const QString id = merged->id.value_or(QString());
    if (server && CurrentUser::isSignedIn(account)) {
        if (const QString cover = merged->cover(); !cover.isEmpty())
            QFile::remove(cover);
        TransferQueue::_getInstance()->downloadCover(merged, SynchronizationService::getCoverDownloadFilePath(*merged),
                                                     account);
    }
    co_return result;
}

QCoro::Task<UploadResult> BookService::sendAsItIs(BookPtr book)
{
    const QString account = SynchronizationService::accountOf(*book);
    co_return co_await sendTextOf(std::move(book), account);
}

QCoro::Task<UploadResult> BookService::sendTextOf(BookPtr book, QString account)
{
    // The book as it is now, its text built on a worker: the text of a book
    // of thousands of items holds up the event loop for a tenth of a second
    // and more.
    const QString id = book->id.value_or(QString());
    const auto updateTime = book->updateTime;
    const QString metadata = co_await BookJsonSnapshot::toJsonText(*book);
    const qint64 revision = co_await db().getBaseRevisionById(id);
    std::vector<BookUploadRequest> requests{SynchronizationService::requestFor(metadata, id, revision, updateTime)};
    const UploadResult result = co_await SynchronizationService::getInstance().uploadBooks(std::move(requests), account);
    co_return result;
}

QCoro::Task<> BookService::sendStored(QStringList ids)
{
    const QString account = CurrentUser::id();
    const auto books = co_await db().getBookBeanByIds(ids);
    std::vector<BookUploadRequest> requests;
    for (const BookPtr &book : books) {
        const QString id = book->id.value_or(QString());
        const qint64 revision = co_await db().getBaseRevisionById(id);
        requests.push_back(SynchronizationService::requestFor(*book, revision, book->updateTime));
    }
    co_await SynchronizationService::getInstance().uploadBooks(requests, account);
}

QCoro::Task<qint64> BookService::baseRevision(QString id)
{
    const qint64 revision = co_await db().getBaseRevisionById(id);
    co_return revision;
}

QCoro::Task<> BookService::dropReplacedPictures(QString id, qint64 before, QStringList pictures)
{
    if (pictures.isEmpty())
        co_return;
    const QString account = CurrentUser::id();
    const qint64 after = co_await db().getBaseRevisionById(id);
    if (after <= before) {
        Log::writeString(QStringLiteral("map view of %1 not uploaded; its replaced pictures stay on the server").arg(id));
        co_return;
    }
    for (const QString &name : pictures)
        fireAndForget(MapViewFiles::deleteMapViewContent(id, name, account));
}

QCoro::Task<BookService::Refresh> BookService::refresh(BookPtr book)
{
    Refresh out;
    const QString id = book->id.value_or(QString());
    // The copy refreshed is this account's: asked for in its session, and
    // the answer written only while it is signed in (then its copy is the
    // live one). An answer that comes once another account has signed in
    // is dropped: written now it would land in that account's copy and
    // index; this account's next synchronisation fetches it again.
    const QString account = SynchronizationService::accountOf(*book);
    BookRequestBean request(std::nullopt, QStringList{id});
    const auto reply = co_await ApiService::_getInstance().getAllBooksOptimized(std::move(request), account);
    if (!CurrentUser::isSignedIn(account)) {
        out.outcome = Refresh::Outcome::otherAccount;
        co_return out;
    }
    // No answer is not an answer without the book: everything stays.
    if (!reply)
        co_return out;
    // A listing that names the book only as deleted lacks it too.
    const auto found = std::find_if(reply->begin(), reply->end(), [&](const ResponseBookBean &r) {
        return r.uuid == id && !r.deleted.value_or(false);
    });
    if (found == reply->end()) {
        out.outcome = Refresh::Outcome::gone;
        co_return out;
    }
    const ResponseBookBean r = *found;
    SQLIteService &store = db();
    const auto items = co_await store.getItems(account);
    const auto stored = items.constFind(id);
    const bool known = stored != items.constEnd();
    if (!CurrentUser::isSignedIn(account)) {
        out.outcome = Refresh::Outcome::otherAccount;
        co_return out;
    }
    if (known && stored->baseRevision == r.baseRevision) {
        book->permission = r.permission.value_or(0);
        co_await store.updateBook(book);
        out.outcome = Refresh::Outcome::unchanged;
        co_return out;
    }
    ResponseBookDBBean row;
    row.uuid = r.uuid;
    row.createTime = r.createTime;
    row.updateTime = r.updateTime;
    row.ownerId = r.ownerId;
    row.baseRevision = r.baseRevision;
    row.userId = account;
    {
        // Written whether or not a row was stored for the book before.
        DbBatch batch = co_await store.getBatch();
        if (!CurrentUser::isSignedIn(account)) {
            out.outcome = Refresh::Outcome::otherAccount;
            co_return out;
        }
        batch.insert(QStringLiteral("Item"), row.toDBJson(), ConflictAlgorithm::Replace);
        co_await batch.commit();
    }
    out.outcome = Refresh::Outcome::changed;
    if (r.metadata) {
        BookPtr server = r.metadata;
        server->permission = r.permission.value_or(0);
        server->ownerId = r.ownerId;
        server->userId = account;
        out.server = server;
    }
    co_return out;
}

QCoro::Task<> BookService::sendNew(std::vector<BookPtr> books)
{
    const QString account = CurrentUser::id();
    SynchronizationService &sync = SynchronizationService::getInstance();
    std::vector<BookUploadRequest> requests;
    for (const BookPtr &book : books) {
        if (!CurrentUser::isSignedIn(account))
            co_return;
        BookPtr merged = co_await sync.mergeBook(book, nullptr);
        requests.push_back(SynchronizationService::requestFor(*merged, 0, merged->updateTime));
    }
    if (!requests.empty())
        co_await sync.uploadBooks(requests, account);
}

QCoro::Task<> BookService::remove(BookPtr book)
{
    if (!book || !book->id)
        co_return;
    const QString id = *book->id;
    const QString account = SynchronizationService::accountOf(*book);
    if (book->hasCover())
        fireAndForget(ApiService::_getInstance().deleteBookCoverCache(id, account));
    SQLIteService &store = db();
    // Another account of this computer that holds the book keeps its files.
    const bool shared = (co_await store.booksHeldByOthers({id}, account)).contains(id);
    if (PathSafety::isUuid(id) && !shared)
        BookFolderTree::removeBookFolder(id);
    BookCopyFiles::remove(id, account);
    const qint64 revision = co_await store.getBaseRevisionById(id);
    co_await store.deleteBook(book);
    co_await store.setItemDelete(id);
    BookUploadRequest::Args args;
    args.metatype = 1;
    args.baseRevision = revision;
    BookUploadRequest request(true, QString::fromStdString(book->toJson().dump()), book->updateTime, id, args);
    // Through the upload queue: a first upload of the book still under way
    // is answered before the deletion goes, which then carries the revision
    // it got, and a deletion the server refuses as out of date goes again.
    std::vector<BookUploadRequest> requests{std::move(request)};
    co_await SynchronizationService::getInstance().uploadBooks(std::move(requests), account);
}

QCoro::Task<> BookService::removeAccountBooks(QString userId)
{
    if (userId.isEmpty())
        co_return;
    SQLIteService &store = db();
    QStringList ids;
    const std::vector<BookPtr> books = co_await store.getBooks(userId);
    for (const BookPtr &book : books)
        if (book && book->id)
            ids << *book->id;
    // Its copies parked while another account held the same books go too.
    const QStringList parked = co_await store.parkedBookIds(userId);
    if (ids.isEmpty() && parked.isEmpty())
        co_return;
    // By id and account, not by account alone: a book stored for the
    // account after the list was read keeps its rows together with its
    // folder; another account's copy of the same book stays.
    const QSet<QString> heldByOthers = co_await store.booksHeldByOthers(ids + parked, userId);
    DbBatch batch = co_await store.getBatch();
    if (!ids.isEmpty()) {
        const SqliteDatabase::InList list = SqliteDatabase::inList(ids);
        QVariantList args = list.params;
        args << userId;
        batch.execute(QStringLiteral("DELETE FROM Book WHERE id IN (%1) AND userId IS ?").arg(list.sql), args);
    }
    const QStringList all = ids + parked;
    const SqliteDatabase::InList list = SqliteDatabase::inList(all);
    QVariantList args = list.params;
    args << userId;
    batch.execute(QStringLiteral("DELETE FROM Item WHERE uuid IN (%1) AND userId IS ?").arg(list.sql), args);
    batch.execute(QStringLiteral("DELETE FROM ServerPictures WHERE bookId IN (%1) AND userId IS ?").arg(list.sql), args);
    SQLIteService::dropParkedCopies(batch, parked, userId);
    co_await batch.commit();
    // Only once no row names them, and only those no other account holds.
    // Through the folder tree: an id that is not a plain id never names a
    // folder to delete.
    for (const QString &id : std::as_const(ids))
        if (!heldByOthers.contains(id))
            BookFolderTree::removeBookFolder(id);
    for (const QString &id : all)
        BookCopyFiles::remove(id, userId);
}

QString BookService::copyTitle(const QString &title)
{
    return QCoreApplication::translate("BookService", "Copy Of%1").arg(title);
}

QCoro::Task<BookService::Duplicate> BookService::duplicate(QString id, Progress progress)
{
    // The copy is the book of the account signed in when it began.
    const QString user = CurrentUser::id();
    BookPtr stored = co_await db().getBookBean(id);
    if (!stored)
        co_return Duplicate{};
    BookPtr copy;
    FileCopies files;
    try {
        copy = BookDuplicator::duplicate(*stored, &files);
    } catch (const std::exception &e) {
        // The duplicator has removed what it wrote; the source is intact.
        bookLog.entry(QStringLiteral("Duplicate of ") + id + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
        co_return Duplicate{nullptr, QString::fromUtf8(e.what())};
    }
    // The contents are copied on a worker; this thread only stores the
    // finished copy. A failed copy has removed its files, and the new folder
    // goes with them.
    const FileCopyJob::Result copied = co_await FileCopyJob::run(std::move(files), std::move(progress));
    if (!copied.ok || CurrentUser::id() != user) {
        BookFolderTree::removeBookFolder(*copy->id);
        if (copied.ok)
            co_return Duplicate{};
        bookLog.entry(QStringLiteral("Duplicate of ") + id + QStringLiteral(" failed: ") + copied.error);
        co_return Duplicate{nullptr, copied.error};
    }
    copy->setTitle(copyTitle(stored->title()));
    co_await db().insertBook(copy, copy->manualOrder.value_or(0));
    co_await storeCopyTree(copy, user);
    if (copy->isCanSync && CurrentUser::id() == user) {
        BookUploadRequest::Args args;
        args.metatype = 1;
        BookUploadRequest request(false, QString::fromStdString(copy->toJson().dump()), copy->updateTime, copy->id,
                                  args);
        // Through the upload queue, whose answer records the revision the
        // server gave the copy: a later edit or deletion is based on it. The
        // copy is made and stored here; a server that does not take it now
        // (no answer within the request's time limit, an error) gets it with
        // the next synchronisation, which sends every book it lacks.
        std::vector<BookUploadRequest> requests{std::move(request)};
        try {
            co_await SynchronizationService::getInstance().uploadBooks(std::move(requests), user);
        } catch (const std::exception &e) {
            bookLog.entry(QStringLiteral("Duplicate of ") + id + QStringLiteral(" not sent yet: ") + QString::fromUtf8(e.what()));
        }
        if (copy->coverUpdateTime)
            SynchronizationService::getInstance().sendCover(*copy, user);
    }
    co_return Duplicate{copy, QString()};
}

QString BookService::exportPath(const QString &folder, const QString &title, const QString &extension)
{
    return ImportUtil::archivePath(folder, title, extension);
}

QCoro::Task<QString> BookService::exportBook(BookPtr book, QString folder, ArchiveWriter write)
{
    if (!book || !book->isCanExport || !(book->permission & 4) || !write)
        co_return QString();
    // The archive leaves out the sections deleted here; the book keeps them
    // until the server has taken the deletion, so the archive is written
    // from a copy.
    BookPtr archived = book;
    if (book->sections) {
        archived = std::make_shared<Book>(*book);
        std::erase_if(*archived->sections, [](const SectionsPtr &s) { return s->status < 0; });
    }
    const QString temp = QDir(folder).filePath(QStringLiteral(".") + FormatUtil::getUUID() + QStringLiteral(".part"));
    bool ok = false;
    try {
        ok = co_await write(archived, temp);
    } catch (const std::exception &e) {
        bookLog.entry(QStringLiteral("Export failed: ") + QString::fromUtf8(e.what()));
        ok = false;
    }
    QString target;
    if (ok) {
        // Claimed without replacing or following any entry already there (a
        // link of that name would lead out of the folder).
        const QString wanted = exportPath(folder, book->title(), QStringLiteral(".fvx"));
        if (PathSafety::isInside(folder, wanted))
            target = FileUtil::moveToFreeName(temp, wanted);
    }
    if (target.isEmpty())
        QFile::remove(temp);
    co_return target;
}

void BookService::download(BookPtr book, std::function<void(QString)> placed)
{
    book->download = true;
    fireAndForget(db().updateBook(book));
    if (!book->sections)
        return;
    const auto cache = UserCache::cacheFiles();
    SynchronizationService &sync = SynchronizationService::getInstance();
    const QString bookId = book->id.value_or(QString());
    const QString account = SynchronizationService::accountOf(*book);
    for (const SectionsPtr &section : *book->sections) {
        for (const AttachmentsPtr &item : section->attachments) {
            FilePtr file = item->file;
            if (!file)
                continue;
            const QString fileId = file->id.value_or(QString());
            const QString name = file->originalFileName.value_or(QString());
            const auto place = BookFolderTree::filePath(file->attachmentPath.value_or(QString()), name);
            QString cached;
            if (cache && PathSafety::isSafeName(fileId) && PathSafety::isSafeName(name))
                cached = QDir(*cache).filePath(fileId + QLatin1Char('/') + name);
            if (!place || cached.isEmpty() || !QFileInfo::exists(cached) || QFileInfo::exists(*place)) {
                sync.downloadFile(file, account);
                continue;
            }
            fireAndForget([](QString to, QString from, std::function<void(QString)> placed, QString id,
                             FilePtr file, QString account) -> QCoro::Task<> {
                QString written;
                try {
                    written = co_await FileUtil::saveFile(to, from);
                } catch (const std::exception &e) {
                    // Nothing is left at the file's place (the copy goes
                    // through a temporary file), so the server's copy is
                    // fetched instead.
                    bookLog.entry(QStringLiteral("Copy from the view cache failed: ") + QString::fromUtf8(e.what()));
                    SynchronizationService::getInstance().downloadFile(file, account);
                    co_return;
                }
                if (written.isEmpty())
                    co_return;
                if (placed)
                    placed(id);
                FileUtil::deleteFile(from);
            }(*place, cached, placed, bookId, file, account));
        }
    }
}

void BookService::returnToCloud(BookPtr book)
{
    if (book->sections) {
        for (const SectionsPtr &section : *book->sections) {
            for (const AttachmentsPtr &item : section->attachments) {
                const FilePtr &file = item->file;
                if (!file)
                    continue;
                const QString path = file->attachmentPath.value_or(QString());
                TransferQueue::_getInstance()->cancelDownload(path);
                // A file never uploaded exists only here: it stays.
                if (!file->isUploaded.value_or(false))
                    continue;
                if (const auto place = BookFolderTree::filePath(path, file->originalFileName.value_or(QString())))
                    FileUtil::deleteFile(*place);
            }
        }
    }
    book->download = false;
    fireAndForget(db().updateBook(book));
}
