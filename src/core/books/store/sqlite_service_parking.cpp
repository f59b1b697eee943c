// The copies of one book held by several accounts of this computer.
//
// books.db keeps one live copy per book id: the Book, Section, Attachment,
// File and Headline rows every query reads. When two accounts hold the same
// book (a book one of them shares with the other), the copy of the account
// that is not signed in waits in the Parked tables, whole and with its
// unsent changes, and becomes the live copy again as soon as that account
// uses the store. So every query keeps reading plain rows, and a
// synchronisation of one account never writes over the other's copy. The
// files a copy changes in place (its cover and map view) lie at an address
// of the copy's own (BookCopyFiles) and never move: parking and taking back
// move rows only, each in one transaction.
//
// Taking copies back runs off the event loop: the plan is read on a worker,
// the rows move in one batch on the store's writer.
// Meanwhile every operation of the store waits for it; until it succeeds,
// none that reads or writes books does anything for that account.
#include "books/store/sqlite_service.h"

#include "books/book_copy_files.h"
#include "books/store/books_schema.h"
#include "base/log.h"
#include "base/loading_manager.h"
#include "base/workers/worker_task.h"
#include "base/file_util.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QHash>
#include <QDir>
#include <QMap>
#include <QSet>

namespace {

using BooksSchema::BookTable;

// Statements that move every copy of `bookId` held by another account than
// `userId` out of the live tables into the parked ones (a copy parked
// earlier for that account is replaced by the newer live one).
QList<std::pair<QString, QVariantList>> parkingStatements(const QString &bookId, const QString &userId)
{
    QList<std::pair<QString, QVariantList>> out;
    static const QString otherHolder =
        QStringLiteral("SELECT COALESCE(userId, '') FROM Book WHERE id = ? AND userId IS NOT ?");
    for (const BookTable &t : BooksSchema::bookTables())
        out.append({QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND parkedFor IN (%3)")
                        .arg(t.parked, t.bookColumn, otherHolder),
                    {bookId, bookId, userId}});
    // Parked tables are made from the live ones: the same columns in the
    // same order, after the account's.
    for (const BookTable &t : BooksSchema::bookTables())
        out.append({QStringLiteral("INSERT INTO %1 SELECT (%3), * FROM %2 WHERE %4 = ? "
                                   "AND EXISTS (SELECT 1 FROM Book WHERE id = ? AND userId IS NOT ?)")
                        .arg(t.parked, t.table, otherHolder, t.bookColumn),
                    {bookId, userId, bookId, bookId, userId}});
    // The rows below the book go with it by the cascades.
    out.append({QStringLiteral("DELETE FROM Book WHERE id = ? AND userId IS NOT ?"), {bookId, userId}});
    return out;
}

// What taking an account's parked copies back does, read before it is done.
struct TakeBackPlan {
    // Every book parked for the account.
    QStringList parked;
    // Those whose parked copy becomes live: the account holds no live copy,
    // or its parked copy holds changes not sent yet (never dropped for a
    // live one, which the server still has).
    QStringList restore;
    // Those of them whose live copy is the account's own.
    QStringList replaced;
    // The live tables' columns.
    QHash<QString, QString> columns;
};

QString liveColumns(SqliteDatabase &db, const QString &table)
{
    QStringList names;
    for (const DbRow &row : db.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}))
        names << SqliteDatabase::quoteIdentifier(row.value(QStringLiteral("name")).toString());
    return names.join(QStringLiteral(", "));
}

TakeBackPlan readPlan(SqliteDatabase &db, const QString &userId)
{
    TakeBackPlan plan;
    SqliteTransaction tx(db);
    // A parked copy holds unsent changes when a section or item of it is
    // marked changed or deleted, a file of it has not gone up, or the book
    // changed after the revision the account last saw.
    const QList<DbRow> rows = db.query(
        QStringLiteral(
            "SELECT p.id AS id, "
            "EXISTS (SELECT 1 FROM Book b WHERE b.id = p.id AND b.userId IS p.parkedFor) AS ownLive, "
            "(EXISTS (SELECT 1 FROM ParkedSection s WHERE s.parkedFor = p.parkedFor AND s.bookId = p.id "
            "        AND s.status IS NOT 0) "
            " OR EXISTS (SELECT 1 FROM ParkedAttachment a WHERE a.parkedFor = p.parkedFor AND a.bookId = p.id "
            "        AND a.status IS NOT 0) "
            " OR EXISTS (SELECT 1 FROM ParkedFile f WHERE f.parkedFor = p.parkedFor AND f.bookId = p.id "
            "        AND f.isUploaded IS NOT 1) "
            " OR EXISTS (SELECT 1 FROM Item i WHERE i.uuid = p.id AND i.userId = p.parkedFor "
            "        AND p.updateTime > i.updateTime)) AS unsent "
            "FROM ParkedBook p WHERE p.parkedFor = ? ORDER BY p.id"),
        {userId});
    for (const DbRow &row : rows) {
        const QString id = row.value(QStringLiteral("id")).toString();
        // The rows come in id order: a book parked twice comes twice in a row.
        if (!plan.parked.isEmpty() && plan.parked.constLast() == id)
            continue;
        plan.parked << id;
        if (row.value(QStringLiteral("ownLive")).toBool() && !row.value(QStringLiteral("unsent")).toBool())
            continue;
        plan.restore << id;
        if (row.value(QStringLiteral("ownLive")).toBool())
            plan.replaced << id;
    }
    for (const BookTable &t : BooksSchema::bookTables())
        plan.columns.insert(t.table, liveColumns(db, t.table));
    tx.commit();
    return plan;
}

// Deletes every live row of these books, the rows below a book first, each
// table in one statement: the cascades and the item trigger of a book
// deleted first find each row on their own, a lookup per row.
void deleteLive(DbBatch &batch, const SqliteDatabase::InList &books)
{
    const QList<BookTable> &tables = BooksSchema::bookTables();
    for (auto t = tables.crbegin(); t != tables.crend(); ++t)
        batch.execute(QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)").arg(t->table, t->bookColumn, books.sql),
                      books.params);
}

// The statements that carry the plan out, as one batch.
void addTakeBack(DbBatch &batch, const TakeBackPlan &plan, const QString &userId)
{
    const SqliteDatabase::InList restore = SqliteDatabase::inList(plan.restore);
    const auto withUser = [&](const SqliteDatabase::InList &list, bool userFirst) {
        QVariantList args;
        if (userFirst)
            args << userId;
        args += list.params;
        if (!userFirst)
            args << userId;
        return args;
    };
    if (!plan.restore.isEmpty()) {
        // The account's own live copies that a parked one replaces.
        const SqliteDatabase::InList replaced = SqliteDatabase::inList(plan.replaced);
        if (!plan.replaced.isEmpty())
            deleteLive(batch, replaced);
        // The other accounts' live copies are parked in their place,
        // replacing what was parked for them before.
        for (const BookTable &t : BooksSchema::bookTables())
            batch.execute(QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3) AND parkedFor IS NOT ? AND parkedFor IN "
                                         "(SELECT COALESCE(b.userId, '') FROM Book b WHERE b.id = %1.%2)")
                              .arg(t.parked, t.bookColumn, restore.sql),
                          withUser(restore, false));
        for (const BookTable &t : BooksSchema::bookTables())
            batch.execute(QStringLiteral("INSERT INTO %1 SELECT (SELECT COALESCE(b.userId, '') FROM Book b "
                                         "WHERE b.id = x.%3), x.* FROM %2 x WHERE x.%3 IN (%4)")
                              .arg(t.parked, t.table, t.bookColumn, restore.sql),
                          restore.params);
        deleteLive(batch, restore);
        // The account's copies, in the order their foreign keys need.
        for (const BookTable &t : BooksSchema::bookTables())
            batch.execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 WHERE parkedFor = ? AND %4 IN (%5)")
                              .arg(t.table, plan.columns.value(t.table), t.parked, t.bookColumn, restore.sql),
                          withUser(restore, true));
    }
    // Nothing stays parked for the account: what was not restored was older
    // than its live copy.
    for (const BookTable &t : BooksSchema::bookTables())
        batch.execute(QStringLiteral("DELETE FROM %1 WHERE parkedFor = ?").arg(t.parked), {userId});
}

QString takeBackFailureText()
{
    return QCoreApplication::translate(
        "SQLIteService",
        "The books of this account could not be made ready after the other account's use, so they are neither "
        "shown nor synchronised for now. Nothing of them is lost; the program tries again at the next refresh.");
}

} // namespace

void SQLIteService::parkOtherCopies(DbBatch &batch, const QString &bookId, const QString &userId)
{
    for (const auto &[sql, args] : parkingStatements(bookId, userId))
        batch.execute(sql, args);
}

void SQLIteService::parkOtherCopiesNow(SqliteDatabase &db, const QString &bookId, const QString &userId)
{
    for (const auto &[sql, args] : parkingStatements(bookId, userId))
        db.execute(sql, args);
}

QCoro::Task<SqliteDatabase *> SQLIteService::_openDatabase()
{
    SqliteOpenState *state = _state.get();
    if (!state->done)
        co_await qCoro(state, &SqliteOpenState::finished);
    if (state->error)
        std::rethrow_exception(state->error);
    while (state->takingBack)
        co_await qCoro(state, &SqliteOpenState::takeBackFinished);
    co_return state->db.get();
}

QCoro::Task<SqliteDatabase *> SQLIteService::database()
{
    SqliteOpenState *state = _state.get();
    const quint64 before = state->takeBacks;
    SqliteDatabase *db = co_await _openDatabase();
    const QString userId = _getUserId();
    if (userId == QLatin1String("null") || userId.isEmpty())
        co_return db;
    // A take-back of this account that failed while this call waited for it
    // fails this call too; a later call tries again.
    if (state->takeBacks != before && state->takeBackFailedFor == userId)
        throw AppError(takeBackFailureText());
    if (!db->queryValue(QStringLiteral("SELECT 1 FROM ParkedBook WHERE parkedFor = ? LIMIT 1"), {userId})) {
        if (state->takeBackFailedFor == userId)
            state->takeBackFailedFor.clear();
        co_return db;
    }
    co_await _takeBackParkedBooks(userId);
    co_return db;
}

QCoro::Task<> SQLIteService::_takeBackParkedBooks(QString userId)
{
    SqliteOpenState *state = _state.get();
    state->takingBack = true;
    std::exception_ptr failure;
    std::optional<TakeBackPlan> plan;
    try {
        const QString path = state->db->path();
        auto read = [path, userId] {
            const std::unique_ptr<SqliteDatabase> reader = SqliteDatabase::openForReading(path);
            return readPlan(*reader, userId);
        };
        plan = co_await onWorker<TakeBackPlan>(std::move(read));
        requireOpen(this);
        DbBatch batch(state->db.get());
        addTakeBack(batch, *plan, userId);
        batch.preferWriter();
        co_await batch.commit();
    } catch (...) {
        failure = std::current_exception();
    }
    requireOpen(this);
    ++state->takeBacks;
    state->takingBack = false;
    if (failure) {
        QString reason;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            reason = QString::fromUtf8(e.what());
        } catch (...) {
        }
        // The copies stay parked, nothing lost. Told once per failing
        // account, not at every operation that tries again.
        Log::warning(QStringLiteral("The parked books of an account could not be taken back: ") + reason);
        const bool told = state->takeBackFailedFor == userId;
        state->takeBackFailedFor = userId;
        emit state->takeBackFinished();
        if (!told && LoadingManager::instance())
            LoadingManager::showErrorSync(takeBackFailureText());
        throw AppError(takeBackFailureText());
    }
    if (state->takeBackFailedFor == userId)
        state->takeBackFailedFor.clear();
    emit state->takeBackFinished();
}

QCoro::Task<QSet<QString>> SQLIteService::booksHeldByOthers(QStringList ids, QString userId)
{
    SqliteDatabase *db = co_await database();
    QSet<QString> held;
    if (ids.isEmpty())
        co_return held;
    const SqliteDatabase::InList list = SqliteDatabase::inList(ids);
    QVariantList args = list.params;
    args << userId;
    for (const QString &sql :
         {QStringLiteral("SELECT id FROM Book WHERE id IN (%1) AND userId IS NOT ?"),
          QStringLiteral("SELECT id FROM ParkedBook WHERE id IN (%1) AND parkedFor IS NOT ?")})
        for (const DbRow &row : db->query(sql.arg(list.sql), args))
            held.insert(row.value(QStringLiteral("id")).toString());
    co_return held;
}

void SQLIteService::dropParkedCopies(DbBatch &batch, const QStringList &ids, const QString &userId)
{
    if (ids.isEmpty())
        return;
    const SqliteDatabase::InList list = SqliteDatabase::inList(ids);
    QVariantList args = list.params;
    args << userId;
    for (const BookTable &t : BooksSchema::bookTables())
        batch.execute(QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3) AND parkedFor IS ?").arg(t.parked, t.bookColumn, list.sql),
                      args);
}

QCoro::Task<QStringList> SQLIteService::parkedBookIds(QString userId)
{
    SqliteDatabase *db = co_await database();
    QStringList ids;
    for (const DbRow &row :
         db->query(QStringLiteral("SELECT DISTINCT id FROM ParkedBook WHERE parkedFor IS ? ORDER BY id"), {userId}))
        ids << row.value(QStringLiteral("id")).toString();
    co_return ids;
}

void SQLIteService::_adoptOlderCopyFiles(SqliteDatabase &db)
{
    // Every copy, live or parked, with its account and whether the server
    // has accepted it: an older version never sent a cover or map-view
    // picture again once the server had the book, and is taken at its word.
    const QList<DbRow> rows = db.query(QStringLiteral(
        "SELECT c.id AS id, c.holder AS holder, c.coverUpdateTime AS cover, "
        "(SELECT i.baseRevision FROM Item i WHERE i.uuid = c.id AND i.userId = c.holder) AS revision "
        "FROM (SELECT id, userId AS holder, coverUpdateTime FROM Book WHERE userId IS NOT NULL "
        "      UNION SELECT id, parkedFor, coverUpdateTime FROM ParkedBook WHERE parkedFor IS NOT NULL) c "
        "ORDER BY c.id"));
    QMap<QString, QStringList> holders;
    for (const DbRow &row : rows) {
        QStringList &list = holders[row.value(QStringLiteral("id")).toString()];
        const QString holder = row.value(QStringLiteral("holder")).toString();
        if (!list.contains(holder))
            list << holder;
    }
    for (auto it = holders.cbegin(); it != holders.cend(); ++it)
        if (!BookCopyFiles::adoptOlderPlaces(it.key(), *it))
            Log::warning(QStringLiteral("The cover and map view of book %1 stay where an older version kept them")
                             .arg(it.key()));
    for (const DbRow &row : rows) {
        if (row.value(QStringLiteral("revision")).toLongLong() <= 0)
            continue;
        const QString id = row.value(QStringLiteral("id")).toString();
        const QString holder = row.value(QStringLiteral("holder")).toString();
        const auto folder = BookCopyFiles::folderOf(id, holder);
        const QString picture = folder ? BookCopyFiles::mapViewPictureIn(*folder) : QString();
        db.execute(QStringLiteral("INSERT OR REPLACE INTO ServerPictures (bookId, userId, cover, mapViewPicture) "
                                  "VALUES (?, ?, ?, ?)"),
                   {id, holder, row.value(QStringLiteral("cover")),
                    picture.isEmpty() ? QVariant() : QVariant(picture)});
    }
    // Older parked folders left empty (their copies adopted) go.
    for (const QString &account : QDir(FileUtil::appSupportPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(FileUtil::appSupportPath + QLatin1Char('/') + account).rmdir(QStringLiteral("parkedBooks"));
}
