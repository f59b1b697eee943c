#pragma once

#include "base/json.h"

#include <QString>

#include <optional>

// One group the server lists for a user.
class Groups {
public:
    std::optional<QString> groupId;
    // The group name; the server spells the field and its key so.
    std::optional<QString> gropuName;

    // Both keys, nulls included.
    Json toJson() const;
    // Texts; another JSON type fails the read and gives no record.
    static std::optional<Groups> fromJson(const Json &json, QString *error = nullptr);
    // As fromJson, but throws RecordReadError (for readers nesting it).
    static Groups readJson(const Json &json);

    bool operator==(const Groups &) const = default;
};
