/*
 * Reads the general reply envelope strictly and writes it back. The helpers treat a missing key
 * and a null alike, as an absent field, but throw on a wrong type, so a caller gets either a
 * complete envelope or an exception. The elements of the lists are kept as raw JSON and are not
 * checked here.
 */
#include "net/records/response_bean.h"

#include "net/http_errors.h"

namespace {

// The pointer leads into json and is valid only while that object lives unchanged.
const Json *member(const Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<std::vector<Json>> readList(const Json &json, const char *key)
{
    const Json *value = member(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_array())
        throw FormatException(std::string("Malformed reply: \"") + key + "\" is not a list");
    return value->get<std::vector<Json>>();
}

std::optional<QString> readText(const Json &json, const char *key)
{
    const Json *value = member(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw FormatException(std::string("Malformed reply: \"") + key + "\" is not a text");
    return fromStd(value->get<std::string>());
}

Json listJson(const std::optional<std::vector<Json>> &list)
{
    // Both branches are spelled as Json because the conditional operator needs a common type.
    return list ? Json(*list) : Json(nullptr);
}

} // namespace

ResponseBean ResponseBean::failure(const QString &message)
{
    // code stays absent, and an absent optional never equals 200, so ok() is false.
    ResponseBean bean;
    bean.message = message;
    return bean;
}

ResponseBean ResponseBean::fromJson(const Json &json)
{
    if (!json.is_object())
        throw FormatException("Malformed reply: not a JSON object");
    ResponseBean bean;
    if (const Json *code = member(json, "code")) {
        // 200.0 and "200" are refused as well: neither is stored as a JSON integer.
        if (!code->is_number_integer())
            throw FormatException("Malformed reply: \"code\" is not an integer");
        const auto value = code->get<qint64>();
        // Checked in 64 bits before narrowing: 2147483648 would not fit an int and throws.
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            throw FormatException("Malformed reply: \"code\" out of range");
        bean.code = int(value);
    }
    bean.date = readText(json, "date");
    bean.message = readText(json, "message");
    bean.response = readList(json, "response");
    bean._conflict = readList(json, "conflict");
    bean._permissionError = readList(json, "permissionError");
    return bean;
}

Json ResponseBean::toJson() const
{
    Json json = Json::object();
    json["code"] = code ? Json(*code) : Json(nullptr);
    json["date"] = date ? Json(toStd(*date)) : Json(nullptr);
    json["message"] = message ? Json(toStd(*message)) : Json(nullptr);
    json["response"] = listJson(response);
    json["conflict"] = listJson(_conflict);
    json["permissionError"] = listJson(_permissionError);
    return json;
}

const Json *ResponseBean::firstRecord() const
{
    // Only the first element is looked at. The result points into this bean, so it must not
    // outlive it or a change to response.
    if (!response || response->empty() || !response->front().is_object())
        return nullptr;
    return &response->front();
}
