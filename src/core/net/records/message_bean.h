#pragma once

#include "base/json.h"
#include "base/records/db_row.h"

#include <QString>

#include <optional>
#include <vector>

// The message records: what the server's message endpoints send and take,
// and the rows of messages.db.
//
// What the server sends is read leniently: a message is shown whatever else
// is wrong with it, so one odd message never hides an inbox. A text member of
// another JSON type is read as its JSON spelling, a "receivers" that is not a
// list gives an empty list, and a receiver that is not an object is left out.

// One addressee: a workgroup (its workgroupId and its name) or a user (the
// user name and the person's names).
struct Receiver {
    std::optional<QString> id;
    std::optional<QString> groupName;
    std::optional<QString> userName;
    std::optional<QString> receiverFirstName;
    std::optional<QString> receiverLastName;

    // The values a receiver is made with; each the empty text unless given.
    struct Names {
        QString groupName;
        QString userName;
        QString receiverFirstName;
        QString receiverLastName;
    };
    Receiver() = default;
    explicit Receiver(QString id, Names names = {});

    // A workgroup has a group name; any other receiver is a user.
    bool isGroup() const { return groupName && !groupName->isEmpty(); }

    // The five keys, each text or absent (a JSON row and a server object
    // read alike).
    static Receiver fromJson(const Json &json);
    static Receiver fromDBJson(const Json &json) { return fromJson(json); }
    // The five keys in order, absent values as null.
    Json toJson() const;
    Json toMapForDB() const { return toJson(); }

    bool operator==(const Receiver &) const = default;
};

// The receivers column: the JSON text of an array of toMapForDB objects.
namespace ReceiverColumn {
QString write(const std::vector<Receiver> &receivers);
// A text that is not a JSON array reads as an empty list.
std::vector<Receiver> read(const QString &text);
// The receivers of a server object's member; a missing or non-list member
// gives an empty list.
std::vector<Receiver> fromJsonMember(const Json &object, const char *key);
} // namespace ReceiverColumn

// A message of the user's inbox, as the server lists it and as messages.db
// keeps it (with the read flag, which only the program knows).
struct ReceivedMessage {
    // The user whose inbox holds it; not in the server's form.
    std::optional<QString> userId;
    std::optional<QString> messageId;
    std::optional<QString> title;
    std::optional<QString> content;
    std::optional<QString> senderId;
    QString senderUsername;
    QString senderFirstName;
    QString senderLastName;
    // The server's date-time text; the stored inbox is ordered by it as text.
    std::optional<QString> createdAt;
    std::vector<Receiver> receivers;
    bool isRead = false;

    static ReceivedMessage fromJson(const Json &json);
    // The eight server keys: neither userId, receivers nor isRead.
    Json toJson() const;
    // The row of ReceivedMessages; isRead as 1 or 0.
    DbRow toDBJson() const;
    // isRead only for the integer 1; NULL receivers give an empty list.
    static ReceivedMessage fromDBJson(const DbRow &row);

    // The columns of ReceivedMessages in the order toDBJson writes them.
    static const QStringList &dbColumns();

    bool operator==(const ReceivedMessage &) const = default;
};

// A message of the user's sent box: read from the server each time.
struct SentMessage {
    std::optional<QString> messageId;
    std::optional<QString> title;
    std::optional<QString> content;
    std::optional<QString> senderId;
    std::optional<QString> senderUsername;
    std::optional<QString> senderFirstName;
    std::optional<QString> senderLastName;
    std::optional<QString> createdAt;
    std::vector<Receiver> receivers;
    // Marked for deletion on the sent list; never written.
    bool isSelected = false;

    static SentMessage fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const SentMessage &) const = default;
};

// The one draft of a user.
struct DraftMessage {
    std::optional<QString> userId;
    std::optional<QString> title;
    std::optional<QString> content;
    // Absent only when read from a row whose receivers column is NULL.
    std::optional<std::vector<Receiver>> receivers;

    // An empty draft of the user.
    static DraftMessage empty(const QString &userId);

    // "userId", "title", "content".
    Json toJson() const;
    DbRow toDBJson() const;
    static DraftMessage fromDBJson(const DbRow &row);
    // A draft with the same values and a list of its own.
    DraftMessage copy() const;

    bool operator==(const DraftMessage &) const = default;
};
