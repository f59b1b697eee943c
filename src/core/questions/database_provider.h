#pragma once

#include "base/stack_trace.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SqliteDatabase;
class SqliteTransaction;

// A write refused because the row it names belongs to another local account
// (or the record names another account as its owner). Rows of every local
// account share one table, so every write is scoped by the acting user: an id
// that another account owns is foreign, and an import copies it as a new
// question or book instead.
class ForeignRowError : public AppError {
public:
    explicit ForeignRowError(const QString &message) : AppError(message) {}
};

// A write transaction on a connection of its own to one of the files,
// begun on the UI thread and carried on by a worker, so that writing
// thousands of rows and committing them (syncing the log, a checkpoint)
// cost the event loop nothing.
//
// Why this is safe beside the shared connection, which stays on the UI
// thread:
// - One writer at a time, through SQLite's own lock: BEGIN IMMEDIATE is
//   taken here, on the UI thread, before the caller lets the loop run. Until
//   the worker's COMMIT or ROLLBACK a write made on the shared connection
//   waits for the lock (the busy timeout both have) and runs after this
//   one, in the order the writes were issued.
// - Readers see snapshots (write-ahead log): a read meanwhile sees the file
//   as it was before, which is consistent, since the caller has not gone on
//   yet either.
// - None is begun while the shared connection is inside a transaction (the
//   two would wait for each other) or knows the file damaged: then the
//   transaction is a nested one of the shared connection, run at once.
// - The connection is used by one thread at a time: the caller resumes only
//   after the worker is done with it, and closes it on the UI thread, where
//   damage it found is passed on to the shared connection.
class DatabaseWriter {
public:
    ~DatabaseWriter();
    DatabaseWriter(const DatabaseWriter &) = delete;
    DatabaseWriter &operator=(const DatabaseWriter &) = delete;

    SqliteDatabase &db() { return *_db; }
    // Whether the transaction is on a connection of its own, for a worker
    // (else on the shared one: run it at once, on the UI thread).
    bool forWorker() const { return _own != nullptr; }
    void commit();
    // Rolls back what was not committed (on the thread that wrote).
    void rollback();

private:
    friend class DatabaseProvider;
    DatabaseWriter(SqliteDatabase &shared, std::unique_ptr<SqliteDatabase> own);

    SqliteDatabase &_shared;
    std::unique_ptr<SqliteDatabase> _own;
    SqliteDatabase *_db;
    std::unique_ptr<SqliteTransaction> _transaction;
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

    // A write transaction begun now (see DatabaseWriter), on the UI thread.
    std::unique_ptr<DatabaseWriter> beginWriter();
    // Runs `write` inside such a transaction, on a worker when it has a
    // connection of its own, and commits it; a throw rolls all of it back.
    // What `write` reads must live until the task ends.
    QCoro::Task<> writeOnWorker(std::function<void(SqliteDatabase &)> write);
    // How long a write waits for another connection's write lock.
    static constexpr int busyTimeoutMs = 30000;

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
