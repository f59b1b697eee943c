/*
 * Queues writes with their values and runs them in the order given, inside one transaction. An
 * insert takes its text from a small cache of recent row shapes and packs its values into shared
 * memory blocks; updates, deletes and raw statements carry their own argument list. commitNow()
 * binds and runs each queued op and empties the queue only once the transaction has committed, so
 * a batch that throws still holds its ops.
 */
#include "db/db_batch.h"

#include "db/sqlite_database.h"

#include <algorithm>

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
    const bool upsert = conflict == ConflictAlgorithm::Replace && ownsCascadingRows(table);
    QString sql;
    sql.reserve(64 + values.size() * 24);
    sql += QStringLiteral("INSERT ");
    if (conflict == ConflictAlgorithm::Ignore)
        sql += QStringLiteral("OR IGNORE ");
    else if (conflict == ConflictAlgorithm::Replace && !upsert)
        sql += QStringLiteral("OR REPLACE ");
    sql += QStringLiteral("INTO ") + SqliteDatabase::quoteIdentifier(table);
    if (values.isEmpty()) {
        sql += QStringLiteral(" DEFAULT VALUES");
        return sql;
    }
    sql += QStringLiteral(" (");
    bool first = true;
    for (const auto &entry : values) {
        if (!first)
            sql += QStringLiteral(", ");
        first = false;
        sql += SqliteDatabase::quoteIdentifier(entry.first);
    }
    sql += QStringLiteral(") VALUES (") + SqliteDatabase::placeholders(values.size()) + QLatin1Char(')');
    if (upsert) {
        // REPLACE would delete the stored row first, and the cascades would
        // take every section and item below it: update it in place instead.
        QString set;
        // For the columns id and name this gives SET name = excluded.name, which reuses the values
        // already bound and adds no parameter. Columns absent from the row keep what is stored.
        // Only a clash on id is handled: one on another unique column still fails.
        for (const auto &entry : values) {
            if (entry.first == QLatin1String("id"))
                continue;
            if (!set.isEmpty())
                set += QStringLiteral(", ");
            const QString column = SqliteDatabase::quoteIdentifier(entry.first);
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

// Compares position by position, because the cached text lists its columns and placeholders in
// that order; the same names in another order are another shape.
bool sameColumns(const QStringList &columns, const DbRow &row)
{
    if (columns.size() != row.size())
        return false;
    qsizetype i = 0;
    for (const auto &entry : row) {
        // Rows of one record share their column names' storage.
        const QString &column = columns.at(i++);
        if (column.constData() != entry.first.constData() && column != entry.first)
            return false;
    }
    return true;
}
} // namespace

// The returned reference lasts only until the next call, which may move or erase shapes; addRow()
// copies the text into its op at once.
const QString &DbBatch::insertShape(const QString &table, const DbRow &values, ConflictAlgorithm conflict)
{
    for (const Shape &shape : _shapes) {
        if (shape.conflict == conflict && shape.table == table && sameColumns(shape.columns, values))
            return shape.sql;
    }
    // Drops the shape made first, not the one least used. Ops already queued share ownership of
    // its text and are unaffected.
    if (_shapes.size() >= 16)
        _shapes.erase(_shapes.begin());
    _shapes.push_back({table, conflict, values.keys(), insertSql(table, values, conflict)});
    return _shapes.back().sql;
}

void DbBatch::addRow(const QString &sql, const DbRow &values)
{
    constexpr qsizetype firstBlock = qsizetype(1) << 12, largestBlock = qsizetype(1) << 20;
    const qsizetype bound = SqliteStatement::encodedSizeBound(values);
    // Room is checked against the row's upper bound, but only the bytes really written are counted
    // as used. With 4000 of 4096 bytes used, a bound of 200 opens a block of 8192 and the last 96
    // bytes stay unused. A row whose bound is over a megabyte gets a block of just that size.
    if (_rowBlocks.empty() || _rowBlockUsed + bound > _rowBlocks.back().size) {
        const qsizetype grown = _rowBlocks.empty() ? firstBlock : std::min(largestBlock, _rowBlocks.back().size * 2);
        const qsizetype size = std::max(grown, bound);
        _rowBlocks.push_back({std::unique_ptr<char[]>(new char[size_t(size)]), size});
        _rowBlockUsed = 0;
    }
    char *start = _rowBlocks.back().data.get() + _rowBlockUsed;
    char *end = SqliteStatement::encodeRow(values, start);
    Op op;
    op.sql = sql;
    op.rowBlock = int(_rowBlocks.size() - 1);
    op.rowValues = int(values.size());
    op.rowOffset = _rowBlockUsed;
    _ops.push_back(std::move(op));
    _rowBlockUsed += end - start;
}

void DbBatch::insert(const QString &table, const DbRow &values, ConflictAlgorithm conflict)
{
    addRow(insertShape(table, values, conflict), values);
}


void DbBatch::update(const QString &table, const DbRow &values, const QString &where, const QVariantList &whereArgs)
{
    if (values.isEmpty())
        return; // nothing to set
    // The SET placeholders come before those of the where clause, so the new values must lead the
    // argument list.
    QVariantList args = valuesOf(values, whereArgs.size());
    args += whereArgs;
    Op op;
    op.sql = updateSql(table, values, where);
    op.args = std::move(args);
    _ops.push_back(std::move(op));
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
    Op op;
    op.sql = sql;
    op.args = args;
    _ops.push_back(std::move(op));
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

void DbBatch::commitNow()
{
    SqliteTransaction tx(*_db);
    // Ops of one form share their text: keep a prepared statement for each
    // of the last few texts, found by the text's storage.
    std::vector<std::pair<const QChar *, SqliteStatement>> statements;
    for (const Op &op : _ops) {
        // Comparing addresses is enough because the ops keep their texts alive throughout the
        // loop, so no address is reused for another text. Equal texts built separately, as by two
        // update() calls, are merely prepared twice.
        auto it = std::find_if(statements.begin(), statements.end(),
                               [&op](const auto &entry) { return entry.first == op.sql.constData(); });
        if (it == statements.end()) {
            if (statements.size() >= 8)
                statements.erase(statements.begin());
            statements.emplace_back(op.sql.constData(), _db->prepare(op.sql));
            it = statements.end() - 1;
        }
        SqliteStatement &stmt = it->second;
        // A statement found in the list has already run, and SQLite refuses new bindings until it
        // is reset.
        stmt.reset();
        if (op.rowBlock < 0)
            stmt.bindAll(op.args);
        else
            stmt.bindEncoded(_rowBlocks[size_t(op.rowBlock)].data.get() + op.rowOffset, op.rowValues);
        stmt.run();
    }
    // The statements go before the transaction ends: SQLite will not commit while a write
    // statement is still in progress.
    statements.clear();
    if (commitHook())
        commitHook()();
    tx.commit();
    _ops.clear();
    _rowBlocks.clear();
    _rowBlockUsed = 0;
}

QCoro::Task<> DbBatch::commit()
{
    // Runs to the end without suspending; a failure is held in the task and rethrown where the
    // caller awaits it.
    commitNow();
    co_return;
}
