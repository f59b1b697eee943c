#pragma once

#include "questions/question.h"
#include "questions/database_provider.h"

#include <QCoroTask>
#include <QString>

#include <QSet>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

// The question library: table QUESTION of <questions>/db/QUESTION.db
//, one row per question of a local user's library.
//
// Rows are scoped by user: every write touches only rows of the acting user
// (DatabaseProvider), and a questionId that another account owns is foreign.
class QuestionDatabase : public DatabaseProvider {
public:
    // Acts for the signed-in user ("-1" for nobody) unless a user is given.
    explicit QuestionDatabase(std::optional<QString> actingUserId = std::nullopt);

    // Creates the table QUESTION.
    void createDatabase(SqliteDatabase &db, int version) override;

    // When updateDate, createTime and updateTime := now. Inserts the row
    // without "id" (a new row id). The record's userId, when absent, becomes
    // the acting user. Throws ForeignRowError when the record names another
    // user or another account owns its questionId. Returns the question as
    // stored, with its new row id.
    QCoro::Task<Question> insertQuestion(Question question, bool updateDate = true);
    // The same for many questions in one transaction (all or none).
    QCoro::Task<std::vector<Question>> insertQuestions(std::vector<Question> questions, bool updateDate = true);
    // updateTime := now; rewrites the acting user's row of the record's row
    // id. Rows changed (0 for no such row of this user). ForeignRowError when
    // the record names another user.
    QCoro::Task<int> updateQuestion(Question question);
    // Rewrites the acting user's row of the record's questionId (keeping its
    // row id, times as the record holds them); another account's row of the
    // same questionId is never touched. Rows changed. Written and committed
    // on a worker (DatabaseWriter), the event loop running meanwhile.
    QCoro::Task<int> updateQuestionByQuestionIdFromImport(Question question);
    // Deletes the acting user's row of that row id. Rows changed.
    QCoro::Task<int> deleteQuestion(qint64 id);
    // The user's questions in row id order, read and decoded on a worker
    // through a reading connection of its own; reads are served one at a
    // time in the order they were asked for.
    QCoro::Task<std::vector<Question>> getQuestions(QString userId);
    // Blocks until every read asked for has ended (tests, before their
    // folders go).
    static void waitForReadsForTesting();

    // The user's question of a questionId (the first by row id), or none.
    QCoro::Task<std::optional<Question>> getQuestionByQuestionId(QString userId, QString questionId);
    // Whether another account than the acting user owns a row of this
    // questionId: such an id is foreign (an import copies it as new).
    QCoro::Task<bool> isForeignQuestionId(QString questionId);

    // Of these questionIds, those the acting user has a row of and those
    // another account has a row of, in a few statements (imports of
    // thousands of questions).
    struct IdOwners {
        QSet<QString> own;
        QSet<QString> foreign;
    };
    IdOwners ownersOf(const QStringList &questionIds);
    // The acting user's rows of these questionIds, by questionId (the first
    // row of each).
    std::map<QString, Question> ownQuestions(const QStringList &questionIds);
    // The same two for `userId` through any connection to the file (a
    // reading one of a worker's own, so that an import looks its ids up
    // off the event loop).
    static IdOwners ownersOf(SqliteDatabase &db, const QString &userId, const QStringList &questionIds);
    static std::map<QString, Question> ownQuestions(SqliteDatabase &db, const QString &userId,
                                                    const QStringList &questionIds);
    // Rows of another file stored with imported questions, in a
    // transaction of its own that commits just before theirs.
    struct Alongside {
        DatabaseProvider &store;
        // Writes the rows on the connection given, inside the transaction
        // open there; runs on a worker (it reads no process-wide state).
        // When it throws nothing is stored.
        std::function<void(SqliteDatabase &)> write;
        // Set once they are committed: should the questions' own commit
        // fail then, the caller removes them again.
        bool committed = false;
    };
    // Stores imported questions with their rows as made (times included) in
    // one transaction, all or none, and gives each its row id. Refuses
    // (ForeignRowError) a question of another user or a questionId another
    // account owns. The rows are written and committed on a worker through
    // connections of their own (DatabaseWriter), the event loop running
    // meanwhile; the questions, rows and `alongside` must live until the
    // task ends.
    QCoro::Task<> insertImported(std::vector<Question> &questions, const std::vector<DbRow> &rows,
                                 Alongside *alongside = nullptr);
    // The rows of insertImported written on `db`, inside a transaction open
    // there; on any thread.
    void writeImported(SqliteDatabase &db, std::vector<Question> &questions, const std::vector<DbRow> &rows) const;
    // Deletes the acting user's rows of these row ids (undoing an import),
    // on a worker.
    QCoro::Task<> deleteRows(std::vector<qint64> ids);

protected:
    QString databaseFileName() const override;
    // Throws ForeignRowError when another account owns the questionId of
    // any of the questions; one query per 500 ids, so a large import costs
    // a few statements rather than one scan per question.
    void refuseForeignQuestionIds(SqliteDatabase &db, const std::vector<Question> &questions) const;
};
