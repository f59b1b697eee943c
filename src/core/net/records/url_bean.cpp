/*
 * Converts one optional URL text to and from JSON; an object without "url" still reads
 * successfully, so callers must check the url field as well as the result.
 */
#include "net/records/url_bean.h"

#include "base/records/record_json.h"

Json UrlBean::toJson() const
{
    Json out = Json::object();
    out["url"] = RecordJson::text(url);
    return out;
}

std::optional<UrlBean> UrlBean::fromJson(const Json &json, QString *error)
{
    return RecordJson::guarded(
        [&] {
            RecordJson::requireObject(json, "url");
            UrlBean bean;
            bean.url = RecordJson::optText(json, "url");
            return bean;
        },
        error);
}
