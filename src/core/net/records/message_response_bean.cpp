/*
 * Reads and writes the short reply envelope of the message endpoints: readJson does the strict
 * reading and throws, and fromJson wraps it for callers that want an empty result and a reason.
 */
#include "net/records/message_response_bean.h"

#include "base/records/record_json.h"

Json MessageResponseBean::toJson() const
{
    Json out = Json::object();
    out["code"] = RecordJson::integer(code);
    out["date"] = RecordJson::text(date);
    out["message"] = RecordJson::text(message);
    return out;
}

MessageResponseBean MessageResponseBean::readJson(const Json &json)
{
    // Comes first so that a list or a bare text is refused as a whole.
    RecordJson::requireObject(json, "message reply");
    MessageResponseBean bean;
    bean.code = RecordJson::optInt(json, "code");
    bean.date = RecordJson::optText(json, "date");
    bean.message = RecordJson::optText(json, "message");
    return bean;
}

std::optional<MessageResponseBean> MessageResponseBean::fromJson(const Json &json, QString *error)
{
    return RecordJson::guarded([&] { return readJson(json); }, error);
}
