/*
 * Opens each database file once and hands the same connection to every accessor of that file. An
 * accessor first looks at its own pointer, then in the shared map, and only then opens the file
 * and sets up its schema. Nothing locks the map, so calls must stay on one thread.
 */
#include "storage/database_provider.h"

#include "db/sqlite_database.h"
#include "model/record_context.h"
#include "storage/folder/question_dirs.h"

#include <QDir>
#include <QHash>

#include <memory>

namespace {

// One connection per file, shared by every accessor of that file.
QHash<QString, std::shared_ptr<SqliteDatabase>> &connections()
{
    static QHash<QString, std::shared_ptr<SqliteDatabase>> open;
    return open;
}

} // namespace

DatabaseProvider::DatabaseProvider(std::optional<QString> actingUserId)
    : _actingUserId(actingUserId ? *actingUserId : RecordContext::signedInUserId())
{
}

void DatabaseProvider::upgradeExisting(SqliteDatabase &) {}

QString DatabaseProvider::databasePath() const
{
    return QuestionDirs::questionDbDir().path() + QLatin1Char('/') + databaseFileName();
}

SqliteDatabase &DatabaseProvider::databaseNow()
{
    if (_database)
        return *_database;
    // The path is the map's key, so two spellings of one file must clean to the same text.
    const QString path = QDir::cleanPath(databasePath());
    auto &open = connections();
    if (const auto it = open.constFind(path); it != open.constEnd()) {
        _database = *it;
        return *_database;
    }
    std::shared_ptr<SqliteDatabase> db(SqliteDatabase::open(path).release());
    db->execScript(QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;"));
    {
        SqliteTransaction transaction(*db);
        // A new SQLite file has user version 0; tables and version number are committed together.
        if (db->userVersion() == 0) {
            createDatabase(*db, version);
            db->setUserVersion(version);
        } else {
            upgradeExisting(*db);
        }
        transaction.commit();
    }
    // Registered only after the commit, so when setup throws, the next call opens the file again.
    open.insert(path, db);
    _database = std::move(db);
    return *_database;
}

QCoro::Task<SqliteDatabase *> DatabaseProvider::database() { co_return &databaseNow(); }

// Drops only the map's references; an accessor that already holds a connection keeps it open.
void DatabaseProvider::closeAllForTesting() { connections().clear(); }

QString DatabaseProvider::ownerFor(const std::optional<QString> &recordUserId, const char *what) const
{
    // A missing or empty id counts as the acting user's own.
    if (!recordUserId || recordUserId->isEmpty() || *recordUserId == _actingUserId)
        return _actingUserId;
    throw ForeignRowError(QStringLiteral("Refused: the %1 belongs to user \"%2\", not to user \"%3\"")
                              .arg(QLatin1String(what), *recordUserId, _actingUserId));
}
