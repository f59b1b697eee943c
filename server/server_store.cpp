/*
 * Keeps the server's state in an SQLite database and the content of stored files in a folder
 * beside it. open prepares both and clears leftover files, load reads the rows into memory, and
 * the put and remove methods write single changes. Between begin and commit or rollback these
 * changes stand or fall together. As the database cannot undo work on files, two lists record
 * which files to delete on either outcome, and a list of callbacks restores what the caller holds
 * in memory. Outside a transaction each statement commits by itself, and replaced files are
 * deleted at once.
 */
#include "server/server_store.h"
#include "server/random_bytes.h"

#include "server/http_port.h"
#include "sqlite/sqlite_database.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>

#include <utility>

namespace {

// Runs at every open, so each statement must do nothing when its table exists. A column added to a
// table here does not reach existing databases; that needs an ALTER TABLE step such as the one in
// open.
const char *kSchema = R"(
CREATE TABLE IF NOT EXISTS users (id TEXT PRIMARY KEY, form TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS items (id TEXT PRIMARY KEY, form TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS workgroups (id TEXT PRIMARY KEY, form TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS results (id TEXT PRIMARY KEY, form TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS messages (id TEXT PRIMARY KEY, form TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sessions (digest TEXT PRIMARY KEY, userId TEXT NOT NULL, created INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS blobs (key TEXT PRIMARY KEY, file TEXT NOT NULL, size INTEGER NOT NULL, md5 TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
)";

QString storeError(const std::exception &e) { return QString::fromUtf8(e.what()); }

} // namespace

ServerStore::ServerStore(const QString &folder, std::unique_ptr<SqliteDatabase> db)
    : _folder(folder), _db(std::move(db))
{
}

ServerStore::~ServerStore() = default;

std::unique_ptr<ServerStore> ServerStore::open(const QString &folder, QString *error)
{
    const QDir dir(folder);
    // A folder made here is for its owner only: it holds password digests
    // and everyone's stored files.
    if (!dir.exists() && QDir().mkpath(dir.absolutePath()))
        QFile::setPermissions(dir.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Succeeds too when the folder is already there. It must exist before the first stored file is
    // written, as nothing later creates it.
    if (!QDir().mkpath(dir.filePath(QStringLiteral("files")))) {
        if (error)
            *error = QStringLiteral("cannot create the folder %1").arg(dir.filePath(QStringLiteral("files")));
        return nullptr;
    }
    try {
        auto db = SqliteDatabase::open(dir.filePath(QStringLiteral("server.db")));
        // WAL with full syncs: a committed transaction is on disk before the
        // reply that follows it.
        db->execScript(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"));
        // Comes before the column check: in a new folder this creates sessions with its created
        // column, so the ALTER below is skipped.
        db->execScript(QString::fromUtf8(kSchema));
        // Folders from before sessions had a lifetime: their sessions count
        // as begun at the epoch, so they have ended.
        bool created = false;
        for (const DbRow &row : db->query(QStringLiteral("PRAGMA table_info(sessions)")))
            created = created || row.value(QStringLiteral("name")).toString() == QLatin1String("created");
        if (!created)
            db->execScript(QStringLiteral("ALTER TABLE sessions ADD COLUMN created INTEGER NOT NULL DEFAULT 0"));
        // Files no index row names (written by a server killed before its
        // row was committed) are nobody's.
        QSet<QString> named;
        for (const DbRow &row : db->query(QStringLiteral("SELECT file FROM blobs")))
            named.insert(row.value(QStringLiteral("file")).toString());
        const QDir files(dir.filePath(QStringLiteral("files")));
        // The index holds "files/" plus the name, while the listing gives bare names, hence the
        // prefix in the comparison. Uploads are spooled into this same folder and have no row
        // either, so this may only run before any upload starts.
        for (const QString &name : files.entryList(QDir::Files | QDir::Hidden))
            if (!named.contains(QStringLiteral("files/") + name))
                QFile::remove(files.filePath(name));
        // The constructor is private, so std::make_unique could not call it.
        return std::unique_ptr<ServerStore>(new ServerStore(dir.absolutePath(), std::move(db)));
    } catch (const std::exception &e) {
        if (error)
            *error = storeError(e);
        return nullptr;
    }
}

ServerStore::State ServerStore::load()
{
    State state;
    // Parsing runs with exceptions off: text that is not valid JSON gives a discarded value, which
    // is no object, so that row is skipped and the rest still load. The id column is not read, so
    // a caller knows an entry only by what its form holds.
    auto forms = [this](const char *table) {
        QList<Json> list;
        for (const DbRow &row : _db->query(QStringLiteral("SELECT form FROM %1 ORDER BY rowid").arg(QLatin1String(table)))) {
            Json form = Json::parse(row.value(QStringLiteral("form")).toString().toStdString(), nullptr, false);
            if (form.is_object())
                list.append(form);
        }
        return list;
    };
    state.users = forms("users");
    state.items = forms("items");
    state.workgroups = forms("workgroups");
    state.results = forms("results");
    state.messages = forms("messages");
    // The digest goes back to Latin-1 bytes, the reverse of putSession, so a lookup by the same
    // digest matches.
    for (const DbRow &row : _db->query(QStringLiteral("SELECT digest, userId, created FROM sessions")))
        state.sessions.insert(row.value(QStringLiteral("digest")).toString().toLatin1(),
                              Session{row.value(QStringLiteral("userId")).toString(),
                                      QDateTime::fromMSecsSinceEpoch(row.value(QStringLiteral("created")).toLongLong(), Qt::UTC)});
    // A missing key leaves the default of State, and an unknown one is ignored.
    for (const DbRow &row : _db->query(QStringLiteral("SELECT key, value FROM meta"))) {
        const QString key = row.value(QStringLiteral("key")).toString();
        const QString value = row.value(QStringLiteral("value")).toString();
        // Text that is no number converts to 0, which qMax raises to 1, so the counter never
        // starts below 1.
        if (key == QLatin1String("nextUser"))
            state.nextUser = qMax(1, value.toInt());
        else if (key == QLatin1String("seeded"))
            state.seeded = value == QLatin1String("1");
        else if (key == QLatin1String("invitationCodes"))
            state.invitationCodes = value.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    return state;
}

void ServerStore::begin()
{
    // A second begin joins the open transaction. There is no nesting count, so the first commit or
    // rollback ends it for both.
    if (_inTransaction)
        return;
    // IMMEDIATE takes the write lock now, so a competing writer shows up here and not halfway
    // through the changes. The flag is set afterwards, so a failure leaves no transaction marked
    // as open.
    _db->execScript(QStringLiteral("BEGIN IMMEDIATE"));
    _inTransaction = true;
}

void ServerStore::commit(bool fail)
{
    if (!_inTransaction)
        return;
    // A commit hook that returns non-zero makes SQLite turn the COMMIT into a rollback.
    if (fail)
        sqlite3_commit_hook(_db->handle(), [](void *) { return 1; }, nullptr);
    // Runs on a throw as well; a hook left in place would refuse every later commit on this
    // connection.
    const auto unhook = qScopeGuard([this] { sqlite3_commit_hook(_db->handle(), nullptr, nullptr); });
    // If this throws, the flag, the file lists and the undos are still as they were, so the caller
    // can and must call rollback to clean up.
    _db->execScript(QStringLiteral("COMMIT"));
    _inTransaction = false;
    _undos.clear();
    finishRemovals();
}

void ServerStore::rollback()
{
    if (!_inTransaction)
        return;
    // Cleared before the undos run, so one that calls undoOnRollback registers nothing.
    _inTransaction = false;
    // These files are forgotten, not deleted: the restored rows name them again.
    _removedFiles.clear();
    // Files written for rows that are now gone.
    for (const QString &file : std::as_const(_addedFiles))
        QFile::remove(file);
    _addedFiles.clear();
    try {
        _db->execScript(QStringLiteral("ROLLBACK"));
    } catch (const std::exception &) {
        // SQLite may already have rolled back on the failure.
    }
    // Latest first: each undo finds what the one after it left.
    const std::vector<std::function<void()>> undos = std::exchange(_undos, {});
    // If a value went from 1 to 2 to 3, the undos set it to 2 and then to 1; in the other order it
    // would end at 2.
    for (auto undo = undos.rbegin(); undo != undos.rend(); ++undo)
        (*undo)();
}

void ServerStore::undoOnRollback(std::function<void()> undo)
{
    if (_inTransaction)
        _undos.push_back(std::move(undo));
}

// Call only once the index changes are committed. The replaced files go, while the added ones are
// merely dropped from the list, since committed rows now name them and a later rollback must not
// delete them.
void ServerStore::finishRemovals()
{
    for (const QString &file : std::as_const(_removedFiles))
        QFile::remove(file);
    _removedFiles.clear();
    _addedFiles.clear();
}

// SQL cannot bind a table name as a parameter, so it is put into the statement text; pass only
// fixed names, as the callers below do. The id and the form are bound.
void ServerStore::putJson(const char *table, const QString &id, const Json &form)
{
    // An update keeps the row (and its rowid): rows load in the order they
    // were first written, which is the order the items were created.
    _db->execute(QStringLiteral("INSERT INTO %1 (id, form) VALUES (?, ?) ON CONFLICT(id) DO UPDATE SET form = excluded.form")
                     .arg(QLatin1String(table)),
                 {id, QString::fromStdString(form.dump())});
}

void ServerStore::putUser(const QString &userId, const Json &form) { putJson("users", userId, form); }
void ServerStore::putItem(const QString &uuid, const Json &form) { putJson("items", uuid, form); }
void ServerStore::putWorkgroup(const QString &id, const Json &form) { putJson("workgroups", id, form); }
void ServerStore::putResult(const QString &id, const Json &form) { putJson("results", id, form); }
void ServerStore::putMessage(const QString &id, const Json &form) { putJson("messages", id, form); }

void ServerStore::removeResult(const QString &id)
{
    _db->execute(QStringLiteral("DELETE FROM results WHERE id = ?"), {id});
}

void ServerStore::removeWorkgroup(const QString &id)
{
    _db->execute(QStringLiteral("DELETE FROM workgroups WHERE id = ?"), {id});
}

void ServerStore::putSession(const QByteArray &digest, const Session &session)
{
    // Replacing may give the row a new rowid, which does no harm here: load puts sessions into a
    // hash, where order plays no part.
    _db->execute(QStringLiteral("INSERT OR REPLACE INTO sessions (digest, userId, created) VALUES (?, ?, ?)"),
                 {QString::fromLatin1(digest), session.userId, session.created.toMSecsSinceEpoch()});
}

void ServerStore::removeSession(const QByteArray &digest)
{
    _db->execute(QStringLiteral("DELETE FROM sessions WHERE digest = ?"), {QString::fromLatin1(digest)});
}

void ServerStore::clearSessions() { _db->execute(QStringLiteral("DELETE FROM sessions")); }

void ServerStore::setMeta(const QString &key, const QString &value)
{
    _db->execute(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"), {key, value});
}

void ServerStore::setInvitationCodes(const QStringList &codes)
{
    // The newline is the separator, so a code must not contain one. An empty list is stored as
    // empty text, which load splits back into an empty list.
    setMeta(QStringLiteral("invitationCodes"), codes.join(QLatin1Char('\n')));
}

void ServerStore::setNextUser(int next) { setMeta(QStringLiteral("nextUser"), QString::number(next)); }
void ServerStore::setSeeded() { setMeta(QStringLiteral("seeded"), QStringLiteral("1")); }

QString ServerStore::blobFile(const QString &key) const
{
    // Every write of a key gets a file of its own, so the content the index
    // names is never written over.
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    // The name has a fixed length whatever the key: 64 hex digits of SHA-256, a dash and 16 random
    // hex digits. The path is relative to the state folder, so the index stays valid when that
    // folder is moved.
    return QStringLiteral("files/") + QString::fromLatin1(digest + '-' + randomHex(8));
}

void ServerStore::putBlob(const QString &key, const QByteArray &bytes)
{
    // The new bytes are written beside the old ones; the index row names
    // them once it is committed, and only then is the old file deleted. A
    // write that is rolled back deletes its own file and keeps the old one.
    const QString relative = blobFile(key);
    const QString path = QDir(_folder).filePath(relative);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and renames it in commit, so the final path never holds
    // partial content. The tests stop at the first failure, and an uncommitted file is discarded
    // when the object is destroyed.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot write a stored file: " + file.errorString().toStdString());
    indexBlob(key, relative, bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

void ServerStore::putBlobFile(const QString &key, SpooledBody &body)
{
    // The same for content already in a file: it is moved (it was written
    // in the stored files' folder, so no copy is made) rather than read.
    const QString relative = blobFile(key);
    const QString path = QDir(_folder).filePath(relative);
    if (!QFile::rename(body.path, path))
        throw std::runtime_error("cannot keep a stored file: " + body.path.toStdString());
    // From here the file belongs to the store, and indexBlob deletes it if the row cannot be
    // written. The size and MD5 are indexed as the body gives them, so they must already match the
    // content.
    body.path.clear();
    indexBlob(key, relative, body.size, body.md5);
}

void ServerStore::indexBlob(const QString &key, const QString &relative, qint64 size, const QByteArray &md5)
{
    const QString path = QDir(_folder).filePath(relative);
    try {
        // Read first, because the replacing insert overwrites the only record of the old file's
        // name.
        const auto old = _db->queryFirst(QStringLiteral("SELECT file FROM blobs WHERE key = ?"), {key});
        _db->execute(QStringLiteral("INSERT OR REPLACE INTO blobs (key, file, size, md5) VALUES (?, ?, ?, ?)"),
                     {key, relative, size, QString::fromLatin1(md5)});
        if (old)
            _removedFiles << QDir(_folder).filePath(old->value(QStringLiteral("file")).toString());
    } catch (...) {
        // No row names the new file and it is not in _addedFiles yet, so a later rollback would
        // not find it.
        QFile::remove(path);
        throw;
    }
    // If a key holding file A gets B and then C in one transaction, the removed list is A, B and
    // the added list B, C. Commit deletes A and B and keeps C; rollback deletes B and C and keeps
    // A.
    _addedFiles << path;
    if (!_inTransaction)
        finishRemovals();
}

QString ServerStore::spoolFolder() const { return QDir(_folder).filePath(QStringLiteral("files")); }

std::optional<QByteArray> ServerStore::blob(const QString &key) const
{
    const std::shared_ptr<QFile> file = openBlob(key);
    if (!file)
        return std::nullopt;
    // Reads the whole content into memory; openBlob suits large files better.
    return file->readAll();
}

std::shared_ptr<QFile> ServerStore::openBlob(const QString &key) const
{
    const auto row = _db->queryFirst(QStringLiteral("SELECT file FROM blobs WHERE key = ?"), {key});
    if (!row)
        return nullptr;
    auto file = std::make_shared<QFile>(QDir(_folder).filePath(row->value(QStringLiteral("file")).toString()));
    // A row whose file cannot be opened gives the same null as an unknown key, so callers cannot
    // tell the two apart.
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    return file;
}

std::optional<QByteArray> ServerStore::blobMd5(const QString &key) const
{
    // Answers from the index without touching the file, so it can return a value even where
    // openBlob returns null.
    const auto value = _db->queryValue(QStringLiteral("SELECT md5 FROM blobs WHERE key = ?"), {key});
    if (!value)
        return std::nullopt;
    return value->toString().toLatin1();
}

void ServerStore::removeBlob(const QString &key)
{
    // The file name has to be read before the row goes. An unknown key is no error and changes
    // nothing.
    const auto row = _db->queryFirst(QStringLiteral("SELECT file FROM blobs WHERE key = ?"), {key});
    if (!row)
        return;
    _db->execute(QStringLiteral("DELETE FROM blobs WHERE key = ?"), {key});
    // The file waits for the commit, since a rollback brings back the row that names it.
    _removedFiles << QDir(_folder).filePath(row->value(QStringLiteral("file")).toString());
    if (!_inTransaction)
        finishRemovals();
}

QHash<QString, qint64> ServerStore::blobSizes() const
{
    QHash<QString, qint64> sizes;
    // Sizes are those recorded when the content was stored; no file is looked at.
    for (const DbRow &row : _db->query(QStringLiteral("SELECT key, size FROM blobs")))
        sizes.insert(row.value(QStringLiteral("key")).toString(), row.value(QStringLiteral("size")).toLongLong());
    return sizes;
}

QStringList ServerStore::blobKeys() const
{
    QStringList keys;
    for (const DbRow &row : _db->query(QStringLiteral("SELECT key FROM blobs ORDER BY key")))
        keys << row.value(QStringLiteral("key")).toString();
    return keys;
}
