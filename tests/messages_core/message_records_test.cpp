/*
 * Checks how the message records pass between three shapes: the server's JSON, the C++ structs and
 * database rows. Most tests read a small literal with fromJson or fromDBJson, look at the fields,
 * then write the record back and compare. The recurring question is what a missing, null or
 * wrongly typed value turns into: an empty string, an empty list, false or an absent optional. The
 * answer differs by field and by form, so a change to one reader can break a rule that another one
 * doesn't share.
 */
#include "net/records/message_bean.h"

#include <gtest/gtest.h>

namespace {

Json parse(const char *text) { return Json::parse(text); }

} // namespace

TEST(MessageRecords, ReceivedMessageReadsTheServersFormWithItsNullRules)
{
    const ReceivedMessage bare = ReceivedMessage::fromJson(parse(R"({"messageId": "m1", "title": "Hi"})"));
    EXPECT_EQ(bare.messageId, QStringLiteral("m1"));
    // Missing sender names become empty strings, while content, time and user below stay absent.
    // Qt compares a null QString equal to an empty one, so these lines don't tell those two apart.
    EXPECT_EQ(bare.senderUsername, QString());
    EXPECT_EQ(bare.senderFirstName, QString());
    EXPECT_EQ(bare.senderLastName, QString());
    EXPECT_FALSE(bare.isRead);
    EXPECT_TRUE(bare.receivers.empty());
    EXPECT_FALSE(bare.content.has_value());
    EXPECT_FALSE(bare.createdAt.has_value());
    EXPECT_FALSE(bare.userId.has_value());

    const ReceivedMessage full = ReceivedMessage::fromJson(parse(R"({
        "messageId": "m2", "title": "T", "content": "C", "senderId": "u9", "senderUsername": "bob",
        "senderFirstName": "Bob", "senderLastName": "Berg", "createdAt": "2026-01-02T03:04:05.000Z", "isRead": true,
        "receivers": [{"id": "wg", "groupName": "ann"}, {"id": "carl", "userName": "carl", "receiverFirstName": "Carl",
                       "receiverLastName": "Kent", "groupName": null}]})"));
    EXPECT_TRUE(full.isRead);
    ASSERT_EQ(full.receivers.size(), 2u);
    EXPECT_TRUE(full.receivers[0].isGroup());
    // A receiver without a group name addresses a user; the name stays absent.
    EXPECT_FALSE(full.receivers[1].groupName.has_value());
    EXPECT_FALSE(full.receivers[1].isGroup());

    // The server form holds neither the flag nor the receivers nor the user.
    const Json out = full.toJson();
    EXPECT_FALSE(out.contains("isRead"));
    EXPECT_FALSE(out.contains("receivers"));
    EXPECT_FALSE(out.contains("userId"));
    std::vector<std::string> keys;
    for (const auto &item : out.items())
        keys.push_back(item.key());
    EXPECT_EQ(ReceivedMessage::fromJson(out).senderLastName, QStringLiteral("Berg"));
    // The literal above has ten keys; without isRead and receivers eight are left.
    EXPECT_EQ(keys.size(), 8u);
}

TEST(MessageRecords, ReceivedRowsRoundTripAndTakeTheReadFlagOnlyFromOne)
{
    ReceivedMessage message = ReceivedMessage::fromJson(parse(R"({"messageId": "m1", "title": "T", "content": "C",
        "senderId": "s", "senderUsername": "bob", "createdAt": "x", "receivers": [{"id": "ann", "userName": "ann"}]})"));
    // The user is set by hand because the literal doesn't carry one, and the row round trip has to
    // keep it.
    message.userId = QStringLiteral("u1");
    message.isRead = true;
    DbRow row = message.toDBJson();
    EXPECT_EQ(row.value(QStringLiteral("isRead")).toInt(), 1);
    EXPECT_EQ(ReceivedMessage::fromDBJson(row), message);
    message.isRead = false;
    EXPECT_EQ(message.toDBJson().value(QStringLiteral("isRead")).toInt(), 0);

    struct Case {
        QVariant stored;
        bool read;
    };
    // Only the value 1 counts as read. The 2 and -1 rows rule out a plain non-zero test, and the
    // invalid QVariant stands for a NULL column.
    for (const Case &c : {Case{QVariant(), false}, Case{0, false}, Case{2, false}, Case{-1, false},
                          Case{1, true}}) {
        row.insert(QStringLiteral("isRead"), c.stored);
        EXPECT_EQ(ReceivedMessage::fromDBJson(row).isRead, c.read) << c.stored.toString().toStdString();
    }
    // A NULL receivers column reads as an empty list.
    row.insert(QStringLiteral("receivers"), QVariant());
    row.insert(QStringLiteral("senderFirstName"), QVariant());
    const ReceivedMessage nulls = ReceivedMessage::fromDBJson(row);
    EXPECT_TRUE(nulls.receivers.empty());
    EXPECT_EQ(nulls.senderFirstName, QString());
}

TEST(MessageRecords, SentAndDraftFormsAndReceiverDefaults)
{
    const SentMessage sent = SentMessage::fromJson(parse(R"({"messageId": "m", "title": "T", "receivers": null})"));
    EXPECT_TRUE(sent.receivers.empty());
    EXPECT_FALSE(sent.isSelected);
    EXPECT_FALSE(sent.senderUsername.has_value());
    const Json sentJson = sent.toJson();
    EXPECT_FALSE(sentJson.contains("isSelected"));
    // The literal had no content, so the key is left out altogether and not written as null.
    EXPECT_FALSE(sentJson.contains("content"));
    EXPECT_EQ(SentMessage::fromJson(sentJson), sent);

    const Receiver made(QStringLiteral("carl"), {.userName = QStringLiteral("carl")});
    EXPECT_EQ(made.groupName, QString());
    EXPECT_FALSE(made.isGroup());
    // Comparing the dumped text also fixes the order of the keys, and shows that unset names are
    // written as empty strings.
    EXPECT_EQ(made.toJson().dump(),
              R"({"id":"carl","groupName":"","userName":"carl","receiverFirstName":"","receiverLastName":""})");
    // A receiver built in code has an empty group name, but one read without the key has none, and
    // that is written as null. Neither counts as a group.
    EXPECT_TRUE(Receiver::fromJson(parse(R"({"id": null})")).toJson()["groupName"].is_null());

    DraftMessage draft = DraftMessage::empty(QStringLiteral("u1"));
    draft.title = QStringLiteral("T");
    // An empty draft comes with an empty list, not an absent one, so it can be appended to
    // straight away.
    draft.receivers->push_back(made);
    EXPECT_EQ(DraftMessage::fromDBJson(draft.toDBJson()), draft);
    EXPECT_FALSE(draft.toJson().contains("receivers"));
    // A NULL receivers column: no list at all.
    DbRow row = draft.toDBJson();
    // A received message turns the same NULL into an empty list; a draft keeps the difference
    // between no list and an empty one.
    row.insert(QStringLiteral("receivers"), QVariant());
    EXPECT_FALSE(DraftMessage::fromDBJson(row).receivers.has_value());
    // A copy's list is its own.
    DraftMessage copy = draft.copy();
    copy.receivers->clear();
    EXPECT_EQ(draft.receivers->size(), 1u);
}

TEST(MessageRecords, HostileServerObjectsAreReadWithoutFailing)
{
    // Each value has the wrong type. The number becomes its text "42", an object in place of the
    // receiver array gives no receivers, and the string "yes" is not taken for true.
    const ReceivedMessage odd = ReceivedMessage::fromJson(parse(R"({"title": 42, "receivers": {"id": "x"},
        "isRead": "yes", "senderUsername": ["a"]})"));
    EXPECT_FALSE(odd.messageId.has_value());
    EXPECT_EQ(odd.title, QStringLiteral("42"));
    EXPECT_TRUE(odd.receivers.empty());
    EXPECT_FALSE(odd.isRead);
    // Entries that are not objects are skipped one by one: of 1, "x" and the object only the last
    // stays, and it doesn't suffer from its neighbours.
    const SentMessage list = SentMessage::fromJson(parse(R"({"receivers": [1, "x", {"id": "ok"}]})"));
    ASSERT_EQ(list.receivers.size(), 1u);
    EXPECT_EQ(list.receivers[0].id, QStringLiteral("ok"));
    EXPECT_TRUE(ReceiverColumn::read(QStringLiteral("not json")).empty());
}
