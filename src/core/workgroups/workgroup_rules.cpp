/*
 * Works out what the workgroup screens show from member records and the viewer's name, without
 * keeping any state. cardMembers orders a card's rows and computes the viewer's level in the same
 * pass. pieces, rolePicker, roleChoices and trailing take a level on that scale and turn it into
 * what a row offers.
 */
#include "workgroups/workgroup_rules.h"

namespace WorkgroupRules {

bool isAccepted(const std::optional<QString> &state)
{
    return !state || state->isEmpty() || *state == QLatin1String("accepted") || *state == QLatin1String("join-approved");
}

std::vector<Piece> pieces(const std::optional<QString> &state, int level)
{
    // Must come first: it takes the case of no state, so the dereference below has a value.
    if (isAccepted(state))
        return {Piece::item};
    const QString s = *state;
    // The standings are cumulative: level 2 is both admin and owner, so the owner's case has to be
    // tested first where the two differ.
    const bool admin = level >= adminLevel;
    const bool owner = level >= ownerLevel;
    if (s == QLatin1String("inviting"))
        return admin ? std::vector{Piece::text, Piece::inviteCancel, Piece::inviteResend}
                     : std::vector{Piece::text, Piece::inviteReject, Piece::inviteAccept};
    if (s == QLatin1String("joining"))
        return admin ? std::vector{Piece::text, Piece::joinReject, Piece::joinAccept} : std::vector{Piece::text};
    // Level 2 and above may cancel or resend, level 1 may cancel, and level 0 may ask for a new
    // invitation.
    if (s == QLatin1String("expired")) {
        if (owner)
            return {Piece::text, Piece::inviteCancel, Piece::inviteResend};
        return admin ? std::vector{Piece::text, Piece::inviteCancel} : std::vector{Piece::text, Piece::requestInvitation};
    }
    if (s == QLatin1String("rejected") || s == QLatin1String("join-rejected"))
        return {Piece::text, Piece::removeOk};
    if (s == QLatin1String("join-expired"))
        return owner ? std::vector{Piece::text, Piece::removeOk} : std::vector{Piece::text};
    return {};
}

bool isPersonal(const ManagedUserGroup &group, const QString &viewer)
{
    return group.workgroupId && *group.workgroupId == viewer;
}

CardMembers cardMembers(const ManagedUserGroup &group, const QString &viewer)
{
    CardMembers out;
    // The standing is added to this start, so a viewer listed as owner of the personal workgroup
    // reaches 3 + 2 = 5. Tests for the owner therefore use >= and not ==.
    out.level = isPersonal(group, viewer) ? personalLevel : 0;
    // The owners and administrators go in front, each at the place the
    // rule gives it among those before it; the others follow in reply order.
    // The front is ordered by index first, so that a workgroup of thousands
    // of administrators does not move its member records over and over.
    std::vector<size_t> front;
    std::vector<size_t> others;
    const std::vector<ManagedUser> &members = group.members;
    for (size_t i = 0; i < members.size(); ++i) {
        const ManagedUser &member = members[i];
        // Skipped before the level is counted, so a disabled viewer gains no standing from the
        // entry.
        if (member.state == QStringLiteral("disabled"))
            continue;
        const bool isViewer = member.userName == viewer;
        if (member.role == QStringLiteral("owner")) {
            if (isViewer)
                out.level += ownerLevel;
            front.insert(front.begin(), i);
        } else if (member.role == QStringLiteral("admin")) {
            if (isViewer)
                out.level += adminLevel;
            // Right after an owner at the front, else at the front (the
            // others never are: they are neither).
            const bool ownerFirst = !front.empty() && members[front.front()].role == QStringLiteral("owner");
            // Example: a reply of admin A, owner O, admin B, admin C gives A, then O A, then O B
            // A, and finally O C B A.
            front.insert(front.begin() + (ownerFirst ? 1 : 0), i);
        } else {
            others.push_back(i);
        }
    }
    out.rows.reserve(front.size() + others.size());
    for (const size_t i : front)
        out.rows.push_back(members[i]);
    for (const size_t i : others)
        out.rows.push_back(members[i]);
    return out;
}

std::vector<ManagedUser> joinedRows(const std::vector<ManagedUserGroup> &groups, const QString &viewer)
{
    std::vector<ManagedUser> rows;
    for (const ManagedUserGroup &group : groups) {
        for (const ManagedUser &member : group.members) {
            // A member without a name never matches, because an empty optional differs from any
            // string.
            if (member.userName != viewer)
                continue;
            // The copy leaves the groups untouched and keeps the viewer's own state and role;
            // without an owner record both names become none.
            ManagedUser row = member;
            row.firstName = group.owner ? group.owner->firstName : std::nullopt;
            row.lastName = group.owner ? group.owner->lastName : std::nullopt;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

bool isDedicatedServer(const std::optional<QString> &userServerUrl, const QString &publicUrl,
                       const QString &developmentUrl)
{
    if (!userServerUrl)
        return true;
    // The addresses are compared character by character, so even an added trailing slash counts as
    // dedicated.
    return *userServerUrl != publicUrl && *userServerUrl != developmentUrl;
}

bool rolePicker(int level, const std::optional<QString> &role)
{
    if (level == 0 || role == QStringLiteral("owner"))
        return false;
    // An administrator cannot change another administrator's role or their own; from level 2 up
    // this is allowed.
    return !(role == QStringLiteral("admin") && level == adminLevel);
}

QStringList roleChoices(int level)
{
    QStringList roles;
    // Level 1 gets reader and editor; level 2 gets admin, reader and editor.
    if (level >= ownerLevel)
        roles << QStringLiteral("admin");
    roles << QStringLiteral("reader") << QStringLiteral("editor");
    return roles;
}

Trailing trailing(const ManagedUser &member, const QString &viewer, int level)
{
    if (member.role == QStringLiteral("owner"))
        return Trailing::blank;
    if (level == adminLevel) {
        // Tested before the admin role, since a viewer at level 1 is normally an administrator and
        // would otherwise get a blank instead of the way out.
        if (member.userName == viewer)
            return Trailing::exitGroup;
        return member.role == QStringLiteral("admin") ? Trailing::blank : Trailing::deleteUser;
    }
    if (member.role == QStringLiteral("admin"))
        return Trailing::deleteUser;
    return member.userName == viewer ? Trailing::exitGroup : Trailing::deleteUser;
}

} // namespace WorkgroupRules
