// Replies that arrive for an account after another one signed in (or after a
// logout) change nothing: the organisation, a profile edit, a password or
// access-code change, and at start-up the server check and the silent
// re-login of the restored account.

#include "shell_fixture.h"

#include <QRegularExpression>

#include <functional>

namespace {

const QString kAnn = QStringLiteral("ann@example.com");
const QString kBob = QStringLiteral("bob@example.com");
constexpr int kLate = 400; // milliseconds a delayed reply waits

} // namespace

class LateReplies : public ShellTest {
protected:
    QString ann;
    QString bob;

    void addAccounts(bool annStoredAsLast)
    {
        HttpService::useBookStore();
        ann = annStoredAsLast ? storeSignedIn(kAnn, QStringLiteral("password1"))
                              : server.addUser(kAnn, QStringLiteral("password1"));
        bob = server.addUser(kBob, QStringLiteral("password2"));
        server.editUser(kAnn, [](FolvanexServer::User &u) { u.orgId = QStringLiteral("org-ann"); });
        server.editUser(kBob, [](FolvanexServer::User &u) { u.orgId = QStringLiteral("org-bob"); });
    }

    std::optional<QString> signedIn() { return config().user() ? config().user()->userId : std::nullopt; }
    std::optional<QString> storedLastAccount()
    {
        const auto row = runTask(store().getConfig(QStringLiteral("coordinatorUserIdKey")));
        return row ? row->value : std::nullopt;
    }
    // The account the program's requests speak as now.
    std::optional<QString> sessionAccount()
    {
        const auto user = runTask(api().getUser());
        return user ? user->userId : std::nullopt;
    }
    void delay(const QString &path) { server.addFault(path, delayFault(kLate)); }
    // Waits until the server has been asked `path` more than `before` times.
    void waitForRequest(const QString &path, int before)
    {
        ASSERT_TRUE(waitUntil([&] { return server.requestCount(path) > before; })) << path.toStdString();
    }
};

TEST_F(LateReplies, TheFormerAccountsRepliesAfterASwitchChangeNothing)
{
    start();
    addAccounts(false);
    struct Case {
        const char *what;
        QString delayed;
        // Started as Ann, answered late.
        std::function<QCoro::Task<>()> act;
    };
    auto edit = [this]() -> QCoro::Task<> {
        UserBean edited = *config().user();
        edited.firstName = QStringLiteral("Annie");
        co_await account().modifyUser(edited);
    };
    auto newPassword = [this]() -> QCoro::Task<> {
        co_await account().changePassword(kAnn, QStringLiteral("password1"), QStringLiteral("password9"));
    };
    auto access = [this]() -> QCoro::Task<> { co_await account().changeAccess(); };
    auto tabs = [this]() -> QCoro::Task<> { co_await config().getTabs(); };
    server.putWorkgroup(Json{{"workgroupId", "WG-ANN"}, {"owner", {{"userName", toStd(kAnn)}}}, {"members", Json::array()}});
    const std::vector<Case> cases = {
        {"profile edit", QStringLiteral("/api/modifyUser"), edit},
        {"password change", QStringLiteral("/api/modifyUser"), newPassword},
        {"access codes", QStringLiteral("/api/modifyUser"), access},
        {"workgroup tabs", QStringLiteral("/api/listWorkgroup"), tabs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The password she signed in with last (the change below changes it).
        const QString stored = runTask(store().getPassword(ann));
        ASSERT_EQ(signIn(kAnn, stored.isEmpty() ? QStringLiteral("password1") : stored), 0);
        const int before = server.requestCount(c.delayed);
        delay(c.delayed);
        QCoro::Task<> late = c.act();
        waitForRequest(c.delayed, before);
        ASSERT_EQ(signIn(kBob, QStringLiteral("password2")), 0);
        runTask(std::move(late));
        QTest::qWait(50);

        EXPECT_EQ(signedIn(), bob);
        EXPECT_EQ(config().user()->firstName, QStringLiteral("Test"));
        EXPECT_EQ(storedLastAccount(), bob);
        EXPECT_EQ(sessionAccount(), bob);
        for (const ManagedUserGroup &tab : config().workgroupTabs)
            EXPECT_NE(tab.workgroupId, QStringLiteral("WG-ANN"));
        for (const ManagedUserGroup &tab : runTask(store().getTabs()))
            EXPECT_NE(tab.workgroupId, QStringLiteral("WG-ANN"));
    }
    // The password did change on the server: Ann's stored one follows it.
    EXPECT_EQ(runTask(store().getPassword(ann)), QStringLiteral("password9"));
}

TEST_F(LateReplies, TheFormerAccountsOrganisationIsNotShownAfterASwitch)
{
    start();
    addAccounts(false);
    delay(QStringLiteral("/api/getOrganization"));
    ASSERT_EQ(signIn(kAnn, QStringLiteral("password1")), 0);
    waitForRequest(QStringLiteral("/api/getOrganization"), 0);
    ASSERT_EQ(signIn(kBob, QStringLiteral("password2")), 0);
    // Bob's organisation comes at once, Ann's late.
    QTest::qWait(kLate + 600);
    ASSERT_EQ(server.requestCount(QStringLiteral("/api/getOrganization")), 2);
    ASSERT_TRUE(config().organization);
    EXPECT_EQ(config().organization->orgId, QStringLiteral("org-bob"));
}

// A slow start-up: the restored account's server check or silent re-login
// answers after the user signed in as someone else or signed out.
struct SlowStart {
    const char *what;
    QString delayed;
    bool thenBob; // else a logout
};

void PrintTo(const SlowStart &c, std::ostream *os) { *os << c.what; }

class SlowStartUp : public LateReplies, public ::testing::WithParamInterface<SlowStart> {};

TEST_P(SlowStartUp, WhatTheUserDidMeanwhileStands)
{
    const SlowStart c = GetParam();
    addAccounts(true);
    delay(c.delayed);
    start();
    waitForRequest(c.delayed, 0);
    ASSERT_EQ(signedIn(), ann);
    if (c.thenBob)
        ASSERT_EQ(signIn(kBob, QStringLiteral("password2")), 0);
    else
        runTask(account().logout());
    QTest::qWait(kLate + 600);

    const std::optional<QString> expected = c.thenBob ? std::optional<QString>(bob) : std::nullopt;
    EXPECT_EQ(signedIn(), expected);
    EXPECT_EQ(storedLastAccount(), expected);
    EXPECT_EQ(sessionAccount(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlowStartUp,
    ::testing::Values(SlowStart{"server check, then another account", QStringLiteral("/api/getUser"), true},
                      SlowStart{"server check, then logout", QStringLiteral("/api/getUser"), false},
                      SlowStart{"silent re-login, then another account", QStringLiteral("/api/login"), true},
                      SlowStart{"silent re-login, then logout", QStringLiteral("/api/login"), false}),
    [](const ::testing::TestParamInfo<SlowStart> &info) {
        QString name = QString::fromLatin1(info.param.what);
        name.remove(QRegularExpression(QStringLiteral("[^A-Za-z]")));
        return name.toStdString();
    });
