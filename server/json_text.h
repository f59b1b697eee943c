#pragma once

#include "base/json.h"

#include <QString>

// The text under a key of a request body or stored form; empty when the key
// is absent or holds anything but a text (bodies come from clients).
inline QString jsonText(const Json &json, const char *key)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}
