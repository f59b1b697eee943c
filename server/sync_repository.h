#pragma once

#include "base/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class FolvanexServer;

// The repository of the local server as synchronisation needs it:
// items with server revisions and server change times (what "since" asks
// about, not the client's edit times), sharing by permission bits, shared
// items named in every listing, listings in the order the items were
// created (not in id order), deletions reported to everyone who could see
// the item. The server's one repository model: a FolvanexServer owns one, and
// install() makes it use this one instead (its item endpoints and the
// permission checks of its content URLs and storage).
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
        // What holders of accessCode may do (permission bits).
        int accessCodePermission = 1;
        // The owner's sharing settings as last stored (the period, the
        // code's scope, the users and groups named): what
        // "/api/getFolvaneSharing" gives back. Null until first set.
        Json sharing;
        bool deleted = false;
        QDateTime changedAt; // server clock of the last change, for "since"
        // Accounts named one by one: user id -> permission bits (owner: 15).
        std::map<QString, int> permissions;
        QStringList children;

        // Read from `sharing` (readSharing), never stored on their own:
        // workgroup id -> bits its joined members get; the period, when the
        // owner limited the sharing to one; the one workgroup whose members
        // may use the access code (empty: every holder).
        std::map<QString, int> groupPermissions;
        bool limitedPeriod = false;
        QDateTime sharedFrom;
        QDateTime sharedUntil;
        QString codeScope;
    };

    // Permission bits: 1 read, 2 edit, 4 duplicate; the owner also holds
    // 8 (may delete the item), which no sharing can grant.
    static constexpr int kRead = 1;
    static constexpr int kEdit = 2;
    static constexpr int kDuplicate = 4;
    static constexpr int kDelete = 8;
    // The bits an owner may grant to others.
    static constexpr int kGrantable = kRead | kEdit | kDuplicate;
    static bool grantable(qint64 bits) { return bits >= 0 && (bits & ~qint64(kGrantable)) == 0; }

    // An account's standing in a workgroup as far as sharing goes.
    enum Standing { notJoined = 0, joinedMember = 1, mayShare = 2 };

    // ---- endpoint bodies (user = the signed-in user of the request) ----
    Json downloadRepositoryItem(const QString &user, const Json &body);
    // The same reply as the text sent (that Json's dump()), built without
    // the tree: what the endpoint answers.
    QByteArray downloadRepositoryItemText(const QString &user, const Json &body);
    Json uploadRepositoryItem(const QString &user, const Json &body);
    // Routes "/api/downloadRepositoryItem" and "/api/uploadRepositoryItem"
    // of the server to this repository (which must outlive it).
    void install(FolvanexServer &server);
    // (A body of the wrong shape gets code 400 and changes nothing.)

    // The access codes an account holds (added to its profile); a holder
    // of an item's code may list the item. Empty: nobody holds any.
    std::function<QStringList(const QString &user)> heldCodes;
    // The account's standing in a workgroup now (owner and members with a
    // sharing privilege may share into it). Unset: nobody stands anywhere.
    std::function<Standing(const QString &groupId, const QString &user)> standingIn;
    // The server's clock, which the sharing period is judged by.
    std::function<QDateTime()> clock;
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

    // What the user may do with the item now: the owner everything; anyone
    // else, inside the sharing period only, the union of the bits granted by
    // name, through every workgroup the user and the owner still stand in,
    // and by an access code the user holds (within the code's workgroup).
    int permissionOf(const Item &item, const QString &user) const;
    // Derives the item's access fields from its stored sharing settings.
    static void readSharing(Item &item);
    // Takes a deleted workgroup out of every item's sharing (noting it
    // there under "goneGroups"); the ids of the items changed.
    QStringList forgetGroup(const QString &groupId);
    // An id that no item has yet belongs to the first account that stores
    // content under it: the program sends a new book's files and cover while
    // the book itself is still on its way. Only that account may then create
    // the item. False when the id is an item's or another account's.
    // An account holds at most maxClaims such ids at once.
    bool claim(const QString &uuid, const QString &user);
    std::size_t maxClaims = 1000;
    bool claimedBy(const QString &uuid, const QString &user) const;
    // The account storing under an id still to come; empty when none does.
    QString claimant(const QString &uuid) const;
    // The user may see the item at all: the owner, or anyone it grants
    // something to now.
    bool visibleTo(const Item &item, const QString &user) const;
    // The item's access code is one the user holds.
    bool holdsCode(const Item &item, const QString &user) const;
    // Marks an item changed after its sharing fields were edited in place.
    void sharingChanged(const QString &uuid);

    // ---- item ids and storage keys ----
    // The item a stored file belongs to, decided from its storage key alone
    // and the same way for every route: the key's first segment, less a
    // "_book" ending ("<id>/Cover.png", "<id>_book/<section>/..."). None
    // when the key is not of plain segments or names no file inside a folder.
    static std::optional<QString> itemOfKey(const QString &key);
    // The same for a folder path asked about ("<id>_book", "<id>_book/x/"):
    // its first segment may be all there is.
    static std::optional<QString> itemOfFolder(const QString &path);

private:
    // One request's view: who asks, when, and what it learnt of the
    // workgroups and codes on the way (each asked once per request).
    struct Viewer {
        QString user;
        QDateTime now;
        std::optional<QStringList> codes;
        std::map<std::pair<QString, QString>, Standing> standings;
    };
    Viewer viewer(const QString &user) const;
    int permissionFor(const Item &item, Viewer &viewer) const;
    Standing standingOf(Viewer &viewer, const QString &groupId, const QString &user) const;
    Json itemJson(const Item &item, int permission, bool withMetadata = true) const;
    // A refused upload's entry for the user (item: none when the id is
    // another account's claim).
    Json refusal(const Item *item, const QString &uuid, int permission, const QString &user) const;
    // The items a listing request names, in creation order; none for a
    // request of the wrong shape.
    std::optional<std::vector<std::pair<const Item *, int>>> listed(const QString &user, const Json &body) const;
    void touch(Item &item);

    std::map<QString, Item> _items;
    std::vector<QString> _created; // item ids in the order they were created
    std::map<QString, QString> _claims; // ids of items still to come -> the account storing under them
};
