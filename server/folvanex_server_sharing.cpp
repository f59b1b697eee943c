#include "server/folvanex_server.h"
#include "server/json_text.h"
#include "server/workgroup_member.h"

#include "base/format_util.h"

#include "net/records/sharing_book.h"
#include "base/records/record_json.h"

#include <QRandomGenerator>

#include <algorithm>
#include <set>

// Sharing of books: by name, by group or workgroup, by access code, and the
// owner's access codes. A book's sharing lives on its repository item
// (permissions by account, the access code and what its holders may do, the
// owner's settings); an account's held codes live on the account.

namespace {

using Reply = FolvanexServer::Reply;

Reply badRequest(const QString &message = QStringLiteral("Bad request"))
{
    return Reply::envelope(400, message, nullptr);
}

// Codes are read aloud and typed: no 0/O or 1/I.
QString newCode()
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString code;
    for (int i = 0; i < 8; ++i)
        code += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return code;
}

// A text of the server's time form; invalid when it is not one.
QDateTime serverTime(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty() ? FormatUtil::parseServerTime(*text) : QDateTime();
}

} // namespace

void FolvanexServer::linkHeldCodes()
{
    _repo->heldCodes = [this](const QString &userId) {
        const auto it = _users.constFind(userId);
        return it == _users.constEnd() || it->deleted ? QStringList() : it->accessCodes;
    };
    // Asked at every request: membership, role and the workgroup itself are
    // read as they are now, never copied onto the items.
    _repo->standingIn = [this](const QString &groupId, const QString &userId) {
        const auto group = _workgroups.constFind(groupId);
        const auto user = _users.constFind(userId);
        if (group == _workgroups.constEnd() || user == _users.constEnd() || user->deleted)
            return SyncRepository::notJoined;
        if (WorkgroupMember::mayShare(*group, user->userName))
            return SyncRepository::mayShare;
        return WorkgroupMember::belongs(*group, user->userName) ? SyncRepository::joinedMember
                                                                 : SyncRepository::notJoined;
    };
    _repo->clock = [this] { return currentTime(); };
    _repo->maxClaims = std::size_t(qMax(0, _limits.pendingItemIds));
}

bool FolvanexServer::issuedCode(const QString &code) const
{
    // Issued, or already held by somebody (a code typed before it was
    // issued must not open the new owner's books to its holder).
    for (const User &user : _users)
        if (user.issuedCodes.contains(code) || user.accessCodes.contains(code))
            return true;
    return false;
}

Json FolvanexServer::sharingRecord(const SyncRepository::Item &item) const
{
    const Json &sharing = item.sharing;
    auto setting = [&](const char *key) { return sharing.is_object() ? sharing.value(key, Json(nullptr)) : Json(nullptr); };
    Json book = JsonText::tryParse(item.metadata.empty() ? std::string("{}") : item.metadata).value_or(Json());
    if (!book.is_object())
        book = Json::object();
    auto text = [&](const char *key) { return book.contains(key) && book[key].is_string() ? book[key] : Json(nullptr); };
    Json record = Json::object();
    record["uuid"] = toStd(item.uuid);
    record["owner"] = toStd(_users.value(item.ownerId).userName);
    record["title"] = text("title");
    record["description"] = text("description");
    record["enableAccessCode"] = !item.accessCode.isEmpty();
    record["accessCode"] = item.accessCode.isEmpty() ? Json(nullptr) : Json(toStd(item.accessCode));
    record["accessCodePermission"] = item.accessCode.isEmpty() ? Json(nullptr) : Json(item.accessCodePermission);
    record["permission"] = 15;
    record["enableSharingDuration"] = setting("enableSharingDuration");
    record["sharingBeginsAt"] = setting("sharingBeginsAt");
    record["sharingEndsAt"] = setting("sharingEndsAt");
    record["accessCodeExpiresAt"] = nullptr;
    record["accessCodeSharableTo"] = setting("accessCodeSharableTo");
    Json users = setting("sharedUsers");
    record["sharedUsers"] = users.is_array() ? users : Json::array();
    Json groups = Json::array();
    if (const Json stored = setting("sharedGroups"); stored.is_array())
        for (Json group : stored)
            if (const auto current = _workgroups.constFind(jsonText(group, "groupId")); current != _workgroups.constEnd()) {
                // Named as the group is named now (sharings stored before
                // carry the owner's address).
                group["groupName"] = toStd(WorkgroupMember::groupName(*current));
                groups.push_back(std::move(group));
            }
    record["sharedGroups"] = std::move(groups);
    return record;
}

void FolvanexServer::registerSharing()
{
    auto authed = [this](UserHandler handler) { return signedIn(std::move(handler)); };

    // The owner's item of a request's "uuid", or the refusal.
    auto ownedItem = [this](const Json &body, const QString &userId, const SyncRepository::Item **out) -> std::optional<Reply> {
        const QString uuid = body.is_object() ? jsonText(body, "uuid") : QString();
        const SyncRepository::Item *item = uuid.isEmpty() ? nullptr : _repo->item(uuid);
        if (!item || item->deleted)
            return Reply::envelope(404, QStringLiteral("book not found"), nullptr);
        if (item->ownerId != userId)
            return Reply::envelope(403, QStringLiteral("Permission denied"), nullptr);
        *out = item;
        return std::nullopt;
    };

    // One book's sharing: nothing (an empty list) while it was never shared.
    _routes.insert(QStringLiteral("/api/getFolvaneSharing"), authed([this, ownedItem](const Request &request, const QString &userId) {
        const SyncRepository::Item *item = nullptr;
        if (auto refusal = ownedItem(request.json(), userId, &item))
            return *refusal;
        if (item->sharing.is_null() && item->accessCode.isEmpty())
            return Reply::ok();
        return Reply::ok(Json::array({sharingRecord(*item)}));
    }));

    // The owner's books (and published question books) with their sharing.
    _routes.insert(QStringLiteral("/api/sortFolvane"), authed([this](const Request &request, const QString &userId) {
        if (!request.json().is_object())
            return badRequest();
        Json list = Json::array();
        for (const auto &[uuid, item] : _repo->items())
            if (item.ownerId == userId && !item.deleted && (item.metatype == 1 || item.metatype == 2))
                list.push_back(sharingRecord(item));
        return Reply::ok(list);
    }));

    // Stores a book's sharing: the named users (accounts of the server), the
    // workgroups (which the owner may share into; their joined members
    // receive the book for as long as they are members), the access code
    // (one issued to the owner, with the workgroup its holders must belong
    // to, or "all") and the period. Everything is checked before anything
    // changes.
    _routes.insert(QStringLiteral("/api/setFolvaneSharing"), authed([this, ownedItem](const Request &request, const QString &userId) {
        const Json body = request.json();
        const std::optional<SharingBook> sharing = SharingBook::fromJson(body);
        if (!sharing)
            return badRequest();
        const SyncRepository::Item *found = nullptr;
        if (auto refusal = ownedItem(body, userId, &found))
            return *refusal;
        const QString uuid = found->uuid;
        const User &owner = _users[userId];
        const auto badBits = [] { return badRequest(QStringLiteral("invalid permission")); };

        std::map<QString, int> granted; // account id -> permission, the named users only
        Json users = Json::array();
        // The client writes the names as "userName" (and reads them as
        // "username"): the record's reader leaves them unread here.
        const Json sentUsers = body.value("sharedUsers", Json::array());
        for (size_t i = 0; i < sharing->sharedUsers.size(); ++i) {
            const SharingUsers &entry = sharing->sharedUsers[i];
            const QString name = jsonText(sentUsers.at(i), "userName").trimmed();
            User *user = name.isEmpty() ? nullptr : userByName(name);
            if (!user || user->deleted)
                return badRequest(QStringLiteral("user not found: %1").arg(name));
            if (user->userId == userId)
                return badRequest(QStringLiteral("Books are not allowed to share to yourself"));
            if (!SyncRepository::grantable(entry.permission))
                return badBits();
            // One account named twice (in two spellings) is one entry.
            if (!granted.try_emplace(user->userId, int(entry.permission)).second)
                continue;
            users.push_back(Json{{"enabled", true}, {"username", toStd(user->userName)}, {"permission", entry.permission}});
        }

        // The workgroups this book was shared with (or whose members its code
        // reached) that were deleted since: a sharing the owner fetched
        // before still names them, and they are dropped quietly rather than
        // refusing the owner's next save.
        QStringList gone = textsOf(found->sharing, "goneGroups");
        gone.removeIf([&](const QString &id) { return _workgroups.contains(id); });
        Json groups = Json::array();
        QStringList groupIds;
        for (const SharedGroups &entry : sharing->sharedGroups) {
            const QString id = entry.groupId.value_or(QString());
            const auto it = _workgroups.constFind(id);
            if (it == _workgroups.constEnd()) {
                if (!id.isEmpty() && gone.contains(id))
                    continue;
                return badRequest(QStringLiteral("group not found: %1").arg(id));
            }
            if (!WorkgroupMember::belongs(*it, owner.userName))
                return badRequest(QStringLiteral("group not found: %1").arg(id));
            // A member without the sharing privilege cannot share into it.
            if (!WorkgroupMember::mayShare(*it, owner.userName))
                return Reply::envelope(403, QStringLiteral("Permission denied"), nullptr);
            if (!SyncRepository::grantable(entry.permission))
                return badBits();
            if (groupIds.contains(id))
                continue;
            groupIds << id;
            groups.push_back(Json{{"enabled", true}, {"groupId", toStd(id)}, {"groupName", toStd(WorkgroupMember::groupName(*it))},
                                  {"permission", entry.permission}, {"isWorkgroup", true}});
        }

        QString code;
        Json scope = nullptr;
        const QString sentScope = sharing->accessCodeSharableTo.value_or(QString());
        const bool scopeIsGroup = !sentScope.isEmpty() && sentScope != QLatin1String("all") && sentScope != QLatin1String("none");
        // A code whose workgroup is gone reaches nobody: it stays off, as the
        // group's deletion left it.
        const bool scopeGone = scopeIsGroup && !_workgroups.contains(sentScope) && gone.contains(sentScope);
        if (sharing->enableAccessCode.value_or(false) && !scopeGone) {
            code = sharing->accessCode.value_or(QString());
            if (!owner.issuedCodes.contains(code))
                return badRequest(QStringLiteral("invalid access code"));
            if (!SyncRepository::grantable(sharing->accessCodePermission.value_or(1)))
                return badBits();
            // Whom the code reaches: every holder, or the holders in one
            // workgroup the owner may share into. The program sends nothing
            // else for a code in use.
            if (scopeIsGroup) {
                const auto it = _workgroups.constFind(sentScope);
                if (it == _workgroups.constEnd() || !WorkgroupMember::mayShare(*it, owner.userName))
                    return badRequest(QStringLiteral("invalid access code scope"));
            } else if (sentScope != QLatin1String("all")) {
                return badRequest(QStringLiteral("invalid access code scope"));
            }
            scope = toStd(sentScope);
        } else if (scopeIsGroup && !_workgroups.contains(sentScope) && !scopeGone) {
            return badRequest(QStringLiteral("invalid access code scope"));
        }

        // A period must be readable at both ends.
        const bool limited = sharing->enableSharingDuration.value_or(false);
        if (limited && (!serverTime(sharing->sharingBeginsAt).isValid() || !serverTime(sharing->sharingEndsAt).isValid()))
            return badRequest(QStringLiteral("invalid sharing period"));

        // Everything checked: apply.
        std::vector<QString> before;
        for (const auto &[account, bits] : found->permissions)
            before.push_back(account);
        for (const QString &account : before)
            if (!granted.count(account))
                _repo->unshare(uuid, account);
        for (const auto &[account, bits] : granted)
            _repo->share(uuid, account, bits);
        for (auto it = _workgroups.begin(); it != _workgroups.end(); ++it) {
            Json &group = it.value();
            if (!group.contains("sharedBooks") || !group["sharedBooks"].is_array())
                group["sharedBooks"] = Json::array();
            Json &books = group["sharedBooks"];
            const bool listed = std::find(books.begin(), books.end(), Json(toStd(uuid))) != books.end();
            const bool wanted = groupIds.contains(it.key());
            if (listed == wanted)
                continue;
            if (wanted)
                books.push_back(toStd(uuid));
            else
                books.erase(std::remove(books.begin(), books.end(), Json(toStd(uuid))), books.end());
            if (_store)
                _store->putWorkgroup(it.key(), group);
        }
        SyncRepository::Item *item = _repo->item(uuid);
        item->accessCode = code;
        item->accessCodePermission = code.isEmpty() ? 1 : int(sharing->accessCodePermission.value_or(1));
        item->sharing = Json{{"enableSharingDuration", limited},
                             {"sharingBeginsAt", limited ? RecordJson::text(sharing->sharingBeginsAt) : Json(nullptr)},
                             {"sharingEndsAt", limited ? RecordJson::text(sharing->sharingEndsAt) : Json(nullptr)},
                             {"accessCodeSharableTo", code.isEmpty() ? Json("none") : scope},
                             {"sharedUsers", users},
                             {"sharedGroups", groups}};
        // Kept for another copy of the sharing fetched before the deletion.
        if (!gone.isEmpty())
            item->sharing["goneGroups"] = textArray(gone);
        _repo->sharingChanged(uuid);
        return Reply::ok(Json::array({sharingRecord(*item)}));
    }));

    // Accounts of the user's organisation whose name holds the text.
    _routes.insert(QStringLiteral("/api/getSharingCandidates"), authed([this](const Request &request, const QString &userId) {
        const Json body = request.json();
        if (!body.is_object())
            return badRequest();
        const QString text = jsonText(body, "containsText");
        int max = 20;
        if (body.contains("maxCandidates") && body["maxCandidates"].is_number_integer())
            max = std::clamp(body["maxCandidates"].get<int>(), 0, 20);
        const User me = _users.value(userId);
        QStringList names;
        for (const User &user : std::as_const(_users))
            if (user.userId != userId && !user.deleted && user.orgId == me.orgId
                && user.userName.contains(text, Qt::CaseInsensitive))
                names << user.userName;
        names.sort(Qt::CaseInsensitive);
        Json list = Json::array();
        for (const QString &name : names.mid(0, max))
            list.push_back(toStd(name));
        return Reply::ok(list);
    }));

    // The workgroups the user may share into: owned, or joined with the
    // sharing privilege.
    _routes.insert(QStringLiteral("/api/getSharingCandidateGroups"), authed([this](const Request &, const QString &userId) {
        const QString me = _users.value(userId).userName;
        Json list = Json::array();
        for (const Json &group : std::as_const(_workgroups))
            if (WorkgroupMember::mayShare(group, me))
                list.push_back(Json{{"enabled", true}, {"groupId", group.value("workgroupId", Json(nullptr))},
                                    {"groupName", toStd(WorkgroupMember::groupName(group))}, {"permission", 1}, {"isWorkgroup", true}});
        return Reply::ok(list);
    }));

    // The profile pictures of accounts of the user's organisation.
    _routes.insert(QStringLiteral("/api/getSharingProfileImage"), authed([this](const Request &request, const QString &userId) {
        const Json body = request.json();
        if (!body.is_object() || !body.contains("names") || !body["names"].is_array())
            return badRequest();
        const QString org = _users.value(userId).orgId;
        Json list = Json::array();
        for (const Json &name : body["names"]) {
            const User *user = name.is_string() ? userByName(fromStd(name.get<std::string>())) : nullptr;
            if (!user || user->deleted || user->orgId != org)
                continue;
            list.push_back(Json{{"username", toStd(user->userName)},
                                {"profileImage", user->profileImage ? Json(toStd(*user->profileImage)) : Json(nullptr)}});
        }
        return Reply::ok(list);
    }));

    _routes.insert(QStringLiteral("/api/generateAccessCode"), authed([this](const Request &, const QString &userId) {
        if (_users.value(userId).issuedCodes.size() >= _limits.issuedAccessCodes)
            return overHolding(QStringLiteral("access codes"));
        QString code;
        do
            code = newCode();
        while (issuedCode(code));
        User &user = _users[userId];
        user.issuedCodes << code;
        persistUser(user);
        return Reply::ok(Json::array({toStd(code)}));
    }));

    _routes.insert(QStringLiteral("/api/listAccessCodes"), authed([this](const Request &, const QString &userId) {
        Json list = Json::array();
        for (const QString &code : _users.value(userId).issuedCodes) {
            Json usedBy = Json::array();
            for (const User &user : std::as_const(_users))
                if (!user.deleted && user.accessCodes.contains(code))
                    usedBy.push_back(toStd(user.userName));
            list.push_back(Json{{"code", toStd(code)}, {"usedBy", usedBy}});
        }
        return Reply::ok(list);
    }));

    // Only the owner's codes that nobody holds; books still shared by the
    // code stop being shared by it.
    _routes.insert(QStringLiteral("/api/removeAccessCode"), authed([this](const Request &request, const QString &userId) {
        const Json body = request.json();
        const QString code = body.is_object() ? jsonText(body, "code") : QString();
        User &owner = _users[userId];
        if (code.isEmpty() || !owner.issuedCodes.contains(code))
            return badRequest(QStringLiteral("access code not found"));
        for (const User &user : std::as_const(_users))
            if (!user.deleted && user.accessCodes.contains(code))
                return badRequest(QStringLiteral("access code in use"));
        owner.issuedCodes.removeAll(code);
        persistUser(owner);
        std::vector<QString> using_;
        for (const auto &[uuid, item] : _repo->items())
            if (item.accessCode == code)
                using_.push_back(uuid);
        for (const QString &uuid : using_) {
            _repo->item(uuid)->accessCode.clear();
            _repo->sharingChanged(uuid);
        }
        return Reply::ok();
    }));
}
