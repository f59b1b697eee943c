#pragma once

#include "account/managed_user_group.h"
#include "net/records/message_bean.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// The rules the message screens share: who may be addressed, how people and
// receivers are named, which messages a search finds and how a message's
// date is written.
namespace MessageRules {

enum class ReceiverType { user, joinedGroups, ownedGroups };

// One entry that may be addressed: a workgroup (its workgroupId, named by
// its title: its own name, else its owner's user name) or a member (its user
// name, twice, and the names).
struct ReceiverModel {
    ReceiverType type = ReceiverType::user;
    QString id;
    QString name;
    QString lastName;
    QString firstName;

    bool isGroup() const { return type != ReceiverType::user; }
    // The receiver of a message addressed to this entry.
    Receiver toReceiver() const;
    bool operator==(const ReceiverModel &) const = default;
};

// Every joined workgroup, then every owned one, then each member once in
// the order first met (members of joined workgroups first). The workgroup of
// the user's organisation (its id equal to `orgName`) is left out with its
// members; a workgroup without an id or owner, and a member without a user
// name, cannot be addressed and are left out too.
std::vector<ReceiverModel> buildReceivers(const std::vector<ManagedUserGroup> &joined,
                                          const std::vector<ManagedUserGroup> &owned,
                                          const std::optional<QString> &orgName);

// "First Last (user)"; with `japanese` the first and last names change
// places. A missing name leaves no blank behind: "First (user)", "(user)".
QString personName(const QString &firstName, const QString &lastName, const QString &userName, bool japanese);
// A workgroup by its group name, anyone else as a person.
QString receiverName(const Receiver &receiver, bool japanese);
// The picker's label of an entry: a workgroup by its name, a member as a
// person.
QString entryLabel(const ReceiverModel &entry, bool japanese);

// Whether a message is shown for a search text: the text occurs (case
// matters, nothing trimmed) in a receiver's name, the content or the
// title. An empty text shows everything.
bool matches(const QString &search, const std::optional<QString> &title, const std::optional<QString> &content,
             const std::vector<Receiver> &receivers, bool japanese);

// The date of a list row: "HH:mm" when the message is less than a day from
// `now` (either way) on the same day of the month, else "yyyy/MM/dd HH:mm",
// in local time. A text that is no ISO-8601 time gives the empty text.
QString formatDate(const QString &createdAt, const QDateTime &now);

// The group picker's shown rows: with an empty search every row, else the
// ticked rows and those whose label holds the search (case matters), in
// their order. Indexes into `labels`.
std::vector<int> pickerShown(const std::vector<QString> &labels, const std::vector<bool> &ticked, const QString &search);

// The receiver search of the compose view: the entries whose name holds the
// search text (case matters) and which are not yet among `chosen`.
std::vector<ReceiverModel> searchCandidates(const std::vector<ReceiverModel> &entries, const QString &search,
                                            const std::vector<Receiver> &chosen);

} // namespace MessageRules
