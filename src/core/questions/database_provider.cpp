#include "questions/database_provider.h"

#include "sqlite/sqlite_database.h"
#include "account/record_context.h"
#include "questions/question_dirs.h"
#include "base/workers/worker_task.h"

#include <QDir>
#include <QHash>

#include <memory>

namespace {

// Every connection to one of the files: the shared one and the writers.
void configure(SqliteDatabase &db)
{
    db.execScript(QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;"));
    // A writer of a worker may hold the lock for a moment.
    db.setBusyTimeout(DatabaseProvider::busyTimeoutMs);
}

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
    const QString path = QDir::cleanPath(databasePath());
    auto &open = connections();
    if (const auto it = open.constFind(path); it != open.constEnd()) {
        _database = *it;
        return *_database;
    }
    std::shared_ptr<SqliteDatabase> db(SqliteDatabase::open(path).release());
    configure(*db);
    {
        SqliteTransaction transaction(*db);
        if (db->userVersion() == 0) {
            createDatabase(*db, version);
            db->setUserVersion(version);
        } else {
            upgradeExisting(*db);
        }
        transaction.commit();
    }
    open.insert(path, db);
    _database = std::move(db);
    return *_database;
}

QCoro::Task<SqliteDatabase *> DatabaseProvider::database() { co_return &databaseNow(); }

void DatabaseProvider::closeAllForTesting() { connections().clear(); }

QString DatabaseProvider::ownerFor(const std::optional<QString> &recordUserId, const char *what) const
{
    if (!recordUserId || recordUserId->isEmpty() || *recordUserId == _actingUserId)
        return _actingUserId;
    throw ForeignRowError(QStringLiteral("Refused: the %1 belongs to user \"%2\", not to user \"%3\"")
                              .arg(QLatin1String(what), *recordUserId, _actingUserId));
}

// ---------------------------------------------------------------------------
// DatabaseWriter

DatabaseWriter::DatabaseWriter(SqliteDatabase &shared, std::unique_ptr<SqliteDatabase> own)
    : _shared(shared)
    , _own(std::move(own))
    , _db(_own ? _own.get() : &shared)
    // From this BEGIN IMMEDIATE on, no other connection writes until the
    // COMMIT or ROLLBACK (a SAVEPOINT on the shared connection when it is
    // inside a transaction).
    , _transaction(std::make_unique<SqliteTransaction>(*_db))
{
}

DatabaseWriter::~DatabaseWriter()
{
    _transaction.reset();
    if (_own)
        _shared.takeDamage(*_own);
}

void DatabaseWriter::commit() { _transaction->commit(); }

void DatabaseWriter::rollback() { _transaction.reset(); }

std::unique_ptr<DatabaseWriter> DatabaseProvider::beginWriter()
{
    // The shared connection first: a new file gets its schema there.
    SqliteDatabase &shared = databaseNow();
    std::unique_ptr<SqliteDatabase> own;
    if (!shared.inTransaction() && !shared.isDamaged()) {
        own = SqliteDatabase::open(shared.path());
        configure(*own);
    }
    return std::unique_ptr<DatabaseWriter>(new DatabaseWriter(shared, std::move(own)));
}

QCoro::Task<> DatabaseProvider::writeOnWorker(std::function<void(SqliteDatabase &)> write)
{
    std::unique_ptr<DatabaseWriter> writer = beginWriter();
    DatabaseWriter *const w = writer.get();
    auto run = [w, write = std::move(write)] {
        try {
            write(w->db());
            w->commit();
        } catch (...) {
            w->rollback();
            throw;
        }
        return true;
    };
    if (!w->forWorker()) {
        run();
        co_return;
    }
    co_await onWorker<bool>(std::move(run));
}
