#include "sqlite/db_batch.h"

#include "sqlite/sqlite_database.h"
#include "base/file_util.h"
#include "base/log.h"
#include "base/workers/worker_task.h"

#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <map>
#include <new>
#include <optional>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {
// The size of a huge page on x86-64 and most arm64 systems.
constexpr qsizetype kHugePage = qsizetype(2) << 20;
} // namespace

DbBatch::DbBatch(SqliteDatabase *db)
    : _db(db)
{
}

bool DbBatch::ownsCascadingRows(const QString &table)
{
    return table.compare(QLatin1String("Book"), Qt::CaseInsensitive) == 0
        || table.compare(QLatin1String("Section"), Qt::CaseInsensitive) == 0;
}

QString DbBatch::insertSql(const QString &table, const DbRow &values, ConflictAlgorithm conflict)
{
    return insertSql(table, values.keys(), conflict);
}

QString DbBatch::insertSql(const QString &table, const QStringList &columns, ConflictAlgorithm conflict)
{
    const bool upsert = conflict == ConflictAlgorithm::Replace && ownsCascadingRows(table);
    QString sql;
    sql.reserve(64 + columns.size() * 24);
    sql += QStringLiteral("INSERT ");
    if (conflict == ConflictAlgorithm::Ignore)
        sql += QStringLiteral("OR IGNORE ");
    else if (conflict == ConflictAlgorithm::Replace && !upsert)
        sql += QStringLiteral("OR REPLACE ");
    sql += QStringLiteral("INTO ") + SqliteDatabase::quoteIdentifier(table);
    if (columns.isEmpty()) {
        sql += QStringLiteral(" DEFAULT VALUES");
        return sql;
    }
    sql += QStringLiteral(" (");
    bool first = true;
    for (const QString &column : columns) {
        if (!first)
            sql += QStringLiteral(", ");
        first = false;
        sql += SqliteDatabase::quoteIdentifier(column);
    }
    sql += QStringLiteral(") VALUES (") + SqliteDatabase::placeholders(columns.size()) + QLatin1Char(')');
    if (upsert) {
        // REPLACE would delete the stored row first, and the cascades would
        // take every section and item below it: update it in place instead.
        QString set;
        for (const QString &name : columns) {
            if (name == QLatin1String("id"))
                continue;
            if (!set.isEmpty())
                set += QStringLiteral(", ");
            const QString column = SqliteDatabase::quoteIdentifier(name);
            set += column + QStringLiteral(" = excluded.") + column;
        }
        sql += QStringLiteral(" ON CONFLICT(\"id\") DO ");
        sql += set.isEmpty() ? QStringLiteral("NOTHING") : QStringLiteral("UPDATE SET ") + set;
    }
    return sql;
}

QString DbBatch::updateSql(const QString &table, const DbRow &values, const QString &where)
{
    QString sql = QStringLiteral("UPDATE ") + SqliteDatabase::quoteIdentifier(table) + QStringLiteral(" SET ");
    bool first = true;
    for (const auto &entry : values) {
        if (!first)
            sql += QStringLiteral(", ");
        first = false;
        sql += SqliteDatabase::quoteIdentifier(entry.first) + QStringLiteral(" = ?");
    }
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return sql;
}

namespace {
QVariantList valuesOf(const DbRow &row, qsizetype extra = 0)
{
    QVariantList out;
    out.reserve(row.size() + extra);
    for (const auto &entry : row)
        out.append(entry.second);
    return out;
}

template <class Names>
bool sameColumns(const QStringList &columns, const Names &names)
{
    if (columns.size() != names.size())
        return false;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Rows of one record share their column names' storage.
        const QString &column = columns.at(i);
        if (column.constData() != names[i]->constData() && column != *names[i])
            return false;
    }
    return true;
}
} // namespace

quint32 DbBatch::insertShape(const QString &table, const ColumnNames &columns, ConflictAlgorithm conflict)
{
    for (const Shape &shape : _shapes) {
        if (shape.conflict == conflict && shape.table == table && sameColumns(shape.columns, columns))
            return shape.sql;
    }
    if (_shapes.size() >= 16)
        _shapes.erase(_shapes.begin());
    QStringList names;
    names.reserve(columns.size());
    for (const QString *name : columns)
        names.append(*name);
    const quint32 sql = sqlIndex(insertSql(table, names, conflict));
    _shapes.push_back({table, conflict, std::move(names), sql});
    return sql;
}

quint32 DbBatch::sqlIndex(const QString &sql)
{
    // Callers mostly repeat one fixed text (a literal whose storage is
    // shared) statement after statement.
    const size_t recent = std::min<size_t>(_sqls.size(), 4);
    for (size_t i = _sqls.size() - recent; i < _sqls.size(); ++i) {
        if (_sqls[i].constData() == sql.constData() || _sqls[i] == sql)
            return quint32(i);
    }
    _sqls.push_back(sql);
    return quint32(_sqls.size() - 1);
}

void DbBatch::addStatement(const QString &sql, QVariantList args)
{
    Op op;
    op.sql = sqlIndex(sql);
    if (!args.isEmpty()) {
        op.args = qint32(_args.size());
        _args.push_back(std::move(args));
    }
    _ops.push_back(op);
}

void DbBatch::FreeBlock::operator()(char *block) const { std::free(block); }

std::unique_ptr<char[], DbBatch::FreeBlock> DbBatch::allocateBlock(qsizetype &size)
{
    void *block = nullptr;
#ifdef __linux__
    if (size >= kHugePage) {
        size = (size + kHugePage - 1) / kHugePage * kHugePage;
        block = std::aligned_alloc(size_t(kHugePage), size_t(size));
        if (block)
            madvise(block, size_t(size), MADV_HUGEPAGE); // a hint: refused, the block is used as it is
    }
#endif
    if (!block)
        block = std::malloc(size_t(size));
    if (!block)
        throw std::bad_alloc();
    return std::unique_ptr<char[], FreeBlock>(static_cast<char *>(block));
}

char *DbBatch::rowSpace(qsizetype bound)
{
    constexpr qsizetype firstBlock = qsizetype(1) << 12, largestBlock = kHugePage;
    if (_rowBlocks.empty() || _rowBlockUsed + bound > _rowBlocks.back().size) {
        const qsizetype grown = _rowBlocks.empty() ? firstBlock : std::min(largestBlock, _rowBlocks.back().size * 2);
        qsizetype size = std::max(grown, bound);
        auto data = allocateBlock(size);
        _rowBlocks.push_back({std::move(data), size});
        _rowBlockUsed = 0;
    }
    return _rowBlocks.back().data.get() + _rowBlockUsed;
}

void DbBatch::addRowOp(quint32 sql, qsizetype values, const char *end)
{
    Op op;
    op.sql = sql;
    op.rowBlock = qint32(_rowBlocks.size() - 1);
    op.rowValues = qint32(values);
    op.rowOffset = _rowBlockUsed;
    _ops.push_back(op);
    _rowBlockUsed = end - _rowBlocks.back().data.get();
}

void DbBatch::addRow(quint32 sql, const DbRow &values)
{
    char *start = rowSpace(SqliteStatement::encodedSizeBound(values));
    addRowOp(sql, values.size(), SqliteStatement::encodeRow(values, start));
}

void DbBatch::insert(const QString &table, const DbRow &values, ConflictAlgorithm conflict)
{
    ColumnNames columns;
    for (const auto &entry : values)
        columns.push_back(&entry.first);
    addRow(insertShape(table, columns, conflict), values);
}

DbBatch::RowEncoder::RowEncoder(DbBatch &batch)
    : _batch(batch)
{
    // Room for a row of the book tables as most are; a longer one moves.
    _start = _out = batch.rowSpace(1024);
    _limit = batch.rowBlockEnd();
}

char *DbBatch::RowEncoder::room(qsizetype bound)
{
    if (_limit - _out >= bound)
        return _out;
    const qsizetype written = _out - _start;
    char *moved = _batch.rowSpace(written + bound);
    if (moved != _start) {
        std::memcpy(moved, _start, size_t(written));
        _start = moved;
        _out = moved + written;
    }
    _limit = _batch.rowBlockEnd();
    return _out;
}

void DbBatch::RowEncoder::text(const QString &column, const std::optional<QString> &value)
{
    _columns.push_back(column);
    _out = value ? SqliteStatement::encodeText(*value, room(SqliteStatement::encodedTextBound(*value)))
                 : SqliteStatement::encodeNull(room(SqliteStatement::kEncodedNumberSize));
}

void DbBatch::RowEncoder::integer(const QString &column, std::optional<int> value)
{
    _columns.push_back(column);
    char *at = room(SqliteStatement::kEncodedNumberSize);
    _out = value ? SqliteStatement::encodeInteger(*value, at) : SqliteStatement::encodeNull(at);
}

void DbBatch::RowEncoder::finish(const QString &table, ConflictAlgorithm conflict)
{
    ColumnNames columns;
    for (const QString &column : _columns)
        columns.push_back(&column);
    _batch.addRowOp(_batch.insertShape(table, columns, conflict), _columns.size(), _out);
}

void DbBatch::update(const QString &table, const DbRow &values, const QString &where, const QVariantList &whereArgs)
{
    if (values.isEmpty())
        return; // nothing to set
    QVariantList args = valuesOf(values, whereArgs.size());
    args += whereArgs;
    addStatement(updateSql(table, values, where), std::move(args));
}

void DbBatch::deleteRows(const QString &table, const QString &where, const QVariantList &whereArgs)
{
    QString sql = QStringLiteral("DELETE FROM ") + SqliteDatabase::quoteIdentifier(table);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    execute(sql, whereArgs);
}

void DbBatch::execute(const QString &sql, const QVariantList &args)
{
    addStatement(sql, args);
}

namespace {
std::function<void()> &commitHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

void DbBatch::setCommitHookForTests(std::function<void()> hook)
{
    commitHook() = std::move(hook);
}

DbBatch::Statements DbBatch::takeStatements()
{
    Statements out{std::move(_ops), std::move(_rowBlocks), std::move(_sqls), std::move(_args), std::move(_newBooks)};
    _newBooks.clear();
    _ops.clear();
    _rowBlocks.clear();
    _rowBlockUsed = 0;
    _sqls.clear();
    _args.clear();
    // The shapes name texts by their index among those just handed over.
    _shapes.clear();
    return out;
}

void DbBatch::giveBack(Statements &&statements)
{
    // The row blocks are full as far as new rows go: a new one is started.
    _ops = std::move(statements.ops);
    _rowBlocks = std::move(statements.rowBlocks);
    _sqls = std::move(statements.sqls);
    _args = std::move(statements.args);
    _newBooks = std::move(statements.newBooks);
    _shapes.clear();
    _rowBlockUsed = _rowBlocks.empty() ? 0 : _rowBlocks.back().size;
}

namespace {
// Rows inserted by one statement at most, and the parameters it may bind at
// most (SQLite's smallest limit).
constexpr int kRowsPerInsert = 16;
constexpr int kParametersPerInsert = 999;

// The text that inserts `rows` rows of the form of the one-row insert
// `sql` (whose values are `values` parameters), or an empty text when it
// has no such form.
QString rowsInsertSql(const QString &sql, int values, int rows)
{
    const QString one = QLatin1Char('(') + SqliteDatabase::placeholders(values) + QLatin1Char(')');
    const QString marker = QStringLiteral(" VALUES ") + one;
    const qsizetype at = sql.indexOf(marker);
    if (at < 0 || !sql.startsWith(QLatin1String("INSERT ")) || sql.indexOf(marker, at + 1) >= 0)
        return {};
    QString out = sql.left(at) + QStringLiteral(" VALUES ") + one;
    for (int i = 1; i < rows; ++i)
        out += QStringLiteral(", ") + one;
    return out + sql.mid(at + marker.size());
}
} // namespace

void DbBatch::runStatements(SqliteDatabase &db, const Statements &statements, const std::function<void()> &hook)
{
    // Ops of one form share their text: keep a prepared statement for each
    // of the last few texts, found by the text's storage.
    std::vector<std::pair<const QChar *, SqliteStatement>> prepared;
    // Inserts of one form that follow each other go as one statement of
    // several rows: the same rows written in the same order, each checked
    // against those before it, as one statement each would (SQLite runs a
    // statement's rows one after the other), without the setting up and
    // closing of the tables and indexes for every row, which was a fifth
    // of the work of a batch of new books. By text and number of rows.
    std::map<std::pair<const QChar *, int>, std::optional<SqliteStatement>> severalRows;
    static const QVariantList none;
    const auto &ops = statements.ops;
    for (size_t k = 0; k < ops.size();) {
        const Op &op = ops[k];
        const QString &sql = statements.sqls[op.sql];
        if (op.rowBlock >= 0 && op.rowValues > 0) {
            int rows = 1;
            const int most = std::min(kRowsPerInsert, kParametersPerInsert / op.rowValues);
            while (rows < most && k + size_t(rows) < ops.size() && ops[k + size_t(rows)].sql == op.sql
                   && ops[k + size_t(rows)].rowBlock >= 0 && ops[k + size_t(rows)].rowValues == op.rowValues)
                ++rows;
            if (rows > 1) {
                auto [entry, added] = severalRows.try_emplace({sql.constData(), rows});
                if (added) {
                    const QString text = rowsInsertSql(sql, op.rowValues, rows);
                    if (!text.isEmpty())
                        entry->second.emplace(db.prepare(text));
                }
                if (entry->second) {
                    SqliteStatement &stmt = *entry->second;
                    stmt.reset();
                    for (int r = 0; r < rows; ++r) {
                        const Op &row = ops[k + size_t(r)];
                        stmt.bindEncodedAt(statements.rowBlocks[size_t(row.rowBlock)].data.get() + row.rowOffset,
                                           row.rowValues, r * row.rowValues + 1);
                    }
                    stmt.run();
                    k += size_t(rows);
                    continue;
                }
            }
        }
        ++k;
        auto it = std::find_if(prepared.begin(), prepared.end(),
                               [&sql](const auto &entry) { return entry.first == sql.constData(); });
        if (it == prepared.end()) {
            if (prepared.size() >= 8)
                prepared.erase(prepared.begin());
            prepared.emplace_back(sql.constData(), db.prepare(sql));
            it = prepared.end() - 1;
        }
        SqliteStatement &stmt = it->second;
        stmt.reset();
        if (op.rowBlock < 0)
            stmt.bindAll(op.args < 0 ? none : statements.args[size_t(op.args)]);
        else
            stmt.bindEncoded(statements.rowBlocks[size_t(op.rowBlock)].data.get() + op.rowOffset, op.rowValues);
        stmt.run();
    }
    prepared.clear();
    severalRows.clear();
    if (hook)
        hook();
}

void DbBatch::commitNow()
{
    SqliteTransaction tx(*_db);
    Statements statements = takeStatements();
    try {
        runStatements(*_db, statements, commitHook());
        tx.commit();
    } catch (...) {
        giveBack(std::move(statements));
        throw;
    }
}

struct DbBatchWriter::Job {
    DbBatch::Statements statements;
    std::function<void()> hook;
    std::unique_ptr<SqliteTransaction> transaction;
    std::exception_ptr error;
};

QCoro::Task<> DbBatch::commit()
{
    DbBatchWriter *writer = DbBatchWriter::of(_db);
    if (!writer || (size() < DbBatchWriter::threshold() && !_preferWriter) || size() == 0 || !writer->available()) {
        commitNow();
        co_return;
    }
    const quint64 serial = writer->_serial;
    SqliteDatabase *const main = _db;
    auto job = std::make_shared<DbBatchWriter::Job>();
    job->statements = takeStatements();
    job->hook = commitHook();
    QCoro::Task<> running;
    try {
        running = writer->start(job);
    } catch (...) {
        giveBack(std::move(job->statements));
        throw;
    }
    co_await running;
    // The writer may be gone by now (the store was closed meanwhile): it is
    // looked up again rather than used through the pointer held before.
    if (job->error) {
        giveBack(std::move(job->statements));
        DbBatchWriter *still = DbBatchWriter::of(main);
        if (still && still->_serial == serial)
            still->shareDamage();
        std::rethrow_exception(job->error);
    }
}

// ---------------------------------------------------------------------------
// DbBatchWriter

namespace {
// Measured on this 8-core machine under load (a probe of item rows, and
// bench_section_edit): a statement of a batch costs 3 to 16 us on the loop
// (the 10,000 rows of a section copy of 5,000 files: 157 ms), and the trip
// through the writer adds about 1 ms and a turn of the loop to the work
// itself (100 rows: 0.4 ms at once, 1.1 ms through the writer; 4,000 rows:
// 28 ms at once, 18 ms through it, the loop free). Up to 1,000 statements
// the batch holds the loop for 4 to 16 ms, well inside the 50 ms a frame
// may take, and callers that commit many small batches (a merge in
// chunks, single edits) do not wait a turn of the loop for each; larger
// ones go to the worker.
constexpr qsizetype defaultThreshold = 1000;
std::atomic<qsizetype> thresholdForTests = 0;

// The writers by main connection; used on the UI thread only. Never freed:
// a writer owned by a static may go after the statics of this file.
QHash<const SqliteDatabase *, DbBatchWriter *> &writers()
{
    static auto *all = new QHash<const SqliteDatabase *, DbBatchWriter *>;
    return *all;
}

quint64 nextSerial()
{
    static quint64 serial = 0;
    return ++serial;
}
} // namespace

// What the checkpoints of one file share with the commits that ask for
// them. The connection is opened and used on the checkpoint worker only, one
// checkpoint at a time (`scheduled` stays set from the request until the
// checkpoint is done).
struct DbBatchWriter::Checkpoints : std::enable_shared_from_this<Checkpoints> {
    QString path;
    std::unique_ptr<SqliteDatabase> db;
    std::atomic<bool> scheduled = false;
    // The worker's connection is open: a checkpoint asked for is made.
    std::atomic<bool> working = false;

    void run()
    {
        try {
            if (!db) {
                std::unique_ptr<SqliteDatabase> opened = SqliteDatabase::open(path);
                // A connection learns that the file keeps a log when it
                // first reads it; until then it has nothing to checkpoint.
                opened->queryValue(QStringLiteral("SELECT count(*) FROM sqlite_master"));
                db = std::move(opened);
                working.store(true, std::memory_order_release);
            }
            // Again while commits made meanwhile left frames behind (a commit
            // asks for none while this one runs): the committing connections
            // leave long logs to this worker, and readers look in the log
            // for every page until it is folded in whole.
            int frames = 0, folded = 0, before = -1;
            while (folded > before) {
                before = folded;
                if (sqlite3_wal_checkpoint_v2(db->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &folded)
                        != SQLITE_OK
                    || folded >= frames)
                    break;
            }
        } catch (const std::exception &) {
            // Not opened: the next long log asks again, and one far too
            // long is checkpointed by its own commit meanwhile.
        }
        scheduled.store(false, std::memory_order_release);
    }
};

int DbBatchWriter::onWalCommit(void *context, sqlite3 *db, const char *name, int pages)
{
    if (pages < checkpointPages)
        return SQLITE_OK;
    auto *checkpoints = static_cast<Checkpoints *>(context);
    // While the worker checkpoints, a long log is left to it: it folds the
    // log in beside the next commits, and the log starts again from its
    // beginning at the first commit after it. A first synchronisation's
    // large batches each left the log past the mark below, and checkpointing
    // inside their commits took a fifth of the batch writer's time.
    const int ownMark = checkpoints->working.load(std::memory_order_acquire) ? 32 : 8;
    if (pages >= ownMark * checkpointPages) {
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return SQLITE_OK;
    }
    if (!checkpoints->scheduled.exchange(true, std::memory_order_acq_rel)) {
        std::shared_ptr<Checkpoints> held = checkpoints->shared_from_this();
        WorkerPools::start(WorkerPool::DbCheckpoint, [held] { held->run(); });
    }
    return SQLITE_OK;
}

void DbBatchWriter::waitForCheckpoints() { WorkerPools::pool(WorkerPool::DbCheckpoint).waitForDone(); }

DbBatchWriter::DbBatchWriter(SqliteDatabase &main, std::function<void(SqliteDatabase &)> configure)
    : _main(main)
    , _configure(std::move(configure))
    , _serial(nextSerial())
    , _checkpoints(std::make_shared<Checkpoints>())
{
    writers().insert(&_main, this);
    _checkpoints->path = _main.path();
    // Replaces the connection's automatic checkpoint.
    sqlite3_wal_hook(_main.handle(), &DbBatchWriter::onWalCommit, _checkpoints.get());
}

DbBatchWriter::~DbBatchWriter()
{
    writers().remove(&_main);
    // The main connection checkpoints by itself again.
    sqlite3_wal_autocheckpoint(_main.handle(), checkpointPages);
    // The commit under way uses this writer's connection.
    WorkerPools::pool(WorkerPool::DbBatch).waitForDone();
    // The pool's wait is made inside Qt; what that commit did to the
    // connection becomes this thread's through its own last write.
    [[maybe_unused]] const bool busy = _busy.load(std::memory_order_acquire);
    _db.reset();
    // The checkpoint under way uses the file; its connection goes before
    // the main one, which, closing last, folds the log in and removes it.
    waitForCheckpoints();
    [[maybe_unused]] const bool scheduled = _checkpoints->scheduled.load(std::memory_order_acquire);
    _checkpoints->db.reset();
}

qsizetype DbBatchWriter::threshold()
{
    const qsizetype forTests = thresholdForTests.load();
    return forTests > 0 ? forTests : defaultThreshold;
}

void DbBatchWriter::setThresholdForTests(qsizetype statements) { thresholdForTests = statements; }

DbBatchWriter *DbBatchWriter::of(const SqliteDatabase *main) { return writers().value(main, nullptr); }

bool DbBatchWriter::available()
{
    if (_busy.load(std::memory_order_acquire))
        return false;
    shareDamage();
    if (_main.isDamaged() || _main.inTransaction())
        return false;
    if (!_db) {
        // A connection that cannot be opened (no file handle left, say)
        // leaves the batch to the main connection, as before there was a
        // writer; the next large batch tries again.
        try {
            std::unique_ptr<SqliteDatabase> db = SqliteDatabase::open(_main.path());
            _configure(*db);
            sqlite3_wal_hook(db->handle(), &DbBatchWriter::onWalCommit, _checkpoints.get());
            _db = std::move(db);
        } catch (const std::exception &e) {
            Log::writeString(QStringLiteral("Batch writer not opened: ") + QString::fromUtf8(e.what()));
            return false;
        }
    }
    return true;
}

void DbBatchWriter::shareDamage()
{
    if (_db && !_busy.load(std::memory_order_acquire))
        _main.takeDamage(*_db);
}

void DbBatchWriter::setForeignKeys(bool on)
{
    _db->execScript(on ? QStringLiteral("PRAGMA foreign_keys = ON") : QStringLiteral("PRAGMA foreign_keys = OFF"));
    _foreignKeysOff = !on;
}

namespace {
// Whether any of these books has a row in the store.
bool anyBookStored(SqliteDatabase &db, const QStringList &ids)
{
    for (qsizetype from = 0; from < ids.size(); from += SqliteDatabase::maxListedParameters) {
        const SqliteDatabase::InList in =
            SqliteDatabase::inList(ids.mid(from, SqliteDatabase::maxListedParameters));
        if (db.queryValue(QStringLiteral("SELECT 1 FROM Book WHERE id IN (%1) LIMIT 1").arg(in.sql), in.params))
            return true;
    }
    return false;
}
} // namespace

QCoro::Task<> DbBatchWriter::start(std::shared_ptr<Job> job)
{
    // Every batch but one of new books runs with the foreign-key checks,
    // whatever became of the one before.
    const bool unchecked = !job->statements.newBooks.isEmpty();
    if (_foreignKeysOff != unchecked)
        setForeignKeys(!unchecked);
    // From this BEGIN IMMEDIATE on, no other connection writes until the
    // worker's COMMIT or ROLLBACK.
    job->transaction = std::make_unique<SqliteTransaction>(*_db);
    if (unchecked && anyBookStored(*_db, job->statements.newBooks)) {
        // Not all new here: the batch replaces or parks a stored book, whose
        // rows below it go by the cascades. It runs as any batch.
        job->transaction.reset();
        setForeignKeys(true);
        job->transaction = std::make_unique<SqliteTransaction>(*_db);
    }
    _busy.store(true, std::memory_order_release);
    // One worker for every writer: one commit at a time, and the connection
    // used by one thread at a time.
    auto work = [this, job] {
        try {
            DbBatch::runStatements(*_db, job->statements, job->hook);
            job->transaction->commit();
        } catch (...) {
            job->error = std::current_exception();
        }
        job->transaction.reset(); // rolls back what was not committed
        if (_foreignKeysOff) {
            try {
                setForeignKeys(true);
            } catch (...) {
                // Left off: the next batch turns them on before it begins.
            }
        }
        _busy.store(false, std::memory_order_release);
    };
    return onWorker<void>(std::move(work), WorkerPool::DbBatch);
}
