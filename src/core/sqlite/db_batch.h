#pragma once

#include "base/records/db_row.h"
#include "base/records/row_writer.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariantList>

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class SqliteDatabase;
class SqliteTransaction;
struct sqlite3;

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
    // The same for a record that writes its row itself (writeRow(RowWriter
    // &)): its values are encoded as it writes them, with no DbRow between.
    // The bulk writers (a synchronisation, an archive import) store every
    // book of a library this way.
    template <class Record>
    void insertRecord(const QString &table, const Record &record, ConflictAlgorithm conflict = ConflictAlgorithm::None);
    void update(const QString &table, const DbRow &values, const QString &where = {},
                const QVariantList &whereArgs = {});
    void deleteRows(const QString &table, const QString &where = {}, const QVariantList &whereArgs = {});
    // Any one statement with its arguments (raw inserts, updates, deletes,
    // schema changes).
    void execute(const QString &sql, const QVariantList &args = {});

    qsizetype size() const { return static_cast<qsizetype>(_ops.size()); }

    // Runs every statement in order in one transaction; the first failure
    // rolls all of them back and is thrown. A large batch on a connection
    // with a DbBatchWriter runs on that writer's worker, the event loop
    // going on meanwhile; any other commits at once.
    QCoro::Task<> commit();
    // The same, at once on the batch's own connection (for callers already
    // running on the connection).
    void commitNow();
    // Commits on the writer however few its statements are: for a batch
    // whose few statements each change many rows (every row of a book).
    void preferWriter() { _preferWriter = true; }
    // The batch writes these books whole (their rows and every row below
    // them, each after the row it names) and nothing else that relies on
    // the foreign keys. When it commits on the writer and none of these
    // books is stored when its transaction begins, it runs without the
    // foreign-key checks: each of its rows would look up its book and
    // section, rows the batch itself wrote just before, and no cascade can
    // fire, as no stored book is replaced or removed. A book stored by then
    // (another account's live copy, which the batch parks) makes it run
    // with the checks, as any batch.
    void writesNewBooks(const QStringList &bookIds) { _newBooks += bookIds; }

    // Tests: called by every commit after its statements ran and before the
    // transaction ends. An exception it throws rolls the batch back and
    // reaches the committer, as a failing statement would. Empty: no hook.
    static void setCommitHookForTests(std::function<void()> hook);

    // The statements the operations above build (shared with SQLIteService).
    static QString insertSql(const QString &table, const DbRow &values, ConflictAlgorithm conflict);
    static QString insertSql(const QString &table, const QStringList &columns, ConflictAlgorithm conflict);
    static QString updateSql(const QString &table, const DbRow &values, const QString &where);
    // Whether rows of this table own rows of other tables via ON DELETE
    // CASCADE, so that replacing one must not delete it first.
    static bool ownsCascadingRows(const QString &table);

private:
    friend class DbBatchWriter;
    class RowEncoder;
    // One statement: its text by index into the batch's texts, with the
    // arguments of an update, delete or raw statement by index into its
    // argument lists, or the row of an insert encoded into its row store
    // (rowBlock -1: none). A batch of a library holds hundreds of thousands
    // of these: kept small, and without a reference to count per statement.
    struct Op {
        quint32 sql = 0;
        qint32 args = -1;
        qint32 rowBlock = -1;
        qint32 rowValues = 0;
        qsizetype rowOffset = 0;
    };
    void addRow(quint32 sql, const DbRow &values);
    // Room for `bound` bytes of a new row in the row store: after the last
    // row, or at the start of a new block when the current one is full.
    char *rowSpace(qsizetype bound);
    char *rowBlockEnd() const { return _rowBlocks.back().data.get() + _rowBlocks.back().size; }
    // Adds the insert whose `values` values were written from rowSpace() up
    // to `end`.
    void addRowOp(quint32 sql, qsizetype values, const char *end);
    void addStatement(const QString &sql, QVariantList args);
    // The index of this text among the batch's texts; the same text as one
    // of the last few added shares its entry.
    quint32 sqlIndex(const QString &sql);
    // The statement text of recent inserts by table, conflict and columns,
    // so rows of the same form share one text (and one prepared statement
    // at commit) instead of each building its own.
    struct Shape {
        QString table;
        ConflictAlgorithm conflict;
        QStringList columns;
        quint32 sql;
    };
    using ColumnNames = QVarLengthArray<const QString *, 24>;
    quint32 insertShape(const QString &table, const ColumnNames &columns, ConflictAlgorithm conflict);

    SqliteDatabase *_db;
    bool _preferWriter = false;
    QStringList _newBooks;
    // A deque: a batch of a few hundred thousand rows grows without moving
    // the ops it already holds.
    std::deque<Op> _ops;
    // The values of the inserted rows, encoded when added (SqliteStatement::
    // encodeRow) into large blocks that never move, and bound from there at
    // commit. A batch of a whole library would otherwise keep hundreds of
    // thousands of row maps, each holding a reference to every text of its
    // record, and walk them all again at commit: the memory traffic, not
    // the work, made such a batch far slower than the statements it runs.
    // Blocks grow from a few kilobytes (most batches hold a few rows) to two
    // megabytes, those taken as huge pages where the system offers them: a
    // batch of a whole library fills a hundred megabytes of new memory, and
    // the system's cost of handing it out page by page (a fault for every
    // 4 KiB) was most of the time spent adding its rows.
    struct FreeBlock {
        void operator()(char *block) const;
    };
    struct RowBlock {
        std::unique_ptr<char[], FreeBlock> data;
        qsizetype size = 0;
    };
    // A block of at least `size` bytes; `size` becomes its real size.
    static std::unique_ptr<char[], FreeBlock> allocateBlock(qsizetype &size);
    std::vector<RowBlock> _rowBlocks;
    qsizetype _rowBlockUsed = 0;
    std::vector<Shape> _shapes;
    std::vector<QString> _sqls;
    std::vector<QVariantList> _args;

    // The statements and the rows they bind, handed over to a commit on a
    // worker as a whole.
    struct Statements {
        std::deque<Op> ops;
        std::vector<RowBlock> rowBlocks;
        std::vector<QString> sqls;
        std::vector<QVariantList> args;
        QStringList newBooks;
    };
    Statements takeStatements();
    void giveBack(Statements &&statements);
    // Runs them in order on `db`, inside a transaction already open there,
    // then the test hook.
    static void runStatements(SqliteDatabase &db, const Statements &statements, const std::function<void()> &hook);
};

// Encodes one row as a record writes it, into its batch's row store.
class DbBatch::RowEncoder final : public RowWriter {
public:
    explicit RowEncoder(DbBatch &batch);
    void text(const QString &column, const std::optional<QString> &value) override;
    void integer(const QString &column, std::optional<int> value) override;
    // Adds the insert of the row written.
    void finish(const QString &table, ConflictAlgorithm conflict);

private:
    // Room for `bound` more bytes; a row that outgrows its block moves, as
    // far as it is written, to a new one.
    char *room(qsizetype bound);

    DbBatch &_batch;
    char *_start;
    char *_out;
    char *_limit;
    // The names written, kept as values: a caller may pass a temporary.
    QVarLengthArray<QString, 24> _columns;
};

template <class Record>
void DbBatch::insertRecord(const QString &table, const Record &record, ConflictAlgorithm conflict)
{
    RowEncoder out(*this);
    record.writeRow(out);
    out.finish(table, conflict);
}

// The connection of its own on which the large batches of one database
// commit, on a worker thread, so that the event loop runs while thousands
// of rows are written (a section copy of 5,000 files writes 10,000 rows:
// 150 ms and more on the loop).
//
// Why this is safe beside the main connection, which stays on the UI thread:
// - One writer at a time, through SQLite's own lock. The batch's BEGIN
//   IMMEDIATE is run here, on the UI thread, before the batch goes to the
//   worker and before the caller's coroutine lets the loop run: from then
//   until its COMMIT or ROLLBACK no other connection can write. A write the
//   UI thread makes meanwhile on the main connection waits for the lock (the
//   busy timeout both connections have) and runs after the batch, as it
//   would have had the batch committed at once: writes keep the order in
//   which they were issued. A second large batch issued while one runs here
//   commits on the main connection, waiting for the lock the same way.
// - Readers see snapshots (write-ahead log): a read on the main connection
//   while the batch runs sees the file as it was before the batch, which is
//   consistent, since the caller of commit() has not gone on yet either.
// - The busy timeout bounds the wait; past it the waiting write fails as
//   busy, as before, rather than hanging.
// - A batch issued inside a transaction of the main connection (a nested
//   batch) commits there as part of it, as before: the writer would wait for
//   that transaction and the transaction's owner for the batch.
// - A failure on the worker (a statement, the test hook, the COMMIT) rolls
//   the batch back there and is rethrown to the awaiting caller.
// The writer is made with the main connection and destroyed with it
// (SQLIteService owns both); its destructor waits for a commit still
// running, so the connection never outlives the main one or the file.
//
// It also folds the write-ahead log back into the file (a checkpoint) on a
// worker of its own, with a connection of its own. SQLite's automatic
// checkpoint runs inside whichever commit leaves the log at 1,000 pages and
// syncs the file twice there: a single edit that happened to cross the mark
// took 35 ms instead of 5. Both connections here ask for a checkpoint when
// their commit leaves the log that long; it is the same passive checkpoint,
// which never waits for readers or writers and which they never wait for.
// Should the log grow far past the mark all the same (the worker's
// connection cannot be opened), the committing connection checkpoints as
// SQLite would have.
class DbBatchWriter {
public:
    // `configure` sets a new connection up as the main one is (pragmas, SQL
    // functions, busy timeout); the connection is opened on first use.
    DbBatchWriter(SqliteDatabase &main, std::function<void(SqliteDatabase &)> configure);
    ~DbBatchWriter();
    DbBatchWriter(const DbBatchWriter &) = delete;
    DbBatchWriter &operator=(const DbBatchWriter &) = delete;

    // Batches of at least this many statements commit here.
    static qsizetype threshold();
    // Tests: a smaller threshold, so small fixtures take this path (0: the
    // default again).
    static void setThresholdForTests(qsizetype statements);
    // The writer of a main connection, if it has one.
    static DbBatchWriter *of(const SqliteDatabase *main);

    // A commit that leaves the log at least this many pages long asks for a
    // checkpoint (SQLite's own mark); one that leaves it eight times as long
    // checkpoints itself, or 32 times as long while the worker's checkpoints
    // are made.
    static constexpr int checkpointPages = 1000;
    // Waits for a checkpoint under way, so that one run on the main
    // connection next (one that must empty the log) is not turned away.
    static void waitForCheckpoints();

private:
    friend class DbBatch;
    struct Job;
    // Whether a batch may commit here now: no commit running here, the main
    // connection outside a transaction, the file not known to be damaged,
    // and the connection open (it is opened here on first use).
    bool available();
    // Opens the transaction (on this thread, throwing when it cannot) and
    // starts the rest on the worker.
    QCoro::Task<> start(std::shared_ptr<Job> job);
    // Turns the connection's foreign-key checks on or off (outside a
    // transaction only).
    void setForeignKeys(bool on);
    // Damage the worker's connection found stops the main one too.
    void shareDamage();
    // SQLite's call after every commit of a connection in WAL mode.
    static int onWalCommit(void *checkpoints, sqlite3 *db, const char *name, int pages);

    SqliteDatabase &_main;
    std::function<void(SqliteDatabase &)> _configure;
    std::unique_ptr<SqliteDatabase> _db;
    // True from the BEGIN until the worker is done with the connection.
    std::atomic<bool> _busy = false;
    // The connection's foreign-key checks were turned off for a batch of new
    // books (DbBatch::writesNewBooks) and not yet on again.
    bool _foreignKeysOff = false;
    // Tells this writer from a later one made for a connection at the same
    // address.
    quint64 _serial;
    struct Checkpoints;
    std::shared_ptr<Checkpoints> _checkpoints;
};
