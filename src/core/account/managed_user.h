#pragma once

#include "base/json.h"

#include <QString>

#include <optional>

// One member of a workgroup, or one membership of the signed-in user in
// somebody's workgroup.
class ManagedUser {
public:
    std::optional<QString> workgroupId;
    // The workgroup owner's user name; set when read as part of a workgroup,
    // never in JSON.
    std::optional<QString> ownerName;
    // The workgroup's own name, when it has one; set like ownerName.
    std::optional<QString> groupName;
    std::optional<QString> userName;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    // "owner", "admin", "editor" or "reader".
    std::optional<QString> role;
    // "accepted" and "join-approved" count as joined.
    std::optional<QString> state;
    // Base64 text.
    std::optional<QString> profileImage;

    // Reads the six texts; workgroupId and ownerName are set by the group.
    static std::optional<ManagedUser> fromJson(const Json &json, QString *error = nullptr);
    static ManagedUser readJson(const Json &json);
    // The set fields, then always "language" (the active locale's code).
    Json toJson() const;

    bool operator==(const ManagedUser &) const = default;
};
