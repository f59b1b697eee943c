#pragma once

#include "base/json.h"

#include <QString>

#include <optional>

// The signed-in user's organisation as the server reports it.
class Organization {
public:
    // The organisation's type as the server names it.
    std::optional<QString> type;
    std::optional<QString> orgName;
    std::optional<QString> orgId;

    // Only the keys whose field is set.
    Json toJson() const;
    // Texts; another JSON type fails the read and gives no record.
    static std::optional<Organization> fromJson(const Json &json, QString *error = nullptr);
    static Organization readJson(const Json &json);

    bool operator==(const Organization &) const = default;
};
