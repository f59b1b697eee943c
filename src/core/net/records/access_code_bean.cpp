/*
 * Converts an access code to and from JSON; fromJson runs the throwing readJson inside
 * RecordJson::guarded, which turns a failed read into an empty result.
 */
#include "net/records/access_code_bean.h"

#include "base/records/record_json.h"

Json AccessCodeBean::toJson() const
{
    Json out = Json::object();
    out["code"] = RecordJson::text(code);
    out["usedBy"] = RecordJson::textList(usedBy);
    return out;
}

AccessCodeBean AccessCodeBean::readJson(const Json &json)
{
    RecordJson::requireObject(json, "access code");
    AccessCodeBean bean;
    bean.code = RecordJson::optText(json, "code");
    // The list is not optional in the record, so an absent one becomes empty here.
    bean.usedBy = RecordJson::optTextList(json, "usedBy").value_or(QStringList());
    return bean;
}

std::optional<AccessCodeBean> AccessCodeBean::fromJson(const Json &json, QString *error)
{
    return RecordJson::guarded([&] { return readJson(json); }, error);
}
