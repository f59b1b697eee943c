#pragma once

#include "base/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class SqliteDatabase;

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
    std::optional<QByteArray> blob(const QString &key) const;
    // The MD5 (hex) of a stored file, from the index.
    std::optional<QByteArray> blobMd5(const QString &key) const;
    void removeBlob(const QString &key);
    QStringList blobKeys() const;

private:
    ServerStore(const QString &folder, std::unique_ptr<SqliteDatabase> db);
    QString blobFile(const QString &key) const;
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
};
