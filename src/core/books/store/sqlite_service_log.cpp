// The Log table: operation-log entries waiting for upload.
#include "account/current_user.h"
#include "books/store/sqlite_service.h"

namespace {
// Stores operation-log entries under the account signed in when they are recorded, and hands them
// back in id order with the ids a caller needs to delete them afterwards. The methods await
// _openDatabase() instead of database(): they wait for a take-back of parked books already running
// but never start one. Statements that name userId need ensureUserColumn to have run first.
QVariant column(const Json &value)
{
    if (value.is_string())
        return QVariant(fromStd(value.get<std::string>()));
    return QVariant();
}

// An absent column and NULL both become JSON null; a value of another type throws instead of being
// converted.
Json text(const DbRow &row, const QString &name)
{
    const QVariant *v = row.find(name);
    if (!v || v->isNull())
        return nullptr;
    if (v->typeId() != QMetaType::QString)
        throw AppError(QStringLiteral("Log row column \"%1\" is not text").arg(name));
    return toStd(v->toString());
}

// The account an entry was recorded under, so it is sent with that account's
// login only. The column is added to older files on first use; entries
// stored before it have none and belong to nobody signed in.
void ensureUserColumn(SqliteDatabase &db)
{
    for (const DbRow &row : db.query(QStringLiteral("PRAGMA table_info(Log)")))
        if (row.value(QStringLiteral("name")).toString() == QLatin1String("userId"))
            return;
    db.execute(QStringLiteral("ALTER TABLE Log ADD COLUMN userId TEXT"));
}

// With nobody signed in this is NULL, and "userId IS ?" then matches the entries without an
// account, which "=" would not.
QVariant currentUserValue()
{
    const std::optional<QString> id = CurrentUser::signedInId();
    return id ? QVariant(*id) : QVariant();
}
} // namespace

QCoro::Task<> SQLIteService::logOperation(Operation operation)
{
    SqliteDatabase *db = co_await _openDatabase();
    const Json json = operation.toJson();
    DbRow row;
    for (const char *key : {"operation", "operationTime", "targetId", "targetName", "platform"})
        row.insert(QString::fromLatin1(key), column(json[key]));
    row.insert(QStringLiteral("userId"), currentUserValue());
    SqliteTransaction tx(*db);
    ensureUserColumn(*db);
    // The SQL and the values come from the same row, so columns and bound values keep the same
    // order.
    db->execute(DbBatch::insertSql(QStringLiteral("Log"), row, ConflictAlgorithm::None), row.values());
    tx.commit();
}

QCoro::Task<OperationListing> SQLIteService::listLogOperation()
{
    SqliteDatabase *db = co_await _openDatabase();
    OperationListing listing;
    ensureUserColumn(*db);
    const QList<DbRow> rows = db->query(
        QStringLiteral("SELECT id, operation, operationTime, targetId, targetName, platform FROM Log "
                       "WHERE userId IS ? ORDER BY id ASC"),
        {currentUserValue()});
    for (const DbRow &row : rows) {
        Json json = Json::object();
        for (const char *key : {"operation", "operationTime", "targetId", "targetName"})
            json[key] = text(row, QString::fromLatin1(key));
        QString error;
        const std::optional<Operation> operation = Operation::fromJson(json, &error);
        // One entry that cannot be read fails the whole listing.
        if (!operation)
            throw AppError(error);
        listing.operations.append(*operation);
        listing.ids.append(row.value(QStringLiteral("id")).toLongLong());
        // For ids 3 and 7 this ends at 7, the bound to pass to deleteOperations.
        listing.maxId = std::max(listing.maxId, row.value(QStringLiteral("id")).toLongLong());
    }
    co_return listing;
}

QCoro::Task<> SQLIteService::deleteOperations(qint64 maxId)
{
    SqliteDatabase *db = co_await _openDatabase();
    ensureUserColumn(*db);
    SqliteTransaction tx(*db);
    // The account condition spares other accounts' entries with lower ids: a bound of 7 leaves
    // another account's entry 5.
    db->execute(QStringLiteral("DELETE FROM Log WHERE id <= ? AND userId IS ?"), {maxId, currentUserValue()});
    tx.commit();
}

QCoro::Task<> SQLIteService::deleteOperationIds(QList<qint64> ids)
{
    SqliteDatabase *db = co_await _openDatabase();
    SqliteTransaction tx(*db);
    // Ids are deleted whatever account they belong to, so pass only ids taken from a listing.
    for (const qint64 id : ids)
        db->execute(QStringLiteral("DELETE FROM Log WHERE id = ?"), {id});
    tx.commit();
}
