// The Item table (the server's repository index per account) and the
// per-account workgroup-tab tables.
#include "books/store/sqlite_service.h"

#include "books/store/books_schema.h"

namespace {
// Keeps three kinds of per-account rows: picture values recorded for each book copy, the Item
// index, and a separate workgroup-tab table for each user id. A method that runs SQL itself awaits
// database() first, which may suspend and may take back copies parked for the account. Where the
// caller names no account, _getUserId() supplies it. Reads and writes of tabs call ensureTabTable
// before touching the table; dropping does not. An absent optional is bound as NULL, and that
// decides what several WHERE clauses match.
QVariant optionalText(const std::optional<QString> &value) { return value ? QVariant(*value) : QVariant(); }

// The table name; statements quote it as an identifier.
QString tabTable(const QString &userId)
{
    // Tab reads and writes cannot go on without a table name, so a user id that yields none throws
    // here; dropTab calls tabTableName itself and treats the same case as nothing to do.
    const auto name = BooksSchema::tabTableName(QStringLiteral("TabV2"), userId);
    if (!name)
        throw AppError(QStringLiteral("This user id cannot name a workgroup-tab table"));
    return *name;
}
} // namespace

// ---- what the server holds of each copy's pictures ----

namespace {
// Builds an upsert that touches one column, so the other picture's value survives: with "cover",
// an existing row gets SET cover = excluded.cover and keeps its mapViewPicture. The column name
// goes into the SQL text because identifiers cannot be bound, so pass fixed names only. The
// conflict clause needs a unique key on (bookId, userId).
QString upsertServerPicture(const char *column)
{
    return QStringLiteral("INSERT INTO ServerPictures (bookId, userId, %1) VALUES (?, ?, ?) "
                          "ON CONFLICT (bookId, userId) DO UPDATE SET %1 = excluded.%1")
        .arg(QLatin1String(column));
}
} // namespace

QCoro::Task<SQLIteService::ServerPictures> SQLIteService::getServerPictures(QString bookId, QString userId)
{
    SqliteDatabase *db = co_await database();
    ServerPictures out;
    const auto row = db->queryFirst(
        QStringLiteral("SELECT cover, mapViewPicture FROM ServerPictures WHERE bookId = ? AND userId = ?"),
        {bookId, userId});
    // A missing row and a NULL column look the same to the caller: the field stays unset.
    if (row) {
        if (!row->isNull(QStringLiteral("cover")))
            out.cover = row->value(QStringLiteral("cover")).toString();
        if (!row->isNull(QStringLiteral("mapViewPicture")))
            out.mapViewPicture = row->value(QStringLiteral("mapViewPicture")).toString();
    }
    co_return out;
}

// Passing no value stores NULL over the earlier cover value; the row itself stays, with its map
// view.
QCoro::Task<> SQLIteService::setServerCover(QString bookId, QString userId, std::optional<QString> coverUpdateTime)
{
    SqliteDatabase *db = co_await database();
    db->execute(upsertServerPicture("cover"), {bookId, userId, optionalText(coverUpdateTime)});
}

QCoro::Task<> SQLIteService::setServerMapViewPicture(QString bookId, QString userId, std::optional<QString> name)
{
    SqliteDatabase *db = co_await database();
    db->execute(upsertServerPicture("mapViewPicture"), {bookId, userId, optionalText(name)});
}

// Adds the upsert to the caller's batch, so it takes effect only when the caller commits, together
// with the batch's other statements.
void SQLIteService::setServerCover(DbBatch &batch, const QString &bookId, const QString &userId,
                                   const std::optional<QString> &coverUpdateTime)
{
    batch.execute(upsertServerPicture("cover"), {bookId, userId, optionalText(coverUpdateTime)});
}

void SQLIteService::setServerMapViewPicture(DbBatch &batch, const QString &bookId, const QString &userId,
                                            const std::optional<QString> &name)
{
    batch.execute(upsertServerPicture("mapViewPicture"), {bookId, userId, optionalText(name)});
}

// ---- items ----

QCoro::Task<QMap<QString, ResponseBookDBBean>> SQLIteService::getItems(std::optional<QString> userId)
{
    SqliteDatabase *db = co_await database();
    QMap<QString, ResponseBookDBBean> out;
    for (const DbRow &row :
         db->query(QStringLiteral("SELECT * FROM Item WHERE userId = ?"), {userId.value_or(_getUserId())})) {
        ResponseBookDBBean item = ResponseBookDBBean::fromDBJson(row);
        // The uuid is the map key and insert replaces, so rows without a uuid would share the
        // empty key and the last one read would stay.
        out.insert(item.uuid.value_or(QString()), item);
    }
    co_return out;
}

QCoro::Task<ResponseBookDBBean> SQLIteService::getItemById(QString uuid)
{
    SqliteDatabase *db = co_await database();
    // Each account of this computer has its own row for a book they share.
    const auto row = db->queryFirst(QStringLiteral("SELECT * FROM Item WHERE uuid = ? AND userId IS ?"),
                                    {uuid, _getUserId()});
    if (!row)
        throw AppError(QStringLiteral("No item with this id"));
    co_return ResponseBookDBBean::fromDBJson(*row);
}

QCoro::Task<qint64> SQLIteService::getBaseRevisionById(QString uuid)
{
    SqliteDatabase *db = co_await database();
    const auto value = db->queryValue(QStringLiteral("SELECT baseRevision FROM Item WHERE userId = ? AND uuid = ?"),
                                      {_getUserId(), uuid});
    // No row and a NULL revision both count as 0, where getItemById throws for a missing row.
    if (!value || value->isNull())
        co_return 0;
    // SQLite columns can hold values of other types, and toLongLong would turn unreadable text
    // into 0, the same answer as for no revision.
    if (value->typeId() != QMetaType::LongLong)
        throw AppError(QStringLiteral("The stored base revision is not an integer"));
    co_return value->toLongLong();
}

QCoro::Task<> SQLIteService::updateItem(ResponseBookDBBean item)
{
    const DbRow row = item.toDBJson();
    // The row of the record's account (of the signed-in one for a record
    // without an account), never another account's row of the same book.
    const QVariant account = row.contains(QStringLiteral("userId")) && !row.value(QStringLiteral("userId")).isNull()
        ? row.value(QStringLiteral("userId"))
        : QVariant(_getUserId());
    // A record without a uuid binds NULL, and "uuid = NULL" is true for no row, so nothing is
    // updated.
    co_await _updateRowWhere(QStringLiteral("Item"), row, QStringLiteral("uuid = ? AND userId IS ?"),
                             {optionalText(item.uuid), account});
}

// Only marks the row; it stays in the table and getItems still returns it, until deleteItem or
// deleteItemsById removes it.
QCoro::Task<> SQLIteService::setItemDelete(QString uuid)
{
    SqliteDatabase *db = co_await database();
    db->execute(QStringLiteral("UPDATE Item SET deleted = 1 WHERE uuid = ? AND userId IS ?"), {uuid, _getUserId()});
}

QCoro::Task<> SQLIteService::deleteItem(ResponseBookDBBean item)
{
    SqliteDatabase *db = co_await database();
    SqliteTransaction tx(*db);
    db->execute(QStringLiteral("DELETE FROM Item WHERE uuid = ? AND userId IS ?"),
                {optionalText(item.uuid), item.userId ? QVariant(*item.userId) : QVariant(_getUserId())});
    tx.commit();
}

QCoro::Task<> SQLIteService::deleteItemsById(QStringList uuids)
{
    SqliteDatabase *db = co_await database();
    if (uuids.isEmpty())
        co_return;
    SqliteTransaction tx(*db);
    const SqliteDatabase::InList list = SqliteDatabase::inList(uuids);
    QVariantList args = list.params;
    // The account goes after the ids because the IN list stands before userId in the statement;
    // values are bound by position.
    args << _getUserId();
    db->execute(QStringLiteral("DELETE FROM Item WHERE uuid IN (%1) AND userId IS ?").arg(list.sql), args);
    tx.commit();
}

// Lists the account's items that belong to another owner, leaving out the given uuids. With A
// owned by the account, B and C by someone else, and uuids holding B, the result is C. Items
// without an owner are never listed.
QCoro::Task<QStringList> SQLIteService::getNotSharedItems(QStringList uuids, std::optional<QString> userId)
{
    SqliteDatabase *db = co_await database();
    const QString me = userId.value_or(_getUserId());
    QString sql = QStringLiteral("SELECT uuid FROM Item WHERE userId = ? AND ownerId IS NOT NULL AND ownerId != ?");
    QVariantList args{me, me};
    // With no uuids the exclusion is left off, and every item of another owner is returned.
    if (!uuids.isEmpty()) {
        const SqliteDatabase::InList list = SqliteDatabase::inList(uuids);
        sql += QStringLiteral(" AND uuid NOT IN (%1)").arg(list.sql);
        args += list.params;
    }
    QStringList out;
    for (const DbRow &row : db->query(sql, args))
        out << row.value(QStringLiteral("uuid")).toString();
    co_return out;
}

// ---- workgroup tabs ----

namespace {

// The tab table, made on first use, by a write as by a read. A table made
// before tabs kept their group's name gets the column, its rows none.
void ensureTabTable(SqliteDatabase &db, const QString &table)
{
    const QString quoted = SqliteDatabase::quoteIdentifier(table);
    db.execute(BooksSchema::createTabTable(quoted));
    // SQLite's ADD COLUMN fails on a column that already exists, so the columns are looked up
    // first.
    for (const DbRow &row : db.query(QStringLiteral("PRAGMA table_info(%1)").arg(quoted)))
        if (row.value(QStringLiteral("name")).toString() == QLatin1String("groupName"))
            return;
    db.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN groupName TEXT").arg(quoted));
}

} // namespace

QString SQLIteService::getTabName() const { return tabTable(_getUserId()); }

QCoro::Task<std::vector<ManagedUserGroup>> SQLIteService::getTabs()
{
    SqliteDatabase *db = co_await database();
    // Taken after the wait, so the table is that of the account current now, not when the call
    // began.
    const QString table = getTabName();
    const QString quoted = SqliteDatabase::quoteIdentifier(table);
    ensureTabTable(*db, table);
    std::vector<ManagedUserGroup> groups;
    for (const DbRow &row : db->query(QStringLiteral("SELECT * FROM %1 ORDER BY manualOrder").arg(quoted)))
        groups.push_back(ManagedUserGroup::fromDBJson(row));
    co_return groups;
}

// Replaces the whole list: groups not passed in lose their row, and an empty vector leaves an
// empty table.
QCoro::Task<> SQLIteService::updateTabs(std::vector<ManagedUserGroup> groups)
{
    SqliteDatabase *db = co_await database();
    const QString table = getTabName();
    ensureTabTable(*db, table);
    DbBatch batch(db);
    batch.deleteRows(table);
    int index = 0;
    for (ManagedUserGroup &group : groups) {
        // The position in the vector decides the order, whatever the groups carried: values 5 and
        // 2 become 0 and 1. getTabs sorts by this column.
        group.manualOrder = index++;
        batch.insert(table, group.toDBJson());
    }
    co_await batch.commit();
}

QCoro::Task<> SQLIteService::updateTab(ManagedUserGroup group)
{
    SqliteDatabase *db = co_await database();
    const QString table = getTabName();
    ensureTabTable(*db, table);
    DbBatch batch(db);
    // Changes an existing row only; an unknown or missing workgroupId matches none, and no row is
    // inserted.
    batch.update(table, group.toDBJson(), QStringLiteral("workgroupId = ?"), {optionalText(group.workgroupId)});
    co_await batch.commit();
}

QCoro::Task<> SQLIteService::dropTab(std::optional<QString> userId)
{
    SqliteDatabase *db = co_await database();
    const auto name = BooksSchema::tabTableName(QStringLiteral("TabV2"), userId.value_or(_getUserId()));
    if (!name)
        co_return; // a user id that cannot name a table never had one
    DbBatch batch(db);
    // The table is made on first use, so an account that never used its tabs has none; IF EXISTS
    // lets that pass. A later getTabs creates it again, empty.
    batch.execute(QStringLiteral("DROP TABLE IF EXISTS ") + SqliteDatabase::quoteIdentifier(*name));
    co_await batch.commit();
}
