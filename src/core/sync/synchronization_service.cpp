#include "sync/synchronization_service.h"

#include "db/book_folder_tree.h"
#include "db/current_user.h"
#include "db/db_batch.h"
#include "db/sqlite_service.h"
#include "http/api_service.h"
#include "model/attachments.h"
#include "model/file.h"
#include "model/headline.h"
#include "model/sections.h"
#include "util/async.h"
#include "util/file_util.h"
#include "util/format_util.h"

#include <QCoroTimer>
#include <QDebug>
#include <QElapsedTimer>

namespace {
SynchronizationService *g_instance = nullptr;

void logLine(const QString &line)
{
    FileUtil::writeString(FormatUtil::getTimeFormat() + QStringLiteral("\t\tsync: ") + line);
}
} // namespace

SynchronizationService &SynchronizationService::getInstance()
{
    if (!g_instance) {
        g_instance = new SynchronizationService();
        g_instance->initialised = true;
    }
    return *g_instance;
}

void SynchronizationService::resetInstanceForTests()
{
    // The old instance may still be referenced by tasks finishing; it is
    // detached, not deleted, so they stay valid.
    if (g_instance)
        g_instance->clearQueues();
    g_instance = nullptr;
}

QCoro::Task<> SynchronizationService::synchronizeWithServer()
{
    QElapsedTimer timer;
    timer.start();
    const std::optional<QString> userId = CurrentUser::signedInId();
    if (!userId)
        co_return;
    auto &db = SQLIteService::getInstance();
    std::vector<BookUploadRequest> requests;
    try {
        const std::optional<QString> since = co_await db.getLastFetch();
        // The next run asks from the moment before this request, so a change
        // the server makes while this run is under way is fetched again.
        const QString fetchTime = FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc());
        BookRequestBean query;
        query.since = since;
        std::optional<std::vector<ResponseBookBean>> reply =
            co_await ApiService::_getInstance().getAllBooksOptimized(query);
        qDebug() << "sync checkpoint getBook" << timer.elapsed();
        if (!reply)
            co_return;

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
            if (!item.metadata) {
                // Listed, but its record could not be read: still shared, so
                // the local copy stays.
                if (item.ownerId != *userId)
                    sharedUuids << uuid;
                continue;
            }
            item.metadata->userId = *userId;
            item.metadata->ownerId = item.ownerId;
            item.metadata->permission = item.permission.value_or(15);
            serverBooks.push_back(item);
            if (item.ownerId != *userId)
                sharedUuids << uuid;
        }

        if (deleteLocalQuestionBooks)
            co_await deleteLocalQuestionBooks(questionBooksToDelete);
        const QStringList notShared = co_await db.getNotSharedItems(sharedUuids);
        for (const QString &id : notShared)
            if (!booksToDelete.contains(id))
                booksToDelete << id;
        co_await deleteBooks(booksToDelete);
        if (syncQuestionBooks)
            co_await syncQuestionBooks(serverQuestionBooks, since);
        qDebug() << "sync checkpoint delete" << timer.elapsed();

        const QMap<QString, ResponseBookDBBean> indexed = co_await db.getItems();
        std::map<QString, ResponseBookDBBean> items(indexed.toStdMap());
        std::vector<BookPtr> localBooks = co_await db.getBookBeans();
        ServerMap serverMap = co_await getServerBooks(std::move(items), std::move(serverBooks));
        qDebug() << "sync checkpoint getserverbooks" << timer.elapsed();

        requests = co_await getUploadList(serverMap, std::move(localBooks));
        qDebug() << "sync checkpoint mergeBooks" << timer.elapsed();

        // Written last: every merge this fetch asked for is committed, so a
        // run stopped before this point is redone in full by the next one.
        if (!reply->empty()) {
            DbBatch batch = co_await db.getBatch();
            batch.execute(QStringLiteral("UPDATE User SET lastFetch = ? WHERE userId IS ?"), {fetchTime, *userId});
            co_await batch.commit();
        }
        releaseOffLoop(std::move(reply), std::move(serverMap));
    } catch (const std::exception &e) {
        logLine(QStringLiteral("run stopped: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    fireAndForget(uploadBooks(std::move(requests)));
    if (startSearchIndexForPdfs)
        startSearchIndexForPdfs();
}

QCoro::Task<SynchronizationService::ServerMap> SynchronizationService::getServerBooks(
    std::map<QString, ResponseBookDBBean> items, std::vector<ResponseBookBean> serverBooks)
{
    ServerMap map;
    for (ResponseBookBean &item : serverBooks) {
        const QString uuid = item.uuid.value_or(QString());
        auto row = items.find(uuid);
        ServerEntry entry;
        entry.fromReply = true;
        if (row != items.end() && row->second.baseRevision == item.baseRevision) {
            // Unchanged since the last merge: only the permission is fresh.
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

void SynchronizationService::writeItemRow(DbBatch &batch, const ResponseBookBean &item)
{
    ResponseBookDBBean row;
    row.uuid = item.uuid;
    row.deleted = item.deleted.value_or(false);
    row.createTime = item.createTime;
    row.updateTime = item.updateTime;
    row.ownerId = item.ownerId;
    row.userId = CurrentUser::id();
    row.baseRevision = item.baseRevision;
    batch.insert(QStringLiteral("Item"), row.toDBJson(), ConflictAlgorithm::Replace);
}

BookUploadRequest SynchronizationService::requestFor(const Book &merged, qint64 baseRevision,
                                                     const std::optional<QString> &updateTime)
{
    BookUploadRequest::Args args;
    args.metatype = 1;
    args.baseRevision = baseRevision;
    return BookUploadRequest(false, QString::fromStdString(merged.toJson().dump()), updateTime, merged.id, args);
}

QCoro::Task<std::vector<BookUploadRequest>> SynchronizationService::getUploadList(ServerMap &serverMap,
                                                                                 std::vector<BookPtr> localBooks)
{
    auto &db = SQLIteService::getInstance();
    std::vector<BookUploadRequest> requests;

    // Phase one: every local book, merged in chunks.
    for (size_t start = 0; start < localBooks.size(); start += kChunkSize) {
        DbBatch batch = co_await db.getBatch();
        const size_t end = std::min(localBooks.size(), start + kChunkSize);
        for (size_t i = start; i < end; ++i) {
            BookPtr local = localBooks[i];
            const QString id = local->id.value_or(QString());
            std::optional<ServerEntry> entry;
            if (auto it = serverMap.find(id); it != serverMap.end()) {
                entry = std::move(it->second);
                serverMap.erase(it);
            }
            // Read before the merge, which drops deleted rows and may hand
            // back the server's record.
            const bool pending = hasPendingChanges(*local);
            const std::optional<QString> localUpdate = local->updateTime;
            BookPtr serverBook = entry ? entry->item.metadata : nullptr;
            if (entry) {
                if (entry->writeIndex)
                    writeItemRow(batch, entry->item);
                else if (entry->fromReply && entry->item.permission)
                    batch.update(QStringLiteral("Book"), DbRow{{QStringLiteral("permission"), *entry->item.permission}},
                                 QStringLiteral("id = ?"), {id});
            }
            BookPtr merged = co_await _mergeBook(local, serverBook, batch);
            if (!local->isCanSync)
                continue;
            if (!entry) {
                requests.push_back(requestFor(*merged, 0, merged->updateTime));
                continue;
            }
            const qint64 base = entry->item.baseRevision.value_or(0);
            if (!serverBook) {
                const bool newer = localUpdate && entry->item.updateTime
                    && FormatUtil::parseServerTime(*localUpdate) > FormatUtil::parseServerTime(*entry->item.updateTime);
                // Rows a merge kept as changed or deleted go out until the
                // server accepts them, even when no later edit moved the
                // book's time (the server's record may have won the merge).
                const bool mayEdit = !entry->item.permission || (*entry->item.permission & 2);
                if (newer || (pending && mayEdit))
                    requests.push_back(requestFor(*merged, base, merged->updateTime));
                continue;
            }
            if (!(entry->item.permission.value_or(serverBook->permission) & 2))
                continue;
            if (localUpdate && serverBook->updateTime
                && FormatUtil::parseServerTime(*localUpdate) < FormatUtil::parseServerTime(*serverBook->updateTime))
                continue;
            if (merged->toJson().dump() == serverBook->toJson().dump()) {
                // The server already holds exactly what the local side has.
                if (pending)
                    clearPendingStatuses(batch, id);
                continue;
            }
            requests.push_back(requestFor(*merged, base, merged->updateTime));
        }
        co_await batch.commit();
        if (end < localBooks.size())
            co_await QCoro::sleepFor(chunkPause);
    }

    // Phase two: books only the server has. The manual order of the user's
    // books is shifted once per chunk; the book inserted last comes first.
    std::vector<ServerEntry *> serverOnly;
    for (auto &[uuid, entry] : serverMap)
        if (entry.item.metadata)
            serverOnly.push_back(&entry);
    for (size_t start = 0; start < serverOnly.size(); start += kChunkSize) {
        DbBatch batch = co_await db.getBatch();
        const size_t end = std::min(serverOnly.size(), start + kChunkSize);
        const int count = int(end - start);
        batch.execute(QStringLiteral("UPDATE Book SET manualOrder = manualOrder + ? WHERE userId IS ?"),
                      {count, CurrentUser::id()});
        for (size_t i = start; i < end; ++i) {
            writeItemRow(batch, serverOnly[i]->item);
            _insertServerBookToBatch(serverOnly[i]->item.metadata, batch, int(end - 1 - i));
        }
        co_await batch.commit();
        if (end < serverOnly.size())
            co_await QCoro::sleepFor(chunkPause);
    }

    // Phase three: deletions the server has not accepted yet.
    for (auto &[uuid, entry] : serverMap) {
        if (entry.item.metadata || !entry.item.deleted.value_or(false))
            continue;
        BookUploadRequest::Args args;
        args.metatype = 1;
        args.baseRevision = entry.item.baseRevision.value_or(0);
        requests.emplace_back(true, QString::fromStdString(entry.item.toJson().dump()), entry.item.updateTime,
                              entry.item.uuid, args);
    }
    releaseOffLoop(std::move(localBooks));
    co_return requests;
}

void SynchronizationService::_insertServerBookToBatch(const BookPtr &book, DbBatch &batch, int manualOrder)
{
    book->download = book->ownerId && book->ownerId == book->userId ? true : autoDownload();
    book->newBook = 2;
    book->manualOrder = manualOrder;
    batch.insert(QStringLiteral("Book"), book->toDBJson(), ConflictAlgorithm::Replace);
    const QString bookId = book->id.value_or(QString());
    int sectionPosition = 0;
    if (book->sections) {
        std::vector<SectionsPtr> kept;
        for (const auto &section : *book->sections) {
            if (section->status < 0)
                continue;
            section->manualOrder = sectionPosition++;
            writeSectionTree(bookId, book->download, *section, batch);
            kept.push_back(section);
        }
        book->sections = std::move(kept);
    }
    fireAndForget(_handleServerBookFiles(book));
}

void SynchronizationService::writeSectionTree(const QString &bookId, bool download, Sections &section, DbBatch &batch)
{
    section.bookId = bookId;
    batch.insert(QStringLiteral("Section"), section.toDBJson(), ConflictAlgorithm::Replace);
    const QString sectionId = section.id.value_or(QString());
    int itemPosition = 0;
    for (const auto &item : section.attachments) {
        item->bookId = bookId;
        item->sectionId = sectionId;
        item->manualOrder = itemPosition++;
        batch.insert(QStringLiteral("Attachment"), item->toDBJson(), ConflictAlgorithm::Replace);
        if (item->file) {
            item->file->bookId = bookId;
            item->file->sectionId = sectionId;
            batch.insert(QStringLiteral("File"), item->file->toDBJson(), ConflictAlgorithm::Replace);
            if (download)
                downloadFile(item->file);
        }
        if (item->headline) {
            item->headline->bookId = bookId;
            item->headline->sectionId = sectionId;
            batch.insert(QStringLiteral("Headline"), item->headline->toDBJson(), ConflictAlgorithm::Replace);
        }
    }
}

QCoro::Task<> SynchronizationService::_handleServerBookFiles(BookPtr book)
{
    if (book->coverUpdateTime)
        queueCoverDownload(*book);
    if (book->mapView) {
        saveMapView(*book);
        if (book->mapView->defaultImage == 0)
            downloadMapViewPicture(*book);
    }
    co_return;
}

QCoro::Task<> SynchronizationService::deleteBooks(QStringList ids)
{
    if (ids.isEmpty())
        co_return;
    DbBatch batch = co_await SQLIteService::getInstance().getBatch();
    QVariantList args;
    for (const QString &id : ids)
        args << id;
    const QString in = QStringLiteral("(") + SqliteDatabase::placeholders(ids.size()) + QStringLiteral(")");
    batch.deleteRows(QStringLiteral("Item"), QStringLiteral("uuid IN ") + in, args);
    batch.deleteRows(QStringLiteral("Book"), QStringLiteral("id IN ") + in, args);
    co_await batch.commit();
    // Folders go once the rows are gone: a stop in between leaves at worst
    // an unused folder, never a book whose files are missing.
    for (const QString &id : ids)
        BookFolderTree::removeBookFolder(id);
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
