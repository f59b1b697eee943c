#pragma once

#include "base/records/db_row.h"
#include "questions/published_question_book.h"
#include "questions/question_book.h"
#include "questions/database_provider.h"

#include <QCoroTask>
#include <QString>

#include <vector>

// The published question books of every local user: table
// PUBLISHED_QUESTION_BOOK of <published>/db/PUBLISHED_QUESTION_BOOK.db,
// keyed by (id, userId), so one published book can be kept once for each
// local user. Publishing writes it, the book list reads, orders and deletes
// its rows, the synchronisation keeps them in step with the server.
//
// Accessors are cheap (make one per operation) and share one connection,
// opened on first use like the studio's databases. Every operation names
// the user whose rows it reads or writes; nothing touches another user's
// rows. Errors of the database layer reach the caller.
class PublishedQuestionBookDatabase : private DatabaseProvider {
public:
    PublishedQuestionBookDatabase();

    using DatabaseProvider::database;
    using DatabaseProvider::databaseNow;
    QString databasePath() const override;

    // Creates the table PUBLISHED_QUESTION_BOOK.
    void createDatabase(SqliteDatabase &db, int version) override;

    // The user's books in row order; callers sort. Past kDecodeOnLoop rows
    // the rows are decoded on a worker. Throws RecordReadError for a row
    // that cannot be read.
    QCoro::Task<std::vector<PublishedQuestionBookPtr>> getBooks(QString userId);
    // The user's book of that id, or null.
    QCoro::Task<PublishedQuestionBookPtr> getBook(QString id, QString userId);
    // The user's book published from that studio book, or null.
    QCoro::Task<PublishedQuestionBookPtr> getBookByOriginalId(QString originalId, QString userId);

    // Inserts the book's row, replacing the row of the same id and user.
    // createTime and updateTime := now unless `keepTimes` (the
    // synchronisation keeps the server's, so an unchanged book never looks
    // newer than its server copy); manualOrder := -1 when it has none. The
    // new row's rowid.
    QCoro::Task<qint64> insert(PublishedQuestionBook book, bool keepTimes = false);
    // Inserts the publish form of a studio book under the published `id`,
    // with isCanSync 1 and revisionId 1, replacing the row of the same id
    // and user. The new row's rowid.
    QCoro::Task<qint64> insertFromQuestionBook(QuestionBook book, QString id);
    // Rewrites the row published from `book` (by its id and userId) from
    // its publish form, with the given published id and revision; the
    // row's isCanSync and manualOrder stay. Rows changed.
    QCoro::Task<int> updateFromQuestionBook(QuestionBook book, QString id, qint64 revisionId);
    // The same two writes through another connection to which this file is
    // attached as `schema`, so that they share that connection's
    // transaction (publishing writes the studio's mark in the same one).
    static qint64 insertFromQuestionBookOn(SqliteDatabase &db, const QString &schema, const QuestionBook &book,
                                           const QString &id);
    static int updateFromQuestionBookOn(SqliteDatabase &db, const QString &schema, const QuestionBook &book,
                                        const QString &id, qint64 revisionId);
    // Sets these columns of the user's row of that id; updateTime := now in
    // `values` too unless `keepTime` (then the map's own updateTime, if any,
    // is written). Unknown column names are refused (AppError). Rows
    // changed.
    QCoro::Task<int> update(QString id, QString userId, DbRow values, bool keepTime = false);
    // Sets these columns (the result mark: toDBJsonOnlyAdditionalValues) of
    // the user's row of that id, only when it holds that revision;
    // updateTime stays. Rows changed.
    QCoro::Task<int> updateAlreadySendRequestFlag(QString id, QString userId, qint64 revisionId, DbRow values);
    // Sets one key of the "additionalValues" of the user's row of that id
    // (only while the row holds `revisionId`, when one is given), every
    // other key as the row holds it now: the steps that share the column
    // (the result mark, the server's revision) never write back each
    // other's values from an older copy. updateTime stays. Rows changed.
    QCoro::Task<int> setAdditionalValue(QString id, QString userId, QString key, Json value,
                                        std::optional<qint64> revisionId = std::nullopt);
    // Deletes the user's row of that id. Rows deleted.
    QCoro::Task<int> deleteBook(QString id, QString userId);
    // Moves every book of the user one place down the book list
    // (manualOrder + 1), in one statement.
    QCoro::Task<int> shiftManualOrders(QString userId);

    static constexpr qsizetype kDecodeOnLoop = 20;

    // The table's columns in order.
    static const QStringList &columns();

protected:
    QString databaseFileName() const override;
};
