#pragma once

#include "base/json.h"

#include <QString>

#include <optional>

// The request of signing up with an invitation code
// ("/api/acceptManagedUserWithLogin"), built from the sign-in dialog's
// fields.
class InviteUser {
public:
    std::optional<QString> userName;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> invitationCode;
    std::optional<QString> newPassword;

    // "userName", "invitationCode", "newPassword", "firstName", "lastName",
    // "language" in this order; every key is written, a missing value as
    // null. "language" is the active locale's code (null before one is
    // resolved), so the server can mail in the user's language.
    Json toJson() const;
};
