#include "workgroups/workgroup_rules.h"

namespace WorkgroupRules {

bool isAccepted(const std::optional<QString> &state)
{
    return !state || state->isEmpty() || *state == QLatin1String("accepted") || *state == QLatin1String("join-approved");
}

std::vector<Piece> pieces(const std::optional<QString> &state, int level)
{
    if (isAccepted(state))
        return {Piece::item};
    const QString s = *state;
    const bool admin = level >= adminLevel;
    const bool owner = level >= ownerLevel;
    if (s == QLatin1String("inviting"))
        return admin ? std::vector{Piece::text, Piece::inviteCancel, Piece::inviteResend}
                     : std::vector{Piece::text, Piece::inviteReject, Piece::inviteAccept};
    if (s == QLatin1String("joining"))
        return admin ? std::vector{Piece::text, Piece::joinReject, Piece::joinAccept} : std::vector{Piece::text};
    if (s == QLatin1String("expired"))
        return owner ? std::vector{Piece::text, Piece::inviteCancel, Piece::inviteResend}
                     : std::vector{Piece::text, Piece::requestInvitation};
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
    out.level = isPersonal(group, viewer) ? personalLevel : 0;
    for (const ManagedUser &member : group.members) {
        if (member.state == QStringLiteral("disabled"))
            continue;
        const bool isViewer = member.userName == viewer;
        if (member.role == QStringLiteral("owner")) {
            if (isViewer)
                out.level += ownerLevel;
            out.rows.insert(out.rows.begin(), member);
        } else if (member.role == QStringLiteral("admin")) {
            if (isViewer)
                out.level += adminLevel;
            const bool ownerFirst = !out.rows.empty() && out.rows.front().role == QStringLiteral("owner");
            out.rows.insert(out.rows.begin() + (ownerFirst ? 1 : 0), member);
        } else {
            out.rows.push_back(member);
        }
    }
    return out;
}

std::vector<ManagedUser> joinedRows(const std::vector<ManagedUserGroup> &groups, const QString &viewer)
{
    std::vector<ManagedUser> rows;
    for (const ManagedUserGroup &group : groups) {
        for (const ManagedUser &member : group.members) {
            if (member.userName != viewer)
                continue;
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
    return *userServerUrl != publicUrl && *userServerUrl != developmentUrl;
}

bool rolePicker(int level, const std::optional<QString> &role)
{
    if (level == 0 || role == QStringLiteral("owner"))
        return false;
    return !(role == QStringLiteral("admin") && level == adminLevel);
}

QStringList roleChoices(int level)
{
    QStringList roles;
    if (level >= ownerLevel)
        roles << QStringLiteral("admin");
    roles << QStringLiteral("reader") << QStringLiteral("editor");
    return roles;
}

Trailing trailing(const ManagedUser &member, const QString &viewer)
{
    if (member.role == QStringLiteral("owner"))
        return Trailing::blank;
    if (member.role == QStringLiteral("admin"))
        return Trailing::deleteUser;
    return member.userName == viewer ? Trailing::exitGroup : Trailing::deleteUser;
}

} // namespace WorkgroupRules
