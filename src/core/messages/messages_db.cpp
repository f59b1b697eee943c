#include "messages/messages_db.h"

#include "base/log.h"
#include "base/records/record_json.h"
#include "base/workers/worker_task.h"
#include "net/api_service.h"
#include "sqlite/db_batch.h"
#include "sqlite/sqlite_database.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <stdexcept>

namespace {

void requireAlive(const std::shared_ptr<bool> &alive)
{
    if (!*alive)
        throw std::runtime_error("messages.db was closed while an operation was on its way");
}

const QString receivedTable = QStringLiteral("ReceivedMessages");
const QString draftTable = QStringLiteral("DraftMessages");

const char *createReceived =
    "CREATE TABLE ReceivedMessages(userId TEXT, messageId TEXT, title TEXT, content TEXT, senderId TEXT, "
    "senderUsername TEXT, senderFirstName TEXT, senderLastName TEXT, createdAt TEXT, receivers TEXT, isRead BOOLEAN, "
    "PRIMARY KEY(messageId, userId));";
const char *createDrafts = "CREATE TABLE DraftMessages(userId TEXT, title TEXT, content TEXT, receivers TEXT, PRIMARY KEY(userId));";
// The badge's count runs at every sign-in and page change, and a large
// inbox is tens of thousands of unread rows: the count of each user is kept
// in a table of its own, which triggers keep in step with every write of
// ReceivedMessages (replaced rows included, through recursive triggers), so
// reading it is one row whatever the inbox holds.
const char *createUnreadCounts =
    "CREATE TABLE UnreadCounts(userId TEXT PRIMARY KEY, unread INTEGER NOT NULL);"
    "INSERT INTO UnreadCounts(userId, unread) SELECT userId, COUNT(*) FROM ReceivedMessages "
    "WHERE isRead = 0 AND userId IS NOT NULL GROUP BY userId;";
const char *createUnreadTriggers =
    "CREATE TRIGGER IF NOT EXISTS UnreadCountInsert AFTER INSERT ON ReceivedMessages "
    "WHEN new.isRead = 0 AND new.userId IS NOT NULL BEGIN "
    "INSERT INTO UnreadCounts(userId, unread) VALUES(new.userId, 1) "
    "ON CONFLICT(userId) DO UPDATE SET unread = unread + 1; END;"
    "CREATE TRIGGER IF NOT EXISTS UnreadCountDelete AFTER DELETE ON ReceivedMessages "
    "WHEN old.isRead = 0 AND old.userId IS NOT NULL BEGIN "
    "UPDATE UnreadCounts SET unread = unread - 1 WHERE userId = old.userId; END;"
    "CREATE TRIGGER IF NOT EXISTS UnreadCountUpdate AFTER UPDATE OF isRead, userId ON ReceivedMessages "
    "WHEN (old.isRead = 0 AND old.userId IS NOT NULL) OR (new.isRead = 0 AND new.userId IS NOT NULL) BEGIN "
    "UPDATE UnreadCounts SET unread = unread - 1 WHERE old.isRead = 0 AND userId = old.userId; "
    "INSERT INTO UnreadCounts(userId, unread) SELECT new.userId, 1 WHERE new.isRead = 0 AND new.userId IS NOT NULL "
    "ON CONFLICT(userId) DO UPDATE SET unread = unread + 1; END;";
const QString unreadCountsTable = QStringLiteral("UnreadCounts");

void configure(SqliteDatabase &db)
{
    // Write-ahead log: the inbox is read on a worker while the loop writes.
    db.execScript(QStringLiteral("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
                                 "PRAGMA recursive_triggers = ON;"));
    db.setBusyTimeout(5000);
}

std::vector<ReceivedMessage> readInbox(const QString &path, const QString &userId)
{
    const auto reader = SqliteDatabase::openForReading(path);
    reader->setBusyTimeout(5000);
    const QList<DbRow> rows = reader->query(
        QStringLiteral("SELECT * FROM ReceivedMessages WHERE userId = ? ORDER BY createdAt DESC"), {userId});
    std::vector<ReceivedMessage> out;
    out.reserve(size_t(rows.size()));
    for (const DbRow &row : rows)
        out.push_back(ReceivedMessage::fromDBJson(row));
    return out;
}

} // namespace

MessagesDB::MessagesDB(const QString &folder, InboxFetch fetch)
    : _path(QDir(folder).filePath(QString::fromLatin1(fileName))), _fetch(std::move(fetch))
{
    if (!_fetch)
        _fetch = [](bool loading) { return ApiService::_getInstance().getReceivedMessages(loading); };
    try {
        if (folder.isEmpty())
            throw std::runtime_error("messages.db: the application-support folder is not known");
        open();
    } catch (...) {
        _openError = std::current_exception();
        _writer.reset();
        _db.reset();
        Log::warning(QStringLiteral("messages.db could not be opened: %1").arg(_path));
    }
}

MessagesDB::~MessagesDB()
{
    *_alive = false;
    // The writer waits for a commit still running, then goes before the
    // connection it writes beside.
    _writer.reset();
    _db.reset();
}

void MessagesDB::open()
{
    _db = SqliteDatabase::open(_path);
    configure(*_db);
    const int version = _db->userVersion();
    if (version > schemaVersion)
        throw std::runtime_error("messages.db was written by a newer version of the program");
    if (version < schemaVersion) {
        SqliteTransaction transaction(*_db);
        if (!_db->tableExists(receivedTable)) {
            _db->execScript(QString::fromLatin1(createReceived));
            _db->execScript(QString::fromLatin1(createDrafts));
        } else {
            // Version 1 lacked the sender's user name and the receivers.
            _db->execScript(QStringLiteral("alter table ReceivedMessages add column senderUsername TEXT"));
            _db->execScript(QStringLiteral("alter table ReceivedMessages add column receivers TEXT"));
            if (!_db->tableExists(draftTable))
                _db->execScript(QString::fromLatin1(createDrafts));
        }
        _db->setUserVersion(schemaVersion);
        transaction.commit();
    }
    if (!_db->tableExists(unreadCountsTable)) {
        // Rows stored before the counts were kept are counted once.
        SqliteTransaction transaction(*_db);
        _db->execScript(QString::fromLatin1(createUnreadCounts));
        // The index an earlier build counted with: nothing reads it now.
        _db->execScript(QStringLiteral("DROP INDEX IF EXISTS ReceivedMessagesUnread;"));
        transaction.commit();
    }
    _db->execScript(QString::fromLatin1(createUnreadTriggers));
    _writer = std::make_unique<DbBatchWriter>(*_db, &configure);
}

SqliteDatabase &MessagesDB::db()
{
    if (_openError)
        std::rethrow_exception(_openError);
    return *_db;
}

QCoro::Task<std::vector<ReceivedMessage>> MessagesDB::getReceivedMessage(QString userId)
{
    db();
    auto work = [path = _path, userId] { return readInbox(path, userId); };
    co_return co_await onWorker<std::vector<ReceivedMessage>>(std::move(work));
}

QCoro::Task<> MessagesDB::insertReceivedMessage(QString userId, ReceivedMessage message)
{
    message.userId = userId;
    _unread.remove(userId);
    DbBatch batch(&db());
    batch.insert(receivedTable, message.toDBJson(), ConflictAlgorithm::Replace);
    co_await batch.commit();
}

QCoro::Task<> MessagesDB::deleteReceivedMessage(QString userId, QStringList messageIds)
{
    if (messageIds.isEmpty())
        co_return;
    const SqliteDatabase::InList ids = SqliteDatabase::inList(messageIds);
    _unread.remove(userId);
    DbBatch batch(&db());
    batch.deleteRows(receivedTable, QStringLiteral("userId = ? and messageId IN (%1)").arg(ids.sql),
                     QVariantList{userId} + ids.params);
    co_await batch.commit();
}

QCoro::Task<> MessagesDB::setIsRead(QString userId, QString messageId)
{
    db();
    // On a worker with a connection of its own: a merge committing a large
    // inbox holds the write lock for a while, and a tap on a message must
    // never wait for it on the event loop. A merge keeps the flags of the
    // rows it already holds, so the two may run in either order.
    _unread.remove(userId);
    const std::shared_ptr<bool> alive = _alive;
    auto work = [path = _path, userId, messageId] {
        const auto writer = SqliteDatabase::open(path);
        configure(*writer);
        SqliteTransaction transaction(*writer);
        writer->execute(QStringLiteral("UPDATE ReceivedMessages SET isRead = 1 WHERE userId = ? and messageId = ?"),
                        {userId, messageId});
        transaction.commit();
    };
    co_await onWorker<void>(std::move(work));
    requireAlive(alive);
    // A count read while the update ran is not the count after it.
    _unread.remove(userId);
}

QCoro::Task<int> MessagesDB::getUnreadMessageCount(QString userId)
{
    SqliteDatabase &file = db();
    const auto known = _unread.constFind(userId);
    if (known != _unread.constEnd())
        co_return known.value();
    const auto value =
        file.queryValue(QStringLiteral("SELECT unread FROM UnreadCounts WHERE userId = ?"), {userId});
    const int count = value ? value->toInt() : 0;
    _unread.insert(userId, count);
    co_return count;
}

QCoro::Task<MessagesDB::Merge> MessagesDB::merge(QString userId, bool loading)
{
    db();
    const std::shared_ptr<bool> alive = _alive;
    std::optional<std::vector<ReceivedMessage>> server = co_await _fetch(loading);
    requireAlive(alive);
    if (!server) {
        // Not an empty inbox: the server could not be asked. Nothing goes.
        Merge unchanged;
        unchanged.unread = co_await getUnreadMessageCount(userId);
        co_return unchanged;
    }
    co_return co_await mergeFetched(userId, std::move(*server));
}

QCoro::Task<MessagesDB::Merge> MessagesDB::mergeFetched(QString userId, std::vector<ReceivedMessage> server)
{
    SqliteDatabase *main = &db();
    // The stored keys are read, and the statements built, on a worker: a
    // first merge of a large inbox writes tens of thousands of rows.
    struct Plan {
        std::vector<ReceivedMessage> messages;
        std::shared_ptr<DbBatch> batch;
    };
    auto work = [path = _path, userId, main, server = std::move(server)]() mutable {
        const auto reader = SqliteDatabase::openForReading(path);
        reader->setBusyTimeout(5000);
        QHash<QString, bool> stored;
        stored.reserve(qsizetype(server.size()));
        QSet<QString> twice;
        SqliteStatement keys = reader->prepare(QStringLiteral("SELECT messageId, isRead FROM ReceivedMessages WHERE userId = ?"));
        keys.bind(1, userId);
        while (keys.step()) {
            if (keys.isNull(0))
                continue;
            const QString id = keys.columnText(0);
            if (stored.contains(id))
                twice.insert(id);
            const QVariant flag = keys.value(1);
            stored.insert(id, RecordRow::isOne(&flag));
        }
        Plan plan;
        plan.batch = std::make_shared<DbBatch>(main);
        plan.messages.reserve(server.size());
        for (ReceivedMessage &message : server) {
            if (!message.messageId)
                continue;
            message.userId = userId;
            const auto found = stored.constFind(*message.messageId);
            if (found != stored.constEnd() && !twice.contains(found.key())) {
                message.isRead = found.value();
                stored.erase(found);
            } else {
                // Ignore, not replace: a row a concurrent merge wrote first
                // keeps the read flag it may have been given since.
                plan.batch->insert(receivedTable, message.toDBJson(), ConflictAlgorithm::Ignore);
            }
            plan.messages.push_back(std::move(message));
        }
        // What the server no longer lists.
        QStringList gone;
        if (!stored.isEmpty()) {
            QSet<QString> listed;
            listed.reserve(qsizetype(plan.messages.size()));
            for (const ReceivedMessage &message : plan.messages)
                listed.insert(*message.messageId);
            for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
                if (!listed.contains(it.key()))
                    gone << it.key();
        }
        if (!gone.isEmpty()) {
            const SqliteDatabase::InList ids = SqliteDatabase::inList(gone);
            plan.batch->deleteRows(receivedTable, QStringLiteral("userId = ? and messageId IN (%1)").arg(ids.sql),
                                   QVariantList{userId} + ids.params);
        }
        return plan;
    };
    const std::shared_ptr<bool> alive = _alive;
    Plan plan = co_await onWorker<Plan>(std::move(work));
    requireAlive(alive);
    if (plan.batch->size() > 0) {
        _unread.remove(userId);
        co_await plan.batch->commit();
        requireAlive(alive);
        _unread.remove(userId);
    }
    Merge merged;
    merged.messages = std::move(plan.messages);
    merged.unread = co_await getUnreadMessageCount(userId);
    co_return merged;
}

QCoro::Task<int> MessagesDB::mergeReceivedMessageAndGetCount(QString userId)
{
    const Merge merged = co_await merge(userId, false);
    co_return merged.unread;
}

QCoro::Task<std::optional<DraftMessage>> MessagesDB::getDraftMessage(QString userId)
{
    const auto row = db().queryFirst(QStringLiteral("SELECT * FROM DraftMessages WHERE userId = ?"), {userId});
    if (!row)
        co_return std::nullopt;
    co_return DraftMessage::fromDBJson(*row);
}

QCoro::Task<> MessagesDB::saveDraft(DraftMessage draft)
{
    if (!draft.userId || draft.userId->isEmpty())
        throw std::invalid_argument("a draft without a user is not stored");
    DbBatch batch(&db());
    batch.insert(draftTable, draft.toDBJson(), ConflictAlgorithm::Replace);
    co_await batch.commit();
}

QCoro::Task<> MessagesDB::deleteDraft(QString userId)
{
    db().execute(QStringLiteral("DELETE FROM DraftMessages WHERE userId = ?"), {userId});
    co_return;
}
