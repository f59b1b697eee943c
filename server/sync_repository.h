#pragma once

#include "util/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <optional>

class TestServer;

// The repository of the loopback test server as synchronisation needs it:
// items with server revisions and server change times (what "since" asks
// about, not the client's edit times), sharing by permission bits, shared
// items named in every listing, deletions reported to everyone who could see
// the item. install() routes the two item endpoints of a TestServer here;
// content URLs and storage stay the server's own.
class SyncRepository {
public:
    struct Item {
        QString uuid;
        int metatype = 1;
        std::string metadata; // JSON text of the book
        qint64 baseRevision = 0;
        QString ownerId;
        QString createTime;
        QString updateTime;
        QString accessCode;
        bool deleted = false;
        QDateTime changedAt; // server clock of the last change, for "since"
        std::map<QString, int> permissions; // user id -> permission bits (owner: 15)
    };

    // Permission bits: 1 read, 2 edit.
    static constexpr int kRead = 1;
    static constexpr int kEdit = 2;

    // ---- endpoint bodies (user = the signed-in user of the request) ----
    Json downloadRepositoryItem(const QString &user, const Json &body);
    Json uploadRepositoryItem(const QString &user, const Json &body);
    // Routes "/api/downloadRepositoryItem" and "/api/uploadRepositoryItem"
    // of the server to this repository (which must outlive it).
    void install(TestServer &server);

    // ---- direct changes of the server side for scenarios ----
    // Stores a book as a new revision (creating the item when new).
    Item &putBook(const QString &ownerId, const Json &book);
    void share(const QString &uuid, const QString &user, int permission);
    void unshare(const QString &uuid, const QString &user);
    void deleteItem(const QString &uuid);
    Item *item(const QString &uuid);
    const std::map<QString, Item> &items() const { return _items; }
    // The stored book of an item, decoded; null when none.
    Json book(const QString &uuid) const;

    int permissionOf(const Item &item, const QString &user) const;

private:
    Json itemJson(const Item &item, const QString &user) const;
    void touch(Item &item);

    std::map<QString, Item> _items;
};
