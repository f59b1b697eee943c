/*
 * Runs the real ApiService calls against the environment's test server to pin down who receives a
 * message, who may delete it and what a refusal looks like. A test signs in as one user, sends or
 * deletes, then signs in as others and reads their boxes. Requests go out as whoever signed in
 * last, so the order of the sign-ins decides what each check means.
 */
#include "sync/sync_env.h"

#include "net/api_service.h"

#include <gtest/gtest.h>

namespace {

// Ann owns a workgroup with Bob accepted and Carl only invited; Dora is in
// no workgroup of Ann's.
class MessageServerTest : public ::testing::Test {
protected:
    SyncEnv env;
    // The initialisers of both ids use env, so env has to stay declared above them. They run
    // before SetUp, so Carl's account exists by the time the workgroup names him.
    QString carlId = env.server.addUser(QStringLiteral("carl@example.com"), QStringLiteral("pw"), QStringLiteral("Carl"),
                                        QStringLiteral("Kent"));
    QString doraId = env.server.addUser(QStringLiteral("dora@example.com"), QStringLiteral("pw"), QStringLiteral("Dora"),
                                        QStringLiteral("Dane"));

    void SetUp() override
    {
        env.server.putWorkgroup(Json{{"workgroupId", "WG"},
                                     {"owner", {{"userName", "ann@example.com"}}},
                                     {"members", Json::array({{{"userName", "bob@example.com"}, {"state", "accepted"}},
                                                              {{"userName", "carl@example.com"}, {"state", "inviting"}}})}});
    }

    void as(const QString &id) { env.signInAs(id); }
    QStringList inboxTitles()
    {
        QStringList titles;
        const auto inbox = runTask(ApiService::_getInstance().getReceivedMessages(false));
        // An absent answer is recorded as a failure here, because the empty list returned in its
        // place would otherwise satisfy a check for an empty inbox.
        EXPECT_TRUE(inbox);
        for (const ReceivedMessage &m : inbox.value_or(std::vector<ReceivedMessage>{}))
            titles << m.title.value_or(QString());
        return titles;
    }
    std::vector<SentMessage> sentBox()
    {
        const auto sent = runTask(ApiService::_getInstance().getSentMessages());
        EXPECT_TRUE(sent);
        return sent.value_or(std::vector<SentMessage>{});
    }
};

} // namespace

TEST_F(MessageServerTest, AWorkgroupReceiverReachesItsAcceptedMembersAndEachReadsOnlyTheirOwnBoxes)
{
    as(env.userId);
    // One receiver is a workgroup id and the other a user name; both go in the same list.
    runTask(ApiService::_getInstance().sendMessage(QStringLiteral("To the group"), QStringLiteral("Hello"),
                                                   {QStringLiteral("WG"), QStringLiteral("dora@example.com")}));
    const std::vector<SentMessage> sent = sentBox();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].receivers.size(), 2u);
    EXPECT_TRUE(sent[0].receivers[0].isGroup());
    // The group is shown under its owner's user name, not under its id.
    EXPECT_EQ(sent[0].receivers[0].groupName, QStringLiteral("ann@example.com"));
    EXPECT_EQ(sent[0].receivers[1].receiverFirstName, QStringLiteral("Dora"));
    // Ann owns the workgroup but gets no copy of what she sends to it.
    EXPECT_TRUE(inboxTitles().isEmpty());
    EXPECT_EQ(env.server.lastRequest(QStringLiteral("/api/getReceivedMessage"))->json(),
              (Json{{"includeSender", true}, {"includeReceivers", true}}));
    EXPECT_EQ(env.server.lastRequest(QStringLiteral("/api/getSentMessage"))->json(), (Json{{"includeReceivers", true}}));
    EXPECT_EQ(env.server.lastRequest(QStringLiteral("/api/sendMessage"))->json()["receivers"],
              (Json::array({"WG", "dora@example.com"})));

    as(env.otherId);
    EXPECT_EQ(inboxTitles(), QStringList{QStringLiteral("To the group")});
    EXPECT_TRUE(sentBox().empty());
    as(doraId);
    EXPECT_EQ(inboxTitles(), QStringList{QStringLiteral("To the group")});
    // Only accepted members: an invitation is not a membership.
    as(carlId);
    EXPECT_TRUE(inboxTitles().isEmpty());
    // Bob may not delete Ann's message; Ann deletes it from her box only.
    as(env.otherId);
    // The id was read while Ann was signed in and is reused here, so Bob names a message that does
    // exist and is refused all the same.
    EXPECT_THROW(runTask(ApiService::_getInstance().deleteSentMessage({*sent[0].messageId})), std::runtime_error);
    as(env.userId);
    EXPECT_TRUE(runTask(ApiService::_getInstance().deleteSentMessage({*sent[0].messageId})));
    EXPECT_TRUE(sentBox().empty());
    as(env.otherId);
    // Bob's copy outlives the deletion in Ann's sent box.
    EXPECT_EQ(inboxTitles(), QStringList{QStringLiteral("To the group")});
}

TEST_F(MessageServerTest, RefusalsCarryTheServersReason)
{
    as(doraId);
    // Dora is in no workgroup: it is no receiver of hers.
    try {
        runTask(ApiService::_getInstance().sendMessage(QStringLiteral("T"), QStringLiteral("C"), {QStringLiteral("WG")}));
        FAIL() << "sent to a foreign workgroup";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Unknown receiver"));
    }
    EXPECT_THROW(runTask(ApiService::_getInstance().sendMessage(QStringLiteral("T"), QStringLiteral("C"),
                                                                {QStringLiteral("nobody@example.com")})),
                 std::runtime_error);
    as(env.otherId);
    // Bob is an accepted member of WG, so a refused message that had been delivered anyway would
    // show up in his inbox.
    EXPECT_TRUE(inboxTitles().isEmpty());
}
