/*
 * Builds the display strings for workgroup cards, member rows and pending memberships from the
 * account records. Fixed words go through one translation context, while names are put in order by
 * PersonName. The pending texts build on each other: pendingLead takes pendingName below the owner
 * level, and pendingName takes ownedGroup for the group with its owner. No state is kept, so each
 * call reads the language afresh.
 */
#include "app/workgroups/workgroup_texts.h"

#include "workgroups/workgroup_rules.h"

#include "account/person_name.h"
#include "account/record_context.h"
#include "l10n/app_localizations.h"
#include "media/common_util.h"

#include <QCoreApplication>

namespace WorkgroupTexts {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("WorkgroupTexts", text); }

// Whether the rows show the given name first: in English only.
bool givenNameFirst()
{
    // No language code counts as English, so the given name then leads.
    const std::optional<QString> language = RecordContext::languageCode();
    return !language || *language == QLatin1String("en");
}

// The two names in the language's order: a missing first name must not
// leave a leading blank.
QString joinedNames(const ManagedUser &member, bool givenFirst)
{
    return PersonName::joined(member.firstName.value_or(QString()), member.lastName.value_or(QString()), givenFirst);
}

} // namespace

QString roleLabel(const std::optional<QString> &role)
{
    // An unset role equals none of these texts and falls through to the empty result.
    if (role == QStringLiteral("owner"))
        return tr("owner");
    if (role == QStringLiteral("admin"))
        return tr("Manage sharing privilege");
    if (role == QStringLiteral("reader"))
        return tr("No sharing privilege");
    if (role == QStringLiteral("editor"))
        return tr("With sharing privilege");
    return {};
}

QString stateText(const std::optional<QString> &state, int level)
{
    const QString s = state.value_or(QString());
    // Inviting and joining mirror each other: the side that has to wait reads "waiting for
    // confirmation.", which is level 0 for "joining" and the other levels for "inviting".
    if (s == QLatin1String("inviting"))
        return level == 0 ? tr("invites you to join.") : tr("waiting for confirmation.");
    if (s == QLatin1String("joining"))
        return level == 0 ? tr("waiting for confirmation.") : tr("joining workgroup.");
    if (s == QLatin1String("expired"))
        return tr("Invitation code has expired.");
    if (s == QLatin1String("join-expired"))
        return tr("Joining has been expired.");
    if (s == QLatin1String("rejected"))
        return tr("Invitation has been rejected.");
    if (s == QLatin1String("join-rejected"))
        return tr("Joining has been rejected.");
    return {};
}

QString cardTitle(const ManagedUserGroup &group, const QString &viewer)
{
    // Tested before the name, so a personal workgroup keeps this title even if it has a name.
    if (WorkgroupRules::isPersonal(group, viewer))
        return tr("My Workgroup");
    // Trimming serves the test only: a name of blanks counts as none, but a real name is returned
    // with its blanks.
    if (group.name && !group.name->trimmed().isEmpty())
        return *group.name;
    const QString owner = group.owner ? group.owner->userName.value_or(QString()) : QString();
    if (CommonUtil::checkMailAddress(owner))
        return owner + tr("'s Workgroup");
    return owner;
}

QString ownedGroup(const std::optional<QString> &groupName, const QString &owner)
{
    if (!groupName || groupName->trimmed().isEmpty())
        return owner;
    // Both values go into one arg call, which fills the places in a single pass, so a group name
    // that itself contains "%2" stays as it is.
    return tr("%1 (owner: %2)").arg(*groupName, owner);
}

QString fullName(const ManagedUser &member) { return joinedNames(member, givenNameFirst()); }

QString pendingName(const ManagedUser &member)
{
    const QString inviter = ownedGroup(member.groupName, member.ownerName.value_or(QString()));
    // Only the exact state "expired" goes on to the longer form; "join-expired" or no state
    // returns here.
    if (member.state != QStringLiteral("expired"))
        return inviter;
    // Given name first in all languages but Japanese, unlike fullName. Ann Lee, invited to Sales
    // by bo, gives in English: Ann Lee from "Sales (owner: bo)". Without names the text starts at
    // "from".
    const QString names = joinedNames(member, !L10n::isJapanese());
    return (names.isEmpty() ? QString() : names + QLatin1Char(' ')) + QStringLiteral("from \"") + inviter
        + QLatin1Char('"');
}

QString pendingLead(const ManagedUser &member, int level)
{
    if (level >= WorkgroupRules::ownerLevel)
        // The name sits right inside its quote marks.
        return QLatin1Char('"') + member.userName.value_or(QString()) + QStringLiteral("\" ");
    return QLatin1Char(' ') + pendingName(member) + QLatin1Char(' ');
}

// In the order of the full name beside them.
QString initials(const ManagedUser &member)
{
    return PersonName::initials(member.firstName.value_or(QString()), member.lastName.value_or(QString()),
                                givenNameFirst());
}

} // namespace WorkgroupTexts
