/*
 * Converts the user's organisation to and from JSON; fromJson wraps the throwing readJson.
 */
#include "account/organization.h"

#include "base/records/record_json.h"

Json Organization::toJson() const
{
    // An unset field leaves its key out instead of writing null, so an organisation with only an
    // id gives an object with just "orgId".
    Json out = Json::object();
    if (type)
        out["type"] = type->toStdString();
    if (orgName)
        out["orgName"] = orgName->toStdString();
    if (orgId)
        out["orgId"] = orgId->toStdString();
    return out;
}

Organization Organization::readJson(const Json &json)
{
    RecordJson::requireObject(json, "organization");
    Organization o;
    o.type = RecordJson::optText(json, "type");
    o.orgName = RecordJson::optText(json, "orgName");
    o.orgId = RecordJson::optText(json, "orgId");
    return o;
}

std::optional<Organization> Organization::fromJson(const Json &json, QString *error)
{
    return RecordJson::guarded([&] { return readJson(json); }, error);
}
