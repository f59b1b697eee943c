#include "server/sync_repository.h"

#include "server/test_server.h"
#include "util/format_util.h"


namespace {
Json ok(Json response)
{
    return Json{{"code", 200}, {"date", toStd(FormatUtil::getTimeFormat())}, {"message", "success"},
                {"response", std::move(response)}};
}
QString text(const Json &j, const char *key)
{
    auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        return {};
    return fromStd(it->get<std::string>());
}
} // namespace

void SyncRepository::touch(Item &item)
{
    // The server clock as it is: a listing asks for changes at or after its
    // "since", so changes within one millisecond are never missed.
    item.changedAt = QDateTime::currentDateTimeUtc();
}

int SyncRepository::permissionOf(const Item &item, const QString &user) const
{
    if (item.ownerId == user)
        return 15;
    auto it = item.permissions.find(user);
    return it == item.permissions.end() ? 0 : it->second;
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

Json SyncRepository::itemJson(const Item &item, const QString &user) const
{
    const int permission = permissionOf(item, user);
    Json j{{"uuid", toStd(item.uuid)},
           {"deleted", item.deleted},
           {"createTime", toStd(item.createTime)},
           {"updateTime", toStd(item.updateTime)},
           {"ownerId", toStd(item.ownerId)},
           {"permission", permission},
           {"baseRevision", item.baseRevision},
           {"metatype", item.metatype},
           {"children", Json::array()},
           {"accessCode", item.accessCode.isEmpty() ? Json(nullptr) : Json(toStd(item.accessCode))}};
    if (!item.deleted && (permission & kRead) && !item.metadata.empty())
        j["metadata"] = item.metadata;
    else
        j["metadata"] = nullptr;
    return j;
}

Json SyncRepository::downloadRepositoryItem(const QString &user, const Json &body)
{
    QDateTime since;
    if (body.contains("since") && body["since"].is_string())
        since = FormatUtil::parseServerTime(fromStd(body["since"].get<std::string>()));
    std::vector<QString> uuids;
    if (body.contains("uuids") && body["uuids"].is_array())
        for (const auto &u : body["uuids"])
            uuids.push_back(fromStd(u.get<std::string>()));

    Json list = Json::array();
    for (const auto &[uuid, item] : _items) {
        if (!uuids.empty() && std::find(uuids.begin(), uuids.end(), uuid) == uuids.end())
            continue;
        const int permission = permissionOf(item, user);
        if (permission < 1)
            continue;
        const bool shared = item.ownerId != user && !item.deleted;
        const bool changed = !since.isValid() || item.changedAt >= since;
        // Shared items are named in every reply: the client takes the shared
        // books of a reply as the complete set shared with the user.
        if (!changed && !shared && uuids.empty())
            continue;
        if (item.deleted && !since.isValid() && uuids.empty())
            continue;
        list.push_back(itemJson(item, user));
    }
    return ok(std::move(list));
}

SyncRepository::Item &SyncRepository::putBook(const QString &ownerId, const Json &book)
{
    const QString uuid = fromStd(book.at("id").get<std::string>());
    Item &item = _items[uuid];
    if (item.uuid.isEmpty()) {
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
    Json accepted = Json::array(), conflict = Json::array(), permissionError = Json::array();
    if (!body.contains("items") || !body["items"].is_array())
        return Json{{"code", 400}, {"message", "items missing"}};
    for (const auto &req : body["items"]) {
        const QString uuid = text(req, "uuid");
        const bool deleted = req.value("deleted", false);
        const qint64 base = req.value("baseRevision", qint64(0));
        const std::string metadata = req.contains("metadata") && req["metadata"].is_string()
            ? req["metadata"].get<std::string>() : std::string();
        if (!deleted) {
            // The item document must be a JSON object naming the same book.
            Json doc = Json::parse(metadata, nullptr, false);
            if (!doc.is_object() || !doc.contains("id") || fromStd(doc["id"].get<std::string>()) != uuid)
                return Json{{"code", 400}, {"message", "bad metadata"}};
        }
        Item *existing = item(uuid);
        if (!existing) {
            if (deleted) {
                Item gone;
                gone.uuid = uuid;
                gone.ownerId = user;
                gone.deleted = true;
                accepted.push_back(itemJson(gone, user));
                continue;
            }
            Item &created = _items[uuid];
            created.uuid = uuid;
            created.ownerId = user;
            created.metatype = req.value("metatype", 1);
            created.createTime = FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc());
            created.updateTime = text(req, "updateTime");
            created.metadata = metadata;
            created.baseRevision = 1;
            touch(created);
            accepted.push_back(itemJson(created, user));
            continue;
        }
        if (existing->deleted) {
            // Nobody may change a deleted item any more.
            if (deleted)
                accepted.push_back(itemJson(*existing, user));
            else
                permissionError.push_back(itemJson(*existing, user));
            continue;
        }
        if (!(permissionOf(*existing, user) & kEdit)) {
            permissionError.push_back(itemJson(*existing, user));
            continue;
        }
        if (base != existing->baseRevision) {
            conflict.push_back(itemJson(*existing, user));
            continue;
        }
        if (deleted) {
            existing->deleted = true;
        } else {
            existing->metadata = metadata;
            existing->updateTime = text(req, "updateTime");
        }
        existing->baseRevision += 1;
        touch(*existing);
        accepted.push_back(itemJson(*existing, user));
    }
    Json reply = ok(std::move(accepted));
    reply["conflict"] = std::move(conflict);
    reply["permissionError"] = std::move(permissionError);
    return reply;
}

void SyncRepository::install(TestServer &server)
{
    auto notLoggedIn = [] { return TestServer::Reply::envelope(401, QStringLiteral("Not logged in"), nullptr); };
    server.route(QStringLiteral("/api/downloadRepositoryItem"),
                 [this, notLoggedIn](const TestServer::Request &request, const std::optional<QString> &user) {
                     if (!user)
                         return notLoggedIn();
                     return TestServer::Reply::json(downloadRepositoryItem(*user, request.json()));
                 });
    server.route(QStringLiteral("/api/uploadRepositoryItem"),
                 [this, notLoggedIn](const TestServer::Request &request, const std::optional<QString> &user) {
                     if (!user)
                         return notLoggedIn();
                     return TestServer::Reply::json(uploadRepositoryItem(*user, request.json()));
                 });
}
