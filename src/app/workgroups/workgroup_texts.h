#pragma once

#include "account/managed_user.h"
#include "account/managed_user_group.h"

#include <QString>

#include <optional>

// The words of the workgroup screens, by the active localisation.
namespace WorkgroupTexts {

// "owner", "Manage sharing privilege", ...; empty for any other role.
QString roleLabel(const std::optional<QString> &role);
// The state text of a pending membership: level 0 takes the first text of
// a state, the other levels the second; empty for states without one.
QString stateText(const std::optional<QString> &state, int level);
// "My Workgroup" for the personal workgroup, else the group's name; a group
// without a name: "<owner>'s Workgroup" when the owner's user name is an
// e-mail address, else the user name alone.
QString cardTitle(const ManagedUserGroup &group, const QString &viewer);
// A group named together with its owner, "<name> (owner: <owner>)"; the
// owner alone for a group without a name.
QString ownedGroup(const std::optional<QString> &groupName, const QString &owner);
// First and last name in English, last name first in any other language.
QString fullName(const ManagedUser &member);
// The name part of a pending row at levels 0 and 1: the group with its
// owner (ownedGroup), or for an expired invitation the member's names,
// " from " and that quoted (last name first only in Japanese).
QString pendingName(const ManagedUser &member);
// The first line of a pending row.
QString pendingLead(const ManagedUser &member, int level);
// The initials of an avatar without a picture.
QString initials(const ManagedUser &member);

} // namespace WorkgroupTexts
