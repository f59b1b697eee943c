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

const QString &DbBatch::insertShape(const QString &table, const DbRow &values, ConflictAlgorithm conflict)
{
    for (const Shape &shape : _shapes) {
        if (shape.conflict == conflict && shape.table == table && sameColumns(shape.columns, values))
            return shape.sql;
    }
    if (_shapes.size() >= 16)
        _shapes.erase(_shapes.begin());
    _shapes.push_back({table, conflict, values.keys(), insertSql(table, values, conflict)});
    return _shapes.back().sql;
}

void DbBatch::insert(const QString &table, const DbRow &values, ConflictAlgorithm conflict)
{
    _ops.push_back({insertShape(table, values, conflict), valuesOf(values)});
}

void DbBatch::insert(const QString &table, DbRow &&values, ConflictAlgorithm conflict)
{
    const QString &sql = insertShape(table, values, conflict);
    QVariantList args;
    args.reserve(values.size());
    for (auto &entry : values)
        args.append(std::move(entry.second));
    _ops.push_back({sql, std::move(args)});
}

void DbBatch::update(const QString &table, const DbRow &values, const QString &where, const QVariantList &whereArgs)
{
    if (values.isEmpty())
        return; // nothing to set
    QVariantList args = valuesOf(values, whereArgs.size());
    args += whereArgs;
    _ops.push_back({updateSql(table, values, where), std::move(args)});
}

void DbBatch::deleteRows(const QString &table, const QString &where, const QVariantList &whereArgs)
{
    QString sql = QStringLiteral("DELETE FROM ") + SqliteDatabase::quoteIdentifier(table);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    _ops.push_back({std::move(sql), whereArgs});
}

void DbBatch::execute(const QString &sql, const QVariantList &args) { _ops.push_back({sql, args}); }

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
        auto it = std::find_if(statements.begin(), statements.end(),
                               [&op](const auto &entry) { return entry.first == op.sql.constData(); });
        if (it == statements.end()) {
            if (statements.size() >= 8)
                statements.erase(statements.begin());
            statements.emplace_back(op.sql.constData(), _db->prepare(op.sql));
            it = statements.end() - 1;
        }
        SqliteStatement &stmt = it->second;
        stmt.reset();
        stmt.bindAll(op.args);
        stmt.run();
    }
    statements.clear();
    if (commitHook())
        commitHook()();
    tx.commit();
    _ops.clear();
}

QCoro::Task<> DbBatch::commit()
{
    commitNow();
    co_return;
}
