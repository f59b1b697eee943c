// The workgroup requests against the local server: what they send, what
// the server keeps, and the standing the server checks for each of them
// (a forged request from a row the viewer may not act on is refused).

#include "workgroup_fixture.h"

#include <QUrl>

#include "net/http_service.h"
#include "net/records/workgroup_join_link.h"

namespace {

using namespace WorkgroupFixture;

using Workgroups = WorkgroupServerTest;

// Fills only the two fields that identify a membership row; everything else stays at its default,
// so a test that needs more, such as a role, sets it on the returned value.
ManagedUser member(const QString &userName, const QString &workgroupId)
{
    ManagedUser u;
    u.userName = userName;
    u.workgroupId = workgroupId;
    return u;
}

// Runs a second live server, so a link that was wrongly followed would show up in that server's
// request log instead of failing unseen on a dead address.
TEST_F(Workgroups, JoinLinkToAnotherHostIsNeverRequested)
{
    FolvanexServer other;
    ASSERT_TRUE(other.start());
    // The first link is well formed in every part, so its host is the only ground for refusing it.
    const QStringList links = {
        WorkgroupJoinLink::compose(other.baseUrl(), QStringLiteral("G"), bob),
        // The same port under another name is another host.
        QString(server.baseUrl()).replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"))
            + QStringLiteral("/join/workgroup?id=G&name=x"),
    };
    for (const QString &link : links) {
        // The list of messages grows across calls, so it is emptied for each link to make the
        // count of one apply to that link alone.
        errors.clear();
        EXPECT_FALSE(runTask(ApiService::_getInstance().joinWorkgroup(link))) << link.toStdString();
        EXPECT_EQ(errors.size(), 1) << "the refusal is shown";
    }
    // The foreign server must have seen no request on any route, while on the local one only the
    // join route is counted.
    EXPECT_EQ(other.requests().size(), 0);
    EXPECT_EQ(server.requestCount(QStringLiteral("/join/workgroup")), 0);
}

TEST_F(Workgroups, JoinRequestGoesOnlyToTheJoinRouteOfThisServer)
{
    // The workgroup is open and owned by Bob, and the nested path below carries its real id and
    // owner. A client that looked only at the end of the path would therefore be sending a
    // plausible join.
    server.putWorkgroup(group("OPEN", bob, Json::array(), true));
    // Texts that are not join links: refused with one message, nothing sent.
    const QStringList notLinks = {
        server.baseUrl() + QStringLiteral("/api/deleteAccount"),
        server.baseUrl() + QStringLiteral("/api/removeAccessCode?code=X"),
        server.baseUrl() + QStringLiteral("/join/workgroup?name=x"),
        // A path that only ends in the join route is another route.
        server.baseUrl() + QStringLiteral("/api/deleteAccount/join/workgroup?id=OPEN&name=")
            + QString::fromLatin1(QUrl::toPercentEncoding(bob)),
        QStringLiteral("just some words"),
    };
    // The log is compared with a starting size rather than with zero, so requests made earlier do
    // not matter and a stray one on any route is caught.
    const int before = server.requests().size();
    for (const QString &text : notLinks) {
        errors.clear();
        EXPECT_FALSE(runTask(ApiService::_getInstance().joinWorkgroup(text))) << text.toStdString();
        EXPECT_EQ(errors, QStringList{QStringLiteral("This is not a workgroup link.")}) << text.toStdString();
    }
    EXPECT_EQ(server.requests().size(), before);

    // The join route itself goes out with its id and name only.
    const QString link = server.baseUrl() + QStringLiteral("/join/workgroup?id=OPEN&name=")
        + QString::fromLatin1(QUrl::toPercentEncoding(bob)) + QStringLiteral("&extra=1");
    EXPECT_TRUE(runTask(ApiService::_getInstance().joinWorkgroup(link)));
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/deleteAccount")), 0);
    // Exactly one request more than at the start: the accepted link causes the join and nothing
    // beside it.
    EXPECT_EQ(server.requests().size(), before + 1);
    const auto sent = server.lastRequest(QStringLiteral("/join/workgroup"));
    ASSERT_TRUE(sent);
    EXPECT_EQ(stateOf("OPEN", ann), QStringLiteral("joining"));
}

// Sent raw, the name would be cut at the ampersand and its plus read as a space, so the server
// would see "o w" as the owner. That is the wrong name tried at the end, which shows that the
// server does compare the owner.
TEST_F(Workgroups, JoinLinkWithEncodedOwnerAsksToJoinAnOpenWorkgroup)
{
    // An owner name that would break an unencoded query.
    const QString odd = QStringLiteral("o+w&ner@example.com");
    ids[odd] = server.addUser(odd, QStringLiteral("pw"), QStringLiteral("Odd"), QStringLiteral("One"));
    // The two workgroups differ only in the last argument, which decides whether strangers may ask
    // to join.
    server.putWorkgroup(group("OPEN", odd, Json::array(), true));
    server.putWorkgroup(group("SHUT", odd, Json::array(), false));

    const QString open = WorkgroupJoinLink::compose(server.baseUrl(), QStringLiteral("OPEN"), odd);
    EXPECT_TRUE(runTask(ApiService::_getInstance().joinWorkgroup(open)));
    EXPECT_EQ(stateOf("OPEN", ann), QStringLiteral("joining"));
    // The session went with it: the join is Ann's.
    EXPECT_FALSE(server.lastRequest(QStringLiteral("/join/workgroup"))->header("Cookie").isEmpty());

    // Asked again, closed, or a wrong owner name: refused with the server's
    // words.
    errors.clear();
    // Ann's row is already "joining" from the first request, so the same link no longer succeeds.
    EXPECT_FALSE(runTask(ApiService::_getInstance().joinWorkgroup(open)));
    EXPECT_FALSE(runTask(ApiService::_getInstance().joinWorkgroup(
        WorkgroupJoinLink::compose(server.baseUrl(), QStringLiteral("SHUT"), odd))));
    EXPECT_FALSE(runTask(ApiService::_getInstance().joinWorkgroup(
        WorkgroupJoinLink::compose(server.baseUrl(), QStringLiteral("OPEN"), QStringLiteral("o w")))));
    // One message for each of the three refusals, since the list was emptied just before them.
    EXPECT_EQ(errors.size(), 3);
    // An empty state means that Ann has no row in the workgroup: the refused request left none
    // behind.
    EXPECT_EQ(stateOf("SHUT", ann), QString());
}

// Follows one invitation through both sessions: Ann sends it, the code is read from the captured
// mail, and Carl accepts with it.
TEST_F(Workgroups, InvitationGoesByMailAndIsAcceptedWithItsCode)
{
    QStringList mails;
    // Each mail is kept as "address|text". The callback holds a reference to the local list, so
    // mail must not be sent after this test body ends.
    server.setMailer([&mails](const QString &to, const QString &text) { mails << to + QLatin1Char('|') + text; });
    server.putWorkgroup(group("G", ann, Json::array({person(bob, "editor")})));

    // The body is the member's JSON: its name, the workgroup and the language.
    const auto added = runTask(ApiService::_getInstance().addManagedUser(member(carl, QStringLiteral("G"))));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->state, QStringLiteral("inviting"));
    const Json body = server.lastRequest(QStringLiteral("/api/addManagedUser"))->json();
    EXPECT_EQ(body["userName"], carl.toStdString());
    EXPECT_EQ(body["workgroupId"], "G");
    EXPECT_TRUE(body.contains("language"));
    // Stops the test here if no mail came, because the next step reads the first entry.
    ASSERT_EQ(mails.size(), 1);
    // The code is taken as whatever follows the last space, so the mail text has to end with the
    // code, without a closing full stop or trailing space.
    const QString code = mails[0].section(QLatin1Char(' '), -1);
    // The code never shows in a listing.
    actAs(carl);
    // The listing is fetched as raw JSON instead of through ApiService, so that fields its types
    // do not carry can be searched too.
    HttpPostOptions quiet;
    quiet.loading = false;
    const Json listing = runTask(HttpService::httpPost(server.url(QStringLiteral("/api/listWorkgroup")),
                                                       QStringLiteral(R"({"listUsers":true,"listJoined":true})"), quiet));
    ASSERT_EQ(listing.value("code", 0), 200);
    // Searching the dumped text finds the code under any key and at any depth.
    EXPECT_FALSE(QString::fromStdString(listing.dump()).contains(code));
    // Carl's name must be there, or the missing code would prove nothing: an empty listing would
    // pass as well.
    EXPECT_TRUE(QString::fromStdString(listing.dump()).contains(carl));

    // A wrong code is refused and shown; the right one makes Carl a member.
    errors.clear();
    // Tries 000000 unless that happens to be the real code, and then 111111, so the code sent here
    // is wrong on every run.
    EXPECT_FALSE(runTask(ApiService::_getInstance().acceptInvitation(QStringLiteral("000000") == code
                                                                          ? QStringLiteral("111111")
                                                                          : QStringLiteral("000000"))));
    EXPECT_EQ(errors, QStringList{"Invalid invitation code"});
    // Only the code is passed, with no workgroup id, so the server has to find the row from the
    // code and the session.
    EXPECT_TRUE(runTask(ApiService::_getInstance().acceptInvitation(code)));
    EXPECT_EQ(stateOf("G", carl), QStringLiteral("accepted"));
    // Used once.
    EXPECT_FALSE(runTask(ApiService::_getInstance().acceptInvitation(code)));

    // An address the server cannot take is refused, nothing added.
    actAs(ann);
    errors.clear();
    EXPECT_FALSE(runTask(ApiService::_getInstance().addManagedUser(member(QStringLiteral(" not mail "), "G"))));
    EXPECT_EQ(errors.size(), 1);
}

// Ann holds two pending invitations, so a refusal that ignored the workgroup id would show as a
// changed state in C.
TEST_F(Workgroups, DecliningNamesTheWorkgroupAndLeavesTheOtherInvitations)
{
    server.putWorkgroup(group("B", bob, Json::array({person(ann, "reader", "inviting")})));
    server.putWorkgroup(group("C", carl, Json::array({person(ann, "reader", "inviting")})));
    EXPECT_TRUE(runTask(ApiService::_getInstance().rejectInvitation(QStringLiteral("B"))));
    EXPECT_EQ(stateOf("B", ann), QStringLiteral("rejected"));
    EXPECT_EQ(stateOf("C", ann), QStringLiteral("inviting"));
    // The row is now "rejected" and no longer "inviting", so there is nothing left to decline.
    EXPECT_FALSE(runTask(ApiService::_getInstance().rejectInvitation(QStringLiteral("B"))));
}

TEST_F(Workgroups, EveryChangeNeedsTheCallersStanding)
{
    // Bob owns G; Carl is an admin in it; Ann is a plain member; Dan asked
    // to join.
    const QString dan = QStringLiteral("dan@example.com");
    ids[dan] = server.addUser(dan, QStringLiteral("pw"));
    // Puts the same starting rows back under the same id, whatever the previous case did to them.
    const auto reset = [&] {
        server.putWorkgroup(group("G", bob,
                                  Json::array({person(carl, "admin"), person(ann, "reader"),
                                               person(dan, "reader", "joining")})));
    };
    auto &api = ApiService::_getInstance();
    struct Case {
        const char *what;
        QString caller;
        // The call is wrapped so that it runs only after the rows are reset and the caller is
        // switched; building the table sends nothing.
        std::function<bool()> request; // true when the server took it
        bool allowed;
    };
    // The caller is not part of this request: the server must judge it by the session that is
    // active when the case runs.
    const auto role = [&](const QString &who, const char *r) {
        ManagedUser u = member(who, "G");
        u.role = QString::fromUtf8(r);
        return runTask(api.modifyManagedUser(u)).has_value();
    };
    // The API calls report success in different forms (an optional, a bool, a result with ok()),
    // and each entry reduces its own to a bool.
    const std::vector<Case> cases = {
        {"member invites", ann, [&] { return runTask(api.addManagedUser(member("e@example.com", "G"))).has_value(); }, false},
        {"admin invites", carl, [&] { return runTask(api.addManagedUser(member("e@example.com", "G"))).has_value(); }, true},
        {"member removes another", ann, [&] { return runTask(api.deleteManagedUser(member(carl, "G"))); }, false},
        {"member leaves", ann, [&] { return runTask(api.deleteManagedUser(member(ann, "G"))); }, true},
        {"admin removes a member", carl, [&] { return runTask(api.deleteManagedUser(member(ann, "G"))); }, true},
        {"owner cannot be removed", carl, [&] { return runTask(api.deleteManagedUser(member(bob, "G"))); }, false},
        {"member approves a join", ann, [&] { return runTask(api.approveManagedUserJoin(member(dan, "G"))).has_value(); }, false},
        {"admin approves a join", carl, [&] { return runTask(api.approveManagedUserJoin(member(dan, "G"))).has_value(); }, true},
        {"member refuses a join", ann, [&] { return runTask(api.rejectManagedUserJoin(member(dan, "G"))).has_value(); }, false},
        {"member changes a role", ann, [&] { return role(ann, "editor"); }, false},
        {"admin makes an admin", carl, [&] { return role(ann, "admin"); }, false},
        {"admin changes a member's privilege", carl, [&] { return role(ann, "editor"); }, true},
        {"owner makes an admin", bob, [&] { return role(ann, "admin"); }, true},
        {"nobody makes an owner", bob, [&] { return role(ann, "owner"); }, false},
        {"member deletes the workgroup", ann, [&] {
             ManagedUserGroup g;
             g.workgroupId = QStringLiteral("G");
             return runTask(api.deleteWorkgroup(g)).ok();
         }, false},
        {"admin opens the workgroup", carl, [&] {
             // An admin's standing covers members, not the workgroup itself: Carl may invite,
             // remove and approve, but not change this setting.
             ManagedUserGroup g;
             g.workgroupId = QStringLiteral("G");
             g.isPublic = true;
             return runTask(api.modifyWorkgroup(g)).ok();
         }, false},
    };
    for (const Case &c : cases) {
        // Without this the cases would depend on their order: once "member leaves" has removed
        // Ann, "admin removes a member" would find no row to remove.
        reset();
        // Taken after the reset and before the request, so any difference comes from the request
        // alone.
        const Json before = storedGroup("G");
        actAs(c.caller);
        EXPECT_EQ(c.request(), c.allowed) << c.what;
        // The answer alone is not enough: a server could refuse and still write, or accept and do
        // nothing. Allowed cases must therefore ask for a real change, as in turning Ann from
        // reader to editor.
        if (!c.allowed)
            EXPECT_EQ(storedGroup("G"), before) << c.what << ": a refused request changes nothing";
        else
            EXPECT_NE(storedGroup("G"), before) << c.what;
    }
}

TEST_F(Workgroups, ListingPutsTheOwnerAmongTheMembers)
{
    // Only Bob is stored as a member, yet the listing must hold two people: the owner is added by
    // the server and comes first.
    server.putWorkgroup(group("G", ann, Json::array({person(bob, "editor")})));
    const auto owned = runTask(ApiService::_getInstance().getManagedUserGroups(true, false, false, false));
    ASSERT_TRUE(owned && owned->size() == 1u);
    ASSERT_EQ(owned->front().members.size(), 2u);
    EXPECT_EQ(owned->front().members[0].userName, ann);
    EXPECT_EQ(owned->front().members[0].role, QStringLiteral("owner"));
}

// Three workgroups separate the two conditions for the owned list, being an admin and having
// accepted: Bob meets both in G, only the first in H and only the second in K.
TEST_F(Workgroups, AnAdministratorsGroupsAreOwnedNotJoined)
{
    // Bob administers G; in H his administration is still an invitation.
    server.putWorkgroup(group("G", ann, Json::array({person(bob, "admin"), person(carl, "reader")})));
    server.putWorkgroup(group("H", carl, Json::array({person(bob, "admin", "inviting")})));
    server.putWorkgroup(group("K", carl, Json::array({person(bob, "editor")})));
    actAs(bob);
    // Hides the fixture's own ids within this test. The result is sorted so that the server's
    // order does not matter, and a failed request gives an empty list, which fails the comparison
    // instead of crashing.
    const auto ids = [](const std::optional<std::vector<ManagedUserGroup>> &list) {
        QStringList out;
        for (const ManagedUserGroup &g : list.value_or(std::vector<ManagedUserGroup>()))
            out << g.workgroupId.value_or(QString());
        out.sort();
        return out;
    };
    // The two calls differ only in the second argument, which selects the joined workgroups
    // instead of the owned ones.
    const auto owned = runTask(ApiService::_getInstance().getManagedUserGroups(true, false, false, false));
    const auto joined = runTask(ApiService::_getInstance().getManagedUserGroups(true, true, false, false));
    EXPECT_EQ(ids(owned), QStringList{QStringLiteral("G")});
    EXPECT_EQ(ids(joined), (QStringList{QStringLiteral("H"), QStringLiteral("K")}));
    // With the whole roster, so that the card knows the viewer's standing.
    ASSERT_TRUE(owned && owned->size() == 1u);
    // Three people from two stored rows: Bob, Carl and the owner Ann.
    EXPECT_EQ(owned->front().members.size(), 3u);
}

} // namespace
