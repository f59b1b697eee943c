/*
 * Reads and writes the user and group entries of a book's sharing list. In both classes readJson
 * does the work and throws on a bad entry, while fromJson runs that same read through
 * RecordJson::guarded and hands back an optional. Users and groups share readPermission, so one
 * rule covers a missing or impossible permission.
 */
#include "net/records/sharing_users.h"

#include "base/records/record_json.h"

namespace {

qint64 readPermission(const Json &json)
{
    const std::optional<qint64> bits = RecordJson::optInt64(json, "permission");
    if (!bits)
        return Permission::view;
    // A refused number throws instead of falling back to view: the fallback is only for an entry
    // that gives no permission.
    if (!Permission::plausible(*bits))
        throw RecordReadError(QStringLiteral("\"permission\": %1 is no permission").arg(*bits));
    return *bits;
}

} // namespace

SharingUsers SharingUsers::readJson(const Json &json)
{
    RecordJson::requireObject(json, "shared user");
    SharingUsers user;
    user.enabled = RecordJson::optBool(json, "enabled");
    // toJson writes this name under "userName", so its output read back here would lose the name.
    user.userName = RecordJson::optText(json, "username");
    user.permission = readPermission(json);
    user.profileImage = RecordJson::optText(json, "profileImage");
    return user;
}

std::optional<SharingUsers> SharingUsers::fromJson(const Json &json, QString *error)
{
    return RecordJson::guarded([&] { return readJson(json); }, error);
}

Json SharingUsers::toJson() const
{
    Json out = Json::object();
    out["enabled"] = RecordJson::boolean(enabled);
    out["userName"] = RecordJson::text(userName);
    out["permission"] = permission;
    // An unset picture leaves the key out, whereas the keys for the switch and the name are
    // written even when unset.
    if (profileImage)
        out["profileImage"] = toStd(*profileImage);
    return out;
}

SharedGroups SharedGroups::readJson(const Json &json)
{
    RecordJson::requireObject(json, "shared group");
    SharedGroups group;
    group.enabled = RecordJson::optBool(json, "enabled");
    group.groupId = RecordJson::optText(json, "groupId");
    if (!group.groupId)
        throw RecordReadError(QStringLiteral("\"groupId\": a shared group needs its id"));
    group.groupName = RecordJson::optText(json, "groupName");
    group.permission = readPermission(json);
    group.isWorkgroup = RecordJson::optBool(json, "isWorkgroup");
    return group;
}

std::optional<SharedGroups> SharedGroups::fromJson(const Json &json, QString *error)
{
    return RecordJson::guarded([&] { return readJson(json); }, error);
}

Json SharedGroups::toJson() const
{
    Json out = Json::object();
    out["enabled"] = RecordJson::boolean(enabled);
    out["groupId"] = RecordJson::text(groupId);
    out["groupName"] = RecordJson::text(groupName);
    out["permission"] = permission;
    out["isWorkgroup"] = RecordJson::boolean(isWorkgroup);
    return out;
}
