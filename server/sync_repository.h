#pragma once

#include "util/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <QStringList>

#include <functional>
#include <map>
#include <optional>

class TestServer;

// The one repository of the local server: items with server revisions and
// server change times (what "since" asks about, not the client's edit
// times), sharing by permission bits, shared items named in every listing,
// deletions reported to everyone who could see the item. A TestServer owns
// one; install() makes a server use this one instead, so a test can change
// the server side directly. Every change of an item is reported through
// onChanged (the server keeps its state folder up to date with it).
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
        // user id -> permission bits; the owner has 15 unless listed
        std::map<QString, int> permissions;
        QStringList children;
    };

    // Permission bits: 1 read, 2 edit, 8 delete another's item.
    static constexpr int kRead = 1;
    static constexpr int kEdit = 2;
    static constexpr int kDelete = 8;

    // ---- endpoint bodies (user = the signed-in user of the request) ----
    // Both answer the server's envelope; a body of the wrong shape gets code
    // 400 and changes nothing.
    Json downloadRepositoryItem(const QString &user, const Json &body);
    Json uploadRepositoryItem(const QString &user, const Json &body);
    // Makes the server use this repository (which must outlive it) for its
    // item and content endpoints.
    void install(TestServer &server);

    // Called with the uuid of every item created or changed.
    std::function<void(const QString &uuid)> onChanged;
    // The stored form of an item (every field) and back, for the state folder.
    static Json storeForm(const Item &item);
    static std::optional<Item> fromStoreForm(const Json &json);
    // Puts an item as it is (loading, direct test set-up); reported as changed.
    void putItem(const Item &item);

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
    // The user may see the item at all: the owner, or anyone it names.
    static bool visibleTo(const Item &item, const QString &user);
    Json itemJson(const Item &item, const QString &user) const;

private:
    void touch(Item &item);

    std::map<QString, Item> _items;
};
