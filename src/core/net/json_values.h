#pragma once

#include "base/json.h"

#include <simdjson.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

// Values of a simdjson on-demand document built the way the general reader
// (JsonText) builds them, for the readers that take large listings off the
// wire without a second pass. Each reader says how a fault is raised through
// a `Faults` type: `Faults::fault()` for anything it leaves the general
// reader to word, `Faults::tooDeep()` for nesting past the general reader's
// limit (the parser itself does not limit it).
namespace jsonvalues {

namespace od = simdjson::ondemand;

template <class Faults, class T>
T take(simdjson::simdjson_result<T> result)
{
    if (result.error() != simdjson::SUCCESS)
        Faults::fault();
    return std::move(result).value_unsafe();
}

// Adds a member the way the general reader does: a repeated key keeps its
// first place and takes the last value.
inline void setMember(Json &object, std::string_view key, Json value)
{
    Json::object_t &members = object.get_ref<Json::object_t &>();
    auto same = std::find_if(members.begin(), members.end(), [&](const auto &member) { return member.first == key; });
    if (same != members.end())
        same->second = std::move(value);
    else
        members.emplace_back(std::string(key), std::move(value));
}

// A number as the general reader keeps it: non-negative integers unsigned.
template <class Faults>
Json number(od::value value)
{
    od::number n = take<Faults>(value.get_number());
    switch (n.get_number_type()) {
    case od::number_type::signed_integer: {
        const int64_t i = n.get_int64();
        return i >= 0 ? Json(static_cast<uint64_t>(i)) : Json(i);
    }
    case od::number_type::unsigned_integer:
        return Json(n.get_uint64());
    case od::number_type::floating_point_number:
        return Json(n.get_double());
    }
    Faults::fault();
}

// The whole value. The walk reads every value it meets, so every value is
// checked as far as the general reader checks it.
template <class Faults>
Json build(od::value value, int depth)
{
    if (depth > JsonText::maxDepth)
        Faults::tooDeep();
    switch (take<Faults>(value.type())) {
    case od::json_type::object: {
        Json out = Json::object();
        for (auto member : take<Faults>(value.get_object())) {
            od::field field = take<Faults>(std::move(member));
            std::string key(take<Faults>(field.unescaped_key()));
            Json inner = build<Faults>(field.value(), depth + 1);
            setMember(out, key, std::move(inner));
        }
        return out;
    }
    case od::json_type::array: {
        Json out = Json::array();
        for (auto element : take<Faults>(value.get_array()))
            out.push_back(build<Faults>(take<Faults>(std::move(element)), depth + 1));
        return out;
    }
    case od::json_type::number:
        return number<Faults>(value);
    case od::json_type::string:
        return Json(std::string(take<Faults>(value.get_string())));
    case od::json_type::boolean:
        return Json(take<Faults>(value.get_bool()));
    case od::json_type::null:
        if (!take<Faults>(value.is_null()))
            Faults::fault();
        return Json(nullptr);
    }
    Faults::fault();
}

} // namespace jsonvalues
