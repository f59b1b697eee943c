#include "base/json.h"

#include <simdjson.h>

#include <algorithm>

namespace JsonText {

namespace {

// Texts up to this size are read with a parser kept per thread; larger ones
// (a repository listing of tens of MB) with one of their own, so no thread
// holds on to buffers sized for the largest reply it ever saw.
constexpr size_t keptParserCapacity = 1 << 20;

// simdjson counts an object's members one level deeper than an array's
// elements; with one level more, objects and arrays alike are read up to
// maxDepth (arrays one level further).
constexpr size_t readerDepth = maxDepth + 1;

[[noreturn]] void tooDeep()
{
    throw JsonParseError("JSON text nested deeper than " + std::to_string(maxDepth) + " levels");
}

// The value of a parsed element, built the way nlohmann's own reader builds
// it: non-negative integers unsigned, a repeated key keeps its first place
// and takes the last value. The recursion is bounded by maxDepth, which the
// parser has enforced before this runs.
Json build(simdjson::dom::element element)
{
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
    case Type::OBJECT: {
        const simdjson::dom::object object = element.get_object().value_unsafe();
        Json out = Json::object();
        Json::object_t &members = out.get_ref<Json::object_t &>();
        members.reserve(object.size());
        for (const simdjson::dom::key_value_pair field : object) {
            auto same = std::find_if(members.begin(), members.end(),
                                     [&](const auto &member) { return member.first == field.key; });
            if (same != members.end())
                same->second = build(field.value);
            else
                members.emplace_back(std::string(field.key), build(field.value));
        }
        return out;
    }
    case Type::ARRAY: {
        const simdjson::dom::array array = element.get_array().value_unsafe();
        Json out = Json::array();
        Json::array_t &values = out.get_ref<Json::array_t &>();
        values.reserve(array.size());
        for (const simdjson::dom::element value : array)
            values.push_back(build(value));
        return out;
    }
    case Type::STRING:
        return Json(std::string(element.get_string().value_unsafe()));
    case Type::INT64: {
        const int64_t value = element.get_int64().value_unsafe();
        return value >= 0 ? Json(static_cast<uint64_t>(value)) : Json(value);
    }
    case Type::UINT64:
        return Json(element.get_uint64().value_unsafe());
    case Type::DOUBLE:
        return Json(element.get_double().value_unsafe());
    case Type::BOOL:
        return Json(element.get_bool().value_unsafe());
    case Type::NULL_VALUE:
        break;
    }
    return Json(nullptr);
}

simdjson::dom::parser &keptParser()
{
    thread_local simdjson::dom::parser parser;
    thread_local bool ready = false;
    if (!ready) {
        if (parser.allocate(keptParserCapacity, readerDepth) != simdjson::SUCCESS)
            throw JsonParseError("cannot allocate the JSON reader");
        ready = true;
    }
    return parser;
}

} // namespace

Json parse(std::string_view text)
{
    simdjson::dom::parser own;
    simdjson::dom::parser *parser = &own;
    if (text.size() <= keptParserCapacity) {
        parser = &keptParser();
    } else if (own.allocate(text.size(), readerDepth) != simdjson::SUCCESS) {
        throw JsonParseError("cannot allocate the JSON reader");
    }
    const auto result = parser->parse(text.data(), text.size(), true);
    if (result.error() == simdjson::SUCCESS)
        return build(result.value_unsafe());
    if (result.error() == simdjson::DEPTH_ERROR)
        tooDeep();
    // Anything else (invalid text, a number beyond 64 bits, a byte-order
    // mark) is read by nlohmann's reader, which accepts what it always did
    // and words its errors as before; the nesting is checked first, since
    // that reader builds the values as it goes.
    if (nestsDeeperThan(text, maxDepth))
        tooDeep();
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception &e) {
        throw JsonParseError(e.what());
    }
}

std::optional<Json> tryParse(std::string_view text, QString *error)
{
    try {
        return parse(text);
    } catch (const JsonParseError &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

bool nestsDeeperThan(std::string_view text, int limit)
{
    int depth = 0;
    bool inString = false;
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > limit)
                return true;
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace JsonText
