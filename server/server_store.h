#pragma once

#include "base/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFile;
class SqliteDatabase;
struct SpooledBody;

// The state folder of the local server: "server.db" (SQLite) holds users,
// login sessions (by digest, never the cookie itself), repository items,
// workgroups, messages, question results, invitation codes and the index of stored files; "files/" holds
// the stored files, each under the digest of its storage key (a key comes
// from the client and never becomes a path).
//
// The server writes a request's changes inside one transaction and commits
// it before the reply goes out, so whatever it has answered survives a kill.
// A stored file is written to a new file of its own before its index row;
// the file it replaces is deleted once that row is committed, and the new
// one when the row is rolled back.
class ServerStore {
public:
    // A login session: its account and when it began (its lifetime runs
    // from there).
    struct Session {
        QString userId;
        QDateTime created;
    };
    struct State {
        QList<Json> users;
        QList<Json> items;
        QList<Json> workgroups;
        QList<Json> results; // question results, in the order they were saved
        QList<Json> messages; // in the order they were sent
        QHash<QByteArray, Session> sessions; // by cookie digest
        QStringList invitationCodes;
        int nextUser = 1;
        bool seeded = false;
    };

    // Opens (creating when missing) the store in `folder`; none with *error
    // when the folder or the database cannot be used.
    static std::unique_ptr<ServerStore> open(const QString &folder, QString *error);
    ~ServerStore();

    State load();
    const QString &folder() const { return _folder; }

    // One transaction around the changes of a request.
    void begin();
    // Throws when the commit fails (`fail`: SQLite is made to refuse it, as
    // a full disk would).
    void commit(bool fail = false);
    void rollback();
    // Runs `undo` if the transaction open now is rolled back (what the
    // server keeps in memory beside a change); dropped once it commits, and
    // at once outside a transaction.
    void undoOnRollback(std::function<void()> undo);

    void putUser(const QString &userId, const Json &form);
    void putItem(const QString &uuid, const Json &form);
    void putWorkgroup(const QString &id, const Json &form);
    void removeWorkgroup(const QString &id);
    void putResult(const QString &id, const Json &form);
    void putMessage(const QString &id, const Json &form);
    void removeResult(const QString &id);
    void putSession(const QByteArray &digest, const Session &session);
    void removeSession(const QByteArray &digest);
    void clearSessions();
    void setInvitationCodes(const QStringList &codes);
    void setNextUser(int next);
    void setSeeded();

    // ---- stored files ----
    // Writes the content (atomically) and its index row; throws on failure.
    void putBlob(const QString &key, const QByteArray &bytes);
    // The same with content written to a file in spoolFolder(), which is
    // moved into place (its path cleared) rather than read.
    void putBlobFile(const QString &key, SpooledBody &body);
    // Where an upload is written while it arrives: beside the stored files,
    // so keeping it moves it, and a server stopped mid-upload leaves nothing
    // the next start does not clear.
    QString spoolFolder() const;
    std::optional<QByteArray> blob(const QString &key) const;
    // The same, open to be read a piece at a time; none when not kept.
    std::shared_ptr<QFile> openBlob(const QString &key) const;
    // The MD5 (hex) of a stored file, from the index.
    std::optional<QByteArray> blobMd5(const QString &key) const;
    void removeBlob(const QString &key);
    QStringList blobKeys() const;
    // The size of every stored file, by key.
    QHash<QString, qint64> blobSizes() const;

private:
    ServerStore(const QString &folder, std::unique_ptr<SqliteDatabase> db);
    QString blobFile(const QString &key) const;
    // The index row of a stored file just written at `relative`.
    void indexBlob(const QString &key, const QString &relative, qint64 size, const QByteArray &md5);
    void putJson(const char *table, const QString &id, const Json &form);
    void setMeta(const QString &key, const QString &value);
    void finishRemovals();

    QString _folder;
    std::unique_ptr<SqliteDatabase> _db;
    bool _inTransaction = false;
    // Files whose index rows were removed or replaced: deleted once that is
    // committed.
    QStringList _removedFiles;
    // Files written for index rows not committed yet: deleted on rollback.
    QStringList _addedFiles;
    std::vector<std::function<void()>> _undos;
};
