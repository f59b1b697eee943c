/*
 * Keeps question books in one SQLite table whose key is the book id alone, so the userId column
 * decides whose a row is. Inserts look up the present owner and refuse a foreign row, while
 * updates and deletes put the user into their WHERE clause and simply miss it. Insert and update
 * come in two forms, one on the provider's own connection and one through writeOnWorker(), and
 * both build their rows the same way. Reads rebuild the books with QuestionBook::fromDBJson().
 */
#include "questions/question_book_database.h"

#include "sqlite/db_batch.h"
#include "sqlite/sqlite_database.h"
#include "base/format_util.h"

#include <memory>

namespace {

const QString table = QStringLiteral("QUESTION_BOOK");

QString updateOrFail(const DbRow &values, const QString &where)
{
    QString sql = DbBatch::updateSql(table, values, where);
    // Swaps the first seven characters, "UPDATE " with its space, so "UPDATE QUESTION_BOOK ..."
    // becomes "UPDATE OR FAIL QUESTION_BOOK ...". This holds only while updateSql() begins its
    // text in exactly that way.
    sql.replace(0, 7, QStringLiteral("UPDATE OR FAIL "));
    return sql;
}

// Has three outcomes: none when no row has the id, an empty text when the row names no user, and
// otherwise the user's id. Callers need the first two kept apart, since only a missing row leaves
// the id free.
std::optional<QString> rowOwner(SqliteDatabase &db, const QString &id)
{
    const auto owner = db.queryValue(QStringLiteral("SELECT userId FROM QUESTION_BOOK WHERE id = ? LIMIT 1"), {id});
    if (!owner)
        return std::nullopt;
    return owner->isNull() ? QString() : owner->toString();
}

// A new book needs an id; its dates are stamped when asked.
void checkAndStampNewQuestionBook(QuestionBook &book, bool updateDate)
{
    if (!book.id || book.id->isEmpty())
        throw AppError(QStringLiteral("Refused: a question book without an id"));
    // Sets the creation time too, so inserting a known book again with updateDate makes it look
    // newly created. updateStatement() changes the update time alone.
    if (updateDate) {
        const QString now = FormatUtil::getTimeFormat();
        book.createTime = now;
        book.updateTime = now;
    }
}

// The key is the book id alone: REPLACE may only ever replace the acting
// user's own row, never another account's.
void replaceOwnQuestionBookRow(SqliteDatabase &db, const DbRow &row, const QString &id, const QString &userId)
{
    if (const auto owner = rowOwner(db, id); owner && *owner != userId)
        throw ForeignRowError(QStringLiteral("Refused: the question book id \"%1\" belongs to another account").arg(id));
    // REPLACE deletes the old row and inserts a new one. Columns missing from the row, such as
    // questions for a book without a list, become null, and the new rowid moves the book to the
    // end of getQuestionBooks().
    db.execute(DbBatch::insertSql(table, row, ConflictAlgorithm::Replace), row.values());
}

} // namespace

QuestionBookDatabase::QuestionBookDatabase(std::optional<QString> actingUserId)
    : DatabaseProvider(std::move(actingUserId))
{
}

QString QuestionBookDatabase::databaseFileName() const { return QStringLiteral("QUESTION_BOOK.db"); }

// The id is unique across all accounts, which is why writes have to check the owner. IF NOT EXISTS
// keeps an existing table as it is, so a column added here does not appear in a database made
// earlier.
void QuestionBookDatabase::createDatabase(SqliteDatabase &db, int)
{
    db.execScript(QStringLiteral("CREATE TABLE IF NOT EXISTS QUESTION_BOOK ("
                                 "id TEXT PRIMARY KEY, "
                                 "owner TEXT, "
                                 "type TEXT, "
                                 "createTime TEXT, "
                                 "updateTime TEXT, "
                                 "title TEXT, "
                                 "time INTEGER, "
                                 "accessCode TEXT, "
                                 "creator TEXT, "
                                 "updater TEXT, "
                                 "questions TEXT, "
                                 "scores TEXT, "
                                 "defaultCover TEXT, "
                                 "coverUpdateTime TEXT, "
                                 "published INTEGER, "
                                 "publishedTime TEXT, "
                                 "userId TEXT, "
                                 "permission INTEGER, "
                                 "additionalValues TEXT)"));
}

// Returns the book as stored, with the user and any new dates filled in; the caller's own copy is
// not changed.
QCoro::Task<QuestionBook> QuestionBookDatabase::insertQuestionBook(QuestionBook book, bool updateDate)
{
    SqliteDatabase &db = databaseNow();
    book.userId = ownerFor(book.userId, "question book");
    checkAndStampNewQuestionBook(book, updateDate);
    // Opened before the owner check, so that the check and the write belong to one transaction and
    // no other writer can take the id in between.
    SqliteTransaction transaction(db);
    replaceOwnQuestionBookRow(db, book.toDBJson(), *book.id, actingUserId());
    transaction.commit();
    co_return book;
}

QCoro::Task<QuestionBook> QuestionBookDatabase::insertQuestionBookOnWorker(QuestionBook book, bool updateDate)
{
    book.userId = ownerFor(book.userId, "question book");
    checkAndStampNewQuestionBook(book, updateDate);
    const DbRow row = book.toDBJson();
    const QString id = *book.id;
    const QString userId = actingUserId();
    // Captures finished copies only. Owner, dates and row are settled before the worker starts,
    // and the closure touches neither the book nor this object.
    auto write = [row, id, userId](SqliteDatabase &db) { replaceOwnQuestionBookRow(db, row, id, userId); };
    co_await writeOnWorker(std::move(write));
    co_return book;
}

// Changes the book it is given: the user and, when asked, the update time are set before the row
// is built, so that they are part of the statement. A book without an id gives an empty statement,
// which both callers answer with 0.
QuestionBookDatabase::Statement QuestionBookDatabase::updateStatement(QuestionBook &book, bool updateDate) const
{
    book.userId = ownerFor(book.userId, "question book");
    if (!book.id)
        return {};
    if (updateDate)
        book.updateTime = FormatUtil::getTimeFormat();
    const DbRow row = book.toDBJson();
    QVariantList args = row.values();
    // The order must follow the question marks: first the values of the SET part, then the id and
    // the user of the WHERE part.
    args << *book.id << actingUserId();
    return {updateOrFail(row, QStringLiteral("id = ? AND userId = ?")), args};
}

QCoro::Task<int> QuestionBookDatabase::updateQuestionBook(QuestionBook book, bool updateDate)
{
    SqliteDatabase &db = databaseNow();
    const Statement update = updateStatement(book, updateDate);
    if (update.sql.isEmpty())
        co_return 0;
    co_return db.execute(update.sql, update.args);
}

QCoro::Task<int> QuestionBookDatabase::updateQuestionBookOnWorker(QuestionBook book, bool updateDate)
{
    const Statement update = updateStatement(book, updateDate);
    if (update.sql.isEmpty())
        co_return 0;
    // Shared between this coroutine and the closure handed to the worker, so the count outlives
    // whichever ends first. It is read only after the wait, when the write is done.
    auto changed = std::make_shared<int>(0);
    auto write = [update, changed](SqliteDatabase &db) { *changed = db.execute(update.sql, update.args); };
    co_await writeOnWorker(std::move(write));
    co_return *changed;
}

QCoro::Task<std::optional<QuestionBook>> QuestionBookDatabase::getQuestionBook(QString userId, QString id)
{
    SqliteDatabase &db = databaseNow();
    const auto row =
        db.queryFirst(QStringLiteral("SELECT * FROM QUESTION_BOOK WHERE userId = ? AND id = ? LIMIT 1"), {userId, id});
    if (!row)
        co_return std::nullopt;
    co_return QuestionBook::fromDBJson(*row);
}

// The rowid gives the order of insertion. A row that fromDBJson() refuses, for example one with
// null scores, ends the whole call with its exception.
QCoro::Task<std::vector<QuestionBook>> QuestionBookDatabase::getQuestionBooks(QString userId)
{
    SqliteDatabase &db = databaseNow();
    const QList<DbRow> rows =
        db.query(QStringLiteral("SELECT * FROM QUESTION_BOOK WHERE userId = ? ORDER BY rowid"), {userId});
    std::vector<QuestionBook> out;
    out.reserve(static_cast<size_t>(rows.size()));
    for (const DbRow &row : rows)
        out.push_back(QuestionBook::fromDBJson(row));
    co_return out;
}

// A book of another account does not match the WHERE clause, so it stays in place and no error is
// raised.
QCoro::Task<int> QuestionBookDatabase::deleteQuestionBook(QString id)
{
    SqliteDatabase &db = databaseNow();
    co_return db.execute(QStringLiteral("DELETE FROM QUESTION_BOOK WHERE id = ? AND userId = ?"), {id, actingUserId()});
}

QCoro::Task<int> QuestionBookDatabase::publish(QString id, QString userId, QString time)
{
    co_return co_await _updateForPublish(std::move(id), std::move(userId), std::move(time), true);
}

QCoro::Task<int> QuestionBookDatabase::unPublish(QString id, QString userId, QString time)
{
    co_return co_await _updateForPublish(std::move(id), std::move(userId), std::move(time), false);
}

// Touches just three columns, so publishing cannot overwrite the book's content with an older
// copy. The row is matched by the userId passed in, not by the acting user.
QCoro::Task<int> QuestionBookDatabase::_updateForPublish(QString id, QString userId, QString time, bool published)
{
    SqliteDatabase &db = databaseNow();
    DbRow values;
    values.insert(QStringLiteral("updateTime"), time);
    // The text "1" is stored as the number 1, because SQLite converts such texts in an INTEGER
    // column. Rows written here and by toDBJson() thus read the same.
    values.insert(QStringLiteral("published"), published ? QStringLiteral("1") : QStringLiteral("0"));
    // The null is written on purpose: leaving the key out would keep the old time on a book that
    // is no longer published.
    values.insert(QStringLiteral("publishedTime"), published ? QVariant(time) : QVariant());
    QVariantList args = values.values();
    args << id << userId;
    co_return db.execute(updateOrFail(values, QStringLiteral("id = ? and userId = ?")), args);
}

// An id without a row is not foreign, since it is free to be used. A row that names no user counts
// as foreign to a signed-in user.
QCoro::Task<bool> QuestionBookDatabase::isForeignBookId(QString id)
{
    const auto owner = rowOwner(databaseNow(), id);
    co_return owner.has_value() && *owner != actingUserId();
}

QHash<QString, QString> QuestionBookDatabase::ownersOf(const QStringList &ids) { return ownersOf(databaseNow(), ids); }

// An id missing from the result has no row, while an id with an empty text has a row that names no
// user.
QHash<QString, QString> QuestionBookDatabase::ownersOf(SqliteDatabase &db, const QStringList &ids)
{
    QHash<QString, QString> owners;
    for (const QString &id : ids)
        if (const auto owner = rowOwner(db, id))
            owners.insert(id, *owner);
    return owners;
}

// Opens no transaction of its own. If the third book is refused, the first two are already
// written, so a caller who wants all or nothing has to wrap the call in one.
void QuestionBookDatabase::writeImported(SqliteDatabase &db, const std::vector<QuestionBook> &books,
                                         const std::vector<DbRow> &rows) const
{
    // Books and rows belong together by position, so unequal lengths are refused before the loop
    // indexes both with the same number.
    if (rows.size() != books.size())
        throw AppError(QStringLiteral("Refused: the imported books and their rows do not match"));
    for (size_t i = 0; i < books.size(); ++i) {
        const QuestionBook &book = books[i];
        const QString owner = ownerFor(book.userId, "question book");
        if (!book.id || book.id->isEmpty())
            throw AppError(QStringLiteral("Refused: a question book without an id"));
        if (const auto rowOwnerId = rowOwner(db, *book.id); rowOwnerId && *rowOwnerId != actingUserId())
            throw ForeignRowError(
                QStringLiteral("Refused: the question book id \"%1\" belongs to another account").arg(*book.id));
        // The prepared row names the book's own owner, which the check above
        // found to be the acting user; a book that named none is stored
        // under the acting user, as its row is built here.
        if (book.userId && *book.userId == owner) {
            db.execute(DbBatch::insertSql(table, rows[i], ConflictAlgorithm::Replace), rows[i].values());
            continue;
        }
        // A copy is needed because the books are const, and the prepared row was built without a
        // user, so a new one has to be made.
        QuestionBook owned = book;
        owned.userId = owner;
        const DbRow row = owned.toDBJson();
        db.execute(DbBatch::insertSql(table, row, ConflictAlgorithm::Replace), row.values());
    }
}

QCoro::Task<> QuestionBookDatabase::deleteRows(QStringList ids)
{
    const QString userId = actingUserId();
    // The ids and the user are held by the closure itself, because it runs on the worker.
    auto remove = [ids = std::move(ids), userId](SqliteDatabase &db) {
        SqliteStatement statement = db.prepare(QStringLiteral("DELETE FROM QUESTION_BOOK WHERE id = ? AND userId = ?"));
        for (const QString &id : ids) {
            // One prepared statement serves all ids. SQLite takes new bindings only after a reset
            // once a statement has run, so this must come before bindAll().
            statement.reset();
            statement.bindAll({id, userId});
            statement.run();
        }
    };
    co_await writeOnWorker(std::move(remove));
}
