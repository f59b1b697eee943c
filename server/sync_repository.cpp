#include "server/sync_repository.h"
#include "server/json_text.h"

#include "server/server_time.h"
#include "net/large_buffer.h"
#include "base/format_util.h"
#include "base/path_safety.h"
#include "server/holds_at_least.h"

#include <algorithm>

namespace {
Json ok(Json response)
{
    return Json{{"code", 200}, {"date", toStd(FormatUtil::getTimeFormat())}, {"message", "success"},
                {"response", std::move(response)}};
}
Json badRequest(const char *message)
{
    return Json{{"code", 400}, {"date", toStd(FormatUtil::getTimeFormat())}, {"message", message},
                {"response", nullptr}};
}
// A key that is absent or null, or holds a value of the given kind.
template <typename Check>
bool optionalOf(const Json &j, const char *key, Check check)
{
    auto it = j.find(key);
    return it == j.end() || it->is_null() || check(*it);
}
bool isText(const Json &j) { return j.is_string(); }
bool isBool(const Json &j) { return j.is_boolean(); }
bool isInteger(const Json &j) { return j.is_number_integer(); }
} // namespace

void SyncRepository::touch(Item &item)
{
    // The server clock as it is: a listing asks for changes at or after its
    // "since", so changes within one millisecond are never missed.
    item.changedAt = QDateTime::currentDateTimeUtc();
    if (onChanged)
        onChanged(item.uuid);
}

SyncRepository::Viewer SyncRepository::viewer(const QString &user) const
{
    Viewer v;
    v.user = user;
    v.now = clock ? clock() : QDateTime::currentDateTimeUtc();
    return v;
}

SyncRepository::Standing SyncRepository::standingOf(Viewer &viewer, const QString &groupId, const QString &user) const
{
    if (!standingIn)
        return notJoined;
    const auto key = std::make_pair(groupId, user);
    const auto known = viewer.standings.find(key);
    if (known != viewer.standings.end())
        return known->second;
    const Standing standing = standingIn(groupId, user);
    viewer.standings.emplace(key, standing);
    return standing;
}

int SyncRepository::permissionFor(const Item &item, Viewer &viewer) const
{
    const auto named = item.permissions.find(viewer.user);
    if (item.ownerId == viewer.user)
        return named != item.permissions.end() ? named->second : 15;
    // Nothing is shared outside the owner's period (both ends included).
    if (item.limitedPeriod && !(item.sharedFrom <= viewer.now && viewer.now <= item.sharedUntil))
        return 0;
    int bits = 0;
    if (named != item.permissions.end())
        bits |= named->second;
    // A workgroup's members get its bits while they are joined and while the
    // owner still stands in it with the right to share into it.
    for (const auto &[group, groupBits] : item.groupPermissions)
        if ((bits | groupBits) != bits && standingOf(viewer, group, viewer.user) != notJoined
            && standingOf(viewer, group, item.ownerId) == mayShare)
            bits |= groupBits;
    if (!item.accessCode.isEmpty() && heldCodes && (bits | item.accessCodePermission) != bits) {
        if (!viewer.codes)
            viewer.codes = heldCodes(viewer.user);
        if (viewer.codes->contains(item.accessCode)
            && (item.codeScope.isEmpty() || standingOf(viewer, item.codeScope, viewer.user) != notJoined))
            bits |= item.accessCodePermission;
    }
    return bits;
}

int SyncRepository::permissionOf(const Item &item, const QString &user) const
{
    Viewer v = viewer(user);
    return permissionFor(item, v);
}

bool SyncRepository::holdsCode(const Item &item, const QString &user) const
{
    return !item.accessCode.isEmpty() && heldCodes && heldCodes(user).contains(item.accessCode);
}

bool SyncRepository::visibleTo(const Item &item, const QString &user) const
{
    if (item.ownerId == user)
        return true;
    const auto named = item.permissions.find(user);
    return (named != item.permissions.end() && named->second == 0) || permissionOf(item, user) != 0;
}

void SyncRepository::readSharing(Item &item)
{
    item.groupPermissions.clear();
    item.limitedPeriod = false;
    item.sharedFrom = item.sharedUntil = QDateTime();
    item.codeScope.clear();
    const Json &sharing = item.sharing;
    if (!sharing.is_object())
        return;
    if (const auto groups = sharing.find("sharedGroups"); groups != sharing.end() && groups->is_array())
        for (const Json &group : *groups) {
            const QString id = jsonText(group, "groupId");
            const auto bits = group.find("permission");
            if (!id.isEmpty() && bits != group.end() && bits->is_number_integer())
                item.groupPermissions[id] |= bits->get<int>() & kGrantable;
        }
    if (const auto on = sharing.find("enableSharingDuration"); on != sharing.end() && on->is_boolean() && on->get<bool>()) {
        // A period that cannot be read shares nothing (saving refuses one).
        item.limitedPeriod = true;
        item.sharedFrom = FormatUtil::parseServerTime(jsonText(sharing, "sharingBeginsAt"));
        item.sharedUntil = FormatUtil::parseServerTime(jsonText(sharing, "sharingEndsAt"));
    }
    const QString scope = jsonText(sharing, "accessCodeSharableTo");
    if (scope != QLatin1String("all") && scope != QLatin1String("none"))
        item.codeScope = scope;
}

QStringList SyncRepository::forgetGroup(const QString &groupId)
{
    QStringList changed;
    for (auto &[uuid, item] : _items) {
        if (!item.sharing.is_object())
            continue;
        bool touched = false;
        if (auto groups = item.sharing.find("sharedGroups"); groups != item.sharing.end() && groups->is_array()) {
            const auto before = groups->size();
            groups->erase(std::remove_if(groups->begin(), groups->end(),
                                         [&](const Json &g) { return jsonText(g, "groupId") == groupId; }),
                          groups->end());
            touched = groups->size() != before;
        }
        if (jsonText(item.sharing, "accessCodeSharableTo") == groupId) {
            // The code's workgroup is gone: its holders no longer qualify.
            item.sharing["accessCodeSharableTo"] = "none";
            item.accessCode.clear();
            touched = true;
        }
        if (!touched)
            continue;
        // Remembered, so that a sharing the owner fetched before the group
        // went still saves: the gone group is dropped from it, not refused.
        if (!item.sharing.contains("goneGroups") || !item.sharing["goneGroups"].is_array())
            item.sharing["goneGroups"] = Json::array();
        item.sharing["goneGroups"].push_back(toStd(groupId));
        readSharing(item);
        touch(item);
        changed << uuid;
    }
    return changed;
}

void SyncRepository::sharingChanged(const QString &uuid)
{
    if (Item *it = item(uuid)) {
        readSharing(*it);
        touch(*it);
    }
}

void SyncRepository::putItem(const Item &item)
{
    if (!_items.count(item.uuid))
        _created.push_back(item.uuid);
    Item &stored = _items[item.uuid] = item;
    readSharing(stored);
    if (onChanged)
        onChanged(item.uuid);
}

SyncRepository::Item *SyncRepository::item(const QString &uuid)
{
    auto it = _items.find(uuid);
    return it == _items.end() ? nullptr : &it->second;
}

Json SyncRepository::book(const QString &uuid) const
{
    auto it = _items.find(uuid);
    if (it == _items.end() || it->second.deleted || it->second.metadata.empty())
        return nullptr;
    return Json::parse(it->second.metadata);
}

Json SyncRepository::itemJson(const Item &item, int permission, bool withMetadata) const
{
    Json children = Json::array();
    for (const QString &child : item.children)
        children.push_back(toStd(child));
    Json j{{"uuid", toStd(item.uuid)},
           {"deleted", item.deleted},
           {"createTime", toStd(item.createTime)},
           {"updateTime", toStd(item.updateTime)},
           {"ownerId", toStd(item.ownerId)},
           {"permission", permission},
           {"baseRevision", item.baseRevision},
           {"metatype", item.metatype},
           {"children", children},
           {"accessCode", item.accessCode.isEmpty() ? Json(nullptr) : Json(toStd(item.accessCode))},
           {"sharedUsers", Json::array()},
           {"sharedGroups", Json::array()}};
    // Without it (withMetadata false) the key is absent where the item has
    // a text to list, for the caller to write it.
    if (!item.deleted && (permission & kRead) && !item.metadata.empty()) {
        if (withMetadata)
            j["metadata"] = item.metadata;
    } else {
        j["metadata"] = nullptr;
    }
    return j;
}

Json SyncRepository::refusal(const Item *item, const QString &uuid, int permission, const QString &user) const
{
    // An account that may not read the item learns nothing of it: not its
    // owner, its revision or its access code. Permission 0 is the reason as
    // the program reads it (the book is no longer shared with it).
    if (!item || !(permission & kRead))
        return Json{{"uuid", toStd(uuid)}, {"permission", 0}, {"reason", "Permission denied"}};
    // One that may read it gets what its listing shows, less the access
    // code, which only the owner is told.
    Json j = itemJson(*item, permission);
    if (item->ownerId != user)
        j["accessCode"] = nullptr;
    return j;
}

std::optional<std::vector<std::pair<const SyncRepository::Item *, int>>>
SyncRepository::listed(const QString &user, const Json &body) const
{
    if (!body.is_object() || !optionalOf(body, "since", isText)
        || !optionalOf(body, "uuids", [](const Json &j) {
               return j.is_array() && std::all_of(j.begin(), j.end(), isText);
           }))
        return std::nullopt;
    QDateTime since;
    if (body.contains("since") && body["since"].is_string())
        since = FormatUtil::parseServerTime(fromStd(body["since"].get<std::string>()));
    std::vector<QString> uuids;
    if (body.contains("uuids") && body["uuids"].is_array())
        for (const auto &u : body["uuids"])
            uuids.push_back(fromStd(u.get<std::string>()));

    std::vector<std::pair<const Item *, int>> out;
    Viewer view = viewer(user);
    for (const QString &uuid : _created) {
        const Item &item = _items.at(uuid);
        if (!uuids.empty() && std::find(uuids.begin(), uuids.end(), uuid) == uuids.end())
            continue;
        // Access is decided now: an item the user may no longer reach (a
        // workgroup left, a period over) is not listed, which tells the
        // client it is no longer shared.
        const int permission = permissionFor(item, view);
        // An item that names the user with no right at all is listed with
        // permission 0 (the client leaves it out itself).
        if (item.ownerId != user && permission == 0) {
            const auto named = item.permissions.find(user);
            if (named == item.permissions.end() || named->second != 0)
                continue;
        }
        // Readable, not merely "some bits": an edit-only grant lists nothing.
        const bool shared = item.ownerId != user && !item.deleted && (permission & kRead);
        const bool changed = !since.isValid() || item.changedAt >= since;
        // Shared items are named in every reply: the client takes the shared
        // books of a reply as the complete set shared with the user.
        if (!changed && !shared && uuids.empty())
            continue;
        out.emplace_back(&item, permission);
    }
    return out;
}

Json SyncRepository::downloadRepositoryItem(const QString &user, const Json &body)
{
    const auto items = listed(user, body);
    if (!items)
        return badRequest("Bad request");
    Json list = Json::array();
    for (const auto &[item, permission] : *items)
        list.push_back(itemJson(*item, permission));
    return ok(std::move(list));
}

namespace {
// `text` as the body of a JSON string, escaped exactly as Json::dump()
// escapes it (UTF-8 kept as it is, control characters as short escapes or
// \u00xx), appended to `out`.
void appendEscaped(QByteArray &out, const std::string &text)
{
    static const char hex[] = "0123456789abcdef";
    const auto *data = reinterpret_cast<const unsigned char *>(text.data());
    const size_t size = text.size();
    // A book's text is JSON itself: a quote to escape every few characters.
    // The escaped length first, then the text written in place, rather than
    // an append for every run between two quotes (most of the server's time
    // for a listing of thousands of books).
    size_t escapedSize = size;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = data[i];
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        const bool shortEscape = c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t';
        escapedSize += shortEscape ? 1 : 5;
    }
    const qsizetype at = out.size();
    out.resize(at + qsizetype(escapedSize));
    char *to = out.data() + at;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = data[i];
        if (c >= 0x20 && c != '"' && c != '\\') {
            *to++ = char(c);
            continue;
        }
        *to++ = '\\';
        switch (c) {
        case '"': *to++ = '"'; break;
        case '\\': *to++ = '\\'; break;
        case '\b': *to++ = 'b'; break;
        case '\f': *to++ = 'f'; break;
        case '\n': *to++ = 'n'; break;
        case '\r': *to++ = 'r'; break;
        case '\t': *to++ = 't'; break;
        default:
            *to++ = 'u';
            *to++ = '0';
            *to++ = '0';
            *to++ = hex[c >> 4];
            *to++ = hex[c & 0xf];
        }
    }
}
} // namespace

QByteArray SyncRepository::downloadRepositoryItemText(const QString &user, const Json &body)
{
    const auto items = listed(user, body);
    if (!items)
        return QByteArray::fromStdString(badRequest("Bad request").dump());
    // The same text as downloadRepositoryItem's reply dumped, written
    // straight into one buffer: a listing of thousands of shared books holds
    // tens of megabytes of book texts, which would otherwise be copied into
    // the reply's tree, escaped into a growing string and copied again.
    const std::string envelope = ok(Json::array()).dump();
    const std::string emptyTail = "[]}";
    size_t room = envelope.size() + 2;
    for (const auto &[item, permission] : *items)
        room += item->metadata.size() + item->metadata.size() / 8 + 512;
    QByteArray out = LargeBuffer::reserved(qsizetype(room));
    out.append(envelope.data(), qsizetype(envelope.size() - emptyTail.size()));
    out.append('[');
    bool first = true;
    for (const auto &[item, permission] : *items) {
        if (!first)
            out.append(',');
        first = false;
        Json j = itemJson(*item, permission, false);
        const bool withMetadata = !j.contains("metadata");
        if (withMetadata)
            j["metadata"] = nullptr;
        const std::string head = j.dump();
        if (!withMetadata) {
            out.append(head.data(), qsizetype(head.size()));
            continue;
        }
        // The last key is "metadata": its null becomes the book's text.
        const size_t nullTail = std::string("null}").size();
        out.append(head.data(), qsizetype(head.size() - nullTail));
        out.append('"');
        appendEscaped(out, item->metadata);
        out.append("\"}", 2);
    }
    out.append("]}", 2);
    return out;
}

SyncRepository::Item &SyncRepository::putBook(const QString &ownerId, const Json &book)
{
    const QString uuid = fromStd(book.at("id").get<std::string>());
    Item &item = _items[uuid];
    if (item.uuid.isEmpty()) {
        _created.push_back(uuid);
        item.uuid = uuid;
        item.ownerId = ownerId;
        item.createTime = FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc());
    }
    item.metadata = book.dump();
    item.updateTime = book.contains("updateTime") && book["updateTime"].is_string()
        ? fromStd(book["updateTime"].get<std::string>())
        : FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc());
    item.deleted = false;
    item.baseRevision += 1;
    touch(item);
    return item;
}

void SyncRepository::share(const QString &uuid, const QString &user, int permission)
{
    if (Item *i = item(uuid)) {
        i->permissions[user] = permission;
        touch(*i);
    }
}

void SyncRepository::unshare(const QString &uuid, const QString &user)
{
    if (Item *i = item(uuid)) {
        i->permissions.erase(user);
        touch(*i);
    }
}

void SyncRepository::deleteItem(const QString &uuid)
{
    if (Item *i = item(uuid)) {
        i->deleted = true;
        i->baseRevision += 1;
        touch(*i);
    }
}

Json SyncRepository::uploadRepositoryItem(const QString &user, const Json &body)
{
    if (!body.is_object() || !body.contains("items") || !body["items"].is_array())
        return badRequest("items missing");
    // The whole body is checked before anything changes: a bad item refuses
    // the request and leaves every item as it was.
    for (const auto &req : body["items"]) {
        if (!req.is_object() || jsonText(req, "uuid").isEmpty() || !optionalOf(req, "deleted", isBool)
            || !optionalOf(req, "baseRevision", isInteger) || !optionalOf(req, "metatype", isInteger)
            || !optionalOf(req, "metadata", isText) || !optionalOf(req, "updateTime", isText))
            return badRequest("Bad request");
        // A new item gets an id of the program's own form only: no id that
        // reads as another item's folder ("<id>_book") or as a path.
        if (!item(jsonText(req, "uuid")) && !PathSafety::isUuid(jsonText(req, "uuid")))
            return badRequest("invalid item id");
        const bool deleted = req.contains("deleted") && req["deleted"].is_boolean() && req["deleted"].get<bool>();
        if (!deleted) {
            // The item document must be a JSON object.
            const std::string metadata = req.contains("metadata") && req["metadata"].is_string()
                ? req["metadata"].get<std::string>() : std::string();
            if (!JsonText::tryParse(metadata).value_or(Json()).is_object())
                return badRequest("bad metadata");
        }
    }
    Json accepted = Json::array(), conflict = Json::array(), permissionError = Json::array();
    Viewer view = viewer(user);
    for (const auto &req : body["items"]) {
        const QString uuid = jsonText(req, "uuid");
        const bool deleted = req.contains("deleted") && req["deleted"].is_boolean() && req["deleted"].get<bool>();
        const qint64 base = req.contains("baseRevision") && req["baseRevision"].is_number_integer()
            ? req["baseRevision"].get<qint64>() : 0;
        const int metatype = req.contains("metatype") && req["metatype"].is_number_integer() ? req["metatype"].get<int>() : 1;
        const std::string metadata = req.contains("metadata") && req["metadata"].is_string()
            ? req["metadata"].get<std::string>() : std::string();
        const QString updateTime = jsonText(req, "updateTime").isEmpty() ? serverNow() : jsonText(req, "updateTime");
        Item *existing = item(uuid);
        if (!existing) {
            if (const auto claimed = _claims.find(uuid); claimed != _claims.end() && claimed->second != user) {
                // Another account already stores content under this id.
                permissionError.push_back(refusal(nullptr, uuid, 0, user));
                continue;
            }
            if (deleted) {
                Item gone;
                gone.uuid = uuid;
                gone.ownerId = user;
                gone.deleted = true;
                accepted.push_back(itemJson(gone, 15));
                continue;
            }
            Item &created = _items[uuid];
            _claims.erase(uuid);
            _created.push_back(uuid);
            created.uuid = uuid;
            created.ownerId = user;
            created.metatype = metatype;
            created.createTime = FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc());
            created.updateTime = updateTime;
            created.metadata = metadata;
            created.baseRevision = 1;
            touch(created);
            accepted.push_back(itemJson(created, 15));
            continue;
        }
        const int permission = permissionFor(*existing, view);
        if (existing->deleted) {
            // Nobody may change a deleted item any more.
            if (deleted)
                accepted.push_back(itemJson(*existing, permission));
            else
                permissionError.push_back(refusal(existing, uuid, permission, user));
            continue;
        }
        if (!(permission & kEdit) || (deleted && existing->ownerId != user && !(permission & kDelete))) {
            permissionError.push_back(refusal(existing, uuid, permission, user));
            continue;
        }
        if (base != existing->baseRevision) {
            conflict.push_back(itemJson(*existing, permission));
            continue;
        }
        if (deleted) {
            existing->deleted = true;
        } else {
            existing->metadata = metadata;
            existing->metatype = metatype;
            existing->updateTime = updateTime;
        }
        existing->baseRevision += 1;
        touch(*existing);
        accepted.push_back(itemJson(*existing, permission));
    }
    Json reply = ok(std::move(accepted));
    reply["conflict"] = std::move(conflict);
    reply["permissionError"] = std::move(permissionError);
    return reply;
}

bool SyncRepository::claim(const QString &uuid, const QString &user)
{
    if (!PathSafety::isUuid(uuid) || user.isEmpty() || item(uuid))
        return false;
    if (const auto at = _claims.find(uuid); at != _claims.end())
        return at->second == user;
    if (holdsAtLeast(_claims, qsizetype(maxClaims), [&](const auto &held) { return held.second == user; }))
        return false;
    _claims.emplace(uuid, user);
    return true;
}

bool SyncRepository::claimedBy(const QString &uuid, const QString &user) const
{
    return !user.isEmpty() && claimant(uuid) == user;
}

QString SyncRepository::claimant(const QString &uuid) const
{
    const auto at = _claims.find(uuid);
    return at != _claims.end() ? at->second : QString();
}

namespace {
// The item of a path of plain segments: its first, less a "_book" ending.
std::optional<QString> itemOfSegments(const QStringList &segments)
{
    if (!std::all_of(segments.begin(), segments.end(), PathSafety::isSafeName))
        return std::nullopt;
    QString id = segments.front();
    if (id.endsWith(QLatin1String("_book")))
        id.chop(5);
    if (id.isEmpty())
        return std::nullopt;
    return id;
}
} // namespace

std::optional<QString> SyncRepository::itemOfKey(const QString &key)
{
    const QStringList segments = key.split(QLatin1Char('/'));
    if (segments.size() < 2)
        return std::nullopt;
    return itemOfSegments(segments);
}

std::optional<QString> SyncRepository::itemOfFolder(const QString &path)
{
    QString folder = path;
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return itemOfSegments(folder.split(QLatin1Char('/')));
}
