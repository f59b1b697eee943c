#include "sync/synchronization_service.h"

#include "books/book_copy_files.h"
#include "books/book_folder_tree.h"
#include "account/current_user.h"
#include "base/core_ports.h"
#include "sqlite/db_batch.h"
#include "sqlite/sqlite_database.h"
#include "books/store/sqlite_service.h"
#include "net/api_service.h"
#include "books/attachments.h"
#include "books/file.h"
#include "books/headline.h"
#include "books/sections.h"
#include "base/async.h"
#include "base/workers/worker_task.h"
#include "base/log.h"
#include "base/file_presence.h"
#include "base/format_util.h"

#include <QCoroTimer>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <deque>
#include <utility>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {
const Log syncLog(QStringLiteral("sync: "));
} // namespace

SynchronizationSlot::SynchronizationSlot() : m_service(new SynchronizationService())
{
    m_service->initialised = true;
}

SynchronizationSlot::~SynchronizationSlot()
{
    // The runs stop at their next step. The callers still waiting resume
    // with nothing on a later turn of the event loop, never while the core
    // is going (once the program has ended, no turn comes).
    m_service->clearQueues(true);
}

SynchronizationService &SynchronizationService::getInstance()
{
    SynchronizationSlot *slot = SynchronizationSlot::requireLive("SynchronizationService");
    return slot->service();
}

QCoro::Task<> SynchronizationService::synchronizeWithServer()
{
    const auto keep = keepWhileRunning();
    const auto step = [this](const char *name) {
        if (stepDone)
            stepDone(name);
    };
    const std::optional<QString> signedIn = CurrentUser::signedInId();
    if (!signedIn)
        co_return;
    // Everything this run writes is for this account, and it stops before
    // its next write once another account has signed in.
    const QString userId = *signedIn;
    auto &db = SQLIteService::getInstance();
    std::vector<BookUploadRequest> requests;
    try {
        const std::optional<QString> since = co_await db.getLastFetch(userId);
        // The next run asks from the moment before this request, so a change
        // the server makes while this run is under way is fetched again.
        const QString fetchTime = FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc());
        BookRequestBean query;
        query.since = since;
        // Books listed at the revision the index holds were merged at that
        // revision already: their texts are not read again.
        ApiService::KnownRevisions known;
        {
            const QMap<QString, ResponseBookDBBean> held = co_await db.getItems(userId);
            known.reserve(held.size());
            for (auto it = held.cbegin(); it != held.cend(); ++it)
                if (it->baseRevision)
                    known.insert(it.key(), *it->baseRevision);
        }
        std::optional<std::vector<ResponseBookBean>> reply =
            co_await ApiService::_getInstance().getAllBooksOptimized(query, userId, std::move(known));
        step("listing");
        if (!reply)
            co_return;
        // The session must be this account's before anything is written: a
        // login cookie of another account (a sign-in that went astray) would
        // put that account's books into this one's store and send this one's
        // books, and its storage deletions, to that account.
        const std::optional<UserBean> session = co_await ApiService::_getInstance().getUser();
        if (!session || session->userId != userId) {
            syncLog.line(session ? QStringLiteral("run stopped: the session is another account's")
                                 : QStringLiteral("run stopped: the session's account could not be confirmed"));
            co_return;
        }
        requireUser(userId);
        fireAndForget(retryStorageDeletions(userId));
        fireAndForget(retryCoverUploads(userId));

        QStringList questionBooksToDelete, booksToDelete, sharedUuids;
        std::vector<ResponseBookBean> serverQuestionBooks, serverBooks;
        for (ResponseBookBean &item : *reply) {
            const QString uuid = item.uuid.value_or(QString());
            const bool deleted = item.deleted.value_or(false);
            if (item.metatype == 2) {
                if (deleted) {
                    questionBooksToDelete << uuid;
                } else {
                    serverQuestionBooks.push_back(item);
                }
                continue;
            }
            if (deleted) {
                booksToDelete << uuid;
                continue;
            }
            if (item.knownRevision) {
                // Unchanged since its last merge: the index stands for it.
                if (item.ownerId != userId)
                    sharedUuids << uuid;
                serverBooks.push_back(std::move(item));
                continue;
            }
            if (!item.metadata) {
                // Listed, but its record could not be read: still shared, so
                // the local copy stays.
                if (item.ownerId != userId)
                    sharedUuids << uuid;
                continue;
            }
            item.metadata->userId = userId;
            item.metadata->ownerId = item.ownerId;
            item.metadata->permission = item.permission.value_or(15);
            serverBooks.push_back(item);
            if (item.ownerId != userId)
                sharedUuids << uuid;
        }

        if (deleteLocalQuestionBooks)
            co_await deleteLocalQuestionBooks(questionBooksToDelete);
        const QStringList notShared = co_await db.getNotSharedItems(sharedUuids, userId);
        for (const QString &id : notShared)
            if (!booksToDelete.contains(id))
                booksToDelete << id;
        requireUser(userId);
        co_await deleteBooks(booksToDelete, userId);
        if (syncQuestionBooks)
            co_await syncQuestionBooks(serverQuestionBooks, since);
        step("deletions");

        const QMap<QString, ResponseBookDBBean> indexed = co_await db.getItems(userId);
        std::map<QString, ResponseBookDBBean> items(indexed.toStdMap());
        ServerMap serverMap = co_await getServerBooks(std::move(items), std::move(serverBooks));
        std::vector<BookPtr> localBooks = co_await localBooksFor(userId, serverMap);
        step("server books");

        _leftOutInRun = 0;
        requests = co_await getUploadList(serverMap, std::move(localBooks), userId);
        step("merge");

        // Written last: every merge this fetch asked for is committed, so a
        // run stopped before this point is redone in full by the next one.
        // A run that left a server copy out keeps the time too, so the next
        // run is sent that copy again.
        if (!reply->empty() && _leftOutInRun == 0) {
            requireUser(userId);
            co_await db.setLastFetch(fetchTime, userId);
        }
        releaseOffLoop(std::move(reply), std::move(serverMap));
    } catch (const std::exception &e) {
        syncLog.line(QStringLiteral("run stopped: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    // Sent for this run's account: nothing goes once another has signed in.
    fireAndForget(uploadBooks(std::move(requests), userId));
    if (const auto &startIndex = CoreHost::ports().startSearchIndexForPdfs)
        startIndex();
}

bool SynchronizationService::isNewer(const std::optional<QString> &local, const std::optional<QString> &server)
{
    return local && server && FormatUtil::parseServerTime(*local) > FormatUtil::parseServerTime(*server);
}

QCoro::Task<std::vector<BookPtr>> SynchronizationService::localBooksFor(QString userId, const ServerMap &serverMap)
{
    auto &store = SQLIteService::getInstance();
    // The account's books with what decides whether the merge needs their
    // tree: sections or items changed or deleted here, files not sent yet,
    // files to look for on disk. Read a hundred books at a time, the event
    // loop running between slices (the whole library at once held it for a
    // fifth of a second). A book added meanwhile waits for the next run.
    static const QString kBookRows = QStringLiteral(
        "SELECT b.*, (EXISTS (SELECT 1 FROM Section s WHERE s.bookId = b.id AND s.status IN (1, -1)) "
        "OR EXISTS (SELECT 1 FROM Attachment a WHERE a.bookId = b.id AND a.status IN (1, -1)) "
        "OR EXISTS (SELECT 1 FROM File f WHERE f.bookId = b.id "
        "AND (f.isUploaded IS NULL OR f.isUploaded = 0 OR b.download IS NOT 0))) AS needsTree "
        "FROM Book b WHERE b.id IN (%1) AND b.userId IS ? ORDER BY b.id");
    constexpr qsizetype kSlice = 100;
    QStringList ids;
    {
        SqliteDatabase *db = co_await store.database();
        for (const DbRow &row : db->query(QStringLiteral("SELECT id FROM Book WHERE userId IS ? ORDER BY id"), {userId}))
            ids << row.value(QStringLiteral("id")).toString();
    }
    std::vector<BookPtr> books;
    QStringList treeIds;
    for (qsizetype start = 0; start < ids.size(); start += kSlice) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        SqliteDatabase *db = co_await store.database();
        const SqliteDatabase::InList in = SqliteDatabase::inList(ids.mid(start, kSlice));
        QVariantList params = in.params;
        params << userId;
        for (const DbRow &row : db->query(kBookRows.arg(in.sql), params)) {
            BookPtr book = Book::fromDBJson(row);
            const QString id = book->id.value_or(QString());
            const auto entry = serverMap.find(id);
            const auto mapView = BookCopyFiles::mapViewFilePath(id, book->userId);
            const bool rowOnly = !row.value(QStringLiteral("needsTree")).toBool() && entry != serverMap.end()
                && !entry->second.item.metadata && !isNewer(book->updateTime, entry->second.item.updateTime)
                && !(mapView && QFileInfo::exists(*mapView));
            if (!rowOnly) {
                treeIds << id;
                book = nullptr;
            }
            books.push_back(std::move(book));
        }
    }
    // The trees, in the same order (a book removed meanwhile is left out).
    std::vector<BookPtr> trees = co_await store.getBookBeanByIds(treeIds);
    QHash<QString, BookPtr> treeById;
    treeById.reserve(qsizetype(trees.size()));
    for (BookPtr &tree : trees)
        treeById.insert(tree->id.value_or(QString()), std::move(tree));
    std::vector<BookPtr> out;
    out.reserve(books.size());
    for (qsizetype i = 0, t = 0; i < qsizetype(books.size()); ++i) {
        if (books[size_t(i)]) {
            out.push_back(std::move(books[size_t(i)]));
        } else if (BookPtr tree = treeById.take(treeIds[t++])) {
            out.push_back(std::move(tree));
        }
    }
    co_return out;
}

size_t SynchronizationService::chunkEnd(size_t start, size_t size, const std::function<const Book *(size_t)> &bookAt,
                                        int maxBooks, qsizetype maxItems)
{
    // Books new here are written whole, a few at a time: a commit of
    // thousands of rows (and the log pages it writes) holds the event loop
    // for a tenth of a second and more. A chunk ends at kChunkSize books or
    // once it holds kChunkItems sections and items, whichever comes first,
    // with at least one book.
    size_t end = start;
    qsizetype rows = 0;
    while (end < size && end - start < size_t(maxBooks) && (end == start || rows < maxItems)) {
        if (const Book *book = bookAt(end); book && book->sections) {
            rows += qsizetype(book->sections->size());
            for (const auto &section : *book->sections)
                rows += qsizetype(section->attachments.size());
        }
        ++end;
    }
    return end;
}

void SynchronizationService::requireUser(const QString &userId)
{
    if (CurrentUser::signedInId() != userId)
        throw std::runtime_error("another account signed in; the run of the previous one stops");
}

QCoro::Task<SynchronizationService::ServerMap> SynchronizationService::getServerBooks(
    std::map<QString, ResponseBookDBBean> items, std::vector<ResponseBookBean> serverBooks)
{
    ServerMap map;
    std::size_t position = 0;
    for (ResponseBookBean &item : serverBooks) {
        const QString uuid = item.uuid.value_or(QString());
        auto row = items.find(uuid);
        ServerEntry entry;
        entry.fromReply = true;
        entry.replyIndex = position++;
        if (row != items.end() && (row->second.baseRevision == item.baseRevision || item.knownRevision)) {
            // Unchanged since the last merge: only the permission is fresh.
            // (A book listed at the revision the index held when the run
            // began, whose row has moved since, stays with its row: the
            // row's revision is the later one.)
            const ResponseBookDBBean &r = row->second;
            ResponseBookBean fromIndex;
            fromIndex.deleted = r.deleted;
            fromIndex.uuid = r.uuid;
            fromIndex.createTime = r.createTime;
            fromIndex.updateTime = r.updateTime;
            fromIndex.ownerId = r.ownerId;
            fromIndex.baseRevision = r.baseRevision;
            fromIndex.permission = item.permission;
            entry.item = std::move(fromIndex);
        } else if (item.knownRevision) {
            // Its row went meanwhile (the book was removed here): nothing
            // of it is merged in this run.
            continue;
        } else {
            entry.item = item;
            entry.writeIndex = true;
        }
        if (row != items.end())
            items.erase(row);
        map[uuid] = std::move(entry);
    }
    for (auto &[uuid, r] : items) {
        ServerEntry entry;
        entry.item.deleted = r.deleted;
        entry.item.uuid = r.uuid;
        entry.item.createTime = r.createTime;
        entry.item.updateTime = r.updateTime;
        entry.item.ownerId = r.ownerId;
        entry.item.baseRevision = r.baseRevision;
        map[uuid] = std::move(entry);
    }
    co_return map;
}

void SynchronizationService::writeItemRow(DbBatch &batch, const ResponseBookBean &item, const QString &userId)
{
    ResponseBookDBBean row;
    row.uuid = item.uuid;
    row.deleted = item.deleted.value_or(false);
    row.createTime = item.createTime;
    row.updateTime = item.updateTime;
    row.ownerId = item.ownerId;
    row.userId = userId;
    row.baseRevision = item.baseRevision;
    batch.insert(QStringLiteral("Item"), row.toDBJson(), ConflictAlgorithm::Replace);
}

BookUploadRequest SynchronizationService::requestFor(const Book &merged, qint64 baseRevision,
                                                     const std::optional<QString> &updateTime)
{
    return requestFor(QString::fromStdString(merged.toJson().dump()), merged.id, baseRevision, updateTime);
}

BookUploadRequest SynchronizationService::requestFor(const QString &metadata, const std::optional<QString> &bookId,
                                                     qint64 baseRevision, const std::optional<QString> &updateTime)
{
    BookUploadRequest::Args args;
    args.metatype = 1;
    args.baseRevision = baseRevision;
    return BookUploadRequest(false, metadata, updateTime, bookId, args);
}

QCoro::Task<std::vector<BookUploadRequest>> SynchronizationService::getUploadList(ServerMap &serverMap,
                                                                                 std::vector<BookPtr> localBooks,
                                                                                 std::optional<QString> runUser)
{
    const QString userId = runUser.value_or(CurrentUser::id());
    std::vector<BookUploadRequest> requests;
    // Section and item ids written by server books of this run, by book.
    QHash<QString, QString> claimed;
    co_await mergeLocalBooks(serverMap, localBooks, userId, claimed, requests);
    co_await insertServerOnlyBooks(serverMap, userId, claimed);
    appendOwedDeletions(serverMap, requests);
    // The ids claimed by this run's books (one entry per section and item of
    // the whole library) go with the local books: freeing them here would
    // hold the loop at the end of a first synchronisation.
    releaseOffLoop(std::move(localBooks), std::move(claimed));
    co_return requests;
}

QCoro::Task<> SynchronizationService::mergeLocalBooks(ServerMap &serverMap, const std::vector<BookPtr> &localBooks,
                                                      const QString &userId, QHash<QString, QString> &claimed,
                                                      std::vector<BookUploadRequest> &requests)
{
    // Every local book, merged in chunks. The files the local-only merges of
    // a chunk look for are looked for all at once on workers, while the
    // chunk before is merged.
    const auto localOnlyFrom = [&serverMap, &localBooks](size_t from) {
        std::vector<BookPtr> books;
        const size_t to = std::min(localBooks.size(), from + size_t(kChunkSize));
        for (size_t i = from; i < to; ++i) {
            auto it = serverMap.find(localBooks[i]->id.value_or(QString()));
            if (it == serverMap.end() || !it->second.item.metadata)
                books.push_back(localBooks[i]);
        }
        return books;
    };
    QCoro::Task<Presence> nextLookUp;
    if (!localBooks.empty())
        nextLookUp = lookForFiles(localOnlyFrom(0));
    for (size_t start = 0, end = 0; start < localBooks.size(); start = end) {
        // Merges of books held here mostly rewrite little; they go by count.
        end = std::min(localBooks.size(), start + size_t(kChunkSize));
        std::map<QString, QString> refused = co_await refusedServerCopies(serverMap, localBooks, start, end, claimed);
        _presence = co_await nextLookUp;
        if (end < localBooks.size())
            nextLookUp = lookForFiles(localOnlyFrom(end));
        co_await mergeLocalChunk(serverMap, localBooks, start, end, refused, userId, requests);
        if (end < localBooks.size())
            co_await QCoro::sleepFor(chunkPause);
    }
}

QCoro::Task<std::map<QString, QString>> SynchronizationService::refusedServerCopies(
    const ServerMap &serverMap, const std::vector<BookPtr> &localBooks, size_t start, size_t end,
    QHash<QString, QString> &claimed)
{
    // Server copies that cannot be merged are left for a later run: their
    // index rows are not written, and the run keeps its listing time.
    std::map<QString, QString> refused;
    std::vector<BookPtr> copies;
    for (size_t i = start; i < end; ++i) {
        auto it = serverMap.find(localBooks[i]->id.value_or(QString()));
        if (it == serverMap.end() || !it->second.item.metadata)
            continue;
        try {
            checkMergeTimes(localBooks[i].get(), *it->second.item.metadata);
            copies.push_back(it->second.item.metadata);
        } catch (const std::exception &e) {
            refused.emplace(it->first, QString::fromUtf8(e.what()));
        }
    }
    std::map<QString, QString> clashes = co_await refuseForeignRows(copies, claimed);
    refused.merge(clashes);
    co_return refused;
}

QCoro::Task<> SynchronizationService::mergeLocalChunk(ServerMap &serverMap, const std::vector<BookPtr> &localBooks,
                                                      size_t start, size_t end,
                                                      const std::map<QString, QString> &refused,
                                                      const QString &userId, std::vector<BookUploadRequest> &requests)
{
    SqliteDatabase *sqlite = co_await SQLIteService::getInstance().database();
    DbBatch batch(sqlite);
    std::vector<FileUploadRequest> owed;
    for (size_t i = start; i < end; ++i) {
        // Each merge queues its book's transfers: none once another
        // account has signed in (they would be refused anyway).
        requireUser(userId);
        BookPtr local = localBooks[i];
        const QString id = local->id.value_or(QString());
        std::optional<ServerEntry> entry;
        if (auto it = serverMap.find(id); it != serverMap.end()) {
            entry = std::move(it->second);
            serverMap.erase(it);
        }
        if (auto why = refused.find(id); why != refused.end()) {
            syncLog.line(QStringLiteral("server copy of book %1 left out: %2").arg(id, why->second));
            ++_leftOutInRun;
            continue;
        }
        BookPtr serverBook = entry ? entry->item.metadata : nullptr;
        // Read before the merge, which drops deleted rows and may hand
        // back the server's record.
        const bool pending = hasPendingChanges(*local);
        const std::optional<QString> localUpdate = local->updateTime;
        if (entry) {
            if (entry->writeIndex)
                writeItemRow(batch, entry->item, userId);
            else if (entry->fromReply && entry->item.permission)
                batch.update(QStringLiteral("Book"), DbRow{{QStringLiteral("permission"), *entry->item.permission}},
                             QStringLiteral("id = ? AND userId IS ?"), {id, userId});
        }
        MergeReport report;
        BookPtr merged = co_await _mergeBook(local, serverBook, batch, &report);
        if (!local->isCanSync)
            continue;
        bool serverHoldsIt = false;
        if (auto request = uploadDecision(*merged, entry ? &*entry : nullptr, localUpdate, pending, report,
                                          serverHoldsIt)) {
            requests.push_back(std::move(*request));
        } else if (serverHoldsIt && pending) {
            clearAcceptedRows(*sqlite, batch, id, owed);
        }
    }
    _presence = Presence();
    requireUser(userId);
    oweStorageDeletions(*sqlite, batch, owed, userId);
    co_await batch.commit();
    sendStorageDeletions(owed, userId);
}

std::optional<BookUploadRequest> SynchronizationService::uploadDecision(const Book &merged, const ServerEntry *entry,
                                                                        const std::optional<QString> &localUpdate,
                                                                        bool pending, const MergeReport &report,
                                                                        bool &serverHoldsIt)
{
    serverHoldsIt = false;
    if (!entry)
        return requestFor(merged, 0, merged.updateTime);
    const qint64 base = entry->item.baseRevision.value_or(0);
    const BookPtr &serverBook = entry->item.metadata;
    if (!serverBook) {
        const bool newer = isNewer(localUpdate, entry->item.updateTime);
        // Rows a merge kept as changed or deleted go out until the
        // server accepts them, even when no later edit moved the
        // book's time (the server's record may have won the merge).
        const bool mayEdit = !entry->item.permission || (*entry->item.permission & 2);
        if (newer || (pending && mayEdit))
            return requestFor(merged, base, merged.updateTime);
        // The merge sent the cover and map-view picture the server
        // does not hold yet.
        return std::nullopt;
    }
    if (!(entry->item.permission.value_or(serverBook->permission) & 2))
        return std::nullopt;
    if (localUpdate && serverBook->updateTime
        && FormatUtil::parseServerTime(*localUpdate) < FormatUtil::parseServerTime(*serverBook->updateTime)) {
        // The server's record won; local content the merge kept over
        // it goes up now (rows still marked changed wait for the
        // next run, which sends them in any case).
        if (report.keptLocal)
            return requestFor(merged, base, merged.updateTime);
        return std::nullopt;
    }
    if (merged.toJson().dump() == serverBook->toJson().dump()) {
        // The server already holds exactly what the local side has.
        serverHoldsIt = true;
        return std::nullopt;
    }
    return requestFor(merged, base, merged.updateTime);
}

QCoro::Task<> SynchronizationService::insertServerOnlyBooks(ServerMap &serverMap, const QString &userId,
                                                            QHash<QString, QString> &claimed)
{
    // Books only the server has, in the order of the reply. The manual order
    // of the account's books is shifted once per slice; the book inserted
    // last comes first.
    std::vector<ServerEntry *> serverOnly;
    for (auto &[uuid, entry] : serverMap)
        if (entry.item.metadata)
            serverOnly.push_back(&entry);
    std::stable_sort(serverOnly.begin(), serverOnly.end(),
                     [](const ServerEntry *a, const ServerEntry *b) { return a->replyIndex < b->replyIndex; });
    // The books are checked and written a slice at a time, the loop running
    // between slices; a few slices make one batch, which commits on the
    // store's batch writer while the next is built. A batch starts its
    // commit only once the one before has committed, so they commit in
    // order, and the phase ends when the last has. A commit that fails stops
    // the run before the next starts. The first batch is small, so that the
    // writer starts soon; each later one holds twice as many items as the
    // one before, up to a most: a commit writes every page of
    // the tables' indexes that its rows changed, and the ids are random, so
    // late in a first synchronisation every commit wrote nearly all of them
    // (with twenty batches of the same size, their commits were two fifths
    // of the writer's work).
    auto &db = SQLIteService::getInstance();
    std::unique_ptr<DbBatch> building;
    AfterCommit buildingLater;
    qsizetype builtItems = 0;
    qsizetype commitAt = std::max<qsizetype>(1, newBookCommitItems);
    // The commit under way owns its batch, so a run that stops meanwhile
    // (throwing) leaves it to end alone.
    bool committing = false;
    AfterCommit committingLater;
    QCoro::Task<> commitRun;
    // The transfers of committed batches, queued a portion at a time
    // between slices: a batch of thousands of items that are new to this
    // computer would otherwise hold the loop while all its downloads are
    // queued.
    std::deque<AfterCommit> committed;
    constexpr size_t kQueuedPerTurn = 1000;
    const auto queueCommitted = [&](size_t most) {
        while (most > 0 && !committed.empty()) {
            most -= runAfterCommit(committed.front(), userId, most);
            if (committed.front().queued())
                committed.pop_front();
        }
    };
    // The files of each slice already on disk are looked for while the
    // slice before is written (of every book of the slice: the ids of those
    // left out are not taken).
    const auto sliceEnd = [&](size_t start) {
        return chunkEnd(
            start, serverOnly.size(), [&](size_t i) { return serverOnly[i]->item.metadata.get(); }, newBookSliceBooks,
            newBookSliceItems);
    };
    const auto sliceAt = [&](size_t start, size_t end) {
        return std::vector<ServerEntry *>(serverOnly.begin() + qsizetype(start), serverOnly.begin() + qsizetype(end));
    };
    // Transfers of the batches that did commit are queued even when the run
    // stops (their rows are in the store).
    try {
        QCoro::Task<QHash<QString, QSet<QString>>> nextPresent;
        if (!serverOnly.empty())
            nextPresent = findPresentFiles(sliceAt(0, sliceEnd(0)));
        for (size_t start = 0, end = 0; start < serverOnly.size(); start = end) {
            end = sliceEnd(start);
            const std::vector<ServerEntry *> accepted = co_await acceptedServerOnly(sliceAt(start, end), claimed);
            const QHash<QString, QSet<QString>> present = co_await nextPresent;
            if (end < serverOnly.size())
                nextPresent = findPresentFiles(sliceAt(end, sliceEnd(end)));
            for (const ServerEntry *entry : accepted)
                if (auto found = present.constFind(entry->item.metadata->id.value_or(QString())); found != present.cend())
                    buildingLater.present.unite(*found);

            if (!building) {
                SqliteDatabase *sqlite = co_await db.database();
                building = std::make_unique<DbBatch>(sqlite);
                building->preferWriter();
            }
            builtItems += writeServerOnlySlice(accepted, *building, userId, buildingLater);
            if (builtItems >= commitAt || end >= serverOnly.size()) {
                if (committing) {
                    co_await commitRun;
                    committing = false;
                    committed.push_back(std::move(committingLater));
                    committingLater = AfterCommit();
                }
                requireUser(userId);
                committingLater = std::move(buildingLater);
                buildingLater = AfterCommit();
                builtItems = 0;
                committing = true;
                commitRun = commitOwned(std::move(building));
                commitAt = std::max(commitAt, std::min(commitAt * 2, newBookCommitItemsMost));
            }
            queueCommitted(kQueuedPerTurn);
            if (end < serverOnly.size())
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        }
        if (committing) {
            co_await commitRun;
            committing = false;
            committed.push_back(std::move(committingLater));
        }
    } catch (...) {
        queueCommitted(std::numeric_limits<size_t>::max());
        throw;
    }
    while (!committed.empty()) {
        queueCommitted(kQueuedPerTurn);
        if (!committed.empty())
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
}

QCoro::Task<std::vector<SynchronizationService::ServerEntry *>> SynchronizationService::acceptedServerOnly(
    std::vector<ServerEntry *> slice, QHash<QString, QString> &claimed)
{
    std::vector<BookPtr> books;
    for (const ServerEntry *entry : slice)
        books.push_back(entry->item.metadata);
    const std::map<QString, QString> refused = co_await refuseForeignRows(books, claimed);
    std::vector<ServerEntry *> accepted;
    for (ServerEntry *entry : slice) {
        const QString bookId = entry->item.metadata->id.value_or(QString());
        if (auto why = refused.find(bookId); why != refused.end()) {
            syncLog.line(QStringLiteral("server book %1 left out: %2").arg(bookId, why->second));
            ++_leftOutInRun;
            continue;
        }
        accepted.push_back(entry);
    }
    co_return accepted;
}

namespace {
// What the look for a book's item files needs of it, copied on the loop so
// that the workers never read a record the loop goes on to change.
struct ExpectedFiles {
    QString bookId;
    // (section id, item id, file name) of each file item of a live section.
    std::vector<std::array<QString, 3>> items;
};

// The ids of the items whose files lie in their own folders, by book. A book
// without a folder here has none of its files: one look at the folder spares
// a look at each of them, which on a new computer's first synchronisation is
// every file of the library.
QHash<QString, QSet<QString>> presentItems(const std::vector<ExpectedFiles> &books)
{
    QHash<QString, QSet<QString>> present;
    for (const ExpectedFiles &book : books) {
        const auto folder = BookFolderTree::bookFolder(book.bookId);
        if (!folder || !FilePresence::exists(*folder))
            continue;
        QSet<QString> found;
        for (const auto &[sectionId, itemId, name] : book.items)
            if (const auto path = BookFolderTree::filePath(book.bookId, sectionId, itemId, name);
                path && FilePresence::exists(*path))
                found.insert(itemId);
        if (!found.isEmpty())
            present.insert(book.bookId, std::move(found));
    }
    return present;
}
} // namespace

QCoro::Task<QHash<QString, QSet<QString>>> SynchronizationService::findPresentFiles(
    std::vector<ServerEntry *> slice) const
{
    // The item files of books downloaded here that lie on disk already (the
    // account's own books, made on another device with this one's folders),
    // each file in its item's own folder, where the item is written. The
    // paths are made and looked for on a few workers: on the loop, making
    // them was a sixth of a first synchronisation's work there. What the
    // workers read is copied before this returns to its caller.
    std::vector<ExpectedFiles> expected;
    qsizetype files = 0;
    for (const ServerEntry *entry : slice) {
        const Book &book = *entry->item.metadata;
        if (!willDownload(book) || !book.sections)
            continue;
        ExpectedFiles copy;
        copy.bookId = book.id.value_or(QString());
        for (const auto &section : *book.sections) {
            if (section->status < 0)
                continue;
            const QString sectionId = section->id.value_or(QString());
            for (const auto &item : section->attachments)
                if (item->file)
                    copy.items.push_back({sectionId, item->id.value_or(QString()),
                                          item->file->originalFileName.value_or(QString())});
        }
        files += qsizetype(copy.items.size());
        expected.push_back(std::move(copy));
    }
    QHash<QString, QSet<QString>> present;
    if (files <= FilePresence::inlineChecks) {
        present = presentItems(expected);
        co_return present;
    }
    // Split between workers as FilePresence splits a long list, by files.
    const size_t parts = size_t(FilePresence::workerParts(files));
    std::vector<QCoro::Task<QHash<QString, QSet<QString>>>> looking;
    for (size_t part = 0; part < parts; ++part) {
        const size_t from = expected.size() * part / parts, to = expected.size() * (part + 1) / parts;
        auto look = [books = std::vector<ExpectedFiles>(std::make_move_iterator(expected.begin() + qsizetype(from)),
                                                         std::make_move_iterator(expected.begin() + qsizetype(to)))] {
            return presentItems(books);
        };
        looking.push_back(onWorker<QHash<QString, QSet<QString>>>(std::move(look)));
    }
    for (auto &task : looking)
        present.insert(co_await task);
    co_return present;
}

qsizetype SynchronizationService::writeServerOnlySlice(const std::vector<ServerEntry *> &accepted, DbBatch &batch,
                                                       const QString &userId, AfterCommit &later)
{
    qsizetype rows = 0;
    const int count = int(accepted.size());
    batch.execute(QStringLiteral("UPDATE Book SET manualOrder = manualOrder + ? WHERE userId IS ?"), {count, userId});
    // Each book is written whole, its rows after the rows they name (the
    // book, then each section and its items), and the checks above left
    // out those whose rows would take another book's: the store's
    // foreign-key checks may be spared while none of them is stored yet.
    QStringList ids;
    for (const ServerEntry *entry : accepted)
        ids << entry->item.metadata->id.value_or(QString());
    batch.writesNewBooks(ids);
    for (int i = 0; i < count; ++i) {
        const Book &book = *accepted[i]->item.metadata;
        if (book.sections) {
            rows += qsizetype(book.sections->size());
            for (const auto &section : *book.sections)
                rows += qsizetype(section->attachments.size());
        }
        writeItemRow(batch, accepted[i]->item, userId);
        _insertServerBookToBatch(accepted[i]->item.metadata, batch, count - 1 - i, &later);
    }
    return rows;
}

void SynchronizationService::appendOwedDeletions(const ServerMap &serverMap, std::vector<BookUploadRequest> &requests)
{
    // Deletions the server has not accepted yet.
    for (const auto &[uuid, entry] : serverMap) {
        if (entry.item.metadata || !entry.item.deleted.value_or(false))
            continue;
        BookUploadRequest::Args args;
        args.metatype = 1;
        args.baseRevision = entry.item.baseRevision.value_or(0);
        requests.emplace_back(true, QString::fromStdString(entry.item.toJson().dump()), entry.item.updateTime,
                              entry.item.uuid, args);
    }
}

namespace {
// The ids a server book would write: its live sections, and every item of
// them (whose file and headline rows take the item's id when written).
void idsOf(const Book &book, QStringList &sections, QStringList &items)
{
    if (!book.sections)
        return;
    for (const auto &section : *book.sections) {
        if (section->status < 0)
            continue;
        sections << section->id.value_or(QString());
        for (const auto &item : section->attachments)
            items << item->id.value_or(QString());
    }
}
} // namespace

QCoro::Task<std::map<QString, QString>> SynchronizationService::refuseForeignRows(std::vector<BookPtr> books,
                                                                                  QHash<QString, QString> &claimed)
{
    std::map<QString, QString> refused;
    std::vector<std::pair<QStringList, QStringList>> ids(books.size());
    QStringList allSections, allItems;
    for (size_t i = 0; i < books.size(); ++i) {
        idsOf(*books[i], ids[i].first, ids[i].second);
        allSections += ids[i].first;
        allItems += ids[i].second;
    }
    // Stored rows with these ids: id -> (table, book).
    std::multimap<QString, std::pair<QString, QString>> stored;
    if (!allSections.isEmpty() || !allItems.isEmpty()) {
        SqliteDatabase *db = co_await SQLIteService::getInstance().database();
        const auto collect = [&](const QString &table, const QStringList &list) {
            if (list.isEmpty())
                return;
            const SqliteDatabase::InList in = SqliteDatabase::inList(list);
            const QList<DbRow> rows = db->query(QStringLiteral("SELECT id, bookId FROM %1 WHERE id IN (%2)")
                                                    .arg(SqliteDatabase::quoteIdentifier(table), in.sql),
                                                in.params);
            for (const DbRow &row : rows)
                stored.emplace(row.value(QStringLiteral("id")).toString(),
                               std::make_pair(table, row.value(QStringLiteral("bookId")).toString()));
        };
        // File and headline rows carry their item's id: the item rows
        // answer for them.
        collect(QStringLiteral("Section"), allSections);
        collect(QStringLiteral("Attachment"), allItems);
    }
    for (size_t i = 0; i < books.size(); ++i) {
        const QString bookId = books[i]->id.value_or(QString());
        std::optional<QString> reason;
        for (const QStringList *list : {&ids[i].first, &ids[i].second}) {
            for (const QString &id : *list) {
                if (auto it = claimed.constFind(id); it != claimed.cend() && *it != bookId) {
                    reason = QStringLiteral("id %1 is taken by server book %2").arg(id, *it);
                    break;
                }
                const auto [from, to] = stored.equal_range(id);
                for (auto it = from; it != to && !reason; ++it)
                    if (it->second.second != bookId)
                        reason = QStringLiteral("%1 %2 belongs to book %3").arg(it->second.first, id, it->second.second);
                if (reason)
                    break;
            }
            if (reason)
                break;
        }
        if (reason) {
            refused.emplace(bookId, *reason);
            continue;
        }
        // An id already claimed here is this book's own.
        for (const QStringList *list : {&ids[i].first, &ids[i].second})
            for (const QString &id : *list)
                claimed.insert(id, bookId);
    }
    co_return refused;
}

bool SynchronizationService::willDownload(const Book &book) const
{
    return book.ownerId && book.ownerId == book.userId ? true : autoDownload();
}

QCoro::Task<> SynchronizationService::commitOwned(std::unique_ptr<DbBatch> batch)
{
    co_await batch->commit();
}

size_t SynchronizationService::runAfterCommit(AfterCommit &later, const QString &account, size_t most)
{
    size_t queued = 0;
    for (; queued < most && later.queuedDownloads < later.downloads.size(); ++queued)
        downloadFile(std::exchange(later.downloads[later.queuedDownloads++], nullptr), account);
    for (; queued < most && later.queuedBooks < later.books.size(); ++queued)
        fireAndForget(_handleServerBookFiles(std::exchange(later.books[later.queuedBooks++], nullptr)));
    return queued;
}

void SynchronizationService::_insertServerBookToBatch(const BookPtr &book, DbBatch &batch, int manualOrder,
                                                      AfterCommit *later)
{
    book->download = willDownload(*book);
    book->newBook = 2;
    book->manualOrder = manualOrder;
    const QString bookId = book->id.value_or(QString());
    // The copy another account of this computer holds waits parked.
    SQLIteService::parkOtherCopies(batch, bookId, book->userId.value_or(CurrentUser::id()));
    batch.insertRecord(QStringLiteral("Book"), *book, ConflictAlgorithm::Replace);
    takeServerPictures(batch, *book, nullptr);
    int sectionPosition = 0;
    if (book->sections) {
        std::vector<SectionsPtr> kept;
        std::vector<Sections *> written;
        for (const auto &section : *book->sections) {
            if (section->status < 0)
                continue;
            section->manualOrder = sectionPosition++;
            kept.push_back(section);
            written.push_back(section.get());
        }
        writeSectionTrees(*book, written, batch, later);
        book->sections = std::move(kept);
    }
    if (later)
        later->books.push_back(book);
    else
        fireAndForget(_handleServerBookFiles(book));
}

void SynchronizationService::writeSectionTree(const Book &book, Sections &section, DbBatch &batch, AfterCommit *later)
{
    writeSectionTrees(book, {&section}, batch, later);
}

void SynchronizationService::writeSectionTrees(const Book &book, const std::vector<Sections *> &sections,
                                               DbBatch &batch, AfterCommit *later)
{
    // The rows of one table one after another, which the batch sends as a
    // few statements of many rows, each after the rows it names: the
    // sections, their items, then the items' files and headlines.
    const QString bookId = book.id.value_or(QString());
    const bool download = book.download;
    for (Sections *section : sections) {
        section->bookId = bookId;
        batch.insertRecord(QStringLiteral("Section"), *section, ConflictAlgorithm::Replace);
    }
    for (Sections *section : sections) {
        const QString sectionId = section->id.value_or(QString());
        int itemPosition = 0;
        for (const auto &item : section->attachments) {
            setItemIds(*item, bookId, sectionId);
            item->manualOrder = itemPosition++;
            batch.insertRecord(QStringLiteral("Attachment"), *item, ConflictAlgorithm::Replace);
        }
    }
    for (Sections *section : sections) {
        for (const auto &item : section->attachments) {
            if (!item->file)
                continue;
            batch.insertRecord(QStringLiteral("File"), *item->file, ConflictAlgorithm::Replace);
            if (download && !later) {
                downloadFile(item->file, accountOf(book));
            } else if (download && !later->present.contains(item->id.value_or(QString()))) {
                // Queued once the batch is in: the queue looks at the file's
                // own path there (and takes none that is not the item's).
                later->downloads.push_back(item->file);
            }
        }
    }
    for (Sections *section : sections)
        for (const auto &item : section->attachments)
            if (item->headline)
                batch.insert(QStringLiteral("Headline"), item->headline->toDBJson(), ConflictAlgorithm::Replace);
}

QCoro::Task<> SynchronizationService::_handleServerBookFiles(BookPtr book)
{
    const auto keep = keepWhileRunning();
    if (book->coverUpdateTime)
        queueCoverDownload(*book);
    if (book->mapView) {
        saveMapView(*book);
        if (book->mapView->defaultImage == 0)
            downloadMapViewPicture(*book);
    }
    co_return;
}

QCoro::Task<> SynchronizationService::deleteBooks(QStringList ids, QString userId)
{
    const auto keep = keepWhileRunning();
    if (ids.isEmpty())
        co_return;
    const QString owner = userId;
    auto &store = SQLIteService::getInstance();
    const SqliteDatabase::InList list = SqliteDatabase::inList(ids);
    QVariantList args = list.params;
    args << owner;
    // A book kept on this machine by another account (live or parked)
    // keeps its folder.
    const QSet<QString> kept = co_await store.booksHeldByOthers(ids, owner);
    DbBatch batch = co_await store.getBatch();
    SQLIteService::dropParkedCopies(batch, ids, owner);
    batch.deleteRows(QStringLiteral("Item"), QStringLiteral("uuid IN (%1) AND userId IS ?").arg(list.sql), args);
    batch.deleteRows(QStringLiteral("Book"), QStringLiteral("id IN (%1) AND userId IS ?").arg(list.sql), args);
    batch.deleteRows(QStringLiteral("ServerPictures"), QStringLiteral("bookId IN (%1) AND userId IS ?").arg(list.sql),
                     args);
    co_await batch.commit();
    // Folders go once the rows are gone: a stop in between leaves at worst
    // an unused folder, never a book whose files are missing. The account's
    // own files of its copies go in any case.
    for (const QString &id : ids) {
        BookCopyFiles::remove(id, owner);
        if (!kept.contains(id))
            BookFolderTree::removeBookFolder(id);
    }
}

void SynchronizationService::clearPendingStatuses(DbBatch &batch, const QString &bookId)
{
    batch.execute(QStringLiteral("DELETE FROM Section WHERE bookId = ? AND status = -1"), {bookId});
    batch.execute(QStringLiteral("UPDATE Section SET status = 0 WHERE bookId = ? AND status = 1"), {bookId});
    batch.execute(QStringLiteral("DELETE FROM File WHERE id IN (SELECT id FROM Attachment WHERE bookId = ? AND status = -1)"),
                  {bookId});
    batch.execute(
        QStringLiteral("DELETE FROM Headline WHERE id IN (SELECT id FROM Attachment WHERE bookId = ? AND status = -1)"),
        {bookId});
    batch.execute(QStringLiteral("DELETE FROM Attachment WHERE bookId = ? AND status = -1"), {bookId});
    batch.execute(QStringLiteral("UPDATE Attachment SET status = 0 WHERE bookId = ? AND status = 1"), {bookId});
}
