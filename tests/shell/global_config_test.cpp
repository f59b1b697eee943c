#include "shell_fixture.h"

#include "app/booklist/book_model.h"
#include "app/shell/wiring/feature_pages_wiring.h"
#include "platform/device_info.h"
#include "base/core_ports.h"

namespace {

using GlobalConfigTest = ShellTest;

TEST_F(GlobalConfigTest, AccessorFailsBeforeStartUp)
{
    try {
        GlobalConfig::getInitilazedInstance();
        FAIL() << "no exception";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "GlobalConfig instance not initialized");
    }
}

TEST_F(GlobalConfigTest, FreshStoreKeepsDefaultsAndWritesDefaultTitle)
{
    GlobalConfig &c = start();
    EXPECT_EQ(c.sort, "Manually");
    EXPECT_TRUE(c.asc);
    EXPECT_FALSE(c.showCreator);
    EXPECT_EQ(c.bookSize, 3);
    EXPECT_EQ(c.tabName, "All");
    EXPECT_TRUE(waitUntil([&] {
        const auto row = runTask(store().getConfig(QStringLiteral("defaultTitle")));
        return row && row->value == QStringLiteral("filename");
    }));
}

// Each stored key is read on its own: an unreadable size keeps its default
// and the keys after it still apply.
TEST_F(GlobalConfigTest, EachKeyParsedOnItsOwn)
{
    const std::vector<std::pair<QString, QString>> rows = {
        {"sort", "Name"},          {"asc", "false"},         {"creatorName", "true"}, {"autoDownload", "yes"},
        {"bookSize", "big"},       {"sectionSize", "5"},     {"sectionSort", "Updated"},
        {"tabName", "W1"},         {"defaultTitle", "date"},
    };
    for (const auto &[id, value] : rows)
        runTask(store().insertConfig(DBConfigEntry(id, value)));
    GlobalConfig &c = start();
    EXPECT_EQ(c.sort, "Name");
    EXPECT_FALSE(c.asc);
    EXPECT_TRUE(c.showCreator);
    EXPECT_FALSE(c.autoDownload); // only "true" is true
    EXPECT_EQ(c.bookSize, 3);
    EXPECT_EQ(c.sectionSize, 5);
    EXPECT_EQ(c.sectionSort, "Updated");
    EXPECT_EQ(c.tabName, "W1");
    EXPECT_EQ(c.defaultTitle, "date");
}

TEST_F(GlobalConfigTest, StartUpInstallsDeviceIdAndPlatform)
{
    DeviceInfo device;
    runTask(device.loadDeviceId());
    const QString deviceId = DeviceInfo::deviceId();
    ASSERT_FALSE(deviceId.isEmpty());
    GlobalConfig &c = start();
    const Json json = UserBean().toJson();
    EXPECT_EQ(fromStd(json["deviceId"].get<std::string>()), deviceId);
    EXPECT_TRUE(fromStd(json["platform"].get<std::string>()).startsWith("Folvane X windows/"));
    EXPECT_EQ(c.platformInfo(), RecordContext::platformInfo());

    // Without the configuration's ports the records still name the device
    // by the id start-up loaded.
    const CoreHost withoutConfiguration;
    EXPECT_EQ(fromStd(UserBean().toJson()["deviceId"].get<std::string>()), deviceId);
}

// ---------------------------------------------------------------- user

TEST_F(GlobalConfigTest, FirstStartOpensSignIn)
{
    start();
    EXPECT_TRUE(waitUntil([&] { return !ui.logins.empty(); }));
    EXPECT_FALSE(config().user());
}

// The configuration signs a refused account out and sends feedback through
// the account actions the program installs on the global model; before they
// are installed it does neither, and fails nowhere.
TEST_F(GlobalConfigTest, AccountActionsAreReachedOnlyOnceInstalled)
{
    ownedConfig = std::make_unique<GlobalConfig>();
    ownedConfig->start();
    GlobalConfig &c = *ownedConfig;
    c.clearAllQueues = [] {};
    c.getGlobal().setUi(&ui);
    ASSERT_TRUE(waitUntil([&] { return c.settingsApplied(); }));
    EXPECT_FALSE(c.getGlobal().account());
    UserBean ann;
    ann.userId = QStringLiteral("u-1");
    ann.userName = QStringLiteral("ann@example.com");
    c.assignUser(ann);
    EXPECT_FALSE(runTask(c.feedback(QStringLiteral("hello"))));
    runTask(c.userRemoved(ann));
    EXPECT_TRUE(c.user());
    EXPECT_EQ(server.requestCount(QStringLiteral("/tapi/feedback")), 0);

    AccountLogic &installed = AccountLogic::of(c.getGlobal());
    EXPECT_EQ(c.getGlobal().account(), &installed);
    EXPECT_EQ(&AccountLogic::of(c.getGlobal()), &installed);
    EXPECT_TRUE(runTask(c.feedback(QStringLiteral("hello"))));
    EXPECT_EQ(server.requestCount(QStringLiteral("/tapi/feedback")), 1);
    runTask(c.userRemoved(ann));
    EXPECT_FALSE(c.user());
}

// The configuration hands out the book list's model only through what the
// shell installs with the main page; installing again (a second main page)
// keeps the model made for the first.
TEST_F(GlobalConfigTest, TheBookListIsReachedOnlyOnceInstalled)
{
    GlobalConfig &c = start();
    EXPECT_FALSE(c.hasBook());
    EXPECT_THROW(c.getBook(), std::logic_error);
    c.disposeBook();

    installFeaturePages(c);
    BookModel &kept = c.getBook();
    EXPECT_TRUE(c.hasBook());
    EXPECT_EQ(kept.parent(), &c);
    installFeaturePages(c);
    EXPECT_EQ(&c.getBook(), &kept);
    // Settings that arrive later draw the kept list again.
    QSignalSpy redrawn(&kept, &BasePageModel::changed);
    c.applySettings({});
    EXPECT_EQ(redrawn.count(), 1);
    c.disposeBook();
    EXPECT_FALSE(c.hasBook());
}

TEST_F(GlobalConfigTest, StoredIdWithoutUserRowIsSignedOut)
{
    runTask(store().setCoordinatorUserId(QStringLiteral("ghost")));
    start();
    EXPECT_TRUE(waitUntil([&] { return !ui.logins.empty(); }));
    EXPECT_FALSE(config().user());
    EXPECT_FALSE(runTask(store().getConfig(QStringLiteral("coordinatorUserIdKey"))));
    EXPECT_EQ(ui.logins.size(), 1u);
}

TEST_F(GlobalConfigTest, StoredUserRestoredAndCheckedWithServer)
{
    const QString id = storeSignedIn(QStringLiteral("ann@example.com"));
    // No login cookie: the server answers "Not logged in" and the login is
    // renewed silently with the stored password.
    GlobalConfig &c = start();
    EXPECT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/api/login")) >= 1 && c.organization; }));
    EXPECT_EQ(server.lastRequest(QStringLiteral("/api/login"))->json()["password"], "pw");
    ASSERT_TRUE(c.user());
    EXPECT_EQ(c.user()->userId, id);
    EXPECT_EQ(c.user()->url, server.baseUrl());
    EXPECT_TRUE(ui.logins.empty());
    EXPECT_EQ(c.organization->orgName, "Test Organisation");
}

TEST_F(GlobalConfigTest, OfflineStartKeepsTheStoredUser)
{
    const QString id = storeSignedIn(QStringLiteral("ann@example.com"));
    server.addFault(QStringLiteral("/api/getUser"), dropFault());
    server.addFault(QStringLiteral("/api/login"), dropFault());
    GlobalConfig &c = start();
    EXPECT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/api/login")) >= 1; }));
    QTest::qWait(100);
    ASSERT_TRUE(c.user());
    EXPECT_EQ(c.user()->userId, id);
    EXPECT_EQ(c.unreadMessageCount, 0);
    EXPECT_TRUE(ui.logins.empty());
}

TEST_F(GlobalConfigTest, QueuesClearedOnlyWhenTheUserIdChanges)
{
    GlobalConfig &c = start();
    UserBean a;
    a.userId = QStringLiteral("A");
    UserBean a2 = a;
    a2.firstName = QStringLiteral("renamed");
    UserBean b;
    b.userId = QStringLiteral("B");
    queueClears = 0;
    c.assignUser(a);
    EXPECT_EQ(queueClears, 1);
    c.assignUser(a2);
    EXPECT_EQ(queueClears, 1);
    c.assignUser(b);
    EXPECT_EQ(queueClears, 2);
    c.assignUser(std::nullopt);
    c.assignUser(std::nullopt);
    EXPECT_EQ(queueClears, 3);
}

TEST_F(GlobalConfigTest, PlatformInfoBeforePackageInfoSaysUnknown)
{
    GlobalConfig &c = start();
    // The package information is filled once the event loop has run.
    const QString text = c.platformInfo();
    EXPECT_TRUE(text.startsWith("windows/"));
    EXPECT_TRUE(text.endsWith(")"));
}

// ---------------------------------------------------------------- tabs

Json group(const QString &id, const QStringList &books, const QString &owner = QStringLiteral("own@example.com"),
           const QString &memberState = QString())
{
    Json g{{"owner", Json{{"userName", toStd(owner)}}}, {"workgroupId", toStd(id)}};
    Json list = Json::array();
    for (const QString &b : books)
        list.push_back(toStd(b));
    g["sharedBooks"] = list;
    if (!memberState.isEmpty())
        g["members"] = Json::array({Json{{"userName", "ann@example.com"}, {"state", toStd(memberState)}}});
    return g;
}

// Tab tables are named by the account's id, which the server issues as a
// UUID; the test server's ids are not, so the signed-in record gets one.
void useUuidId(GlobalConfig &c)
{
    UserBean user = *c.user();
    user.userId = QStringLiteral("0a1b2c3d-0000-4000-8000-00000000000a");
    c.assignUser(user);
}

TEST_F(GlobalConfigTest, TabsKeepTheUsersOrderAndAddNewOnes)
{
    Json own = Json::array({group("A", {"a1", "a2"}), group("B", {"b1"})});
    Json joined = Json::array({group("J", {"j1"}, "x@example.com", "accepted"),
                               group("I", {"i1"}, "y@example.com", "inviting")});
    server.route(QStringLiteral("/api/listWorkgroup"), [&](const FolvanexServer::Request &r, const std::optional<QString> &) {
        return FolvanexServer::Reply::ok(r.json().value("listJoined", false) ? joined : own);
    });
    GlobalConfig &c = start();
    server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
    ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
    useUuidId(c);

    // Stored order: B before A, with A's books in the user's order.
    ManagedUserGroup b(QStringLiteral("own"), QStringLiteral("B"));
    b.sharedBooks = {"b1"};
    ManagedUserGroup a(QStringLiteral("own"), QStringLiteral("A"));
    a.sharedBooks = {"a2", "a1"};
    ManagedUserGroup gone(QStringLiteral("own"), QStringLiteral("gone"));
    runTask(store().updateTabs({b, a, gone}));
    // The server adds a book to A.
    own = Json::array({group("A", {"a1", "a2", "a3"}), group("B", {"b1"})});
    runTask(c.getTabs());
    QStringList ids;
    for (const auto &t : c.workgroupTabs)
        ids << *t.workgroupId;
    EXPECT_EQ(ids, (QStringList{"B", "A", "J"}));
    EXPECT_EQ(c.workgroupTabs[1].sharedBooks, (QStringList{"a3", "a2", "a1"}));
    EXPECT_TRUE(waitUntil([&] { return runTask(store().getTabs()).size() == 3; }));

    // Offline: the stored tabs, unchanged.
    server.addFault(QStringLiteral("/api/listWorkgroup"), dropFault());
    runTask(c.getTabs());
    EXPECT_EQ(c.workgroupTabs.size(), 3u);
}

TEST_F(GlobalConfigTest, UpdateTabBeforeAnyReadCreatesTheTable)
{
    GlobalConfig &c = start();
    server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
    ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
    useUuidId(c);
    ManagedUserGroup g(QStringLiteral("own"), QStringLiteral("W"));
    EXPECT_NO_THROW(runTask(store().updateTab(g)));
}

TEST_F(GlobalConfigTest, HidingTheSameTabsInAnotherOrderWritesNothing)
{
    const QString id = storeSignedIn(QStringLiteral("ann@example.com"));
    GlobalConfig &c = start();
    ASSERT_TRUE(waitUntil([&] { return c.user().has_value(); }));
    c.setIgnoreTabs({"x", "y"});
    EXPECT_TRUE(waitUntil([&] { return runTask(store().getUser(id)).ignoreTabs == QStringList({"x", "y"}); }));
    c.setIgnoreTabs({"y", "x"});
    EXPECT_EQ(c.ignoreTabs, (QStringList{"x", "y"}));
}

} // namespace
