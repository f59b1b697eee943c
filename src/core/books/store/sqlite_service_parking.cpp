// The copies of one book held by several accounts of this computer.
//
// books.db keeps one live copy per book id: the Book, Section, Attachment,
// File and Headline rows every query reads. When two accounts hold the same
// book (a book one of them shares with the other), the copy of the account
// that is not signed in waits in the Parked tables, whole and with its
// unsent changes, and becomes the live copy again as soon as that account
// uses the store. So every query keeps reading plain rows, and a
// synchronisation of one account never writes over the other's copy.
#include "books/store/sqlite_service.h"

#include "books/store/books_schema.h"
#include "base/log.h"

#include <QHash>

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

QString liveColumns(SqliteDatabase &db, const QString &table)
{
    QStringList names;
    for (const DbRow &row : db.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}))
        names << SqliteDatabase::quoteIdentifier(row.value(QStringLiteral("name")).toString());
    return names.join(QStringLiteral(", "));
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

void SQLIteService::_takeBackParkedBooks(SqliteDatabase &db, const QString &userId)
{
    if (userId == QLatin1String("null") || userId.isEmpty())
        return;
    QStringList ids;
    for (const DbRow &row :
         db.query(QStringLiteral("SELECT DISTINCT id FROM ParkedBook WHERE parkedFor = ?"), {userId}))
        ids << row.value(QStringLiteral("id")).toString();
    if (ids.isEmpty())
        return;
    try {
        SqliteTransaction tx(db);
        // The live tables' columns, read once for every book taken back.
        QHash<QString, QString> columnsOf;
        for (const BookTable &t : BooksSchema::bookTables())
            columnsOf.insert(t.table, liveColumns(db, t.table));
        for (const QString &id : std::as_const(ids)) {
            // A live copy of this account is the one it has been working on
            // since: the parked one is older.
            const bool live = db.queryValue(QStringLiteral("SELECT 1 FROM Book WHERE id = ? AND userId IS ?"),
                                            {id, userId})
                                  .has_value();
            if (!live) {
                parkOtherCopiesNow(db, id, userId);
                for (const BookTable &t : BooksSchema::bookTables()) {
                    db.execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 WHERE parkedFor = ? AND %4 = ?")
                                   .arg(t.table, columnsOf.value(t.table), t.parked, t.bookColumn),
                               {userId, id});
                }
            }
            for (const BookTable &t : BooksSchema::bookTables())
                db.execute(QStringLiteral("DELETE FROM %1 WHERE parkedFor = ? AND %2 = ?").arg(t.parked, t.bookColumn),
                           {userId, id});
        }
        tx.commit();
    } catch (const std::exception &e) {
        // The copies stay parked, nothing lost; the next use tries again.
        Log::warning(QStringLiteral("The parked books of an account could not be taken back: ")
                     + QString::fromUtf8(e.what()));
    }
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
