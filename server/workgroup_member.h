#pragma once

#include "server/json_text.h"

#include "base/json.h"

#include <QString>

#include <algorithm>
#include <initializer_list>

// How the local server reads a workgroup's stored form: its owner, its
// member entries and what a member's state and role allow. An address names
// one account whatever its letter case, so names are compared without it.
namespace WorkgroupMember {

inline bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

inline QString ownerName(const Json &group)
{
    const auto owner = group.find("owner");
    return owner != group.end() && owner->is_object() ? jsonText(*owner, "userName") : QString();
}

// What the group is called wherever it is shown: its name; a group made
// without one goes by its owner's address.
inline QString groupName(const Json &group)
{
    const QString name = jsonText(group, "name");
    return name.trimmed().isEmpty() ? ownerName(group) : name;
}

// The member entry of `userName` in the group, or null.
inline const Json *entry(const Json &group, const QString &userName)
{
    const auto members = group.find("members");
    if (members == group.end() || !members->is_array() || userName.isEmpty())
        return nullptr;
    for (const Json &member : *members)
        if (member.is_object() && sameName(jsonText(member, "userName"), userName))
            return &member;
    return nullptr;
}

inline Json *entry(Json &group, const QString &userName)
{
    return const_cast<Json *>(entry(static_cast<const Json &>(group), userName));
}

inline bool stateIn(const Json &member, std::initializer_list<const char *> states)
{
    const QString state = jsonText(member, "state");
    return std::any_of(states.begin(), states.end(), [&](const char *s) { return state == QLatin1String(s); });
}

// Admitted: an invitation accepted or a join request approved. Everyone
// else named in the group (invited, asking, refused, expired) is not in it.
inline bool joined(const Json &member) { return stateIn(member, {"accepted", "join-approved"}); }

// The owner, or a joined member whose role carries the sharing privilege.
inline bool mayShare(const Json &group, const QString &userName)
{
    if (sameName(ownerName(group), userName))
        return true;
    const Json *member = entry(group, userName);
    if (!member || !joined(*member))
        return false;
    const QString role = jsonText(*member, "role");
    return role == QLatin1String("admin") || role == QLatin1String("editor");
}

// The owner or a joined member.
inline bool belongs(const Json &group, const QString &userName)
{
    if (sameName(ownerName(group), userName))
        return true;
    const Json *member = entry(group, userName);
    return member && joined(*member);
}

} // namespace WorkgroupMember
