/*
 * Turns a repository item into a JSON object for the state folder and back again. storeForm writes
 * the fields under fixed keys and fromStoreForm reads the same keys, so a key renamed in one must
 * be renamed in the other. A required field that is missing or mistyped makes the whole item
 * unreadable.
 */
#include "server/sync_repository.h"

// The stored form of a repository item: every field, for the state folder.

Json SyncRepository::storeForm(const Item &item)
{
    Json permissions = Json::object();
    for (const auto &[user, bits] : item.permissions)
        permissions[toStd(user)] = bits;
    Json children = Json::array();
    for (const QString &child : item.children)
        children.push_back(toStd(child));
    return Json{{"uuid", toStd(item.uuid)},
                {"metatype", item.metatype},
                {"metadata", item.metadata},
                {"baseRevision", item.baseRevision},
                {"ownerId", toStd(item.ownerId)},
                {"createTime", toStd(item.createTime)},
                {"updateTime", toStd(item.updateTime)},
                {"accessCode", toStd(item.accessCode)},
                {"accessCodePermission", item.accessCodePermission},
                {"sharing", item.sharing},
                {"deleted", item.deleted},
                {"changedAt", item.changedAt.toMSecsSinceEpoch()},
                {"permissions", permissions},
                {"children", children}};
}

std::optional<SyncRepository::Item> SyncRepository::fromStoreForm(const Json &json)
{
    // at() throws on a missing key and get() on a wrong type, such as a string where a number
    // belongs. Both are Json exceptions, so one bad field gives nullopt and never a half-filled
    // item.
    try {
        Item item;
        item.uuid = fromStd(json.at("uuid").get<std::string>());
        item.metatype = json.at("metatype").get<int>();
        item.metadata = json.at("metadata").get<std::string>();
        item.baseRevision = json.at("baseRevision").get<qint64>();
        item.ownerId = fromStd(json.at("ownerId").get<std::string>());
        item.createTime = fromStd(json.at("createTime").get<std::string>());
        item.updateTime = fromStd(json.at("updateTime").get<std::string>());
        item.accessCode = fromStd(json.at("accessCode").get<std::string>());
        item.deleted = json.at("deleted").get<bool>();
        // Fields added later: absent in older state folders.
        if (const auto bits = json.find("accessCodePermission"); bits != json.end() && bits->is_number_integer())
            item.accessCodePermission = bits->get<int>();
        // A sharing value that is not an object is passed over and the item keeps its default; it
        // does not cost the item.
        if (const auto sharing = json.find("sharing"); sharing != json.end() && sharing->is_object())
            item.sharing = *sharing;
        // Stored as milliseconds since the epoch: whatever time zone changedAt had, the same
        // instant comes back in UTC.
        item.changedAt = QDateTime::fromMSecsSinceEpoch(json.at("changedAt").get<qint64>(), Qt::UTC);
        for (const auto &[user, bits] : json.at("permissions").items())
            item.permissions[fromStd(user)] = bits.get<int>();
        for (const auto &child : json.at("children"))
            item.children << fromStd(child.get<std::string>());
        readSharing(item);
        return item;
    } catch (const Json::exception &) {
        return std::nullopt;
    }
}
