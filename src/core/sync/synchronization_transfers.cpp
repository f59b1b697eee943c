/*
 * Moves book content between this device and the server: covers, map-view pictures, item files and
 * the PDF renditions of Office files. Requests are built from a book or file record and handed
 * with an account to TransferQueue or ApiService, largely in detached coroutines, so the starting
 * functions return before the transfer ends. Once a cover or map-view picture is confirmed, the
 * book store notes it as held, and later calls compare against that note to decide what to send.
 * Storage deletions and stopped cover uploads are kept as JSON lists in Config rows: deletions are
 * recorded in a batch, sent after its commit and struck off when they succeed.
 */
#include "sync/synchronization_service.h"

#include "books/book_folder_tree.h"
#include "account/current_user.h"
#include "base/core_ports.h"
#include "sqlite/db_batch.h"
#include "sqlite/sqlite_database.h"
#include "books/store/sqlite_service.h"
#include "net/api_service.h"
#include "net/http_service.h"
#include "net/transfer_queue.h"
#include "books/attachments.h"
#include "books/file.h"
#include "books/map_view.h"
#include "base/async.h"
#include "base/file_util.h"
#include "base/log.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace {
bool isOffice(const std::optional<QString> &type)
{
    return type && (*type == QLatin1String("Word") || *type == QLatin1String("PPT") || *type == QLatin1String("Excel"));
}
} // namespace

// The stored path is taken as it is, without a check that it is the item's own folder;
// downloadFile makes that check through ownFilePath before it calls this.
FileDownloadRequest SynchronizationService::getAttachementDownloadFilePath(const File &file)
{
    FileDownloadRequest request;
    request.filePath = file.attachmentPath;
    request.fileName = file.originalFileName;
    return request;
}

FileUploadRequest SynchronizationService::getAttachementUploadFilePath(const File &file)
{
    FileUploadRequest request;
    request.filePath = file.attachmentPath;
    request.fileName = file.originalFileName;
    request.mimeType = FileUtil::getMineType(file.originalFileName.value_or(QString()));
    return request;
}

FileDownloadRequest SynchronizationService::getCoverDownloadFilePath(const Book &book)
{
    FileDownloadRequest request;
    request.filePath = book.id;
    request.fileName = QStringLiteral("Cover.png");
    return request;
}

// Path and name are the same pair as in getCoverDownloadFilePath, so an upload and a download of
// one book's cover meet at the same address. Change both together.
FileUploadRequest SynchronizationService::getCoverUploadFilePath(const Book &book)
{
    FileUploadRequest request;
    request.filePath = book.id;
    request.fileName = QStringLiteral("Cover.png");
    request.mimeType = QStringLiteral("image/png");
    return request;
}

// The result is empty when the record names no account and nobody is signed in. Functions that
// record what the server holds must test for that, since an empty account owns no rows.
QString SynchronizationService::accountOf(const Book &book)
{
    return book.userId ? *book.userId : CurrentUser::signedInId().value_or(QString());
}

namespace {
// The Config row of the covers whose upload stopped because another account
// signed in, as a JSON array of {userId, bookId}.
const QString kCoverUploadsKey = QStringLiteral("coverUploadsToRetry");
} // namespace

void SynchronizationService::sendCover(const Book &book, QString account)
{
    // Stays an empty function when the account or the book's id is missing: an entry without both
    // could not be matched to a copy at a later run.
    std::function<void()> leftUnsent;
    if (!account.isEmpty() && book.id) {
        Json entry{{"userId", account.toStdString()}, {"bookId", book.id->toStdString()}};
        leftUnsent = [entry] { fireAndForget(keepOwed(kCoverUploadsKey, entry, true)); };
    }
    // The lambda captures nothing on purpose. Its closure is gone when sendCover returns, while
    // the coroutine is still suspended in the upload; by-value parameters live in the coroutine's
    // own frame, captures would not.
    const auto sent = [](BookPtr book, QString account, std::function<void()> leftUnsent) -> QCoro::Task<> {
        const bool ok = co_await TransferQueue::_getInstance()->uploadCover(book, getCoverUploadFilePath(*book), account,
                                                                            std::move(leftUnsent));
        // Only bytes the storage confirmed count as held: a cut or refused
        // upload leaves the cover owed, and the next run sends it.
        if (ok && !account.isEmpty() && book->id)
            co_await SQLIteService::getInstance().setServerCover(*book->id, account, book->coverUpdateTime);
    };
    // The upload works on a copy of the record, so the cover time noted as held is the one from
    // this call. If the caller's book gets a newer time meanwhile, the two differ and
    // sendPicturesNotOnServer sends the cover again.
    fireAndForget(sent(std::make_shared<Book>(book), account, std::move(leftUnsent)));
}

QCoro::Task<> SynchronizationService::sendPicturesNotOnServer(BookPtr book, bool coverExists)
{
    const QString account = accountOf(*book);
    const QString bookId = book->id.value_or(QString());
    // A cover needs both its file, which the caller has looked for, and a time: without a time
    // there is nothing to compare with what the server holds.
    const bool cover = coverExists && book->coverUpdateTime;
    QString picture = book->mapView ? book->mapView->mapViewFileName : QString();
    // A picture that is named but not on disk cannot be sent, so its name is cleared and counts as
    // no picture below.
    if (const auto path = BookFolderTree::mapViewPicturePath(bookId, picture); !path || !QFileInfo(*path).isFile())
        picture.clear();
    if (account.isEmpty() || (!cover && picture.isEmpty()))
        co_return;
    const SQLIteService::ServerPictures held = co_await SQLIteService::getInstance().getServerPictures(bookId, account);
    // The times are compared for equality, not for order. With T1 noted as held and T2 in the book
    // the cover goes up, whichever is later; with nothing noted it goes up too; with T2 on both
    // sides nothing is sent.
    if (cover && held.cover != book->coverUpdateTime)
        queueCoverUpload(*book);
    if (!picture.isEmpty() && held.mapViewPicture != picture)
        uploadMapViewPicture(*book);
}

// The notes go into the caller's batch, so they are committed together with the merge that takes
// the server's copy, or not at all.
void SynchronizationService::takeServerPictures(DbBatch &batch, const Book &server, const Book *local)
{
    const QString account = accountOf(server);
    if (account.isEmpty() || !server.id)
        return;
    // A missing book, a missing map view and an empty picture name all become "none", so the
    // comparison below does not see a difference between them.
    const auto pictureOf = [](const Book *book) -> std::optional<QString> {
        if (!book || !book->mapView || book->mapView->mapViewFileName.isEmpty())
            return std::nullopt;
        return book->mapView->mapViewFileName;
    };
    // When both copies carry the same cover time the note is left alone: the local cover may not
    // have reached the storage yet, and marking it as held here would stop it from being sent.
    if (!local || server.coverUpdateTime != local->coverUpdateTime)
        SQLIteService::setServerCover(batch, *server.id, account, server.coverUpdateTime);
    // A server copy without a picture, against a local one that has one, writes "none": the note
    // then says that the server holds no picture.
    if (!local || pictureOf(&server) != pictureOf(local))
        SQLIteService::setServerMapViewPicture(batch, *server.id, account, pictureOf(&server));
}

QCoro::Task<> SynchronizationService::retryCoverUploads(QString userId)
{
    const auto keep = keepWhileRunning();
    const std::vector<Json> owed = co_await owedFor(kCoverUploadsKey, userId);
    for (const Json &entry : owed) {
        // The entry is struck off before the cover is queued. If this upload is stopped as well,
        // sendCover's callback puts an equal entry back; striking it off afterwards could remove
        // that new one. The loop runs over a list read beforehand, so changing the Config row does
        // not disturb it.
        co_await keepOwed(kCoverUploadsKey, entry, false);
        const QString bookId = QString::fromStdString(entry.value("bookId", std::string()));
        // The book is looked up by id alone, so the test below must also confirm that the copy
        // found belongs to this account. The signed-in account is asked for again because it may
        // have changed during the waits above.
        const BookPtr book = co_await SQLIteService::getInstance().getBookBean(bookId);
        // Sent as the account's copy is now; a cover removed or a book gone
        // since owes nothing.
        if (book && book->userId == userId && book->isCanSync && book->coverUpdateTime && book->hasCover()
            && CurrentUser::signedInId() == userId)
            queueCoverUpload(*book);
    }
}

void SynchronizationService::queueCoverDownload(const Book &book)
{
    TransferQueue::_getInstance()->downloadCover(std::make_shared<Book>(book), getCoverDownloadFilePath(book),
                                                 accountOf(book));
}

namespace {
// The map-view picture's address on the server: the book's folder name and
// the picture's own name, under the book's id. None when the book has no
// picture or no folder of its own.
template <class Request>
std::optional<std::pair<Request, QString>> mapViewRequest(const Book &book)
{
    if (!book.mapView || book.mapView->mapViewFileName.isEmpty())
        return std::nullopt;
    const QString bookId = book.id.value_or(QString());
    const auto folder = BookFolderTree::bookFolder(bookId);
    if (!folder)
        return std::nullopt;
    Request request;
    request.filePath = BookFolderTree::bookFolderName(bookId);
    request.fileName = book.mapView->mapViewFileName;
    request.setRepoItemUUID(bookId);
    // The second value is the book's local folder, passed to ApiService beside the server address.
    return std::make_pair(std::move(request), *folder);
}
} // namespace

void SynchronizationService::uploadMapViewPicture(const Book &book)
{
    auto target = mapViewRequest<FileUploadRequest>(book);
    if (!target)
        return;
    target->first.mimeType = FileUtil::getMineType(book.mapView->mapViewFileName);
    const QString account = accountOf(book);
    const QString bookId = book.id.value_or(QString());
    const QString name = book.mapView->mapViewFileName;
    // Sent once at a time: a run that starts while the last one's upload of
    // the same picture is under way leaves it to that one.
    const QString key = account + QLatin1Char('\n') + bookId + QLatin1Char('\n') + name;
    // The key holds account, book id and name, so the same picture of another account, or a
    // renamed picture of this book, is not held back by an upload under way.
    if (_picturesOnTheirWay.contains(key))
        return;
    _picturesOnTheirWay.insert(key);
    // The coroutine is given a shared pointer to the service because it changes
    // _picturesOnTheirWay after the wait, when the core may already have let the service go.
    const auto sent = [](std::shared_ptr<SynchronizationService> self, QString key, QString bookId, QString name,
                         FileUploadRequest request, QString folder, QString account) -> QCoro::Task<> {
        bool ok = false;
        try {
            ok = co_await ApiService::_getInstance().uploadMapViewFile(name, request, folder, account);
        } catch (...) {
            // The key has to go on failure too. Left in the set, it would block this picture for
            // as long as the service lives.
            self->_picturesOnTheirWay.remove(key);
            throw;
        }
        self->_picturesOnTheirWay.remove(key);
        // Only bytes the storage confirmed count as held.
        if (ok && !account.isEmpty())
            co_await SQLIteService::getInstance().setServerMapViewPicture(bookId, account, name);
    };
    fireAndForget(sent(keepWhileRunning(), key, bookId, name, target->first, target->second, account));
}

void SynchronizationService::downloadMapViewPicture(const Book &book)
{
    auto target = mapViewRequest<FileDownloadRequest>(book);
    if (!target)
        return;
    fireAndForget(ApiService::_getInstance().downloadMapViewFile(book.mapView->mapViewFileName, target->first,
                                                                 target->second, accountOf(book)));
}

void SynchronizationService::saveMapView(const Book &book)
{
    if (book.mapView)
        MapViewService::saveSync(book, *book.mapView);
}

namespace {
// The Config row of the storage deletions still owed to the server, as a
// JSON array of {userId, filePath, fileName, mimeType}.
const QString kStorageDeletionsKey = QStringLiteral("storageDeletionsToRetry");

// The whole object serves as the entry's identity: keepOwed and oweStorageDeletions compare
// complete entries. The same request and account must therefore give equal JSON each time, or an
// entry could not be found again to be removed.
Json deletionJson(const FileUploadRequest &request, const QString &userId)
{
    Json entry = request.toJson();
    entry["userId"] = userId.toStdString();
    return entry;
}
} // namespace

QCoro::Task<> SynchronizationService::_deleteServerFile(FileUploadRequest request, QString userId)
{
    const auto keep = keepWhileRunning();
    // Asked for in the session of the account that owes it only.
    const bool deleted = co_await ApiService::_getInstance().deleteFile(request, userId);
    // The outcome is recorded either way: success takes the entry off the list, a refusal puts it
    // on. If the request throws, this line is not reached and an entry already recorded stays for
    // the next run.
    co_await noteStorageDeletion(request, userId, deleted);
}

QCoro::Task<> SynchronizationService::noteStorageDeletion(FileUploadRequest request, QString userId, bool deleted)
{
    const Json entry = deletionJson(request, userId);
    co_await keepOwed(kStorageDeletionsKey, entry, !deleted);
}

QCoro::Task<> SynchronizationService::keepOwed(QString key, Json entry, bool owed)
{
    try {
        auto &db = SQLIteService::getInstance();
        const std::optional<DBConfigEntry> row = co_await db.getConfig(key);
        // With exceptions switched off, unreadable text parses to a discarded value, which is not
        // an array, so the list starts again empty instead of blocking new entries.
        Json list = row && row->value ? Json::parse(row->value->toStdString(), nullptr, false) : Json::array();
        if (!list.is_array())
            list = Json::array();
        // The list is rebuilt without the entry, which is then appended if owed, so it appears
        // once at most. From [A, B], owing A gives [B, A] and is written; owing B gives [A, B],
        // equal to the stored list, and the write is skipped.
        Json kept = Json::array();
        for (const Json &e : list)
            if (e != entry)
                kept.push_back(e);
        if (owed)
            kept.push_back(entry);
        if (kept == list)
            co_return;
        const DBConfigEntry updated(key, QString::fromStdString(kept.dump()));
        co_await db.insertConfig(updated);
    } catch (const std::exception &e) {
        // A failure is logged and goes no further, so callers carry on without learning that the
        // list was not updated.
        Log::writeLogLine(QStringLiteral("sync: owed work not recorded: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<std::vector<Json>> SynchronizationService::owedFor(QString key, QString userId)
{
    std::vector<Json> out;
    const std::optional<DBConfigEntry> row = co_await SQLIteService::getInstance().getConfig(key);
    if (!row || !row->value)
        co_return out;
    const Json list = Json::parse(row->value->toStdString(), nullptr, false);
    if (!list.is_array())
        co_return out;
    // The object test comes first because value() throws on any other kind of JSON. Entries of
    // other accounts are passed over and stay in the stored row.
    for (const Json &entry : list)
        if (entry.is_object() && entry.value("userId", std::string()) == userId.toStdString())
            out.push_back(entry);
    co_return out;
}

void SynchronizationService::clearAcceptedRows(SqliteDatabase &db, DbBatch &batch, const QString &bookId,
                                               std::vector<FileUploadRequest> &owed)
{
    // Every file of a deleted section, and the uploaded file of a deleted
    // item, of a book that takes part in synchronisation. Only a file in the
    // item's own folder is named: a stored path that points elsewhere is
    // never asked to be deleted.
    const QList<DbRow> rows = db.query(
        QStringLiteral("SELECT a.id, a.sectionId, f.attachmentPath, f.originalFileName "
                       "FROM File f JOIN Attachment a ON a.id = f.id JOIN Section s ON s.id = a.sectionId "
                       "JOIN Book b ON b.id = a.bookId "
                       "WHERE a.bookId = ? AND b.isCanSync = 1 "
                       "AND (s.status = -1 OR (a.status = -1 AND f.isUploaded = 1))"),
        {bookId});
    // The rows are read before their statuses are cleared below: once the batch has dropped them,
    // their paths can no longer be found in the database.
    for (const DbRow &row : rows) {
        const QString path = row.value(QStringLiteral("attachmentPath")).toString();
        const QString name = row.value(QStringLiteral("originalFileName")).toString();
        const QString own = BookFolderTree::attachmentPathText(bookId, row.value(QStringLiteral("sectionId")).toString(),
                                                               row.value(QStringLiteral("id")).toString());
        if (name.isEmpty() || path != own)
            continue;
        owed.emplace_back(path, name, FileUtil::getMineType(name));
    }
    // Done whether or not a file was found: a book with only text changes, or one outside
    // synchronisation, has its pending statuses cleared as well.
    clearPendingStatuses(batch, bookId);
}

void SynchronizationService::oweStorageDeletions(SqliteDatabase &db, DbBatch &batch,
                                                 const std::vector<FileUploadRequest> &owed, const QString &userId)
{
    // Without deletions the Config row is left out of the batch altogether.
    if (owed.empty())
        return;
    // The current list is read from the database while the extended one goes into the batch, so
    // call this right before the commit, with the deletions of the whole batch gathered in `owed`.
    const std::optional<QVariant> stored =
        db.queryValue(QStringLiteral("SELECT value FROM Config WHERE id = ?"), {kStorageDeletionsKey});
    Json list = stored && !stored->isNull() ? Json::parse(stored->toString().toStdString(), nullptr, false)
                                            : Json::array();
    if (!list.is_array())
        list = Json::array();
    for (const FileUploadRequest &request : owed) {
        const Json entry = deletionJson(request, userId);
        // A file already owed from an earlier run is not added twice, so one successful deletion
        // settles it.
        if (std::find(list.begin(), list.end(), entry) == list.end())
            list.push_back(entry);
    }
    // The row holds the whole list under one id, so it replaces the stored one; the entries read
    // above are carried over in it.
    batch.insert(QStringLiteral("Config"),
                 DBConfigEntry(kStorageDeletionsKey, QString::fromStdString(list.dump())).toDBJson(),
                 ConflictAlgorithm::Replace);
}

// Call this after the commit. A deletion confirmed earlier would find no entry to strike off, and
// the commit would then leave one behind for a file that is already gone.
void SynchronizationService::sendStorageDeletions(const std::vector<FileUploadRequest> &owed, const QString &userId)
{
    for (const FileUploadRequest &request : owed)
        fireAndForget(_deleteServerFile(request, userId));
}

QCoro::Task<> SynchronizationService::retryStorageDeletions(QString userId)
{
    const auto keep = keepWhileRunning();
    const std::vector<Json> owed = co_await owedFor(kStorageDeletionsKey, userId);
    for (const Json &entry : owed) {
        FileUploadRequest request;
        request.filePath = QString::fromStdString(entry.value("filePath", std::string()));
        request.fileName = QString::fromStdString(entry.value("fileName", std::string()));
        // The request must come out just as it was recorded, because _deleteServerFile builds the
        // entry to remove from it. A field not restored here would make that entry differ and
        // leave the old one in the list. The type test avoids the exception that get() throws for
        // a null or a number.
        if (entry.contains("mimeType") && entry["mimeType"].is_string())
            request.mimeType = QString::fromStdString(entry["mimeType"].get<std::string>());
        fireAndForget(_deleteServerFile(request, userId));
    }
}

namespace {
// The content of a file item lies in the item's own folder, named by its
// book, section and id; a stored path that names another folder (one a
// server sent) is never followed.
std::optional<QString> ownFilePath(const File &file)
{
    const QString own = BookFolderTree::attachmentPathText(
        file.bookId.value_or(QString()), file.sectionId.value_or(QString()), file.id.value_or(QString()));
    // A missing attachmentPath also differs from the computed text, so a returned path implies
    // that attachmentPath has a value. syncOffice relies on this when it dereferences it.
    if (file.attachmentPath != own)
        return std::nullopt;
    return BookFolderTree::filePath(own, file.originalFileName.value_or(QString()));
}
} // namespace

void SynchronizationService::downloadFile(FilePtr file, QString account)
{
    const auto path = ownFilePath(*file);
    // Content already on disk ends the call here, so its PDF rendition is not asked for either.
    if (!path || QFileInfo::exists(*path))
        return;
    fireAndForget(syncOffice(file, account));
    // The queue keeps the callback for as long as the transfer takes, and it should not keep the
    // service alive. The weak pointer turns null when the service goes, and the callback then does
    // nothing.
    QPointer<SynchronizationService> self(this);
    TransferQueue::_getInstance()->downloadFile(
        getAttachementDownloadFilePath(*file), account, [self, file, path = *path](int received, int total) {
            // The callback reports progress, and only the final report counts: 512 of 2048 returns
            // here, 2048 of 2048 goes on, and 0 of 0 is not taken as finished.
            if (total == 0 || received != total || !self)
                return;
            emit self->fileTransferred(file->sectionId.value_or(QString()), file->id.value_or(QString()));
            emit self->bookTileChanged(file->bookId.value_or(QString()));
            emit self->sectionTileChanged(file->sectionId.value_or(QString()));
            // Only the digest column is written: the item may have been
            // edited while its content was on the way.
            if (!file->md5 && QFileInfo::exists(path))
                fireAndForget(TransferQueue::storeDownloadedMd5(file));
        });
}

void SynchronizationService::uploadFile(AttachmentsPtr attachment, QString account)
{
    if (!attachment->file)
        return;
    FilePtr file = attachment->file;
    QPointer<SynchronizationService> self(this);
    TransferQueue::_getInstance()->uploadFile(file, account, [self, attachment, file](int received, int total) {
        if (total == 0 || received != total || !self)
            return;
        // The upload queue has already marked the record and its File row.
        file->isUploaded = true;
        // Loaded books may hold their own objects for the same item, so the flag is set there too,
        // found by book, section and item id; otherwise a page could go on showing it as not
        // uploaded. The port is optional and is skipped when unset.
        if (const auto &loadedBooks = CoreHost::ports().loadedBooks) {
            for (const BookPtr &book : loadedBooks()) {
                if (book->id != file->bookId || !book->sections)
                    continue;
                for (const auto &section : *book->sections) {
                    if (section->id != file->sectionId)
                        continue;
                    for (const auto &item : section->attachments)
                        if (item->id == attachment->id && item->file)
                            item->file->isUploaded = true;
                }
            }
        }
        emit self->fileTransferred(file->sectionId.value_or(QString()), file->id.value_or(QString()));
        emit self->bookTileChanged(file->bookId.value_or(QString()));
        emit self->sectionTileChanged(file->sectionId.value_or(QString()));
    });
}

QCoro::Task<> SynchronizationService::syncOffice(FilePtr file, QString account)
{
    const auto keep = keepWhileRunning();
    if (!isOffice(file->attachmentType))
        co_return;
    const QString original = file->originalFileName.value_or(QString());
    if (!original.contains('.'))
        co_return; // no stem, no rendition name
    const QString name = BookFolderTree::pdfRenditionName(original);
    // The folder is taken from the stored path only after ownFilePath has accepted that path;
    // otherwise the rendition could be written outside the item's folder.
    const auto folder = ownFilePath(*file) ? BookFolderTree::fileFolder(*file->attachmentPath) : std::nullopt;
    if (!folder || QFileInfo::exists(QDir(*folder).filePath(name)))
        co_return;
    FileDownloadRequest request;
    request.filePath = file->attachmentPath;
    request.fileName = name;
    const QString url = co_await ApiService::_getInstance().getFileUrl(request, account);
    // The account may have signed out while the URL was being fetched; starting a loop then would
    // put an entry into retries that belong to the next user.
    if (url.isEmpty() || !CurrentUser::isSignedIn(account))
        co_return;
    // A known URL already has a loop running, so a second one is not started. The reset lands
    // while that loop waits; its count then goes from 0 to 1, which leaves two more attempts after
    // the current one.
    if (auto it = officePdfRetries.find(url); it != officePdfRetries.end()) {
        it->second = 0;
        co_return;
    }
    // The entry must exist before the loop starts, since periodicDownload stops at once when it
    // finds none.
    officePdfRetries[url] = 0;
    fireAndForget(periodicDownload(url, *folder, name));
}

QCoro::Task<> SynchronizationService::periodicDownload(QString url, QString folder, QString name)
{
    const auto keep = keepWhileRunning();
    const quint64 generation = _generation;
    QPointer<SynchronizationService> self(this);
    // A failed attempt is followed by the pause and one added to the count: tries are made at 0, 1
    // and 2, and at 3 the loop ends. With the default pause of 120000 ms, three failures take at
    // least six minutes before the entry is erased.
    while (self && generation == _generation) {
        auto it = officePdfRetries.find(url);
        if (it == officePdfRetries.end() || it->second >= 3)
            break;
        bool ok = false;
        try {
            ok = co_await TransferQueue::_getInstance()->downloadFileDirectly(url, folder, name);
        } catch (const std::exception &) {
            // An exception counts as a failed attempt like any other, so a dropped connection does
            // not end the loop early.
            ok = false;
        }
        if (ok || !self || generation != _generation)
            break;
        co_await QCoro::sleepFor(officeRetryDelay);
        // Cleared queues (a change of user) end the attempts: the URL is not
        // put back.
        if (!self || generation != _generation)
            co_return;
        // Looked up again instead of reusing the earlier iterator: the entry may have been erased
        // during the waits, which would leave that iterator invalid.
        auto again = officePdfRetries.find(url);
        if (again == officePdfRetries.end())
            co_return;
        again->second += 1;
    }
    // After the queues were cleared, an entry with this URL may belong to a newer loop, so a loop
    // of an older generation must not erase it.
    if (self && generation == _generation)
        officePdfRetries.erase(url);
}
