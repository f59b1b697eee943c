#pragma once

#include "base/json.h"

#include <QString>
#include <QStringList>

// The text under a key of a request body or stored form; empty when the key
// is absent or holds anything but a text (bodies come from clients).
inline QString jsonText(const Json &json, const char *key)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}

// A JSON array of the texts.
inline Json textArray(const QStringList &texts)
{
    Json out = Json::array();
    for (const QString &text : texts)
        out.push_back(toStd(text));
    return out;
}

// The texts of the array under a key (anything but a text skipped); empty
// when the key is absent or holds no array.
inline QStringList textsOf(const Json &json, const char *key)
{
    QStringList out;
    if (!json.is_object())
        return out;
    if (const auto list = json.find(key); list != json.end() && list->is_array())
        for (const Json &text : *list)
            if (text.is_string())
                out << fromStd(text.get<std::string>());
    return out;
}
