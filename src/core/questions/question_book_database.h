#pragma once

#include "questions/question_book.h"
#include "questions/database_provider.h"

#include <QCoroTask>
#include <QString>

#include <QHash>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

// The studio's question books: table QUESTION_BOOK of
// <questions>/db/QUESTION_BOOK.db.
//
// Rows are scoped by user: an insert replaces only the acting user's own row
// of the same id (a row of another account is foreign: ForeignRowError), and
// updates and deletes touch only the acting user's rows.
class QuestionBookDatabase : public DatabaseProvider {
public:
    explicit QuestionBookDatabase(std::optional<QString> actingUserId = std::nullopt);

    // Creates the table QUESTION_BOOK.
    void createDatabase(SqliteDatabase &db, int version) override;

    // When updateDate, createTime and updateTime := now; inserts the row,
    // replacing the acting user's row of the same id. userId absent -> the
    // acting user. Returns the book as stored.
    QCoro::Task<QuestionBook> insertQuestionBook(QuestionBook book, bool updateDate = true);
    // When updateDate, updateTime := now; rewrites the acting user's row of
    // the book's id. Rows changed (0 when this user has no such row).
    QCoro::Task<int> updateQuestionBook(QuestionBook book, bool updateDate = true);
    // The same two written and committed on a worker (DatabaseWriter), the
    // event loop running meanwhile: for rows written just after large files
    // were copied, when the commit's sync of the log waits for the disk to
    // take those bytes.
    QCoro::Task<QuestionBook> insertQuestionBookOnWorker(QuestionBook book, bool updateDate = true);
    QCoro::Task<int> updateQuestionBookOnWorker(QuestionBook book, bool updateDate = true);
    // The user's book of that id, or none.
    QCoro::Task<std::optional<QuestionBook>> getQuestionBook(QString userId, QString id);
    // The user's books in row order (the order of insertion).
    QCoro::Task<std::vector<QuestionBook>> getQuestionBooks(QString userId);
    // Deletes the acting user's row of that id. Rows changed.
    QCoro::Task<int> deleteQuestionBook(QString id);
    // Marks the user's book published (publishedTime and updateTime := time)
    // or not (publishedTime empty, updateTime := time); rows changed (0 for
    // an id of another user's row).
    QCoro::Task<int> publish(QString id, QString userId, QString time);
    QCoro::Task<int> unPublish(QString id, QString userId, QString time);

    // Whether another account than the acting user owns a row of this id.
    QCoro::Task<bool> isForeignBookId(QString id);
    // The owner (userId) of the row of each of these ids that has one.
    QHash<QString, QString> ownersOf(const QStringList &ids);
    // The same through any connection to the file (a reading one of a
    // worker's own).
    static QHash<QString, QString> ownersOf(SqliteDatabase &db, const QStringList &ids);
    // Writes imported books as they are (times included) on `db`, inside a
    // transaction open there (the import's DatabaseWriter, alongside the
    // questions'), on any thread; a book whose id another account owns is
    // refused (ForeignRowError) and the acting user's row of the same id is
    // replaced. `rows` holds each book's row, built beforehand (a worker's
    // toDBJson()); a book without an owner gets its row built here.
    void writeImported(SqliteDatabase &db, const std::vector<QuestionBook> &books, const std::vector<DbRow> &rows) const;
    // Deletes the acting user's rows of these ids (undoing an import), on a
    // worker.
    QCoro::Task<> deleteRows(QStringList ids);

protected:
    QString databaseFileName() const override;

private:
    // An update of the acting user's row of the book's id (empty sql for a
    // book without an id); the book's owner and time are set on the way.
    struct Statement {
        QString sql;
        QVariantList args;
    };
    Statement updateStatement(QuestionBook &book, bool updateDate) const;
    QCoro::Task<int> _updateForPublish(QString id, QString userId, QString time, bool published);
};
