// The message endpoints of the local server. A message goes to user names
// and to workgroups; a workgroup stands for its owner and its joined
// members (invitation accepted or join approved), so the receivers are
// expanded to user ids when it is sent. Each user reads only the messages
// in their own inbox and those they sent; deleting a sent message takes it
// out of the sender's box only.

#include "server/folvanex_server.h"
#include "server/json_text.h"
#include "server/workgroup_member.h"

#include "base/format_util.h"

#include <QSet>

#include <algorithm>

namespace {

FolvanexServer::Reply messageRefusal(int code, const QString &message) { return FolvanexServer::Reply::envelope(code, message, nullptr); }

// The message as a box lists it: without whose inbox holds it.
Json listedMessage(const Json &stored)
{
    // Works on a copy, since the erasures must not reach the stored message: getReceivedMessage
    // finds an inbox by "recipientIds" and getSentMessage filters on "senderDeleted".
    Json out = stored;
    out.erase("recipientIds");
    out.erase("senderDeleted");
    return out;
}

// Exact match against the string elements. Elements of another type are passed over, and a value
// that is no array holds nothing, so an oddly shaped message is left out of a box instead of
// raising an error.
bool holdsText(const Json &list, const QString &text)
{
    if (!list.is_array())
        return false;
    for (const Json &element : list)
        if (element.is_string() && fromStd(element.get<std::string>()) == text)
            return true;
    return false;
}

} // namespace

// Builds the message without storing it; sendMessage stores it once the limits are passed. On
// refusal the result is empty and *why holds the text for the reply, so why must point to a
// string. One bad receiver refuses the whole message. Two lists come out: "receivers" has one
// entry per name or group as addressed, "recipientIds" the user ids whose inboxes show it.
std::optional<Json> FolvanexServer::composeMessage(const QString &senderId, const Json &body, QString *why)
{
    const auto fail = [why](const QString &text) -> std::optional<Json> {
        *why = text;
        return std::nullopt;
    };
    // The checks run in this order because body is const: operator[] on a const Json may only be
    // used with a key that is present.
    if (!body.is_object() || !body.contains("receivers") || !body["receivers"].is_array())
        return fail(QStringLiteral("Bad request"));
    const QString title = jsonText(body, "title");
    const QString content = jsonText(body, "content");
    if (title.isEmpty() || content.isEmpty() || body["receivers"].empty())
        return fail(QStringLiteral("Title, content and receivers are required"));
    const User sender = _users.value(senderId);

    Json receivers = Json::array();
    QStringList recipients;
    QSet<QString> seenReceivers;
    // Keeps each id once, in order of first appearance, so someone named directly and also reached
    // through a group gets one copy.
    const auto addRecipient = [&recipients](const QString &userId) {
        if (!userId.isEmpty() && !recipients.contains(userId))
            recipients << userId;
    };
    for (const Json &entry : body["receivers"]) {
        if (!entry.is_string())
            return fail(QStringLiteral("Bad request"));
        const QString id = fromStd(entry.get<std::string>());
        // A receiver repeated in the request is taken once: ["ann", "ann"] gives a single entry in
        // "receivers".
        if (seenReceivers.contains(id))
            continue;
        seenReceivers.insert(id);
        // A workgroup the sender owns or belongs to.
        const auto group = _workgroups.constFind(id);
        // Groups are looked up before user names, so an id that matches a workgroup is never tried
        // as a user name.
        if (group != _workgroups.constEnd()) {
            const Json &form = *group;
            const QString owner = WorkgroupMember::ownerName(form);
            // The owner and every joined member, however they were admitted.
            const bool belongs = WorkgroupMember::belongs(form, sender.userName);
            QStringList members;
            if (User *user = userByName(owner))
                members << user->userId;
            if (form.contains("members") && form["members"].is_array()) {
                for (const Json &member : form["members"]) {
                    // Members who have not joined yet are left out and get no copy.
                    if (!member.is_object() || !WorkgroupMember::joined(member))
                        continue;
                    if (User *user = userByName(jsonText(member, "userName")); user && !user->deleted)
                        members << user->userId;
                }
            }
            // A sender outside the group gets the same answer as for a name that does not exist.
            if (!belongs)
                return fail(QStringLiteral("Unknown receiver"));
            // The sender gets no copy through a group: with owner A and joined members B and C, a
            // message from B goes to A and C. Naming oneself directly does deliver, as that path
            // has no such test.
            for (const QString &member : std::as_const(members))
                if (member != senderId)
                    addRecipient(member);
            // Group and user entries carry the same five keys, with null where one does not apply,
            // so a reader can tell them apart by "groupName".
            receivers.push_back(Json{{"id", toStd(id)},
                                     {"groupName", toStd(WorkgroupMember::groupName(form))},
                                     {"userName", nullptr},
                                     {"receiverFirstName", nullptr},
                                     {"receiverLastName", nullptr}});
            continue;
        }
        User *user = userByName(id);
        if (!user || user->deleted)
            return fail(QStringLiteral("Unknown receiver"));
        addRecipient(user->userId);
        receivers.push_back(Json{{"id", toStd(user->userName)},
                                 {"groupName", nullptr},
                                 {"userName", toStd(user->userName)},
                                 {"receiverFirstName", toStd(user->firstName)},
                                 {"receiverLastName", toStd(user->lastName)}});
    }
    const Json ids = textArray(recipients);
    return Json{{"messageId", toStd(FormatUtil::getUUID().toLower())},
                {"title", toStd(title)},
                {"content", toStd(content)},
                {"senderId", toStd(senderId)},
                {"senderUsername", toStd(sender.userName)},
                {"senderFirstName", toStd(sender.firstName)},
                {"senderLastName", toStd(sender.lastName)},
                {"createdAt", toStd(now())},
                {"receivers", std::move(receivers)},
                {"recipientIds", std::move(ids)},
                {"senderDeleted", false}};
}

void FolvanexServer::registerMessages()
{
    auto authed = [this](UserHandler handler) { return signedIn(std::move(handler)); };

    _routes.insert(QStringLiteral("/api/getReceivedMessage"), authed([this](const Request &, const QString &userId) {
        // Newest first, as an inbox reads.
        Json list = Json::array();
        // New messages are appended at the end, so walking backwards gives newest first.
        // "senderDeleted" is not tested here: a message its sender deleted stays in the receivers'
        // inboxes.
        for (auto it = _messages.crbegin(); it != _messages.crend(); ++it)
            if (holdsText(it->value("recipientIds", Json::array()), userId))
                list.push_back(listedMessage(*it));
        return Reply::ok(list);
    }));
    _routes.insert(QStringLiteral("/api/getSentMessage"), authed([this](const Request &, const QString &userId) {
        Json list = Json::array();
        for (auto it = _messages.crbegin(); it != _messages.crend(); ++it)
            if (jsonText(*it, "senderId") == userId && !it->value("senderDeleted", false))
                list.push_back(listedMessage(*it));
        return Reply::ok(list);
    }));
    _routes.insert(QStringLiteral("/api/sendMessage"), authed([this](const Request &request, const QString &userId) {
        QString why;
        const std::optional<Json> message = composeMessage(userId, request.json(), &why);
        if (!message)
            return messageRefusal(400, why);
        // Messages the sender has deleted still count, because they stay in _messages and the test
        // looks at the sender alone.
        if (holdsAtLeast(_messages, _limits.sentMessages, [&](const Json &sent) { return jsonText(sent, "senderId") == userId; }))
            return overHolding(QStringLiteral("messages"));
        // Messages are kept in memory: one is bounded by its text, and so
        // is all an account sent.
        const qint64 bytes = messageBytes(*message);
        if (bytes > _limits.messageBytes)
            return tooLarge(QStringLiteral("Message"));
        // A total exactly at the limit passes: with a limit of 1000 and 900 held, 100 more bytes
        // are accepted and 101 refused. Nothing has been changed up to this point, so a refusal
        // leaves no trace.
        if (_sentBytes.value(userId) + bytes > _limits.sentMessageBytes)
            return overHolding(QStringLiteral("messages"));
        _sentBytes[userId] += bytes;
        // The index takes the size before the append, which is the position the new message is
        // about to get. Swapping the two lines would point one past it.
        _messageIndex.insert(jsonText(*message, "messageId"), _messages.size());
        _messages.append(*message);
        if (_store)
            _store->putMessage(jsonText(*message, "messageId"), *message);
        return Reply::envelope(200, QStringLiteral("OK"), nullptr);
    }));
    _routes.insert(QStringLiteral("/api/deleteSentMessage"), authed([this](const Request &request, const QString &userId) {
        const Json body = request.json();
        if (!body.is_object() || !body.contains("messageIds") || !body["messageIds"].is_array())
            return messageRefusal(400, QStringLiteral("Bad request"));
        // Only the sender's own messages: an id of anyone else's is unknown.
        QList<qsizetype> chosen;
        for (const Json &id : body["messageIds"]) {
            const QString text = id.is_string() ? fromStd(id.get<std::string>()) : QString();
            // The default is -1 because 0 is a valid position. The test for it must come first
            // below, before _messages is indexed.
            const qsizetype found = _messageIndex.value(text, -1);
            if (found < 0 || jsonText(_messages[found], "senderId") != userId
                || _messages[found].value("senderDeleted", false))
                return messageRefusal(404, QStringLiteral("Message not found"));
            chosen << found;
        }
        // Marking starts only after every id has been accepted, so one unknown id leaves all
        // messages as they were. Messages are flagged and not removed, which keeps the positions
        // in _messageIndex valid. An id given twice is simply marked twice.
        for (const qsizetype i : std::as_const(chosen)) {
            _messages[i]["senderDeleted"] = true;
            if (_store)
                _store->putMessage(jsonText(_messages[i], "messageId"), _messages[i]);
        }
        return Reply::envelope(200, QStringLiteral("OK"), nullptr);
    }));
}

// Adds a message or replaces the one with the same "messageId", keeping its position. It takes the
// lock itself and applies none of the limits sendMessage checks.
void FolvanexServer::putMessage(const Json &message)
{
    std::lock_guard lock(_mutex);
    const QString id = jsonText(message, "messageId");
    const qsizetype at = _messageIndex.value(id, -1);
    _sentBytes[jsonText(message, "senderId")] += messageBytes(message);
    if (at >= 0) {
        // The old message's bytes come off its own sender, who may differ from the new one, and
        // must be read before the overwrite. Replacing 300 bytes with 120 from the same sender
        // lowers the total by 180.
        _sentBytes[jsonText(_messages[at], "senderId")] -= messageBytes(_messages[at]);
        _messages[at] = message;
    } else {
        _messageIndex.insert(id, _messages.size());
        _messages.append(message);
    }
    if (_store)
        _store->putMessage(id, message);
}

QList<Json> FolvanexServer::messages() const
{
    // The list is copied while the lock is held, so the caller can go through it afterwards
    // without the lock.
    std::lock_guard lock(_mutex);
    return _messages;
}

// Counts the UTF-8 bytes of title and content, not characters: "Hi" with "café" is 2 + 5 = 7.
// Names and receivers are not counted, and a missing or non-string field adds nothing.
qint64 FolvanexServer::messageBytes(const Json &message)
{
    qint64 bytes = 0;
    for (const char *text : {"title", "content"})
        if (const auto it = message.find(text); it != message.end() && it->is_string())
            bytes += qint64(it->get_ref<const std::string &>().size());
    return bytes;
}

// Rebuilds the totals per sender from _messages, with the same measure sendMessage adds by.
// Clearing first keeps a second call from doubling them. It takes no lock and leaves _messageIndex
// alone.
void FolvanexServer::countSentBytes()
{
    _sentBytes.clear();
    for (const Json &message : std::as_const(_messages))
        _sentBytes[jsonText(message, "senderId")] += messageBytes(message);
}
