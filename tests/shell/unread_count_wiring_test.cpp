#include "shell/shell_fixture.h"

#include "app/shell/wiring/messages_wiring.h"
#include "messages/messages_db.h"

#include <memory>

namespace {

// The menu's unread badge as the program wires it: messages.db opened by
// the start-up's wiring, the count merged from the server's inbox at
// start-up, after a sign-in and after a silent re-login, and 0 after a
// logout.
class UnreadCountWiring : public ShellTest {
protected:
    std::unique_ptr<MessagesDB> messages;
    int nextMessage = 1;

    void TearDown() override
    {
        QCoreApplication::processEvents();
        settleProgram();
        messages.reset();
        ShellTest::TearDown();
    }

    // The configuration made and wired as start-up does it: messages.db
    // before any user is restored.
    GlobalConfig &startWired()
    {
        ownedConfig = std::make_unique<GlobalConfig>();
        messages = MessagesWiring::open(*ownedConfig);
        ownedConfig->start();
        return start();
    }

    // An unread message on the server for the user.
    void unreadFor(const QString &userId)
    {
        const std::string id = "m" + std::to_string(nextMessage++);
        server.putMessage(Json{{"messageId", id},
                               {"title", "Hello " + id},
                               {"content", "body"},
                               {"senderId", "someone"},
                               {"senderUsername", "bob@example.com"},
                               {"createdAt", toStd(FolvanexServer::now())},
                               {"receivers", Json::array()},
                               {"recipientIds", Json::array({toStd(userId)})},
                               {"senderDeleted", false}});
    }
};

} // namespace

TEST_F(UnreadCountWiring, StartUpSignInReLoginAndLogoutSetTheBadge)
{
    const QString ann = storeSignedIn(QStringLiteral("ann@example.com"));
    const QString bob = server.addUser(QStringLiteral("bob@example.com"), QStringLiteral("pw"));
    unreadFor(ann);
    unreadFor(ann);
    unreadFor(bob);

    // Start-up restores Ann and counts her inbox.
    GlobalConfig &c = startWired();
    ASSERT_TRUE(waitUntil([&] { return c.user() && c.unreadMessageCount == 2; })) << c.unreadMessageCount;
    EXPECT_EQ(runTask(messages->getUnreadMessageCount(ann)), 2) << "merged into messages.db";

    // A silent re-login counts again: a message came meanwhile.
    unreadFor(ann);
    server.expireSessions();
    const int logins = server.requestCount(QStringLiteral("/api/login"));
    UserBean change;
    change.userName = QStringLiteral("ann@example.com");
    change.firstName = QStringLiteral("Anne");
    EXPECT_TRUE(runTask(api().modifyUser(change)));
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/login")), logins + 1);
    EXPECT_TRUE(waitUntil([&] { return c.unreadMessageCount == 3; })) << c.unreadMessageCount;

    // Logout: no badge.
    runTask(account().logout());
    EXPECT_EQ(c.unreadMessageCount, 0);

    // Another account signs in: its own count.
    ASSERT_EQ(signIn(QStringLiteral("bob@example.com")), 0);
    EXPECT_TRUE(waitUntil([&] { return c.user() && c.user()->userId == bob && c.unreadMessageCount == 1; }))
        << c.unreadMessageCount;
    runTask(account().logout());
    EXPECT_EQ(c.unreadMessageCount, 0);

    // And Ann again, with her three.
    ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
    EXPECT_TRUE(waitUntil([&] { return c.unreadMessageCount == 3; })) << c.unreadMessageCount;
}

// A silent re-login that fails leaves no count of the account behind.
TEST_F(UnreadCountWiring, AFailedReLoginClearsTheBadge)
{
    const QString ann = storeSignedIn(QStringLiteral("ann@example.com"));
    unreadFor(ann);
    GlobalConfig &c = startWired();
    ASSERT_TRUE(waitUntil([&] { return c.user() && c.unreadMessageCount == 1; })) << c.unreadMessageCount;
    server.expireSessions();
    runTask(store().setPassword(QStringLiteral("changed elsewhere"), ann));
    UserBean change;
    change.userName = QStringLiteral("ann@example.com");
    EXPECT_FALSE(runTask(api().modifyUser(change)));
    EXPECT_EQ(c.unreadMessageCount, 0);
}
