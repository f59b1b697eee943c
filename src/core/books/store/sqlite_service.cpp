#include "books/store/sqlite_service.h"
#include "base/search_text.h"

#include "books/store/books_schema.h"
#include "account/current_user.h"
#include "base/async.h"
#include "base/file_util.h"

#include <QCoroSignal>
#include <QDir>

#include <sqlite3.h>

SQLIteService::SQLIteService() = default;

// The open state goes with the store: its batch writer (declared after the
// connection) waits for a commit still running and closes first, then the
// main connection closes.
SQLIteService::~SQLIteService() = default;

void SQLIteService::initializeDBFFI() { SqliteDatabase::initializeLibrary(); }

SQLIteService &SQLIteService::getInstance()
{
    SQLIteService *store = requireLive("SQLIteService");
    if (!store->_initialised) {
        store->initializeDB();
        store->_initialised = true;
    }
    return *store;
}

QString SQLIteService::_getUserId() const { return CurrentUser::id(); }

void SQLIteService::initializeDB()
{
    _state = std::make_unique<SqliteOpenState>();
    const QString path = QDir(FileUtil::appSupportPath).filePath(QStringLiteral("books.db"));
    // Runs at once up to its first real wait (only an upgrade that moves
    // passwords waits); its outcome is kept in _state for every operation.
    fireAndForget(_open(path));
}

void SQLIteService::requireOpen(const SQLIteService *self)
{
    if (live() != self)
        throw AppError(QStringLiteral("The book store was closed while an operation waited"));
}

QCoro::Task<DbBatch> SQLIteService::getBatch()
{
    SqliteDatabase *db = co_await database();
    co_return DbBatch(db);
}

void SQLIteService::_configure(SqliteDatabase &db)
{
    // On every open before anything else. The cascades of the book tables
    // rest on foreign keys, which are off unless turned on per connection.
    // Deleted content is overwritten, so secrets moved out of a row do not
    // linger in free pages of the file. A write waits while the batch writer
    // holds the file rather than failing at once.
    db.execScript(QStringLiteral("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; "
                                 "PRAGMA synchronous = NORMAL; PRAGMA secure_delete = ON; PRAGMA cache_size = -32768"));
    db.setBusyTimeout(busyTimeoutMs);
    SearchText::installSqlFunction(db.handle());
}

QCoro::Task<> SQLIteService::_open(QString path)
{
    SqliteOpenState *state = _state.get();
    try {
        if (FileUtil::appSupportPath.isEmpty())
            throw AppError(QStringLiteral("The application-support folder is not known yet"));
        std::unique_ptr<SqliteDatabase> db = SqliteDatabase::open(path);
        _configure(*db);
        const int oldVersion = db->userVersion();
        if (oldVersion < BooksSchema::version) {
            // Creation or upgrade as one transaction with the new version
            // number: an interrupted upgrade leaves the old file as it was
            // and runs again on the next open.
            SqliteTransaction tx(*db);
            if (oldVersion == 0) {
                for (const QString &sql : BooksSchema::createTables())
                    db->execute(sql);
                for (const QString &sql : BooksSchema::createIndexes())
                    db->execute(sql);
                for (const QString &sql : BooksSchema::createParkedTables())
                    db->execute(sql);
                db->execute(BooksSchema::createServerPictures());
            } else {
                co_await _upgrade(*db, oldVersion);
            }
            db->execScript(BooksSchema::attachmentCleanupTrigger());
            db->setUserVersion(BooksSchema::version);
            tx.commit();
        } else {
            db->execScript(BooksSchema::attachmentCleanupTrigger());
        }
        // Open: books without an id are unusable; their rows go, and the rows
        // below them with them by the cascades.
        DbBatch cleanup(db.get());
        cleanup.deleteRows(QStringLiteral("Book"), QStringLiteral("id IS NULL OR id = ''"));
        cleanup.commitNow();
        // Fold the write-ahead log into the file, so that overwritten content
        // does not stay behind in it.
        if (oldVersion < BooksSchema::version)
            db->execScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        state->writer = std::make_unique<DbBatchWriter>(*db, &SQLIteService::_configure);
        state->db = std::move(db);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    emit state->finished();
}
