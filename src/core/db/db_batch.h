#pragma once

#include "model/db_row.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class SqliteDatabase;

// What an insert does when a row with the same key exists.
enum class ConflictAlgorithm {
    None,    // fail
    Ignore,  // keep the stored row
    Replace, // replace the stored row (for a table whose rows own rows below
             // them through ON DELETE CASCADE: update it in place instead, so
             // the rows below stay)
};

// A list of writes run later, as one transaction, on one connection. Table
// and column names are quoted as identifiers; every value is a bound
// parameter. `where` clauses are fixed texts written by the caller with "?"
// for each of their arguments.
class DbBatch {
public:
    explicit DbBatch(SqliteDatabase *db);

    // The row's values are taken as they are now (encoded for binding), so
    // the map can go at once.
    void insert(const QString &table, const DbRow &values, ConflictAlgorithm conflict = ConflictAlgorithm::None);
    void update(const QString &table, const DbRow &values, const QString &where = {},
                const QVariantList &whereArgs = {});
    void deleteRows(const QString &table, const QString &where = {}, const QVariantList &whereArgs = {});
    // Any one statement with its arguments (raw inserts, updates, deletes,
    // schema changes).
    void execute(const QString &sql, const QVariantList &args = {});

    qsizetype size() const { return static_cast<qsizetype>(_ops.size()); }

    // Runs every statement in order in one transaction; the first failure
    // rolls all of them back and is thrown.
    QCoro::Task<> commit();
    // The same, at once (for callers already running on the connection).
    void commitNow();

    // Tests: called by every commit after its statements ran and before the
    // transaction ends. An exception it throws rolls the batch back and
    // reaches the committer, as a failing statement would. Empty: no hook.
    static void setCommitHookForTests(std::function<void()> hook);

    // The statements the operations above build (shared with SQLIteService).
    static QString insertSql(const QString &table, const DbRow &values, ConflictAlgorithm conflict);
    static QString updateSql(const QString &table, const DbRow &values, const QString &where);
    // Whether rows of this table own rows of other tables via ON DELETE
    // CASCADE, so that replacing one must not delete it first.
    static bool ownsCascadingRows(const QString &table);

private:
    // One statement with its values: the arguments of an update, delete or
    // raw statement, or the row of an insert, encoded into the batch's row
    // store (rowBlock -1: none).
    struct Op {
        QString sql;
        QVariantList args;
        int rowBlock = -1;
        int rowValues = 0;
        qsizetype rowOffset = 0;
    };
    void addRow(const QString &sql, const DbRow &values);
    // The statement text of recent inserts by table, conflict and columns,
    // so rows of the same form share one text (and one prepared statement
    // at commit) instead of each building its own.
    struct Shape {
        QString table;
        ConflictAlgorithm conflict;
        QStringList columns;
        QString sql;
    };
    const QString &insertShape(const QString &table, const DbRow &values, ConflictAlgorithm conflict);

    SqliteDatabase *_db;
    // A deque: a batch of a few hundred thousand rows grows without moving
    // the ops it already holds.
    std::deque<Op> _ops;
    // The values of the inserted rows, encoded when added (SqliteStatement::
    // encodeRow) into large blocks that never move, and bound from there at
    // commit. A batch of a whole library would otherwise keep hundreds of
    // thousands of row maps, each holding a reference to every text of its
    // record, and walk them all again at commit: the memory traffic, not
    // the work, made such a batch far slower than the statements it runs.
    // Blocks grow from a few kilobytes (most batches hold a few rows) to a
    // megabyte.
    struct RowBlock {
        std::unique_ptr<char[]> data;
        qsizetype size = 0;
    };
    std::vector<RowBlock> _rowBlocks;
    qsizetype _rowBlockUsed = 0;
    std::vector<Shape> _shapes;
};
