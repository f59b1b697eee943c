#pragma once

#include "net/records/sharing_users.h"
#include "questions/book_wrapper.h"
#include "base/json.h"

#include <QString>

#include <optional>
#include <vector>

// The sharing settings of one book, as the server sends them (one book's
// sharing, the owner's list) and takes them back.
class SharingBook {
public:
    // The book's (upper-case UUID) or published question book's id.
    std::optional<QString> uuid;
    std::optional<QString> owner;
    std::optional<bool> enableAccessCode;
    std::optional<QString> accessCode;
    // Read and written unchanged.
    std::optional<qint64> permission;
    std::optional<bool> enableSharingDuration;
    // Server times (UTC ISO-8601 with milliseconds and "000Z"); a text that
    // is no time fails the read.
    std::optional<QString> sharingBeginsAt;
    std::optional<QString> sharingEndsAt;
    // Read only: never written back.
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> accessCodeExpiresAt;
    // "none", "all" or the groupId of one workgroup.
    std::optional<QString> accessCodeSharableTo;
    std::vector<SharingUsers> sharedUsers;
    std::vector<SharedGroups> sharedGroups;
    // The local book-list entry of this book (the sharing page's join);
    // client only.
    BookWrapperPtr bookWrapper;
    std::optional<qint64> accessCodePermission;

    SharingBook() = default;
    SharingBook(std::optional<QString> owner, std::vector<SharingUsers> sharingUsers, std::optional<QString> uuid)
        : uuid(std::move(uuid)), owner(std::move(owner)), sharedUsers(std::move(sharingUsers))
    {
    }

    bool hasAccessCode() const { return accessCode && !accessCode->isEmpty(); }
    bool isShare() const { return !sharedUsers.empty() || !sharedGroups.empty() || hasAccessCode(); }

    // A value of the wrong kind anywhere (a list that is not a list, a
    // permission that is no permission, a time that is no time) fails the
    // whole read: a damaged reply is never taken for "no sharing".
    static std::optional<SharingBook> fromJson(const Json &json, QString *error = nullptr);
    static SharingBook readJson(const Json &json);
    // The eleven settings always (null where unset), then "sharedUsers" and
    // "sharedGroups" only when not empty. Title, description and the local
    // entry are never written.
    Json toJson() const;
};

// One book's sharing as fetched: `failed` tells a refusal, a transport
// failure or a damaged reply apart from the server's "nothing shared" (a
// success without items, `book` none), which must never be mistaken for
// each other: editing a failed fetch as "no sharing" would wipe the book's
// sharing on the next save.
struct SharingFetch {
    bool failed = true;
    std::optional<SharingBook> book;
};
