#pragma once

#include "util/stack_trace.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class SqliteDatabase;

// A write refused because the row it names belongs to another local account
// (or the record names another account as its owner). Rows of every local
// account share one table, so every write is scoped by the acting user: an id
// that another account owns is foreign, and an import copies it as a new
// question or book instead.
class ForeignRowError : public AppError {
public:
    explicit ForeignRowError(const QString &message) : AppError(message) {}
};

// The base of the question databases' accessors: the shared
// connection to one file of <questions>/db, opened on first use with schema
// version 1 (created when new, WAL journal). Accessors are cheap: make one
// per operation. All accessors of one file share one connection, used on the
// UI thread in call order.
//
// An accessor acts for one user: the signed-in user's id ("-1" while nobody
// is signed in) at its construction, unless one is given. Every write is
// scoped by that user.
class DatabaseProvider {
public:
    static constexpr int version = 1;

    virtual ~DatabaseProvider() = default;

    // The connection, opening the file on first use.
    QCoro::Task<SqliteDatabase *> database();
    // The same, at once.
    SqliteDatabase &databaseNow();

    // The user this accessor acts for.
    const QString &actingUserId() const { return _actingUserId; }

    // The file's path: <questions>/db/<file name> (another folder for a
    // database that lives elsewhere in the tree).
    virtual QString databasePath() const;

    // Closes every shared connection (tests; a change of FOLVANEX_HOME).
    static void closeAllForTesting();

protected:
    explicit DatabaseProvider(std::optional<QString> actingUserId);
    // "QUESTION.db" or "QUESTION_BOOK.db".
    virtual QString databaseFileName() const = 0;
    // Creates the schema in a new file (version 0).
    virtual void createDatabase(SqliteDatabase &db, int version) = 0;
    // Brings a file that already exists to the current layout (mending
    // tables written by earlier builds); nothing by default.
    virtual void upgradeExisting(SqliteDatabase &db);

    // The acting user's id checked against a record's: none is taken as the
    // acting user; another id throws ForeignRowError.
    QString ownerFor(const std::optional<QString> &recordUserId, const char *what) const;

private:
    // Shared with every accessor of the same file; kept alive while this
    // accessor lives.
    std::shared_ptr<SqliteDatabase> _database;
    QString _actingUserId;
};
