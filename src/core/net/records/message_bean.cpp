/*
 * Converts inbox, sent and draft messages and their addressees between server JSON, records and
 * database rows. Reading goes through small helpers that turn a missing or odd member into an
 * absent or default value, so one bad field does not cost the whole message. A receiver list
 * travels through a row as a single JSON text, written and parsed by a matching pair of functions.
 * The output forms differ in how they show an absent value: as null, as empty text or by leaving
 * the key out.
 */
#include "net/records/message_bean.h"

#include "base/records/record_json.h"

namespace {

// Gives no value when the message itself is not a JSON object, so fields read through it just stay
// absent.
std::optional<QString> textOf(const Json &json, const char *key)
{
    if (!json.is_object())
        return std::nullopt;
    return RecordJson::anyAsText(json, key);
}

// For fields held as plain QString: a missing name and an empty one become the same here and
// cannot be told apart later.
QString nameOf(const Json &json, const char *key) { return textOf(json, key).value_or(QString()); }

// Only the JSON literal true counts; 1, "true", null and a missing key read as false.
bool flagOf(const Json &json, const char *key)
{
    const Json *value = RecordJson::nonNull(json, key);
    // The type is tested first because get<bool>() throws on a value that is not a boolean.
    return value && value->is_boolean() && value->get<bool>();
}

// An absent value becomes an invalid QVariant, which stands for NULL in the row; an empty text
// stays a text.
QVariant cell(const std::optional<QString> &value) { return value ? QVariant(*value) : QVariant(); }

} // namespace

// ---------------------------------------------------------------- Receiver

Receiver::Receiver(QString id, Names names)
    : id(std::move(id)), groupName(std::move(names.groupName)), userName(std::move(names.userName)),
      receiverFirstName(std::move(names.receiverFirstName)), receiverLastName(std::move(names.receiverLastName))
{
}

Receiver Receiver::fromJson(const Json &json)
{
    Receiver receiver;
    receiver.id = textOf(json, "id");
    receiver.groupName = textOf(json, "groupName");
    receiver.userName = textOf(json, "userName");
    receiver.receiverFirstName = textOf(json, "receiverFirstName");
    receiver.receiverLastName = textOf(json, "receiverLastName");
    return receiver;
}

// The same object goes into the receivers column through toMapForDB, so renaming a key here would
// make fromJson miss that value in rows already stored.
Json Receiver::toJson() const
{
    Json out = Json::object();
    out["id"] = RecordJson::text(id);
    out["groupName"] = RecordJson::text(groupName);
    out["userName"] = RecordJson::text(userName);
    out["receiverFirstName"] = RecordJson::text(receiverFirstName);
    out["receiverLastName"] = RecordJson::text(receiverLastName);
    return out;
}

// An empty vector is written as an empty JSON array, which keeps "no receivers" distinct from a
// NULL column.
QString ReceiverColumn::write(const std::vector<Receiver> &receivers)
{
    Json list = Json::array();
    for (const Receiver &receiver : receivers)
        list.push_back(receiver.toMapForDB());
    return RecordJson::dump(list);
}

namespace {
// Shared by the stored column and the server's member, so both skip bad elements alike: an array
// of two objects and a number gives two receivers, in their original order.
std::vector<Receiver> receiversOf(const Json &list)
{
    std::vector<Receiver> out;
    if (!list.is_array())
        return out;
    out.reserve(list.size());
    for (const Json &element : list)
        if (element.is_object())
            out.push_back(Receiver::fromDBJson(element));
    return out;
}
} // namespace

std::vector<Receiver> ReceiverColumn::read(const QString &text)
{
    // Only text that does not parse is caught here; valid JSON of another kind, such as an object,
    // is turned into an empty list by receiversOf.
    const std::optional<Json> json = JsonText::tryParse(text.toUtf8());
    return json ? receiversOf(*json) : std::vector<Receiver>{};
}

std::vector<Receiver> ReceiverColumn::fromJsonMember(const Json &object, const char *key)
{
    const Json *list = RecordJson::nonNull(object, key);
    return list ? receiversOf(*list) : std::vector<Receiver>{};
}

// ---------------------------------------------------------------- ReceivedMessage

ReceivedMessage ReceivedMessage::fromJson(const Json &json)
{
    // userId is not filled in from the reply and stays absent, so it must be set before the row
    // can name the inbox's owner.
    ReceivedMessage message;
    message.messageId = textOf(json, "messageId");
    message.title = textOf(json, "title");
    message.content = textOf(json, "content");
    message.senderId = textOf(json, "senderId");
    message.senderUsername = nameOf(json, "senderUsername");
    message.senderFirstName = nameOf(json, "senderFirstName");
    message.senderLastName = nameOf(json, "senderLastName");
    message.createdAt = textOf(json, "createdAt");
    message.isRead = flagOf(json, "isRead");
    message.receivers = ReceiverColumn::fromJsonMember(json, "receivers");
    return message;
}

Json ReceivedMessage::toJson() const
{
    Json out = Json::object();
    out["messageId"] = RecordJson::text(messageId);
    out["title"] = RecordJson::text(title);
    out["content"] = RecordJson::text(content);
    out["senderId"] = RecordJson::text(senderId);
    // The sender names are plain strings, so a missing one is written as "" and not as null.
    out["senderUsername"] = toStd(senderUsername);
    out["senderFirstName"] = toStd(senderFirstName);
    out["senderLastName"] = toStd(senderLastName);
    out["createdAt"] = RecordJson::text(createdAt);
    return out;
}

const QStringList &ReceivedMessage::dbColumns()
{
    // Built once on the first call, so the returned reference stays valid. A new column has to be
    // added here, in toDBJson and in fromDBJson together.
    static const QStringList columns = {
        QStringLiteral("userId"),          QStringLiteral("messageId"),      QStringLiteral("title"),
        QStringLiteral("content"),         QStringLiteral("senderId"),       QStringLiteral("senderUsername"),
        QStringLiteral("senderFirstName"), QStringLiteral("senderLastName"), QStringLiteral("createdAt"),
        QStringLiteral("isRead"),          QStringLiteral("receivers"),
    };
    return columns;
}

DbRow ReceivedMessage::toDBJson() const
{
    DbRow row;
    row.insert(QStringLiteral("userId"), cell(userId));
    row.insert(QStringLiteral("messageId"), cell(messageId));
    row.insert(QStringLiteral("title"), cell(title));
    row.insert(QStringLiteral("content"), cell(content));
    row.insert(QStringLiteral("senderId"), cell(senderId));
    row.insert(QStringLiteral("senderUsername"), senderUsername);
    row.insert(QStringLiteral("senderFirstName"), senderFirstName);
    row.insert(QStringLiteral("senderLastName"), senderLastName);
    row.insert(QStringLiteral("createdAt"), cell(createdAt));
    row.insert(QStringLiteral("isRead"), isRead ? 1 : 0);
    row.insert(QStringLiteral("receivers"), ReceiverColumn::write(receivers));
    return row;
}

ReceivedMessage ReceivedMessage::fromDBJson(const DbRow &row)
{
    ReceivedMessage message;
    message.userId = RecordRow::text(row, QStringLiteral("userId"));
    message.messageId = RecordRow::text(row, QStringLiteral("messageId"));
    message.title = RecordRow::text(row, QStringLiteral("title"));
    message.content = RecordRow::text(row, QStringLiteral("content"));
    message.senderId = RecordRow::text(row, QStringLiteral("senderId"));
    message.senderUsername = RecordRow::text(row, QStringLiteral("senderUsername")).value_or(QString());
    message.senderFirstName = RecordRow::text(row, QStringLiteral("senderFirstName")).value_or(QString());
    message.senderLastName = RecordRow::text(row, QStringLiteral("senderLastName")).value_or(QString());
    message.createdAt = RecordRow::text(row, QStringLiteral("createdAt"));
    message.isRead = RecordRow::isOne(row, QStringLiteral("isRead"));
    // A NULL column skips the read and leaves the default empty vector.
    if (const auto receivers = RecordRow::text(row, QStringLiteral("receivers")))
        message.receivers = ReceiverColumn::read(*receivers);
    return message;
}

// ---------------------------------------------------------------- SentMessage

SentMessage SentMessage::fromJson(const Json &json)
{
    SentMessage message;
    message.messageId = textOf(json, "messageId");
    message.title = textOf(json, "title");
    message.content = textOf(json, "content");
    message.senderId = textOf(json, "senderId");
    // Unlike in the inbox record, the sender names stay optional here, so toJson can leave out a
    // missing one.
    message.senderUsername = textOf(json, "senderUsername");
    message.senderFirstName = textOf(json, "senderFirstName");
    message.senderLastName = textOf(json, "senderLastName");
    message.createdAt = textOf(json, "createdAt");
    message.receivers = ReceiverColumn::fromJsonMember(json, "receivers");
    return message;
}

Json SentMessage::toJson() const
{
    Json out = Json::object();
    // Leaves the key out when the value is absent, instead of writing null; an empty text is still
    // written. A message with only the title "Hi" gives just "title" and "receivers".
    const auto put = [&out](const char *key, const std::optional<QString> &value) {
        if (value)
            out[key] = toStd(*value);
    };
    put("messageId", messageId);
    put("title", title);
    put("content", content);
    put("senderId", senderId);
    put("senderUsername", senderUsername);
    put("senderFirstName", senderFirstName);
    put("senderLastName", senderLastName);
    put("createdAt", createdAt);
    // Written even when there are no receivers, as an empty array.
    Json list = Json::array();
    for (const Receiver &receiver : receivers)
        list.push_back(receiver.toJson());
    out["receivers"] = std::move(list);
    return out;
}

// ---------------------------------------------------------------- DraftMessage

DraftMessage DraftMessage::empty(const QString &userId)
{
    // The fields are set to empty values rather than left absent, so toDBJson writes a receivers
    // entry for a new draft too.
    DraftMessage draft;
    draft.userId = userId;
    draft.title = QString();
    draft.content = QString();
    draft.receivers = std::vector<Receiver>{};
    return draft;
}

Json DraftMessage::toJson() const
{
    Json out = Json::object();
    out["userId"] = RecordJson::text(userId);
    out["title"] = RecordJson::text(title);
    out["content"] = RecordJson::text(content);
    return out;
}

DbRow DraftMessage::toDBJson() const
{
    DbRow row;
    row.insert(QStringLiteral("userId"), cell(userId));
    row.insert(QStringLiteral("title"), cell(title));
    row.insert(QStringLiteral("content"), cell(content));
    // An absent list adds no entry to the row at all, whereas an absent title or content still
    // gets an empty cell.
    if (receivers)
        row.insert(QStringLiteral("receivers"), ReceiverColumn::write(*receivers));
    return row;
}

DraftMessage DraftMessage::fromDBJson(const DbRow &row)
{
    DraftMessage draft;
    draft.userId = RecordRow::text(row, QStringLiteral("userId"));
    draft.title = RecordRow::text(row, QStringLiteral("title"));
    draft.content = RecordRow::text(row, QStringLiteral("content"));
    // NULL leaves the list absent, while a text that is not a JSON array gives a list that is
    // present but empty.
    if (const auto receivers = RecordRow::text(row, QStringLiteral("receivers")))
        draft.receivers = ReceiverColumn::read(*receivers);
    return draft;
}

DraftMessage DraftMessage::copy() const
{
    DraftMessage out = *this;
    // An absent list becomes an empty one, so the copy of a draft read from a NULL column does not
    // compare equal to its source, and its row gains a receivers entry.
    out.receivers = receivers.value_or(std::vector<Receiver>{});
    return out;
}
