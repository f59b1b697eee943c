// The Log table: operation-log entries waiting for upload.
#include "db/sqlite_service.h"

namespace {
QVariant column(const Json &value)
{
    // Anything but a JSON string, null included, becomes an invalid QVariant, so an absent value
    // is told apart from empty text.
    if (value.is_string())
        return QVariant(fromStd(value.get<std::string>()));
    return QVariant();
}

// The way back from column: a missing or NULL cell becomes JSON null, while a cell of another type
// throws instead of being converted.
Json text(const DbRow &row, const QString &name)
{
    const QVariant *v = row.find(name);
    if (!v || v->isNull())
        return nullptr;
    if (v->typeId() != QMetaType::QString)
        throw AppError(QStringLiteral("Log row column \"%1\" is not text").arg(name));
    return toStd(v->toString());
}
} // namespace

QCoro::Task<> SQLIteService::logOperation(Operation operation)
{
    SqliteDatabase *db = co_await database();
    const Json json = operation.toJson();
    DbRow row;
    // These keys must match the column names of Log, and toJson must supply all five, since
    // looking up a const object adds nothing.
    for (const char *key : {"operation", "operationTime", "targetId", "targetName", "platform"})
        row.insert(QString::fromLatin1(key), column(json[key]));
    SqliteTransaction tx(*db);
    db->execute(DbBatch::insertSql(QStringLiteral("Log"), row, ConflictAlgorithm::None), row.values());
    tx.commit();
}

QCoro::Task<OperationListing> SQLIteService::listLogOperation()
{
    SqliteDatabase *db = co_await database();
    OperationListing listing;
    // Ascending ids hand the entries over in the order of their row ids.
    const QList<DbRow> rows = db->query(QStringLiteral(
        "SELECT id, operation, operationTime, targetId, targetName, platform FROM Log ORDER BY id ASC"));
    for (const DbRow &row : rows) {
        Json json = Json::object();
        for (const char *key : {"operation", "operationTime", "targetId", "targetName"})
            json[key] = text(row, QString::fromLatin1(key));
        QString error;
        const std::optional<Operation> operation = Operation::fromJson(json, &error);
        // One row that cannot be turned into an Operation fails the whole listing, so no partial
        // list is returned.
        if (!operation)
            throw AppError(error);
        listing.operations.append(*operation);
        // Rows with ids 3, 4 and 7 raise maxId to 7; deleteOperations(7) then removes those three
        // and leaves a row 8 added after the listing.
        listing.maxId = std::max(listing.maxId, row.value(QStringLiteral("id")).toLongLong());
    }
    co_return listing;
}

QCoro::Task<> SQLIteService::deleteOperations(qint64 maxId)
{
    SqliteDatabase *db = co_await database();
    SqliteTransaction tx(*db);
    db->execute(QStringLiteral("DELETE FROM Log WHERE id <= ?"), {maxId});
    tx.commit();
}
