/*
 * Stores published question books in one SQLite table, with a row for each pair of book id and
 * user id. Reads turn rows into books through fromDBJson, and writes turn a column map into a
 * statement with bound values, so values and placeholders must come from the same map in the same
 * order. Statements run directly on the calling thread; the decoding of long lists is what moves
 * to a worker. The two methods ending in "On" take their connection and schema from the caller, so
 * the same publishing step can run on another connection where this database is attached.
 */
#include "questions/published_question_book_database.h"

#include "sqlite/db_batch.h"
#include "sqlite/sqlite_database.h"
#include "questions/question_dirs.h"
#include "base/records/record_json.h"
#include "base/format_util.h"
#include "base/workers/worker_task.h"

namespace {

// Several statements below spell the table name out instead of using this constant, so a change of
// name must reach them too.
const QString table = QStringLiteral("PUBLISHED_QUESTION_BOOK");

// UPDATE OR FAIL of the given columns; every name must be a column.
QString updateOrFail(const DbRow &values, const QString &where)
{
    // Column names become part of the SQL text and cannot be bound like values, so each is
    // compared with the known list before the statement is built. The comparison is
    // case-sensitive.
    for (const auto &entry : values)
        if (!PublishedQuestionBookDatabase::columns().contains(entry.first))
            throw AppError(QStringLiteral("Refused: \"%1\" is no column of %2").arg(entry.first, table));
    QString sql = DbBatch::updateSql(table, values, where);
    // Swaps the first 7 characters, "UPDATE " with its blank, so updateSql must start with exactly
    // that. With OR FAIL a constraint violation stops the statement with an error, but rows it
    // changed before that point stay changed.
    sql.replace(0, 7, QStringLiteral("UPDATE OR FAIL "));
    return sql;
}

// The statement with its table named in the attached database `schema`
// (the connection's own when empty).
QString inSchema(QString sql, const QString &schema)
{
    if (schema.isEmpty())
        return sql;
    const QString quoted = SqliteDatabase::quoteIdentifier(table);
    // Relies on the statement naming the table in the same quoted form; the first occurrence is
    // the one replaced, giving schema.table.
    const qsizetype at = sql.indexOf(quoted);
    // Going on without the schema would let SQLite choose the table itself, possibly the one of
    // another database on this connection.
    if (at < 0)
        throw AppError(QStringLiteral("No table in the statement: ") + sql);
    return sql.replace(at, quoted.size(), SqliteDatabase::quoteIdentifier(schema) + QLatin1Char('.') + quoted);
}

// One unreadable row throws and so fails the whole list; no row is skipped silently.
std::vector<PublishedQuestionBookPtr> booksOf(const QList<DbRow> &rows)
{
    std::vector<PublishedQuestionBookPtr> out;
    out.reserve(size_t(rows.size()));
    for (const DbRow &row : rows)
        out.push_back(PublishedQuestionBook::fromDBJson(row));
    return out;
}

} // namespace

PublishedQuestionBookDatabase::PublishedQuestionBookDatabase() : DatabaseProvider(QString()) {}

QString PublishedQuestionBookDatabase::databaseFileName() const { return QStringLiteral("PUBLISHED_QUESTION_BOOK.db"); }

QString PublishedQuestionBookDatabase::databasePath() const { return QuestionDirs::publishedQuestionBookDbPath(); }

// Holds the same 21 names as the CREATE TABLE statement below. A new column must be added in both
// places, or updateOrFail refuses it.
const QStringList &PublishedQuestionBookDatabase::columns()
{
    static const QStringList names = {
        QStringLiteral("id"),          QStringLiteral("originalId"),   QStringLiteral("revisionId"),
        QStringLiteral("userId"),      QStringLiteral("owner"),        QStringLiteral("creator"),
        QStringLiteral("type"),        QStringLiteral("createTime"),   QStringLiteral("updateTime"),
        QStringLiteral("title"),       QStringLiteral("time"),         QStringLiteral("accessCode"),
        QStringLiteral("updater"),     QStringLiteral("questions"),    QStringLiteral("scores"),
        QStringLiteral("defaultCover"), QStringLiteral("coverUpdateTime"), QStringLiteral("isCanSync"),
        QStringLiteral("manualOrder"), QStringLiteral("permission"),   QStringLiteral("additionalValues"),
    };
    return names;
}

// An existing table is left as it is, so a column added here does not appear in databases already
// created. The key is id plus userId, which lets two accounts on one device each keep their own
// row of the same book.
void PublishedQuestionBookDatabase::createDatabase(SqliteDatabase &db, int)
{
    db.execScript(QStringLiteral("CREATE TABLE IF NOT EXISTS PUBLISHED_QUESTION_BOOK ("
                                 "id TEXT, "
                                 "originalId TEXT, "
                                 "revisionId INTEGER, "
                                 "userId TEXT, "
                                 "owner TEXT, "
                                 "creator TEXT, "
                                 "type TEXT, "
                                 "createTime TEXT, "
                                 "updateTime TEXT, "
                                 "title TEXT, "
                                 "time INTEGER, "
                                 "accessCode TEXT, "
                                 "updater TEXT, "
                                 "questions TEXT, "
                                 "scores TEXT, "
                                 "defaultCover TEXT, "
                                 "coverUpdateTime TEXT, "
                                 "isCanSync INTEGER, "
                                 "manualOrder INTEGER, "
                                 "permission INTEGER, "
                                 "additionalValues TEXT, "
                                 "PRIMARY KEY (id, userId))"));
}

// Rows come in rowid order, which is the order of insertion. An insert that replaces a book
// deletes the old row and adds a new one, so that book moves to the end of the list.
QCoro::Task<std::vector<PublishedQuestionBookPtr>> PublishedQuestionBookDatabase::getBooks(QString userId)
{
    SqliteDatabase &db = databaseNow();
    const QList<DbRow> rows =
        db.query(QStringLiteral("SELECT * FROM PUBLISHED_QUESTION_BOOK WHERE userId = ? ORDER BY rowid"), {userId});
    if (rows.size() <= kDecodeOnLoop)
        co_return booksOf(rows);
    // Hundreds of books of many questions take a good part of a second to
    // decode: that happens on a worker, so the event loop keeps running.
    struct Decoded {
        std::vector<PublishedQuestionBookPtr> books;
        QString error;
    };
    // The lambda holds its own copy of the rows and does not touch the connection, so the worker
    // shares no database state with the calling thread.
    auto decode = [rows] {
        Decoded out;
        try {
            out.books = booksOf(rows);
        } catch (const RecordReadError &e) {
            // The message is carried back as data and thrown again after the await, so a bad row
            // fails a long list in the same way as a short one.
            out.error = e.message();
        }
        return out;
    };
    Decoded decoded = co_await onWorker<Decoded>(std::move(decode));
    // Tests for null and not for empty: an error with an empty message would still count as a
    // failure.
    if (!decoded.error.isNull())
        throw RecordReadError(decoded.error);
    co_return std::move(decoded.books);
}

// Gives null when the user has no such book, and throws when the row exists but cannot be read.
QCoro::Task<PublishedQuestionBookPtr> PublishedQuestionBookDatabase::getBook(QString id, QString userId)
{
    SqliteDatabase &db = databaseNow();
    const auto row = db.queryFirst(
        QStringLiteral("SELECT * FROM PUBLISHED_QUESTION_BOOK WHERE userId = ? and id = ? LIMIT 1"), {userId, id});
    co_return row ? PublishedQuestionBook::fromDBJson(*row) : nullptr;
}

// originalId is not unique in the table, so several rows may match; the order by rowid makes the
// earliest inserted one the steady choice.
QCoro::Task<PublishedQuestionBookPtr> PublishedQuestionBookDatabase::getBookByOriginalId(QString originalId,
                                                                                       QString userId)
{
    SqliteDatabase &db = databaseNow();
    const auto row = db.queryFirst(
        QStringLiteral("SELECT * FROM PUBLISHED_QUESTION_BOOK WHERE userId = ? and originalId = ? ORDER BY rowid LIMIT 1"),
        {userId, originalId});
    co_return row ? PublishedQuestionBook::fromDBJson(*row) : nullptr;
}

// Replaces an existing row of the same id and user completely. Columns that toDBJson does not
// write, such as creator and updater, end up null. The book is a copy, so the times and the order
// set below do not show in the caller's object.
QCoro::Task<qint64> PublishedQuestionBookDatabase::insert(PublishedQuestionBook book, bool keepTimes)
{
    SqliteDatabase &db = databaseNow();
    // SQLite accepts nulls in a text primary key, and such rows would not replace one another, so
    // both parts are required here.
    if (!book.id || book.id->isEmpty() || !book.userId || book.userId->isEmpty())
        throw AppError(QStringLiteral("Refused: a published question book without an id or a user"));
    // Sets createTime as well as updateTime; pass keepTimes when the book already carries times
    // that must survive.
    if (!keepTimes) {
        const QString now = FormatUtil::getTimeFormat();
        book.createTime = now;
        book.updateTime = now;
    }
    // With null in the column, shiftManualOrders would have no effect on the row, as null + 1 is
    // null; -1 moves to 0 with the rest.
    if (!book.manualOrder)
        book.manualOrder = -1;
    const DbRow row = book.toDBJson();
    db.execute(DbBatch::insertSql(table, row, ConflictAlgorithm::Replace), row.values());
    co_return db.lastInsertRowId();
}

// The empty schema selects this connection's own table; the work is done by
// insertFromQuestionBookOn.
QCoro::Task<qint64> PublishedQuestionBookDatabase::insertFromQuestionBook(QuestionBook book, QString id)
{
    co_return insertFromQuestionBookOn(databaseNow(), QString(), book, id);
}

QCoro::Task<int> PublishedQuestionBookDatabase::updateFromQuestionBook(QuestionBook book, QString id,
                                                                       qint64 revisionId)
{
    co_return updateFromQuestionBookOn(databaseNow(), QString(), book, id, revisionId);
}

// `id` is the id of the published copy, not that of the source book. Later updates find the row by
// originalId, so toPublishJson must supply that column. The revision starts at 1, also when an
// existing row is replaced.
qint64 PublishedQuestionBookDatabase::insertFromQuestionBookOn(SqliteDatabase &db, const QString &schema,
                                                               const QuestionBook &book, const QString &id)
{
    DbRow row = book.toPublishJson();
    if (row.isNull(QStringLiteral("userId")))
        throw AppError(QStringLiteral("Refused: a question book without a user"));
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("isCanSync"), 1);
    row.insert(QStringLiteral("revisionId"), 1);
    // Statement and values are both taken from the finished row; a column added after this point
    // would be in neither.
    db.execute(inSchema(DbBatch::insertSql(table, row, ConflictAlgorithm::Replace), schema), row.values());
    return db.lastInsertRowId();
}

// Finds the row through the source book's id and user, then writes the published id and revision
// into it. Returns the number of changed rows, 0 when that user has no copy of the book.
int PublishedQuestionBookDatabase::updateFromQuestionBookOn(SqliteDatabase &db, const QString &schema,
                                                            const QuestionBook &book, const QString &id,
                                                            qint64 revisionId)
{
    DbRow row = book.toPublishJson();
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("revisionId"), revisionId);
    // The SET values come first and the two WHERE values after them, matching the order of the
    // placeholders. They are collected after both inserts so that the id and revision are
    // included.
    QVariantList args = row.values();
    args << book.id.value_or(QString()) << book.userId.value_or(QString());
    return db.execute(inSchema(updateOrFail(row, QStringLiteral("originalId = ? and userId = ?")), schema), args);
}

// Returns 0 when no row has this id and user. A column name outside the table's list throws before
// anything is written.
QCoro::Task<int> PublishedQuestionBookDatabase::update(QString id, QString userId, DbRow values, bool keepTime)
{
    SqliteDatabase &db = databaseNow();
    if (!keepTime)
        values.insert(QStringLiteral("updateTime"), FormatUtil::getTimeFormat());
    // The row's key stays: a map may not move a row to another user.
    values.remove(QStringLiteral("userId"));
    // Reached with an empty map just when keepTime is set, since otherwise updateTime is in it.
    // Without this exit the statement would have no SET list.
    if (values.isEmpty())
        co_return 0;
    QVariantList args = values.values();
    args << id << userId;
    co_return db.execute(updateOrFail(values, QStringLiteral("id = ? and userId = ?")), args);
}

// The revision is part of the condition, so a flag meant for revision 3 changes nothing and
// returns 0 once the row is at revision 4. Unlike update(), it adds no updateTime.
QCoro::Task<int> PublishedQuestionBookDatabase::updateAlreadySendRequestFlag(QString id, QString userId,
                                                                             qint64 revisionId, DbRow values)
{
    SqliteDatabase &db = databaseNow();
    QVariantList args = values.values();
    args << id << revisionId << userId;
    co_return db.execute(updateOrFail(values, QStringLiteral("id = ? and revisionId = ? and userId = ?")), args);
}

// Changes one key and keeps the others: {"showResult":true} with key "baseRevision" and value 4
// becomes {"showResult":true,"baseRevision":4}. A JSON null is stored under the key and does not
// remove it. updateTime stays as it was.
QCoro::Task<int> PublishedQuestionBookDatabase::setAdditionalValue(QString id, QString userId, QString key, Json value,
                                                                    std::optional<qint64> revisionId)
{
    SqliteDatabase &db = databaseNow();
    QString where = QStringLiteral("id = ? and userId = ?");
    QVariantList keys{id, userId};
    // Clause and value are added together, since both the SELECT and the UPDATE use this pair;
    // with a revision given, a row at another revision counts as not found.
    if (revisionId) {
        where += QStringLiteral(" and revisionId = ?");
        keys << *revisionId;
    }
    // Read and written with nothing in between: no other step's write can
    // come between the two.
    SqliteTransaction transaction(db);
    // Two levels of absence: no optional means no matching row, while a null QVariant means a row
    // whose column is empty.
    const std::optional<QVariant> current =
        db.queryValue(QStringLiteral("SELECT additionalValues FROM PUBLISHED_QUESTION_BOOK WHERE ") + where, keys);
    if (!current)
        co_return 0;
    // A null or empty column starts from an empty object, so the first value can be set without
    // any preparation.
    Json values = Json::object();
    if (!current->isNull() && !current->toString().isEmpty()) {
        values = RecordJson::parse(current->toString());
        if (!values.is_object())
            throw RecordReadError(QStringLiteral("\"additionalValues\": expected an object"));
    }
    values[key.toStdString()] = std::move(value);
    QVariantList args{RecordJson::dump(values)};
    // The new text fills the SET placeholder, so the key values have to follow it.
    args << keys;
    const int changed =
        db.execute(QStringLiteral("UPDATE OR FAIL PUBLISHED_QUESTION_BOOK SET additionalValues = ? WHERE ") + where, args);
    transaction.commit();
    co_return changed;
}

// Removes the row alone; the book's folder on disk is handled by
// PublishedQuestionBook::deleteFile. Returns 0 when there was no such row.
QCoro::Task<int> PublishedQuestionBookDatabase::deleteBook(QString id, QString userId)
{
    SqliteDatabase &db = databaseNow();
    co_return db.execute(QStringLiteral("DELETE FROM PUBLISHED_QUESTION_BOOK WHERE id = ? and userId = ?"),
                         {id, userId});
}

// Moves all of the user's books back by one and keeps their relative order: -1, 0 and 3 become 0,
// 1 and 4. Rows with a null order stay null.
QCoro::Task<int> PublishedQuestionBookDatabase::shiftManualOrders(QString userId)
{
    SqliteDatabase &db = databaseNow();
    co_return db.execute(
        QStringLiteral("UPDATE PUBLISHED_QUESTION_BOOK SET manualOrder = manualOrder + 1 WHERE userId = ?"), {userId});
}
