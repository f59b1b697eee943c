// The Book, Section, Attachment, File and Headline tables: writing book rows
// and reading whole book trees back.
#include "books/store/sqlite_service.h"
#include "base/search_text.h"

#include "books/book_folder_tree.h"
#include "books/store/books_schema.h"
#include "account/current_user.h"
#include "sqlite/statement_row_reader.h"
#include "books/map_view.h"
#include "base/format_util.h"
#include "base/log.h"
#include "base/workers/worker_task.h"

#include <QCoroTimer>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

QVariant optionalText(const std::optional<QString> &value) { return value ? QVariant(*value) : QVariant(); }

// Rejects column names that are not columns of the table, so a map handed in
// by a caller can only ever set values.
void requireColumns(const DbRow &values, const QSet<QString> &columns, const char *table)
{
    for (const auto &entry : values) {
        if (!columns.contains(entry.first))
            throw AppError(QStringLiteral("\"%1\" is not a column of %2").arg(entry.first, QLatin1String(table)));
    }
}

// Sorted like the trees themselves, so trees read slice by slice come out
// in one order.
const QString kBooksOfUser = QStringLiteral("SELECT id FROM Book WHERE userId IS ? ORDER BY id");

// Whole trees are read this many books at a time, with a turn of the event
// loop between slices: a library of thousands of books (a hundred thousand
// items) read at once holds the window still for over half a second; a
// slice takes a few ms.
constexpr qsizetype kTreeSlice = 40;
// Workers that read the slices of a large library at once.
constexpr qsizetype kTreeWorkers = 4;

} // namespace

// ---- shared writers ----

QCoro::Task<> SQLIteService::_insertRow(QString table, DbRow row, ConflictAlgorithm conflict)
{
    SqliteDatabase *db = co_await database();
    SqliteTransaction tx(*db);
    db->execute(DbBatch::insertSql(table, row, conflict), row.values());
    tx.commit();
}

QCoro::Task<> SQLIteService::_updateRow(QString table, DbRow row, QString keyColumn, QVariant keyValue)
{
    return _updateRowWhere(std::move(table), std::move(row),
                           SqliteDatabase::quoteIdentifier(keyColumn) + QStringLiteral(" = ?"), {std::move(keyValue)});
}

QCoro::Task<> SQLIteService::_updateRowWhere(QString table, DbRow row, QString where, QVariantList whereArgs)
{
    SqliteDatabase *db = co_await database();
    if (row.isEmpty())
        co_return;
    QVariantList args = row.values();
    args << whereArgs;
    SqliteTransaction tx(*db);
    db->execute(DbBatch::updateSql(table, row, where), args);
    tx.commit();
}

// ---- reading books ----

QCoro::Task<std::vector<BookPtr>> SQLIteService::getBooks(std::optional<QString> userId)
{
    SqliteDatabase *db = co_await database();
    // Given id, else the signed-in user's; with neither, the rows without an
    // account (a null parameter makes "IS ?" select them).
    QVariant who;
    if (userId)
        who = *userId;
    else if (const auto signedIn = CurrentUser::signedInId())
        who = *signedIn;
    std::vector<BookPtr> books;
    for (const DbRow &row : db->query(QStringLiteral("SELECT * FROM Book WHERE userId IS ?"), {who}))
        books.push_back(Book::fromDBJson(row));
    co_return books;
}

QCoro::Task<std::vector<BookPtr>> SQLIteService::getBookBeans(std::optional<QString> userId)
{
    SqliteDatabase *db = co_await database();
    const std::optional<QString> who = userId ? userId : CurrentUser::signedInId();
    if (!who)
        co_return std::vector<BookPtr>();
    QStringList ids;
    for (const DbRow &row : db->query(kBooksOfUser, {*who}))
        ids << row.value(QStringLiteral("id")).toString();
    co_return co_await _bookTreesInSlices(ids);
}

QCoro::Task<std::vector<BookPtr>> SQLIteService::getBookBeanByIds(QStringList ids)
{
    ids.sort();
    co_return co_await _bookTreesInSlices(ids);
}

QCoro::Task<std::vector<BookPtr>> SQLIteService::_bookTreesInSlices(QStringList sortedIds)
{
    SqliteDatabase *first = co_await database();
    // More than one slice: read on workers, each through a connection of its
    // own, so the window never waits and the cores share the work (a library
    // of 150,000 items is mostly the making of its records, and on a fresh
    // process the memory they take). Those connections see what is committed;
    // a caller inside a transaction of the main connection must see its own
    // writes, so its reads stay there.
    if (sortedIds.size() > kTreeSlice && !first->inTransaction() && !first->isDamaged())
        co_return co_await _bookTreesOnWorkers(first->path(), std::move(sortedIds));
    std::vector<BookPtr> books;
    for (qsizetype start = 0; start < sortedIds.size(); start += kTreeSlice) {
        if (start > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // Asked again after each turn: operations queued meanwhile run first
        // on the one connection, in call order.
        SqliteDatabase *db = co_await database();
        std::vector<BookPtr> slice = _readTrees(*db, sortedIds.mid(start, kTreeSlice));
        books.insert(books.end(), std::make_move_iterator(slice.begin()), std::make_move_iterator(slice.end()));
    }
    co_return books;
}

QCoro::Task<std::vector<BookPtr>> SQLIteService::_bookTreesOnWorkers(QString path, QStringList sortedIds)
{
    // The slices are handed out one at a time from a shared counter, so a
    // worker that got small books takes more of them; each slice's books go
    // to the slice's own place, and the result keeps the order of the ids.
    struct Shared {
        QStringList ids;
        std::vector<std::vector<BookPtr>> slices;
        std::atomic<qsizetype> next = 0;
        std::mutex mutex;
        std::exception_ptr error;
    };
    auto shared = std::make_shared<Shared>();
    shared->slices.resize(size_t((sortedIds.size() + kTreeSlice - 1) / kTreeSlice));
    shared->ids = std::move(sortedIds);
    const qsizetype workers = std::clamp<qsizetype>(WorkerPools::pool(WorkerPool::Shared).maxThreadCount(), 1,
                                                    std::min<qsizetype>(kTreeWorkers, qsizetype(shared->slices.size())));
    auto work = [this, path, shared] {
        try {
            const std::unique_ptr<SqliteDatabase> reader = SqliteDatabase::open(path);
            reader->execScript(QStringLiteral("PRAGMA query_only = ON"));
            for (;;) {
                const qsizetype slice = shared->next.fetch_add(1);
                if (slice >= qsizetype(shared->slices.size()))
                    break;
                std::vector<BookPtr> books = _readTrees(*reader, shared->ids.mid(slice * kTreeSlice, kTreeSlice));
                shared->slices[size_t(slice)] = std::move(books);
            }
        } catch (...) {
            // The first failure is what the caller sees; the other workers
            // stop at their next slice.
            const std::lock_guard lock(shared->mutex);
            if (!shared->error)
                shared->error = std::current_exception();
            shared->next = qsizetype(shared->slices.size());
        }
    };
    std::vector<QCoro::Task<>> running;
    for (qsizetype i = 0; i < workers; ++i)
        running.push_back(onWorker<void>(work));
    for (QCoro::Task<> &worker : running)
        co_await worker;
    if (shared->error)
        std::rethrow_exception(shared->error);
    std::vector<BookPtr> books;
    books.reserve(size_t(shared->ids.size()));
    for (std::vector<BookPtr> &slice : shared->slices)
        books.insert(books.end(), std::make_move_iterator(slice.begin()), std::make_move_iterator(slice.end()));
    co_return books;
}

QCoro::Task<BookPtr> SQLIteService::getBookBean(QString bookId)
{
    const QStringList ids{bookId};
    const std::vector<BookPtr> books = co_await getBookBeanByIds(ids);
    BookPtr book;
    if (!books.empty())
        book = books.front();
    co_return book;
}

QCoro::Task<BookPtr> SQLIteService::getBookBeanOffLoop(QString bookId)
{
    SqliteDatabase *db = co_await database();
    // One slice, read on one worker through a connection of its own.
    QString path = db->path();
    QStringList ids{bookId};
    const std::vector<BookPtr> books = co_await _bookTreesOnWorkers(std::move(path), std::move(ids));
    BookPtr book;
    if (!books.empty())
        book = books.front();
    co_return book;
}

std::vector<BookPtr> SQLIteService::_readTrees(SqliteDatabase &db, const QStringList &ids)
{
    // The queries of one read see one state of the file: a commit landing
    // between them (the batch writer's, or any while this runs on a worker)
    // would give sections of one state and items of another.
    if (db.inTransaction())
        return _bookTrees(db, ids);
    db.execScript(QStringLiteral("BEGIN"));
    try {
        std::vector<BookPtr> books = _bookTrees(db, ids);
        db.execScript(QStringLiteral("COMMIT"));
        return books;
    } catch (...) {
        try {
            db.execScript(QStringLiteral("ROLLBACK"));
        } catch (...) {
            // The error that stopped the read is the one that matters.
        }
        throw;
    }
}

std::vector<BookPtr> SQLIteService::_bookTrees(SqliteDatabase &db, const QStringList &ids)
{
    std::vector<BookPtr> books;
    if (ids.isEmpty())
        return books;
    const SqliteDatabase::InList list = SqliteDatabase::inList(ids);
    const QVariantList &params = list.params;
    const QString &in = list.sql;

    // Three queries: 1. the books, 2. their sections, both sorted so that
    // one walk joins them, 3. the items of all of them, joined to their
    // sections by id. Records are read column by column straight from the
    // statements (no row map, no QVariant per value), texts repeated from
    // the row before shared rather than decoded again.
    books.reserve(static_cast<size_t>(ids.size()));
    {
        SqliteStatement stmt = db.prepare(QStringLiteral("SELECT * FROM Book WHERE id IN (%1) ORDER BY id").arg(in));
        stmt.bindAll(params);
        stmt.setReuseRepeatedTexts(true);
        const StatementRowReader book(stmt, Book::dbColumns());
        while (stmt.step())
            books.push_back(Book::fromDBRow(book));
    }
    std::vector<SectionsPtr> sections;
    {
        SqliteStatement stmt = db.prepare(
            QStringLiteral("SELECT * FROM Section WHERE bookId IN (%1) ORDER BY bookId, manualOrder, id").arg(in));
        stmt.bindAll(params);
        stmt.setReuseRepeatedTexts(true);
        const StatementRowReader section(stmt, Sections::dbColumns());
        while (stmt.step())
            sections.push_back(Sections::fromDBRow(section));
    }

    // The walk: each book takes the sections at the front while they are its
    // own.
    size_t s = 0;
    for (const BookPtr &book : books) {
        while (s < sections.size() && sections[s]->bookId == book->id)
            book->sections->push_back(sections[s++]);
    }
    // Sections the walk passed over (sorted differently from the books)
    // go to their book when it is part of the result; others are dropped.
    if (s < sections.size()) {
        QHash<QString, Book *> bookById;
        for (const BookPtr &book : books)
            bookById.insert(book->id.value_or(QString()), book.get());
        for (size_t i = s; i < sections.size(); ++i) {
            if (Book *book = bookById.value(sections[i]->bookId.value_or(QString())))
                book->sections->push_back(sections[i]);
        }
    }
    // The items go to their section when that is part of the result (others
    // are dropped), then each section's items are put in their order.
    QHash<QString, Sections *> sectionById;
    sectionById.reserve(static_cast<qsizetype>(sections.size()));
    for (const BookPtr &book : books) {
        for (const SectionsPtr &section : *book->sections) {
            if (section->id)
                sectionById.insert(*section->id, section.get());
        }
    }
    // The items of all these books: a file item or a headline item per row;
    // an Attachment row with neither is part of no tree.
    static const QString attachmentColumns = QStringLiteral(
        "a.id AS id, a.bookId AS bookId, a.sectionId AS sectionId, a.manualOrder AS manualOrder, "
        "a.createTime AS createTime, a.updateTime AS updateTime, a.creatorFirstName AS creatorFirstName, "
        "a.creatorLastName AS creatorLastName, a.sectionTitle AS sectionTitle, a.status AS status, ");
    const QString items = QStringLiteral(
        "SELECT %1"
        "f.originalFileName AS originalFileName, f.previewTitle AS previewTitle, f.attachmentPath AS attachmentPath, "
        "f.isUploaded AS isUploaded, f.title AS title, f.attachmentType AS attachmentType, "
        "f.fileUpdateTime AS fileUpdateTime, f.fileSize AS fileSize, f.md5 AS md5, "
        "NULL AS headlineTitle, NULL AS headlineColor, NULL AS headlineDescription "
        "FROM File f JOIN Attachment a ON a.id = f.id WHERE f.bookId IN (%2) "
        "UNION ALL "
        "SELECT %1"
        "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
        "h.headlineTitle, h.headlineColor, h.headlineDescription "
        "FROM Headline h JOIN Attachment a ON a.id = h.id WHERE h.bookId IN (%2)")
                              .arg(attachmentColumns, in);
    {
        SqliteStatement stmt = db.prepare(items);
        stmt.bindAll(params + params);
        stmt.setReuseRepeatedTexts(true);
        // Each record takes its columns from the result by name.
        const StatementRowReader item(stmt, Attachments::dbColumns());
        const StatementRowReader file(stmt, File::dbColumns());
        const StatementRowReader headline(stmt, Headline::dbColumns());
        const int headlineTitle = stmt.columnIndex(QStringLiteral("headlineTitle"));
        const int originalFileName = stmt.columnIndex(QStringLiteral("originalFileName"));
        Sections *last = nullptr;
        while (stmt.step()) {
            AttachmentsPtr record = Attachments::fromDBRow(item);
            if (!stmt.isNull(headlineTitle))
                record->headline = Headline::fromDBRow(headline);
            else if (!stmt.isNull(originalFileName))
                record->file = File::fromDBRow(file);
            if (!record->sectionId)
                continue;
            if (!last || *last->id != *record->sectionId)
                last = sectionById.value(*record->sectionId);
            if (last)
                last->attachments.push_back(std::move(record));
        }
    }

    for (const BookPtr &book : books) {
        for (const SectionsPtr &section : *book->sections) {
            // No order sorts first, as SQLite sorts NULL. Items mostly come
            // in their order already: those need no sort (nor its buffer).
            const auto byOrder = [](const AttachmentsPtr &a, const AttachmentsPtr &b) {
                return a->manualOrder < b->manualOrder;
            };
            if (!std::is_sorted(section->attachments.begin(), section->attachments.end(), byOrder))
                std::stable_sort(section->attachments.begin(), section->attachments.end(), byOrder);
        }
    }

    // The map view of each book, from its folder. A book whose id names no
    // folder has none; one whose map view file cannot be read loads without
    // it (the log says why) rather than keeping every other book from the
    // list.
    for (const BookPtr &book : books) {
        if (!book->id || !BookFolderTree::bookFolder(*book->id))
            continue;
        QString error;
        book->mapView = MapViewService::load(*book, &error);
        if (!book->mapView && !error.isEmpty())
            Log::writeLogLine(QStringLiteral("Book %1 loads without its map view: %2").arg(*book->id, error));
    }
    return books;
}

QCoro::Task<QMap<QString, BookOrderAndDownload>> SQLIteService::getBooksManualOrderAndDownload(QStringList ids)
{
    QMap<QString, BookOrderAndDownload> out;
    if (ids.isEmpty())
        co_return out;
    SqliteDatabase *db = co_await database();
    const SqliteDatabase::InList list = SqliteDatabase::inList(ids);
    const QList<DbRow> rows =
        db->query(QStringLiteral("SELECT id, manualOrder, download FROM Book WHERE id IN (%1)").arg(list.sql), list.params);
    for (const DbRow &row : rows) {
        BookOrderAndDownload entry;
        if (!row.isNull(QStringLiteral("manualOrder")))
            entry.manualOrder = row.value(QStringLiteral("manualOrder")).toLongLong();
        const QVariant download = row.value(QStringLiteral("download"));
        entry.download = download.typeId() == QMetaType::LongLong && download.toLongLong() == 1;
        out.insert(row.value(QStringLiteral("id")).toString(), entry);
    }
    co_return out;
}

QCoro::Task<QMap<QString, int>> SQLIteService::getBookPermission()
{
    SqliteDatabase *db = co_await database();
    QMap<QString, int> out;
    for (const DbRow &row :
         db->query(QStringLiteral("SELECT id, permission FROM Book WHERE userId IS ?"), {_getUserId()})) {
        const QVariant permission = row.value(QStringLiteral("permission"));
        if (permission.typeId() != QMetaType::LongLong)
            throw AppError(QStringLiteral("Book %1 has no permission").arg(row.value(QStringLiteral("id")).toString()));
        out.insert(row.value(QStringLiteral("id")).toString(), static_cast<int>(permission.toLongLong()));
    }
    co_return out;
}

QCoro::Task<std::vector<BookPtr>> SQLIteService::getBooksBySearch(QString text)
{
    SqliteDatabase *db = co_await database();
    const QString folded = SearchText::fold(text);
    QStringList ids;
    for (const DbRow &row : db->query(QStringLiteral("SELECT id FROM Book WHERE userId IS ? AND "
                                                     "(search_has(bookDescription, ?) OR search_has(title, ?))"),
                                      {_getUserId(), folded, folded}))
        ids << row.value(QStringLiteral("id")).toString();
    co_return _readTrees(*db, ids);
}

// ---- writing books ----

QCoro::Task<> SQLIteService::insertBook(BookPtr book, int manualOrder)
{
    book->manualOrder = manualOrder;
    co_await updateBookManualOrder(book, true);
    SqliteDatabase *db = co_await database();
    const DbRow row = book->toDBJson();
    SqliteTransaction tx(*db);
    // Another account's copy of this book waits parked, with its changes.
    parkOtherCopiesNow(*db, optionalText(book->id).toString(), _getUserId());
    const bool ownRow = db->queryValue(QStringLiteral("SELECT 1 FROM Book WHERE id = ? AND userId IS ?"),
                                       {optionalText(book->id), _getUserId()})
                            .has_value();
    if (!ownRow) {
        // A row with this id may exist (under another account): it is
        // updated in place, never deleted and re-inserted, which would take
        // its sections and items with it.
        db->execute(DbBatch::insertSql(QStringLiteral("Book"), row, ConflictAlgorithm::Replace), row.values());
    } else {
        QVariantList args = row.values();
        args << optionalText(book->id);
        db->execute(DbBatch::updateSql(QStringLiteral("Book"), row, QStringLiteral("id = ?")), args);
    }
    tx.commit();
}

QCoro::Task<> SQLIteService::updateBookManualOrder(BookPtr book, bool insert)
{
    SqliteDatabase *db = co_await database();
    const QVariant order = book->manualOrder ? QVariant(*book->manualOrder) : QVariant();
    if (insert) {
        db->execute(QStringLiteral("UPDATE Book SET manualOrder = manualOrder + 1 WHERE userId IS ? AND manualOrder >= ?"),
                    {_getUserId(), order});
    } else {
        db->execute(QStringLiteral("UPDATE Book SET manualOrder = ? WHERE id = ?"), {order, optionalText(book->id)});
    }
}

QCoro::Task<> SQLIteService::updateBook(BookPtr book)
{
    return _updateRow(QStringLiteral("Book"), book->toDBJson(), QStringLiteral("id"), optionalText(book->id));
}

QCoro::Task<> SQLIteService::updateBookTime(QString bookId, QString time)
{
    return _updateRow(QStringLiteral("Book"), DbRow{{QStringLiteral("updateTime"), time}}, QStringLiteral("id"),
                      bookId);
}

QCoro::Task<> SQLIteService::updateBookWithValues(QString bookId, DbRow values)
{
    requireColumns(values, BooksSchema::bookColumns(), "Book");
    co_await _updateRow(QStringLiteral("Book"), values, QStringLiteral("id"), bookId);
}

QCoro::Task<> SQLIteService::deleteBook(BookPtr book)
{
    SqliteDatabase *db = co_await database();
    SqliteTransaction tx(*db);
    db->execute(QStringLiteral("DELETE FROM Book WHERE id = ?"), {optionalText(book->id)});
    tx.commit();
}

QCoro::Task<> SQLIteService::deleteBooksById(QStringList ids)
{
    SqliteDatabase *db = co_await database();
    if (ids.isEmpty())
        co_return;
    SqliteTransaction tx(*db);
    const SqliteDatabase::InList list = SqliteDatabase::inList(ids);
    db->execute(QStringLiteral("DELETE FROM Book WHERE id IN (%1)").arg(list.sql), list.params);
    tx.commit();
}

// ---- sections ----

QCoro::Task<> SQLIteService::insertSection(SectionsPtr section)
{
    SqliteDatabase *db = co_await database();
    if (!section->manualOrder)
        section->manualOrder = 0;
    SqliteTransaction tx(*db);
    db->execute(QStringLiteral("UPDATE Section SET manualOrder = manualOrder + 1 WHERE bookId = ? AND manualOrder >= ?"),
                {optionalText(section->bookId), *section->manualOrder});
    const DbRow row = section->toDBJson();
    const bool exists = db->queryValue(QStringLiteral("SELECT 1 FROM Section WHERE id = ?"), {optionalText(section->id)})
                            .has_value();
    if (!exists) {
        db->execute(DbBatch::insertSql(QStringLiteral("Section"), row, ConflictAlgorithm::None), row.values());
    } else {
        QVariantList args = row.values();
        args << optionalText(section->id);
        db->execute(DbBatch::updateSql(QStringLiteral("Section"), row, QStringLiteral("id = ?")), args);
    }
    tx.commit();
}

QCoro::Task<> SQLIteService::updateSection(SectionsPtr section)
{
    return _updateRow(QStringLiteral("Section"), section->toDBJson(), QStringLiteral("id"), optionalText(section->id));
}

QCoro::Task<std::vector<SectionsPtr>> SQLIteService::getBookmarkSections()
{
    SqliteDatabase *db = co_await database();
    std::vector<SectionsPtr> sections;
    for (const DbRow &row : db->query(QStringLiteral("SELECT * FROM Section WHERE bookMarkColor IS NOT NULL AND "
                                                     "bookId IN (SELECT id FROM Book WHERE userId IS ?)"),
                                      {_getUserId()}))
        sections.push_back(Sections::fromDBJson(row));
    for (const SectionsPtr &section : sections) {
        section->attachments = co_await getAttachmentsFromSectionId(section->id.value_or(QString()));
        for (const AttachmentsPtr &item : section->attachments) {
            const QString id = item->id.value_or(QString());
            item->headline = co_await getHeadlineFromId(id);
            if (!item->headline)
                item->file = co_await getFileFromId(id);
        }
    }
    co_return sections;
}

QCoro::Task<std::vector<BookPtr>> SQLIteService::deleteBookmarks(std::vector<SectionsPtr> sections)
{
    SqliteDatabase *db = co_await database();
    const QString now = FormatUtil::getTimeFormat();
    QStringList bookIds;
    for (const SectionsPtr &section : sections) {
        section->bookMarkText.reset();
        section->bookMarkColor.reset();
        section->updateTime = now;
        const DbRow row = section->toDBJson();
        QVariantList args = row.values();
        args << optionalText(section->id);
        db->execute(DbBatch::updateSql(QStringLiteral("Section"), row, QStringLiteral("id = ?")), args);
        db->execute(QStringLiteral("UPDATE Book SET updateTime = ? WHERE id = ?"), {now, optionalText(section->bookId)});
        if (section->bookId && !bookIds.contains(*section->bookId))
            bookIds << *section->bookId;
    }
    std::vector<BookPtr> books;
    for (const QString &id : bookIds) {
        BookPtr book = co_await getBookBean(id);
        if (book)
            books.push_back(std::move(book));
    }
    co_return books;
}

QCoro::Task<std::vector<SectionsPtr>> SQLIteService::getSectionsBySearch(QString text)
{
    SqliteDatabase *db = co_await database();
    const QString pattern = SearchText::fold(text);
    const QList<DbRow> rows = db->query(
        QStringLiteral("SELECT s.id AS id, s.title AS title, s.bookId AS bookId, s.bookTitle AS bookTitle, "
                       "s.sectionDescription AS sectionDescription, s.manualOrder AS manualOrder, s.status AS status, "
                       "s.createTime AS createTime, s.updateTime AS updateTime, "
                       "s.creatorFirstName AS creatorFirstName, s.creatorLastName AS creatorLastName, "
                       "s.bookMarkText AS bookMarkText, s.bookMarkColor AS bookMarkColor, s.url AS url "
                       "FROM Section s "
                       "WHERE s.bookId IN (SELECT id FROM Book WHERE userId IS ?) "
                       // Sections and items deleted here stay in the store
                       // until they are uploaded; they are no results.
                       "AND s.status IS NOT -1 "
                       "AND (search_has(s.title, ?) OR search_has(s.sectionDescription, ?) "
                       "OR search_has(s.bookMarkText, ?) "
                       "OR EXISTS (SELECT 1 FROM Attachment a WHERE a.sectionId = s.id AND a.status IS NOT -1 "
                       "AND search_has(a.sectionTitle, ?)) "
                       "OR EXISTS (SELECT 1 FROM Headline h WHERE h.sectionId = s.id "
                       "AND NOT EXISTS (SELECT 1 FROM Attachment d WHERE d.id = h.id AND d.status = -1) "
                       "AND (search_has(h.headlineDescription, ?) OR search_has(h.headlineTitle, ?)))) "
                       "ORDER BY s.id"),
        {_getUserId(), pattern, pattern, pattern, pattern, pattern, pattern});
    std::vector<SectionsPtr> sections;
    for (const DbRow &row : rows)
        sections.push_back(Sections::fromDBJson(row));
    co_return sections;
}

// ---- items ----

QCoro::Task<> SQLIteService::insertAttachment(AttachmentsPtr attachment)
{
    return _insertRow(QStringLiteral("Attachment"), attachment->toDBJson(), ConflictAlgorithm::Replace);
}

QCoro::Task<> SQLIteService::insertFile(FilePtr file)
{
    return _insertRow(QStringLiteral("File"), file->toDBJson(), ConflictAlgorithm::Replace);
}

QCoro::Task<> SQLIteService::insertHeadline(HeadlinePtr headline)
{
    return _insertRow(QStringLiteral("Headline"), headline->toDBJson(), ConflictAlgorithm::Replace);
}

QCoro::Task<> SQLIteService::updateAttachment(AttachmentsPtr attachment)
{
    return _updateRow(QStringLiteral("Attachment"), attachment->toDBJson(), QStringLiteral("id"),
                      optionalText(attachment->id));
}

QCoro::Task<> SQLIteService::updateFile(FilePtr file)
{
    return _updateRow(QStringLiteral("File"), file->toDBJson(), QStringLiteral("id"), optionalText(file->id));
}

QCoro::Task<> SQLIteService::updateHeadline(HeadlinePtr headline)
{
    return _updateRow(QStringLiteral("Headline"), headline->toDBJson(), QStringLiteral("id"),
                      optionalText(headline->id));
}

QCoro::Task<> SQLIteService::updateAttachmentWithValue(QString attachmentId, DbRow values)
{
    requireColumns(values, BooksSchema::attachmentColumns(), "Attachment");
    co_await _updateRow(QStringLiteral("Attachment"), values, QStringLiteral("id"), attachmentId);
}

QCoro::Task<> SQLIteService::updateAttachmentStatus(int status, QStringList ids)
{
    SqliteDatabase *db = co_await database();
    if (ids.isEmpty())
        co_return;
    const SqliteDatabase::InList list = SqliteDatabase::inList(ids);
    QVariantList args{status};
    args += list.params;
    db->execute(QStringLiteral("UPDATE Attachment SET status = ? WHERE id IN (%1)").arg(list.sql), args);
}

QCoro::Task<std::vector<AttachmentsPtr>> SQLIteService::getAttachmentsFromSectionId(QString sectionId)
{
    SqliteDatabase *db = co_await database();
    std::vector<AttachmentsPtr> out;
    for (const DbRow &row :
         db->query(QStringLiteral("SELECT * FROM Attachment WHERE sectionId = ? ORDER BY manualOrder"), {sectionId}))
        out.push_back(Attachments::fromDBJson(row));
    co_return out;
}

QCoro::Task<FilePtr> SQLIteService::getFileFromId(QString id)
{
    SqliteDatabase *db = co_await database();
    const auto row = db->queryFirst(QStringLiteral("SELECT * FROM File WHERE id = ?"), {id});
    FilePtr file;
    if (row)
        file = File::fromDBJson(*row);
    co_return file;
}

QCoro::Task<HeadlinePtr> SQLIteService::getHeadlineFromId(QString id)
{
    SqliteDatabase *db = co_await database();
    const auto row = db->queryFirst(QStringLiteral("SELECT * FROM Headline WHERE id = ?"), {id});
    HeadlinePtr headline;
    if (row)
        headline = Headline::fromDBJson(*row);
    co_return headline;
}

QCoro::Task<std::vector<FilePtr>> SQLIteService::_filesOffLoop(QString sql, QVariantList args)
{
    SqliteDatabase *db = co_await database();
    if (db->inTransaction()) {
        // Its own writes are not committed yet: read where they are.
        std::vector<FilePtr> out;
        for (const DbRow &row : db->query(sql, args))
            out.push_back(File::fromDBJson(row));
        co_return out;
    }
    auto read = [path = db->path(), sql, args] {
        const std::unique_ptr<SqliteDatabase> reader = SqliteDatabase::openForReading(path);
        std::vector<FilePtr> out;
        for (const DbRow &row : reader->query(sql, args))
            out.push_back(File::fromDBJson(row));
        return out;
    };
    std::vector<FilePtr> files = co_await onWorker<std::vector<FilePtr>>(std::move(read));
    co_return files;
}

QCoro::Task<std::vector<FilePtr>> SQLIteService::getFilesForUser()
{
    QString sql = QStringLiteral("SELECT * FROM File WHERE bookId IN (SELECT id FROM Book WHERE userId IS ?)");
    QVariantList args{_getUserId()};
    std::vector<FilePtr> files = co_await _filesOffLoop(std::move(sql), std::move(args));
    co_return files;
}

QCoro::Task<std::vector<FilePtr>> SQLIteService::getLiveFilesForUser()
{
    QString sql = QStringLiteral("SELECT f.* FROM File f LEFT JOIN Attachment a ON a.id = f.id "
                                 "LEFT JOIN Section s ON s.id = a.sectionId "
                                 "WHERE f.bookId IN (SELECT id FROM Book WHERE userId IS ?) "
                                 "AND a.status IS NOT -1 AND s.status IS NOT -1");
    QVariantList args{_getUserId()};
    std::vector<FilePtr> files = co_await _filesOffLoop(std::move(sql), std::move(args));
    co_return files;
}

QCoro::Task<> SQLIteService::setFileUploaded(QString fileId)
{
    SqliteDatabase *db = co_await database();
    SqliteTransaction tx(*db);
    db->execute(QStringLiteral("UPDATE File SET isUploaded = 1 WHERE id = ?"), {fileId});
    tx.commit();
}

QCoro::Task<> SQLIteService::setFileMd5(QString fileId, QString md5)
{
    SqliteDatabase *db = co_await database();
    SqliteTransaction tx(*db);
    db->execute(QStringLiteral("UPDATE File SET md5 = ? WHERE id = ?"), {md5, fileId});
    tx.commit();
}
