// The workgroup page's logic against the local server: one listing fetch
// at a time, replies of an earlier sign-in dropped, what a failed fetch
// keeps, which operations fetch again and which refresh the book list's
// tabs.

#include "workgroup_fixture.h"

#include "account/record_context.h"
#include "account/user_bean.h"

#include <QCoroTimer>

namespace {

using namespace WorkgroupFixture;

// Drives the model without a page: SetUp supplies the ports and the reaction to notifications, and
// the tests count the requests that reach the server.
class WorkgroupLogicTest : public WorkgroupServerTest {
protected:
    // Raised by the port below, so it counts how often the logic asks for the tabs, not what a
    // refresh does.
    int tabRefreshes = 0;
    std::unique_ptr<WorkgroupModel> model;

    void SetUp() override
    {
        // The core's signed-in user, as the program's wiring hands it.
        WorkgroupPorts ports;
        // Reads the user at each call and keeps no copy, so a sign-in made halfway through a test
        // is seen at once. It is empty both when nobody is signed in and when the user has no
        // name.
        ports.userName = []() -> std::optional<QString> {
            const std::optional<UserBean> user = RecordContext::signedInUser();
            return user ? user->userName : std::nullopt;
        };
        ports.userKey = [] { return RecordContext::signedInUserId(); };
        // Finishes without waiting for anything, so an operation that awaits it is not held up.
        ports.refreshTabs = [this]() -> QCoro::Task<> {
            ++tabRefreshes;
            co_return;
        };
        // The connection that follows turns a notification into a fetch. Without it notify() would
        // reach nobody here, and the tests that count listings would see none from it.
        model = std::make_unique<WorkgroupModel>(ports);
        // What the page does with every notification.
        QObject::connect(model.get(), &WorkgroupModel::changed, model.get(), [this] { model->logic().fetch(); });
    }
    void TearDown() override
    {
        // The connection made with the model as its context goes with it, while the server and the
        // counter still exist.
        model.reset();
    }

    WorkgroupLogic &logic() { return model->logic(); }
    // notify() returns while its fetch is still under way, so counts and lists are read after this
    // has run the logic to rest.
    void settle() { runTask(logic().settled()); }
    // Counts from the start of the test or from the last clearRequests().
    int listings() const { return server.requestCount(QStringLiteral("/api/listWorkgroup")); }
    // A group without an id appears as an empty string instead of being skipped, so the list is as
    // long as the model's.
    QStringList ownedIds() const
    {
        QStringList out;
        for (const ManagedUserGroup &g : model->ownedGroups)
            out << g.workgroupId.value_or(QString());
        return out;
    }
};

// Four notifications come in a row. The first starts a request, and the three that arrive
// meanwhile are met together by one more, so the server sees two listings and not four.
TEST_F(WorkgroupLogicTest, OneFetchInFlightAndOneMoreForWhatWasAskedMeanwhile)
{
    server.putWorkgroup(group("A", ann, Json::array()));
    model->tab = WorkgroupState::owned;
    FolvanexServer::Fault slow;
    // Holds the reply back for 200 ms, so the fetch is plainly still open when the later
    // notifications come.
    slow.delayMs = 200;
    server.addFault(QStringLiteral("/api/listWorkgroup"), slow);
    for (int i = 0; i < 4; ++i)
        model->notify();
    // Has to be asked before settle(), which would let the fetch end.
    EXPECT_TRUE(logic().fetching());
    settle();
    EXPECT_EQ(listings(), 2);
    EXPECT_EQ(ownedIds(), QStringList{"A"});
}

TEST_F(WorkgroupLogicTest, ReplyForAnEarlierSignInIsDroppedAndTheListFetchedForTheNewOne)
{
    server.putWorkgroup(group("A", ann, Json::array()));
    server.putWorkgroup(group("B", bob, Json::array()));
    model->tab = WorkgroupState::owned;
    // The switch is made by the server's own hook while the request waits, so the reply is certain
    // to belong to the earlier user.
    FolvanexServer::Fault switchUser;
    // While Ann's listing is on its way, Bob signs in.
    switchUser.whileWaiting = [this] { actAs(bob); };
    server.addFault(QStringLiteral("/api/listWorkgroup"), switchUser);
    model->notify();
    settle();
    // Had Ann's late reply been taken, "A" would stand here under Bob's sign-in.
    EXPECT_EQ(ownedIds(), QStringList{"B"});
    // The test notifies once, so the second request is the logic's own answer to the dropped
    // reply.
    EXPECT_EQ(listings(), 2);
}

// The two tabs treat a failure differently: the owned list is emptied, the joined list stays as it
// was. In both cases the failure text is set, and a later success clears it.
TEST_F(WorkgroupLogicTest, FailedOwnedFetchEmptiesFailedJoinedFetchKeepsBothAreShown)
{
    server.putWorkgroup(group("A", ann, Json::array({person(bob, "reader")})));
    server.putWorkgroup(group("B", bob, Json::array({person(ann, "reader", "inviting")})));
    FolvanexServer::Fault broken;
    broken.status = 500;

    model->tab = WorkgroupState::owned;
    model->notify();
    settle();
    // The list must hold something first, or its being empty after the failure would prove
    // nothing.
    ASSERT_EQ(ownedIds(), QStringList{"A"});
    server.addFault(QStringLiteral("/api/listWorkgroup"), broken);
    errors.clear();
    model->notify();
    settle();
    EXPECT_TRUE(model->ownedGroups.empty());
    EXPECT_FALSE(model->loadFailure.isEmpty());

    // Switching the tab fetches by itself; no notification is sent here. This fetch succeeds,
    // which also takes away the failure text of the owned tab.
    logic().setWorkgroupState(WorkgroupState::joined);
    settle();
    ASSERT_EQ(model->joinedUsers.size(), 1u);
    EXPECT_TRUE(model->loadFailure.isEmpty());
    server.addFault(QStringLiteral("/api/listWorkgroup"), broken);
    errors.clear();
    model->notify();
    settle();
    // The row from the last good listing is still there next to the message about the failed one.
    EXPECT_EQ(model->joinedUsers.size(), 1u);
    EXPECT_TRUE(model->loadFailure.startsWith(QStringLiteral("The workgroups could not be loaded: ")));
}

// On a dedicated server the owned tab sends no listing request at all, while the joined tab still
// does.
TEST_F(WorkgroupLogicTest, DedicatedServerOwnedTabFetchesNothing)
{
    model->isDedicatedServer = true;
    model->tab = WorkgroupState::owned;
    model->notify();
    settle();
    EXPECT_EQ(listings(), 0);
    logic().setWorkgroupState(WorkgroupState::joined);
    settle();
    // One in total, as the count was zero before the switch.
    EXPECT_EQ(listings(), 1);
}

// Runs a table of operations against the same starting group and compares three counts for each:
// its own request, the listings after it and the tab refreshes.
TEST_F(WorkgroupLogicTest, EachActionSendsItsRequestAndAtMostOneRefetch)
{
    const QString dan = QStringLiteral("dan@example.com");
    ids[dan] = server.addUser(dan, QStringLiteral("pw"));
    // Carries just the name and the group; the fields left unset show that these operations manage
    // without them, the role being passed separately.
    const auto member = [](const QString &name) {
        ManagedUser u;
        u.userName = name;
        u.workgroupId = QStringLiteral("A");
        return u;
    };
    // The path names the request that must arrive exactly once; the two numbers are the listings
    // and tab refreshes that must follow.
    struct Case {
        const char *path;
        std::function<void()> act;
        int refetches;
        int tabRefreshes;
    };
    const std::vector<Case> cases = {
        {"/api/addManagedUser", [&] { runTask(logic().addManagedUser(member(QStringLiteral("e@example.com")))); }, 1, 0},
        {"/api/approveManagedUserJoin", [&] { runTask(logic().approveJoin(member(dan))); }, 1, 0},
        {"/api/rejectManagedUserJoin", [&] { runTask(logic().rejectJoin(member(dan))); }, 1, 0},
        {"/api/deleteManagedUser", [&] { runTask(logic().deleteManagedUser(member(bob))); }, 1, 0},
        // A resend and a role change redraw the row alone.
        {"/api/modifyManagedUser", [&] { runTask(logic().resend(member(carl))); }, 0, 0},
        {"/api/modifyManagedUser", [&] { runTask(logic().setRole(member(bob), QStringLiteral("admin"))); }, 0, 0},
        {"/api/modifyWorkgroup", [&] {
             ManagedUserGroup g;
             g.workgroupId = QStringLiteral("A");
             g.isPublic = true;
             runTask(logic().modifyGroup(g));
         }, 1, 0},
        {"/api/createWorkgroupEx", [&] {
             ManagedUserGroup g;
             // A name of two blanks is still sent and listed again, so this operation does not
             // hold a blank name back.
             g.name = QStringLiteral("  ");
             runTask(logic().addWorkgroup(g));
         }, 1, 1},
        {"/api/deleteWorkgroup", [&] { runTask(logic().deleteGroup(QStringLiteral("A"))); }, 1, 1},
    };
    model->tab = WorkgroupState::owned;
    for (const Case &c : cases) {
        // Put again in every round, because earlier cases change it: the fourth removes Bob, whose
        // role the sixth sets.
        server.putWorkgroup(group("A", ann,
                                  Json::array({person(bob, "reader"), person(carl, "reader", "inviting"),
                                               person(dan, "reader", "joining")})));
        // Lets a fetch left from the previous round end before the counts are cleared, or it would
        // be charged to the next case.
        settle();
        server.clearRequests();
        tabRefreshes = 0;
        c.act();
        settle();
        // Two cases share the path for modifying a member; each still expects 1, as the counts
        // start from zero in every round.
        EXPECT_EQ(server.requestCount(QString::fromUtf8(c.path)), 1) << c.path;
        EXPECT_EQ(listings(), c.refetches) << c.path;
        EXPECT_EQ(tabRefreshes, c.tabRefreshes) << c.path;
    }
}

// These operations change which groups the user belongs to, so the tabs follow. Removing someone
// else from a group, as in the table above, leaves them alone.
TEST_F(WorkgroupLogicTest, JoiningLeavingAndAcceptingRefreshTheTabs)
{
    server.putWorkgroup(group("B", bob, Json::array({person(ann, "reader")}), true));
    server.putWorkgroup(group("C", carl, Json::array(), true));
    ManagedUser me;
    me.userName = ann;
    me.workgroupId = QStringLiteral("B");
    // The member to delete is the signed-in user, which makes this a leave and not a removal.
    EXPECT_TRUE(runTask(logic().deleteManagedUser(me)));
    EXPECT_EQ(tabRefreshes, 1);
    // The link is put together by hand, with the owner's name percent-encoded, so "@" travels as
    // "%40".
    EXPECT_TRUE(runTask(logic().joinWorkgroup(server.baseUrl() + QStringLiteral("/join/workgroup?id=C&name=")
                                              + QString::fromLatin1(QUrl::toPercentEncoding(carl)))));
    // The counter is not reset in this test: one from the leave, one from the join.
    EXPECT_EQ(tabRefreshes, 2);
    // A refused one does not.
    EXPECT_FALSE(runTask(logic().acceptInvitation(QStringLiteral("123456"))));
    EXPECT_EQ(tabRefreshes, 2);
    // The operations may have started fetches; they end here, before TearDown drops the model.
    settle();
}

} // namespace
