/*
 * Turns workgroups into the entries a message can be addressed to, and names, searches and dates
 * messages for display. buildReceivers makes the entries, toReceiver converts one for a message,
 * and searchCandidates and pickerShown narrow what is offered. Naming goes through personName, so
 * a receiver reads the same in a label and in a search. The functions keep no state between calls.
 */
#include "messages/message_rules.h"

#include "account/person_name.h"

#include <QSet>
#include <QRegularExpression>

namespace MessageRules {

Receiver ReceiverModel::toReceiver() const
{
    if (isGroup())
        return Receiver(id, {.groupName = name});
    return Receiver(id, {.userName = name, .receiverFirstName = firstName, .receiverLastName = lastName});
}

std::vector<ReceiverModel> buildReceivers(const std::vector<ManagedUserGroup> &joined,
                                          const std::vector<ManagedUserGroup> &owned,
                                          const std::optional<QString> &orgName)
{
    std::vector<ReceiverModel> groups;
    std::vector<ReceiverModel> users;
    // Shared by both passes below, so a member of several workgroups is listed once, with the
    // names from the first one met. Workgroups are not checked: one that is in both lists gives
    // two entries, one of each type.
    QSet<QString> seen;
    const auto take = [&](const std::vector<ManagedUserGroup> &list, ReceiverType type) {
        for (const ManagedUserGroup &group : list) {
            // The id is known to be present by the last comparison, so an absent orgName equals
            // none and leaves nothing out.
            if (!group.workgroupId || group.workgroupId->isEmpty() || group.workgroupId == orgName)
                continue;
            const QString owner = group.owner && group.owner->userName ? *group.owner->userName : QString();
            if (owner.isEmpty())
                continue;
            groups.push_back({type, *group.workgroupId, group.title(), {}, {}});
            for (const ManagedUser &member : group.members) {
                if (!member.userName || member.userName->isEmpty() || seen.contains(*member.userName))
                    continue;
                seen.insert(*member.userName);
                // Filled by position: ReceiverModel declares lastName before firstName, the
                // reverse of personName's parameters.
                users.push_back({ReceiverType::user, *member.userName, *member.userName,
                                 member.lastName.value_or(QString()), member.firstName.value_or(QString())});
            }
        }
    };
    take(joined, ReceiverType::joinedGroups);
    take(owned, ReceiverType::ownedGroups);
    groups.insert(groups.end(), users.begin(), users.end());
    return groups;
}

QString personName(const QString &firstName, const QString &lastName, const QString &userName, bool japanese)
{
    // A member without names is the user name alone in its brackets: no
    // stray blank before it, nor between the names when one is missing.
    const QString names = PersonName::joined(firstName, lastName, !japanese);
    const QString user = QLatin1Char('(') + userName + QLatin1Char(')');
    return names.isEmpty() ? user : names + QLatin1Char(' ') + user;
}

QString receiverName(const Receiver &receiver, bool japanese)
{
    if (receiver.isGroup())
        return *receiver.groupName;
    return personName(receiver.receiverFirstName.value_or(QString()), receiver.receiverLastName.value_or(QString()),
                      receiver.userName.value_or(QString()), japanese);
}

QString entryLabel(const ReceiverModel &entry, bool japanese)
{
    if (entry.isGroup())
        return entry.name;
    return personName(entry.firstName, entry.lastName, entry.name, japanese);
}

bool matches(const QString &search, const std::optional<QString> &title, const std::optional<QString> &content,
             const std::vector<Receiver> &receivers, bool japanese)
{
    if (search.isEmpty())
        return true;
    // The texts first: a receiver's name has to be made before it is searched.
    if ((title && title->contains(search, Qt::CaseSensitive)) || (content && content->contains(search, Qt::CaseSensitive)))
        return true;
    // MessageSearchIndex gathers these same texts, also through receiverName; a change to what is
    // searched here has to be made there too, or the two give different rows.
    for (const Receiver &receiver : receivers)
        if (receiverName(receiver, japanese).contains(search, Qt::CaseSensitive))
            return true;
    return false;
}

QString formatDate(const QString &createdAt, const QDateTime &now)
{
    QDateTime time = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(createdAt, Qt::ISODate);
    if (!time.isValid()) {
        // The server writes microseconds ("...12.345000Z"): cut to milliseconds.
        static const QRegularExpression micro(QStringLiteral("(\\.\\d{3})\\d+"));
        QString cut = createdAt;
        // Keeps the point and three digits: ".123456Z" becomes ".123Z".
        cut.replace(micro, QStringLiteral("\\1"));
        time = QDateTime::fromString(cut, Qt::ISODateWithMs);
    }
    if (!time.isValid())
        return QString();
    const QDateTime local = time.toLocalTime();
    const QDateTime here = now.toLocalTime();
    // Whole days between them, truncated toward zero.
    const qint64 days = (local.toMSecsSinceEpoch() - here.toMSecsSinceEpoch()) / (24LL * 3600 * 1000);
    // Both tests are needed. With now at 10:00 on the 5th, 23:00 on the 4th is 11 hours back, so
    // days is 0 but the day differs and the full date is written. The 5th of last month has the
    // same day, but days is not 0.
    if (days == 0 && local.date().day() == here.date().day())
        return local.toString(QStringLiteral("HH:mm"));
    return local.toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

std::vector<int> pickerShown(const std::vector<QString> &labels, const std::vector<bool> &ticked, const QString &search)
{
    std::vector<int> shown;
    // A `ticked` shorter than `labels` counts the remaining rows as not ticked.
    for (int i = 0; i < int(labels.size()); ++i)
        if (search.isEmpty() || (i < int(ticked.size()) && ticked[size_t(i)]) || labels[size_t(i)].contains(search, Qt::CaseSensitive))
            shown.push_back(i);
    return shown;
}

std::vector<ReceiverModel> searchCandidates(const std::vector<ReceiverModel> &entries, const QString &search,
                                            const std::vector<Receiver> &chosen)
{
    QSet<QString> taken;
    // Entries are excluded by id alone, whatever their type; a chosen receiver without an id
    // excludes nothing.
    for (const Receiver &receiver : chosen)
        if (receiver.id)
            taken.insert(*receiver.id);
    std::vector<ReceiverModel> out;
    // For a member, name is the user name, so first and last names are not searched. An empty
    // search is contained in every name and offers all entries not yet chosen.
    for (const ReceiverModel &entry : entries)
        if (entry.name.contains(search, Qt::CaseSensitive) && !taken.contains(entry.id))
            out.push_back(entry);
    return out;
}

} // namespace MessageRules
