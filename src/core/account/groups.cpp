/*
 * Converts a server group between JSON and its two optional texts; fromJson wraps the throwing
 * readJson.
 */
#include "account/groups.h"

#include "base/records/record_json.h"

Json Groups::toJson() const
{
    Json out = Json::object();
    // Unset fields are written too, as null, so the object has both keys whatever is set.
    out["groupId"] = RecordJson::text(groupId);
    out["gropuName"] = RecordJson::text(gropuName);
    return out;
}

Groups Groups::readJson(const Json &json)
{
    RecordJson::requireObject(json, "group");
    Groups g;
    g.groupId = RecordJson::optText(json, "groupId");
    g.gropuName = RecordJson::optText(json, "gropuName");
    return g;
}

std::optional<Groups> Groups::fromJson(const Json &json, QString *error)
{
    return RecordJson::guarded([&] { return readJson(json); }, error);
}
