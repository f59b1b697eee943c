#include "sync/synchronization_service.h"

#include "books/book_folder_tree.h"
#include "account/current_user.h"
#include "sqlite/db_batch.h"
#include "sqlite/sqlite_database.h"
#include "books/store/sqlite_service.h"
#include "net/api_service.h"
#include "books/attachments.h"
#include "books/file.h"
#include "books/headline.h"
#include "books/sections.h"
#include "base/async.h"
#include "base/log.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSet>

#include <algorithm>
#include <set>

namespace {
const Log uploadLog(QStringLiteral("upload: "));

std::optional<QString> jsonText(const Json &j, const char *key)
{
    auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> jsonInt(const Json &j, const char *key)
{
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

bool jsonBool(const Json &j, const char *key)
{
    auto it = j.find(key);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

// An item of an upload reply, read field by field: refused items of books
// deleted on the server carry no book, so the whole-record reader would
// refuse them. `withBook`: also read the server's copy of the book from the
// metadata text (megabytes for a large book; an accepted upload needs none
// of it).
ResponseBookBean readItem(const Json &j, bool withBook = true)
{
    ResponseBookBean item;
    item.uuid = jsonText(j, "uuid");
    item.deleted = jsonBool(j, "deleted");
    item.createTime = jsonText(j, "createTime");
    item.updateTime = jsonText(j, "updateTime");
    item.ownerId = jsonText(j, "ownerId");
    if (auto p = jsonInt(j, "permission"))
        item.permission = int(*p);
    item.baseRevision = jsonInt(j, "baseRevision");
    if (auto m = jsonInt(j, "metatype"))
        item.metatype = int(*m);
    if (!withBook)
        return item;
    if (auto metadata = jsonText(j, "metadata"); metadata && !item.deleted.value_or(false)) {
        const std::optional<Json> doc = JsonText::tryParse(metadata->toUtf8());
        if (doc && doc->is_object())
            item.metadata = Book::fromJson(*doc);
    }
    return item;
}
} // namespace

bool SynchronizationService::isPending(const QString &uuid) const
{
    for (const auto &p : pendingUploads)
        if (p.first == uuid)
            return true;
    return false;
}

bool SynchronizationService::isPendingDeletion(const QString &uuid) const
{
    for (const auto &p : pendingUploads)
        if (p.first == uuid)
            return p.second.deleted;
    return false;
}

void SynchronizationService::dropPending(const QString &uuid)
{
    std::erase_if(pendingUploads, [&](const auto &p) { return p.first == uuid; });
}

QCoro::Task<UploadResult> SynchronizationService::uploadBooks(std::vector<BookUploadRequest> requests, QString account)
{
    const auto keep = keepWhileRunning();
    if (requests.empty())
        co_return std::nullopt;
    // Requests of an account that is no longer signed in wait for its next
    // run: joined to the signed-in account's they would go in its session.
    if (!CurrentUser::isSignedIn(account))
        co_return std::nullopt;
    if (uploading) {
        Waiter waiter;
        for (auto &request : requests) {
            const QString uuid = request.uuid.value_or(QString());
            waiter.uuids << uuid;
            bool replaced = false;
            for (auto &p : pendingUploads) {
                if (p.first == uuid) {
                    p.second = request;
                    replaced = true;
                }
            }
            if (!replaced)
                pendingUploads.emplace_back(uuid, request);
        }
        waiter.round = std::make_shared<RoundCompleter>();
        auto round = waiter.round;
        _waiters.push_back(std::move(waiter));
        co_return co_await RoundCompleter::wait(round);
    }
    if (!currentRound)
        currentRound = std::make_shared<RoundCompleter>();
    auto round = currentRound;
    uploading = true;
    fireAndForget(_uploadRun(std::move(requests), account));
    co_return co_await RoundCompleter::wait(round);
}

QCoro::Task<> SynchronizationService::_uploadRun(std::vector<BookUploadRequest> requests, QString account)
{
    const auto keep = keepWhileRunning();
    const quint64 generation = _generation;
    uploading = true;
    UploadResult result;
    try {
        result = co_await _uploadBooks(std::move(requests), 0, account);
    } catch (const std::exception &e) {
        // The run's end steps below still happen: nobody waits for ever.
        uploadLog.line(QStringLiteral("run failed: ") + QString::fromUtf8(e.what()));
        result = std::nullopt;
    }
    if (generation != _generation)
        co_return; // the queues were cleared meanwhile: this run's callers were answered then

    // Answered by this run: the callers that started it, those whose
    // requests it carried, and waiting callers whose every request it
    // dropped.
    std::vector<std::shared_ptr<RoundCompleter>> answered = std::move(_carried);
    _carried.clear();
    if (currentRound)
        answered.push_back(std::move(currentRound));
    currentRound = nullptr;
    std::vector<Waiter> stillWaiting;
    for (Waiter &waiter : _waiters) {
        const bool carriedNext = std::any_of(waiter.uuids.cbegin(), waiter.uuids.cend(),
                                             [this](const QString &uuid) { return isPending(uuid); });
        if (carriedNext)
            stillWaiting.push_back(std::move(waiter));
        else
            answered.push_back(std::move(waiter.round));
    }
    _waiters.clear();
    for (auto &waiter : stillWaiting)
        _carried.push_back(std::move(waiter.round));

    if (pendingUploads.empty()) {
        uploading = false;
    } else {
        std::vector<BookUploadRequest> next;
        for (auto &p : pendingUploads)
            next.push_back(std::move(p.second));
        pendingUploads.clear();
        // Put in while this account was signed in: a change of account
        // empties them.
        fireAndForget(_uploadRun(std::move(next), account));
    }
    // Completed last: a caller resumed by this may start an upload at once.
    for (const auto &round : answered)
        round->complete(result);
}

QCoro::Task<UploadResult> SynchronizationService::_uploadBooks(std::vector<BookUploadRequest> requests, int depth,
                                                              QString account)
{
    const quint64 generation = _generation;
    const QString userId = account;
    const QString sentFor = account;
    // A deletion is based on the revision the index holds when it goes out,
    // not when it was made: the book may have been accepted meanwhile (a
    // copy or a new book deleted while its first upload was under way).
    QSet<QString> deletions;
    for (BookUploadRequest &request : requests) {
        if (!request.deleted || !request.uuid)
            continue;
        deletions.insert(*request.uuid);
        const qint64 indexed = co_await SQLIteService::getInstance().getBaseRevisionById(*request.uuid);
        request.baseRevision = std::max(request.baseRevision, indexed);
    }
    if (generation != _generation)
        co_return std::nullopt;
    ResponseBean reply = co_await ApiService::_getInstance().uploadBooks(requests, sentFor);
    // A reply that arrives after the signed-in user changed belongs to the
    // previous user's books: applying it would write the index under the new
    // user. The previous user's next run sends the books again.
    if (generation != _generation)
        co_return std::nullopt;
    if (!reply.ok())
        co_return std::nullopt;

    // Moved, not copied: a reply may carry books of thousands of items, and
    // each copy of it held the event loop for tens of ms.
    std::vector<Json> accepted = reply.response ? std::move(*reply.response) : std::vector<Json>{};
    const std::vector<Json> refused = reply.permissionError();
    std::vector<Json> conflicts = reply.conflict();
    // The user's deletion of a book the server holds at a later revision is
    // still the user's latest edit: it goes again on that revision instead of
    // bringing the server's copy back.
    std::vector<BookUploadRequest> deleteAgain;
    std::erase_if(conflicts, [&](const Json &j) {
        const ResponseBookBean item = readItem(j, false);
        if (!item.uuid || !deletions.contains(*item.uuid) || item.deleted.value_or(false))
            return false;
        BookUploadRequest::Args args;
        args.metatype = item.metatype.value_or(1);
        args.baseRevision = item.baseRevision.value_or(0);
        deleteAgain.emplace_back(true, std::nullopt, item.updateTime, item.uuid, args);
        return true;
    });
    if (!accepted.empty())
        co_await _handleSuccessResponse(std::move(accepted), userId);
    if (!refused.empty())
        co_await _handlePermissionError(refused, userId);
    if (!conflicts.empty() || !deleteAgain.empty()) {
        std::vector<BookUploadRequest> again;
        if (!conflicts.empty())
            again = co_await _handleConflictResponse(conflicts, userId);
        again.insert(again.end(), deleteAgain.begin(), deleteAgain.end());
        if (!again.empty()) {
            if (depth + 1 < maxConflictPasses)
                co_await _uploadBooks(std::move(again), depth + 1, account);
            else
                uploadLog.line(QStringLiteral("%1 book(s) still in conflict; left for the next synchronisation")
                                   .arg(again.size()));
        }
    }
    if (depth != 0 || refused.empty())
        co_return std::nullopt;
    const Json &first = refused.front();
    if (jsonBool(first, "deleted"))
        co_return ErrorState::deleted;
    const auto permission = jsonInt(first, "permission");
    if (permission == 1)
        co_return ErrorState::uneditable;
    if (permission == 0)
        co_return ErrorState::unsharable;
    co_return std::nullopt;
}

QCoro::Task<> SynchronizationService::_handleSuccessResponse(std::vector<Json> items, QString userId)
{
    SqliteDatabase *db = co_await SQLIteService::getInstance().database();
    DbBatch batch(db);
    // Clearing an accepted book's marks takes a statement per table, but
    // each changes every row marked since the book was last sent: thousands
    // after a large copy, tens of ms that the loop need not wait for.
    batch.preferWriter();
    std::vector<FileUploadRequest> owed;
    for (const Json &j : items) {
        const ResponseBookBean item = readItem(j, false);
        const QString uuid = item.uuid.value_or(QString());
        // Insert or replace: a book new to the server has no Item row yet.
        // A deletion of the book waiting to go out is kept in the row, so a
        // later synchronisation sends it again should it fail.
        ResponseBookBean row = item;
        if (isPendingDeletion(uuid))
            row.deleted = true;
        writeItemRow(batch, row, userId);
        if (isPending(uuid))
            continue; // a newer upload of the book waits: its rows stay marked
        clearAcceptedRows(*db, batch, uuid, owed);
    }
    requireUser(userId);
    oweStorageDeletions(*db, batch, owed, userId);
    co_await batch.commit();
    sendStorageDeletions(owed, userId);
}

QCoro::Task<> SynchronizationService::_handlePermissionError(std::vector<Json> items, QString userId)
{
    auto &db = SQLIteService::getInstance();
    QStringList ids;
    std::vector<ResponseBookBean> read;
    for (const Json &j : items) {
        read.push_back(readItem(j));
        ids << read.back().uuid.value_or(QString());
    }
    const auto local = co_await db.getBooksManualOrderAndDownload(ids);
    QStringList remove;
    DbBatch batch = co_await db.getBatch();
    for (ResponseBookBean &item : read) {
        const QString uuid = item.uuid.value_or(QString());
        const int permission = item.permission.value_or(0);
        if (!(permission & 1) || item.deleted.value_or(false)) {
            remove << uuid;
            continue;
        }
        if (item.metadata) {
            QHash<QString, QString> noClaims;
            const std::vector<BookPtr> one{item.metadata};
            const std::map<QString, QString> clash = co_await refuseForeignRows(one, noClaims);
            if (!clash.empty()) {
                uploadLog.line(QStringLiteral("server copy of book %1 left out: %2").arg(uuid, clash.begin()->second));
                dropPending(uuid);
                continue;
            }
        }
        writeItemRow(batch, item, userId);
        if (item.metadata) {
            BookPtr book = item.metadata;
            book->ownerId = item.ownerId;
            book->userId = userId;
            book->permission = permission;
            if (auto it = local.constFind(uuid); it != local.constEnd()) {
                if (it->manualOrder)
                    book->manualOrder = int(*it->manualOrder);
                else
                    book->manualOrder.reset();
                book->download = it->download;
            }
            co_await dropLocalOnlyRows(*book, batch);
            _handleRevertBook(book, batch);
        }
        dropPending(uuid);
    }
    requireUser(userId);
    co_await batch.commit();
    co_await deleteBooks(remove, userId);
}

QCoro::Task<> SynchronizationService::dropLocalOnlyRows(const Book &server, DbBatch &batch)
{
    const QString bookId = server.id.value_or(QString());
    std::set<QString> sections, items;
    if (server.sections) {
        for (const auto &section : *server.sections) {
            sections.insert(section->id.value_or(QString()));
            for (const auto &item : section->attachments)
                items.insert(item->id.value_or(QString()));
        }
    }
    SqliteDatabase *db = co_await SQLIteService::getInstance().database();
    for (const DbRow &row : db->query(QStringLiteral("SELECT id FROM Section WHERE bookId = ?"), {bookId})) {
        const QString id = row.value(QStringLiteral("id")).toString();
        if (sections.count(id))
            continue;
        BookFolderTree::removeSectionFolder(bookId, id);
        batch.deleteRows(QStringLiteral("Section"), QStringLiteral("id = ?"), {id});
    }
    for (const DbRow &row :
         db->query(QStringLiteral("SELECT id, sectionId FROM Attachment WHERE bookId = ?"), {bookId})) {
        const QString id = row.value(QStringLiteral("id")).toString();
        const QString sectionId = row.value(QStringLiteral("sectionId")).toString();
        if (items.count(id) || !sections.count(sectionId))
            continue;
        BookFolderTree::removeFileFolder(bookId, sectionId, id);
        batch.deleteRows(QStringLiteral("File"), QStringLiteral("id = ?"), {id});
        batch.deleteRows(QStringLiteral("Headline"), QStringLiteral("id = ?"), {id});
        batch.deleteRows(QStringLiteral("Attachment"), QStringLiteral("id = ?"), {id});
    }
}

void SynchronizationService::_handleRevertBook(const BookPtr &book, DbBatch &batch)
{
    const QString bookId = book->id.value_or(QString());
    SQLIteService::parkOtherCopies(batch, bookId, book->userId.value_or(CurrentUser::id()));
    batch.insertRecord(QStringLiteral("Book"), *book, ConflictAlgorithm::Replace);
    takeServerPictures(batch, *book, nullptr);
    if (book->sections) {
        int sectionPosition = 0;
        for (const auto &section : *book->sections) {
            section->manualOrder = sectionPosition++;
            writeSectionTree(*book, *section, batch);
        }
    }
    fireAndForget(_handleServerBookFiles(book));
}

QCoro::Task<std::vector<BookUploadRequest>> SynchronizationService::_handleConflictResponse(std::vector<Json> items,
                                                                                           QString userId)
{
    auto &db = SQLIteService::getInstance();
    std::vector<BookUploadRequest> again;
    QStringList remove;
    for (const Json &j : items) {
        ResponseBookBean item = readItem(j);
        const QString uuid = item.uuid.value_or(QString());
        if (item.deleted.value_or(false)) {
            remove << uuid;
            continue;
        }
        if (!item.metadata)
            continue;
        BookPtr server = item.metadata;
        server->ownerId = item.ownerId;
        server->userId = userId;
        server->permission = item.permission.value_or(server->permission);
        BookPtr local = co_await db.getBookBean(uuid);
        // Another account's copy of the book is not this account's to merge.
        if (local && local->userId != std::optional<QString>(userId))
            local = nullptr;
        // A server copy that cannot be merged here is left to a later
        // synchronisation; the book is not sent again in this run.
        std::optional<QString> refusal;
        try {
            checkMergeTimes(local.get(), *server);
            QHash<QString, QString> noClaims;
            const std::vector<BookPtr> one{server};
            const std::map<QString, QString> clash = co_await refuseForeignRows(one, noClaims);
            if (!clash.empty())
                refusal = clash.begin()->second;
        } catch (const std::exception &e) {
            refusal = QString::fromUtf8(e.what());
        }
        if (refusal) {
            uploadLog.line(QStringLiteral("server copy of book %1 left out: %2").arg(uuid, *refusal));
            continue;
        }
        // The new base revision and the merge it belongs to are committed
        // together.
        DbBatch batch = co_await db.getBatch();
        writeItemRow(batch, item, userId);
        BookPtr merged = co_await _mergeBook(local, server, batch);
        requireUser(userId);
        co_await batch.commit();
        dropPending(uuid);
        again.push_back(requestFor(*merged, item.baseRevision.value_or(0), item.updateTime));
    }
    co_await deleteBooks(remove, userId);
    co_return again;
}

void SynchronizationService::clearQueues(bool answerLater)
{
    ++_generation;
    officePdfRetries.clear();
    pendingUploads.clear();
    uploading = false;
    // Every caller still waiting resumes with nothing, each once.
    std::vector<std::shared_ptr<RoundCompleter>> answered = std::move(_carried);
    _carried.clear();
    for (Waiter &waiter : _waiters)
        answered.push_back(std::move(waiter.round));
    _waiters.clear();
    if (currentRound)
        answered.push_back(std::move(currentRound));
    currentRound = nullptr;
    if (answerLater) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [answered = std::move(answered)] {
                for (const auto &round : answered)
                    round->complete(std::nullopt);
            },
            Qt::QueuedConnection);
        return;
    }
    for (const auto &round : answered)
        round->complete(std::nullopt);
}
