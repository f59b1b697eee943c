// The session's operations against a real books.db and the loopback server:
// the sign-in kept from the last run, the servers this machine knows, the
// workgroup tabs and the account's changes on the server.

#include "sync/sync_env.h"

#include "library/session_service.h"

namespace {

Json group(const QString &id, const QStringList &books, const QString &memberState = QString())
{
    Json g{{"owner", Json{{"userName", "own@example.com"}}}, {"workgroupId", toStd(id)}};
    Json list = Json::array();
    for (const QString &b : books)
        list.push_back(toStd(b));
    g["sharedBooks"] = list;
    if (!memberState.isEmpty())
        g["members"] = Json::array({Json{{"userName", "ann@example.com"}, {"state", toStd(memberState)}}});
    return g;
}

QStringList idsOf(const std::vector<ManagedUserGroup> &tabs)
{
    QStringList ids;
    for (const ManagedUserGroup &tab : tabs)
        ids << tab.workgroupId.value_or(QString());
    return ids;
}

// The workgroups the server lists: those the account owns, and those it was
// invited to or joined (listJoined).
struct Workgroups {
    Json own = Json::array();
    Json joined = Json::array();
    void install(FolvanexServer &server)
    {
        server.route(QStringLiteral("/api/listWorkgroup"), [this](const FolvanexServer::Request &r, const std::optional<QString> &) {
            return FolvanexServer::Reply::ok(r.json().value("listJoined", false) ? joined : own);
        });
    }
};

// Tab tables are named by the account's id, which the server issues as a
// UUID; the test server's are not, so the account here is named by one.
const QString annTabs = QStringLiteral("0a1b2c3d-0000-4000-8000-00000000000a");
const QString listPath = QStringLiteral("/api/listWorkgroup");

} // namespace

TEST(SessionService, TabsKeepTheStoredOrderAddNewOnesAndAreStored)
{
    SyncEnv env;
    env.core.userId = annTabs;
    Workgroups server;
    server.own = Json::array({group("A", {"a1", "a2", "a3"}), group("B", {"b1"})});
    server.joined = Json::array({group("J", {"j1"}, "accepted"), group("P", {"p1"}, "join-approved"),
                                 group("I", {"i1"}, "inviting"), group("A", {"a1"}, "accepted")});
    server.install(env.server);
    // Stored: B before A, A's books in the user's order, a workgroup since left.
    ManagedUserGroup b(QStringLiteral("own"), QStringLiteral("B"));
    b.sharedBooks = {"b1"};
    ManagedUserGroup a(QStringLiteral("own"), QStringLiteral("A"));
    a.sharedBooks = {"a2", "a1"};
    ManagedUserGroup gone(QStringLiteral("own"), QStringLiteral("gone"));
    runTask(SessionService::storeWorkgroupTabs({b, a, gone}));

    const auto tabs = runTask(SessionService::workgroupTabs(QStringLiteral("ann@example.com")));
    ASSERT_TRUE(tabs);
    // Only accepted or approved memberships count; the later listing of A
    // wins in A's place, and A's book new on the server comes first.
    EXPECT_EQ(idsOf(*tabs), (QStringList{"B", "A", "J", "P"}));
    EXPECT_EQ((*tabs)[1].sharedBooks, (QStringList{"a1"}));
    const auto stored = runTask(SQLIteService::getInstance().getTabs());
    EXPECT_EQ(idsOf(stored), idsOf(*tabs));

    server.own = Json::array({group("A", {"a1", "a2", "a3"}), group("B", {"b1"})});
    server.joined = Json::array();
    runTask(SessionService::storeWorkgroupTabs({b, a}));
    const auto reordered = runTask(SessionService::workgroupTabs(QStringLiteral("ann@example.com")));
    ASSERT_TRUE(reordered);
    EXPECT_EQ(idsOf(*reordered), (QStringList{"B", "A"}));
    EXPECT_EQ((*reordered)[1].sharedBooks, (QStringList{"a3", "a2", "a1"}));

    // No answer: the stored tabs, which stay as they were.
    FolvanexServer::Fault drop;
    drop.drop = true;
    drop.times = 4; // both listings, each resent once on a reused connection
    env.server.addFault(listPath, drop);
    server.own = Json::array();
    const auto offline = runTask(SessionService::workgroupTabs(QStringLiteral("ann@example.com")));
    ASSERT_TRUE(offline);
    EXPECT_EQ(idsOf(*offline), (QStringList{"B", "A"}));
    EXPECT_EQ(idsOf(runTask(SQLIteService::getInstance().getTabs())), (QStringList{"B", "A"}));
}

TEST(SessionService, TabsThatArriveForAnAccountNoLongerSignedInAreNeitherAnsweredNorStored)
{
    SyncEnv env;
    env.core.userId = annTabs;
    Workgroups server;
    server.own = Json::array({group("A", {"a1"})});
    server.install(env.server);
    ManagedUserGroup kept(QStringLiteral("own"), QStringLiteral("K"));
    runTask(SessionService::storeWorkgroupTabs({kept}));

    FolvanexServer::Fault slow;
    slow.delayMs = 300;
    env.server.addFault(listPath, slow);
    std::optional<std::optional<std::vector<ManagedUserGroup>>> answer;
    auto ask = [](std::optional<std::optional<std::vector<ManagedUserGroup>>> *out) -> QCoro::Task<> {
        *out = co_await SessionService::workgroupTabs(QStringLiteral("ann@example.com"));
    }(&answer);
    ASSERT_TRUE(waitUntil([&] { return env.server.requestCount(listPath) >= 1; }));
    // Ann signs out while the listing is on its way.
    env.core.signOut();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 10000));
    EXPECT_FALSE(answer->has_value());
    env.core.userId = annTabs;
    EXPECT_EQ(idsOf(runTask(SQLIteService::getInstance().getTabs())), QStringList{"K"});
}

TEST(SessionService, TheStoredSignInAndTheServersThisMachineKnows)
{
    SyncEnv env;
    SQLIteService &store = SQLIteService::getInstance();
    runTask(store.deleteCoordinatorUserId());
    runTask(store.deleteCoordinatorUrl());
    EXPECT_FALSE(runTask(SessionService::hasStoredSignIn()));
    EXPECT_FALSE(runTask(SessionService::storedSignIn()).userId);

    UserBean bob;
    bob.userId = env.otherId;
    bob.userName = QStringLiteral("bob@example.com");
    bob.url = QStringLiteral("https://Other.Example:8443/app");
    runTask(SessionService::storeUser(bob));
    runTask(store.setCoordinatorUserId(env.otherId));
    runTask(store.setCoordinatorUrl(QStringLiteral("https://stored.example")));
    EXPECT_TRUE(runTask(SessionService::hasStoredSignIn()));
    const SessionService::StoredSignIn signIn = runTask(SessionService::storedSignIn());
    EXPECT_EQ(signIn.userId, env.otherId);
    EXPECT_EQ(signIn.serverUrl, "https://stored.example");
    ASSERT_TRUE(signIn.user);
    EXPECT_EQ(signIn.user->userName, "bob@example.com");
    QStringList known;
    for (const UserBean &user : runTask(SessionService::knownUsers()))
        known << user.userId.value_or(QString());
    EXPECT_TRUE(known.contains(env.otherId));

    struct Case {
        QString host;
        bool known;
    };
    const Case cases[] = {
        {QUrl(env.server.baseUrl()).host(), true}, // the default server
        {QStringLiteral("stored.example"), true},
        {QStringLiteral("OTHER.example"), true}, // an account's server, in any case
        {QStringLiteral("elsewhere.example"), false},
        {QString(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(runTask(SessionService::isKnownServerHost(c.host)), c.known) << c.host.toStdString();

    // A stored id whose row is gone names nobody.
    runTask(store.setCoordinatorUserId(QStringLiteral("no-such-account")));
    const SessionService::StoredSignIn orphan = runTask(SessionService::storedSignIn());
    EXPECT_EQ(orphan.userId, "no-such-account");
    EXPECT_FALSE(orphan.user);
}

TEST(SessionService, AnAccessCodeIsAddedOnlyWhenTheServerTookIt)
{
    SyncEnv env;
    UserBean ann;
    ann.userId = env.userId;
    ann.userName = QStringLiteral("ann@example.com");
    ann.accessCodes = QStringList{QStringLiteral("OLD")};
    const QString path = QStringLiteral("/api/modifyUser");

    const std::optional<UserBean> added = runTask(SessionService::addAccessCode(ann, QStringLiteral("NEW-1")));
    ASSERT_TRUE(added);
    ASSERT_TRUE(added->accessCodes);
    EXPECT_TRUE(added->accessCodes->contains(QStringLiteral("NEW-1")));
    EXPECT_TRUE(added->accessCodes->contains(QStringLiteral("OLD")));
    // Only the name and the codes are sent: nothing else of the account changes.
    const Json sent = env.server.lastRequest(path)->json();
    EXPECT_EQ(sent.value("userName", std::string()), "ann@example.com");
    EXPECT_TRUE(sent.contains("accessCodes"));
    EXPECT_FALSE(sent.contains("firstName"));

    FolvanexServer::Fault refused;
    refused.status = 500;
    env.server.addFault(path, refused);
    EXPECT_FALSE(runTask(SessionService::addAccessCode(ann, QStringLiteral("NEW-2"))));
}
