#pragma once

#include "base/json.h"

#include <QString>
#include <QStringList>

#include <optional>

// A generated access code with the users who use it.
class AccessCodeBean {
public:
    std::optional<QString> code;
    // Never null once read: an object without "usedBy" has no users.
    QStringList usedBy;

    // {"code", "usedBy"}, both always written.
    Json toJson() const;
    // Another JSON type than the texts fails the read and gives no record.
    static std::optional<AccessCodeBean> fromJson(const Json &json, QString *error = nullptr);
    static AccessCodeBean readJson(const Json &json);

    bool operator==(const AccessCodeBean &) const = default;
};
