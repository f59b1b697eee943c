#pragma once

#include "account/managed_user.h"
#include "account/managed_user_group.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What the workgroup screens show, decided without widgets: the viewer's
// standing in a workgroup, the order of a card's rows, the pieces of a
// member row by state and standing, and the rows of the Joined tab.
namespace WorkgroupRules {

// Viewer levels: 0 a plain member or not listed, 1 an administrator, 2 the
// owner, 3 and above the viewer's personal workgroup.
constexpr int adminLevel = 1;
constexpr int ownerLevel = 2;
constexpr int personalLevel = 3;

// The pieces of a member row, in the order they stand.
enum class Piece {
    text,              // the name and state text of a pending membership
    item,              // the row of an accepted member
    inviteReject,      // decline an invitation
    inviteAccept,      // accept an invitation with its code
    inviteCancel,      // remove the invited member
    inviteResend,      // send the invitation again
    joinReject,        // refuse a join request
    joinAccept,        // approve a join request
    requestInvitation, // ask for a new invitation
    removeOk,          // "OK": remove the finished membership
};

// By the member's state and the viewer level; a state not known (such as
// "disabled") gives nothing. An administrator may cancel an expired
// invitation but neither send it again nor ask for one (the member's
// request, not theirs).
std::vector<Piece> pieces(const std::optional<QString> &state, int level);

// Accepted states: none, "", "accepted", "join-approved".
bool isAccepted(const std::optional<QString> &state);

bool isPersonal(const ManagedUserGroup &group, const QString &viewer);

// A card's rows and level: disabled members are left out (of the rows, the
// level and the avatars alike); the owner goes first, each administrator
// right after it (so they stand in reverse order of the reply), the others
// follow in reply order. The level starts at 3 for the personal workgroup,
// else 0, plus 2 when the viewer is listed as owner and 1 as administrator.
struct CardMembers {
    int level = 0;
    std::vector<ManagedUser> rows;
};
CardMembers cardMembers(const ManagedUserGroup &group, const QString &viewer);

// The Joined tab's rows: every entry naming the viewer, in reply order, its
// names replaced by the workgroup owner's (the row names the owner).
std::vector<ManagedUser> joinedRows(const std::vector<ManagedUserGroup> &groups, const QString &viewer);

// The user's server is neither the public nor the development server (no
// user counts as dedicated).
bool isDedicatedServer(const std::optional<QString> &userServerUrl, const QString &publicUrl,
                       const QString &developmentUrl);

// Whether an accepted member's role can be changed from this row, and the
// roles offered: "admin" only to the owner's levels; "owner" never.
bool rolePicker(int level, const std::optional<QString> &role);
QStringList roleChoices(int level);

// The button that ends an accepted member's row at level 1 or more. An
// administrator (level 1) is offered only what the server takes from one:
// leaving, and removing a member who is neither the owner nor another
// administrator.
enum class Trailing { blank, deleteUser, exitGroup };
Trailing trailing(const ManagedUser &member, const QString &viewer, int level = ownerLevel);

} // namespace WorkgroupRules
