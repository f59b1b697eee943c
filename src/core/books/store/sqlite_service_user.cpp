// The User and Encryption tables, the stored passwords and the login cookie.
// Passwords and the cookie live only in secure storage; an Encryption row
// names the key under which an account's password is stored.
#include "books/store/sqlite_service.h"

#include "books/store/books_schema.h"
#include "platform/secure_storage.h"
#include "base/keyed_turns.h"
#include "base/format_util.h"
#include "sqlite/db_batch.h"

namespace {
const QString kAccessToken = QStringLiteral("coordinatorAccessTokenKey");

QCoro::Task<> writeEncryptionRow(SqliteDatabase *db, QString userId, QString key)
{
    SqliteTransaction tx(*db);
    db->execute(QStringLiteral("INSERT OR REPLACE INTO Encryption (id, value) VALUES (?, ?)"), {userId, key});
    tx.commit();
    co_return;
}

// An account's password is written in two steps (secure storage, then the
// Encryption row that names it) and sign-in does not wait for them: a read
// of it waits for the writes asked for before, so a renewal sends the
// password that sign-in stored, never an older one or none.
KeyedTurns &passwordTurns()
{
    static KeyedTurns line;
    return line;
}

} // namespace

void SQLIteService::_wipeFreedContent(SqliteDatabase &db)
{
    // secure_delete (set at open) zeroes the freed bytes in the file's pages;
    // the checkpoint writes those pages over the old ones and empties the log.
    // One running in the background would turn it away.
    if (!db.inTransaction()) {
        DbBatchWriter::waitForCheckpoints();
        db.execScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
}

// ---- the login cookie ----

QCoro::Task<QString> SQLIteService::getCoordinatorAccessToken()
{
    const std::optional<QString> stored = co_await SecureStorage::getValue(kAccessToken);
    requireOpen(this);
    if (stored)
        co_return *stored;
    // An older program kept the cookie in a Config row: move it.
    const std::optional<DBConfigEntry> row = co_await getConfig(kAccessToken);
    if (!row)
        co_return QString(QLatin1String(""));
    const QString cookie = row->value.value_or(QString(QLatin1String("")));
    co_await SecureStorage::setValue(kAccessToken, cookie);
    requireOpen(this);
    co_await deleteConfig(DBConfigEntry(kAccessToken, std::nullopt));
    _wipeFreedContent(*co_await _openDatabase());
    co_return cookie;
}

QCoro::Task<> SQLIteService::setCoordinatorAccessToken(QString cookie)
{
    co_await SecureStorage::setValue(kAccessToken, cookie);
}

QCoro::Task<> SQLIteService::deleteCoordinatorAccessToken()
{
    co_await SecureStorage::deleteValue(kAccessToken);
    requireOpen(this);
    const std::optional<DBConfigEntry> row = co_await getConfig(kAccessToken);
    if (row) {
        co_await deleteConfig(DBConfigEntry(kAccessToken, std::nullopt));
        _wipeFreedContent(*co_await _openDatabase());
    }
}

// ---- users ----

QCoro::Task<> SQLIteService::insertUser(UserBean user)
{
    SqliteDatabase *db = co_await _openDatabase();
    const DbRow row = user.toDBJson();
    SqliteTransaction tx(*db);
    db->execute(DbBatch::insertSql(QStringLiteral("User"), row, ConflictAlgorithm::Ignore), row.values());
    QVariantList args = row.values();
    args << (user.userId ? QVariant(*user.userId) : QVariant());
    db->execute(DbBatch::updateSql(QStringLiteral("User"), row, QStringLiteral("userId = ?")), args);
    tx.commit();
}

QCoro::Task<UserBean> SQLIteService::getUser(QString userId)
{
    SqliteDatabase *db = co_await _openDatabase();
    const auto row = db->queryFirst(QStringLiteral("SELECT * FROM User WHERE userId = ?"), {userId});
    if (!row)
        throw AppError(QStringLiteral("No stored account with this user id"));
    co_return UserBean::fromDBJson(*row);
}

QCoro::Task<QList<UserBean>> SQLIteService::getUsers()
{
    SqliteDatabase *db = co_await _openDatabase();
    QList<UserBean> users;
    for (const DbRow &row : db->query(QStringLiteral("SELECT * FROM User ORDER BY userName")))
        users.append(UserBean::fromDBJson(row));
    co_return users;
}

QCoro::Task<std::optional<UserBean>> SQLIteService::getUserByEmail(QString userName)
{
    SqliteDatabase *db = co_await _openDatabase();
    const auto row = db->queryFirst(QStringLiteral("SELECT * FROM User WHERE userName = ?"), {userName});
    if (!row)
        co_return std::nullopt;
    co_return UserBean::fromDBJson(*row);
}

QCoro::Task<> SQLIteService::deleteUser(QString userId)
{
    const KeyedTurns::Turn turn = passwordTurns().enter(userId);
    co_await turn;
    requireOpen(this);
    SqliteDatabase *db = co_await _openDatabase();
    // The older form of the account's workgroup-tab table. A user id that
    // cannot name a table never had one.
    if (const auto table = BooksSchema::tabTableName(QStringLiteral("Tab"), userId))
        db->execute(QStringLiteral("DROP TABLE IF EXISTS ") + SqliteDatabase::quoteIdentifier(*table));
    {
        SqliteTransaction tx(*db);
        db->execute(QStringLiteral("DELETE FROM User WHERE userId = ?"), {userId});
        db->execute(QStringLiteral("DELETE FROM Encryption WHERE id = ?"), {userId});
        tx.commit();
    }
    co_await SecureStorage::deleteValue(passwordKey(userId));
}

QCoro::Task<> SQLIteService::setUrl(QString url)
{
    SqliteDatabase *db = co_await _openDatabase();
    SqliteTransaction tx(*db);
    db->execute(QStringLiteral("UPDATE User SET url = ? WHERE userId IS ?"), {url, _getUserId()});
    tx.commit();
}

QCoro::Task<> SQLIteService::setLastAPICall()
{
    SqliteDatabase *db = co_await _openDatabase();
    SqliteTransaction tx(*db);
    db->execute(QStringLiteral("UPDATE User SET lastAPICall = ? WHERE userId IS ?"),
                {FormatUtil::getTimeFormat(), _getUserId()});
    tx.commit();
}

QCoro::Task<> SQLIteService::setLastFetch(std::optional<QString> time, std::optional<QString> userId)
{
    DbBatch batch = co_await getBatch();
    batch.execute(QStringLiteral("UPDATE User SET lastFetch = ? WHERE userId IS ?"),
                  {time.value_or(FormatUtil::getTimeFormat()), userId.value_or(_getUserId())});
    co_await batch.commit();
}

QCoro::Task<std::optional<QString>> SQLIteService::getLastFetch(std::optional<QString> userId)
{
    // Where a synchronisation starts: not while the account's books wait
    // to be taken back.
    SqliteDatabase *db = co_await database();
    const auto value = db->queryValue(QStringLiteral("SELECT lastFetch FROM User WHERE userId IS ?"),
                                      {userId.value_or(_getUserId())});
    if (!value || value->isNull())
        co_return std::nullopt;
    co_return value->toString();
}

// ---- passwords ----

QCoro::Task<> SQLIteService::setPassword(QString password, QString userId)
{
    const KeyedTurns::Turn turn = passwordTurns().enter(userId);
    co_await turn;
    requireOpen(this);
    const QString key = passwordKey(userId);
    co_await SecureStorage::setValue(key, password);
    requireOpen(this);
    SqliteDatabase *db = co_await _openDatabase();
    co_await writeEncryptionRow(db, userId, key);
}

QCoro::Task<QString> SQLIteService::getPassword(QString userId)
{
    const std::optional<QString> password = co_await readPassword(userId);
    co_return password.value_or(QString(QLatin1String("")));
}

QCoro::Task<std::optional<QString>> SQLIteService::readPassword(QString userId)
{
    const KeyedTurns::Turn turn = passwordTurns().enter(userId);
    co_await turn;
    requireOpen(this);
    SqliteDatabase *db = co_await _openDatabase();
    std::optional<QVariant> value;
    {
        SqliteTransaction tx(*db);
        value = db->queryValue(QStringLiteral("SELECT value FROM Encryption WHERE id = ?"), {userId});
        tx.commit();
    }
    if (!value || value->isNull())
        co_return QString(QLatin1String(""));
    const QString key = passwordKey(userId);
    const QString stored = value->toString();
    if (stored == key) {
        // The row is written only after the secret has been stored: a row
        // whose secret is missing or unreadable is an account whose password
        // cannot be had now, not one without a password.
        std::optional<QString> secret;
        try {
            secret = co_await SecureStorage::readValue(key);
        } catch (...) {
            secret.reset();
        }
        co_return secret;
    }
    // A password stored in the row itself by an older program: move it to
    // secure storage and leave only the key behind. When secure storage
    // cannot take it, it stays where it is until the next try.
    SqliteDatabase *moved = nullptr;
    try {
        co_await SecureStorage::setValue(key, stored);
        requireOpen(this);
        SqliteDatabase *current = co_await _openDatabase();
        co_await writeEncryptionRow(current, userId, key);
        moved = current;
    } catch (...) {
    }
    if (moved)
        _wipeFreedContent(*moved);
    co_return stored;
}

QCoro::Task<> SQLIteService::_movePasswords(SqliteDatabase &db)
{
    try {
        QList<DbRow> rows;
        {
            SqliteTransaction tx(db);
            rows = db.query(QStringLiteral("SELECT id, value FROM Encryption"));
            tx.commit();
        }
        for (const DbRow &row : rows) {
            if (row.isNull(QStringLiteral("id")) || row.isNull(QStringLiteral("value")))
                continue;
            const QString userId = row.value(QStringLiteral("id")).toString();
            const QString key = passwordKey(userId);
            if (row.value(QStringLiteral("value")).toString() == key)
                continue;
            co_await SecureStorage::setValue(key, row.value(QStringLiteral("value")).toString());
            requireOpen(this);
            co_await writeEncryptionRow(&db, userId, key);
        }
    } catch (...) {
        // Rows not yet moved stay; getPassword moves them on first use.
    }
}
