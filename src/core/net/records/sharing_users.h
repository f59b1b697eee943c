#pragma once

#include "net/records/permission.h"
#include "base/json.h"

#include <QString>

#include <optional>

// One user a book is shared with. The server sends the name as "username"
// and takes it back as "userName": both spellings are the wire format.
class SharingUsers : public Permission {
public:
    std::optional<bool> enabled;
    // The account name (the e-mail address the user signs in with).
    std::optional<QString> userName;
    // The profile picture as Base64 text of the image file.
    std::optional<QString> profileImage;

    // "enabled", "username", "permission" (absent or null: 1),
    // "profileImage". A value of the wrong type, or a permission outside
    // 0..2^31-1, fails the read.
    static std::optional<SharingUsers> fromJson(const Json &json, QString *error = nullptr);
    static SharingUsers readJson(const Json &json);
    // "enabled", "userName", "permission", and "profileImage" only when set.
    Json toJson() const;

    // Entries are the same user when their names match exactly (letter case
    // counts); permission, switch and picture are not compared.
    bool operator==(const SharingUsers &other) const { return userName == other.userName; }
};

// One group or workgroup a book is shared with.
class SharedGroups : public Permission {
public:
    std::optional<bool> enabled;
    // Required: the entry's identity. A group without an id could never be
    // told apart from another, so such an entry fails the read.
    std::optional<QString> groupId;
    std::optional<QString> groupName;
    // Only workgroups may be an access code's scope.
    std::optional<bool> isWorkgroup;

    static std::optional<SharedGroups> fromJson(const Json &json, QString *error = nullptr);
    static SharedGroups readJson(const Json &json);
    // All five keys, nulls written as null.
    Json toJson() const;

    bool operator==(const SharedGroups &other) const { return groupId == other.groupId; }
};
