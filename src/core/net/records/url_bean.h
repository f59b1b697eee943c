#pragma once

#include "base/json.h"

#include <QString>

#include <optional>

// A pre-signed URL taken from a content-URL reply.
class UrlBean {
public:
    std::optional<QString> url;

    // {"url"}.
    Json toJson() const;
    // "url" as a text; another type fails the read.
    static std::optional<UrlBean> fromJson(const Json &json, QString *error = nullptr);
};
