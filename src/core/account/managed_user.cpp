/*
 * Reads a workgroup member from JSON and writes one back, with the two directions deliberately not
 * symmetrical in their keys. The reader leaves the workgroup's id, name and owner name unset, for
 * the enclosing group to fill in.
 */
#include "account/managed_user.h"

#include "account/record_context.h"
#include "base/records/record_json.h"

ManagedUser ManagedUser::readJson(const Json &json)
{
    RecordJson::requireObject(json, "workgroup member");
    ManagedUser u;
    u.userName = RecordJson::optText(json, "userName");
    u.firstName = RecordJson::optText(json, "firstName");
    u.lastName = RecordJson::optText(json, "lastName");
    u.role = RecordJson::optText(json, "role");
    u.state = RecordJson::optText(json, "state");
    u.profileImage = RecordJson::optText(json, "profileImage");
    return u;
}

std::optional<ManagedUser> ManagedUser::fromJson(const Json &json, QString *error)
{
    return RecordJson::guarded([&] { return readJson(json); }, error);
}

Json ManagedUser::toJson() const
{
    // Unset fields leave no key at all. ownerName and groupName are not written, but workgroupId
    // is.
    Json out = Json::object();
    const auto put = [&out](const char *key, const std::optional<QString> &value) {
        if (value)
            out[key] = value->toStdString();
    };
    put("userName", userName);
    put("workgroupId", workgroupId);
    put("firstName", firstName);
    put("lastName", lastName);
    put("role", role);
    put("state", state);
    put("profileImage", profileImage);
    // Taken from the running program's locale, not from the member.
    out["language"] = RecordJson::text(RecordContext::languageCode());
    return out;
}
