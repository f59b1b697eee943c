// The account's access codes without the dialog: a change is kept at once,
// then sent with the whole list, and the server's answer is kept only for
// the user who made the change.

#include "sync/sync_env.h"

#include "sharing/share_page_access_codes.h"

#include <gtest/gtest.h>

namespace {

class AccessCodeKeeping : public ::testing::Test {
protected:
    SyncEnv env;
    // What the account was set to, in order.
    std::vector<QStringList> kept;

    void SetUp() override
    {
        // Only codes an owner was issued are held by the server.
        env.server.addUser(QStringLiteral("owner@example.com"), QStringLiteral("pw"));
        env.server.editUser(QStringLiteral("owner@example.com"), [](FolvanexServer::User &user) {
            user.issuedCodes << QStringLiteral("AB12") << QStringLiteral("CD34");
        });
    }

    UserBean account(const QStringList &codes) const
    {
        UserBean user = *env.core.user;
        user.accessCodes = codes;
        return user;
    }
    std::function<void(const UserBean &)> keep()
    {
        return [this](const UserBean &user) { kept.push_back(user.accessCodes.value_or(QStringList())); };
    }
    Json lastSent() const { return env.server.lastRequest(QStringLiteral("/api/modifyUser"))->json()["accessCodes"]; }
    int sends() const { return env.server.requestCount(QStringLiteral("/api/modifyUser")); }
};

} // namespace

TEST_F(AccessCodeKeeping, KeptBeforeSendingThenTheAnswerIsKeptAgain)
{
    const QStringList codes{QStringLiteral("AB12"), QStringLiteral("CD34")};
    // Kept before the request leaves: the server has seen nothing yet.
    int sentWhenKept = -1;
    auto first = [&](const UserBean &user) {
        if (sentWhenKept < 0)
            sentWhenKept = sends();
        keep()(user);
    };
    EXPECT_TRUE(runTask(AccessCodes::keepAndSend(account(codes), first)));
    EXPECT_EQ(sentWhenKept, 0);
    EXPECT_EQ(lastSent(), Json::array({"AB12", "CD34"}));
    EXPECT_EQ(kept, (std::vector<QStringList>{codes, codes}));

    // An empty list is still sent, as a list.
    kept.clear();
    EXPECT_TRUE(runTask(AccessCodes::keepAndSend(account({}), keep())));
    EXPECT_EQ(lastSent(), Json::array());
    EXPECT_EQ(kept, (std::vector<QStringList>{{}, {}}));
}

TEST_F(AccessCodeKeeping, AListTheServerDoesNotTakeStaysKeptAndIsReportedUnsent)
{
    const std::vector<std::pair<const char *, FolvanexServer::Fault>> faults{
        {"dropped", {.drop = true, .times = 2}}, // a dropped request is tried once more
        {"refused", {.status = 500, .times = 2}},
    };
    for (const auto &[name, fault] : faults) {
        SCOPED_TRACE(name);
        kept.clear();
        env.server.addFault(QStringLiteral("/api/modifyUser"), fault);
        EXPECT_FALSE(runTask(AccessCodes::keepAndSend(account({QStringLiteral("AB12")}), keep())));
        env.server.clearFaults();
        // Kept once, before sending; nothing replaces it.
        EXPECT_EQ(kept, (std::vector<QStringList>{{QStringLiteral("AB12")}}));
    }
}

TEST_F(AccessCodeKeeping, AnAnswerThatComesAfterAnotherSignInIsNotKept)
{
    const UserBean changed = account({QStringLiteral("AB12")});
    auto keepThenSwitch = [&](const UserBean &user) {
        keep()(user);
        // Somebody else signs in while the server is asked.
        env.core.signIn(env.otherId);
    };
    EXPECT_TRUE(runTask(AccessCodes::keepAndSend(changed, keepThenSwitch)));
    EXPECT_EQ(sends(), 1);
    EXPECT_EQ(kept.size(), 1u);
}
