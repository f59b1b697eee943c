// What the workgroup screens decide without a server: a card's level and
// row order, a member row's pieces by state and level, the Joined tab's
// rows, the dedicated-server test, the join link's encoding and the
// invitation sign-up's JSON.

#include "workgroups/workgroup_rules.h"

#include "support/test_core.h"

#include "account/managed_user_group.h"
#include "base/core_ports.h"
#include "net/records/invite_user.h"
#include "net/records/workgroup_join_link.h"

#include <gtest/gtest.h>

namespace {

using WorkgroupRules::Piece;

ManagedUser m(const char *userName, const char *role, const char *state = "accepted")
{
    ManagedUser u;
    u.userName = QString::fromUtf8(userName);
    u.role = QString::fromUtf8(role);
    u.state = QString::fromUtf8(state);
    return u;
}

QStringList names(const std::vector<ManagedUser> &rows)
{
    QStringList out;
    for (const ManagedUser &u : rows)
        out << u.userName.value_or(QString());
    return out;
}

TEST(WorkgroupCardRows, LevelAndOrderFollowTheMemberList)
{
    struct Case {
        const char *what;
        const char *workgroupId;
        std::vector<ManagedUser> members;
        int level;
        QStringList order;
    };
    const std::vector<Case> cases = {
        {"owner viewing: owner first, admins reversed, others in reply order",
         "G",
         {m("x", "reader"), m("a1", "admin"), m("me", "owner"), m("y", "editor"), m("a2", "admin")},
         2,
         {"me", "a2", "a1", "x", "y"}},
        {"admin viewing", "G", {m("o", "owner"), m("me", "admin"), m("z", "reader")}, 1, {"o", "me", "z"}},
        {"plain member viewing", "G", {m("o", "owner"), m("me", "reader")}, 0, {"o", "me"}},
        {"not listed", "G", {m("o", "owner"), m("a", "admin")}, 0, {"o", "a"}},
        {"an admin before the owner moves behind it", "G", {m("a", "admin"), m("o", "owner")}, 0, {"o", "a"}},
        {"two owners: each admin goes right after the owner then in front", "G",
         {m("a1", "admin"), m("o1", "owner"), m("a2", "admin"), m("r", "reader"), m("o2", "owner"), m("a3", "admin")},
         0,
         {"o2", "a3", "o1", "a2", "a1", "r"}},
        {"disabled members count for nothing", "G",
         {m("o", "owner"), m("me", "owner", "disabled"), m("d", "admin", "disabled"), m("r", "reader")}, 0, {"o", "r"}},
        {"personal workgroup: 3 plus the owner's 2", "me", {m("me", "owner"), m("r", "reader")}, 5, {"me", "r"}},
        {"personal workgroup with only disabled members", "me", {m("d", "reader", "disabled")}, 3, {}},
    };
    for (const Case &c : cases) {
        ManagedUserGroup group;
        group.workgroupId = QString::fromUtf8(c.workgroupId);
        group.members = c.members;
        const WorkgroupRules::CardMembers got = WorkgroupRules::cardMembers(group, QStringLiteral("me"));
        EXPECT_EQ(got.level, c.level) << c.what;
        EXPECT_EQ(names(got.rows), c.order) << c.what;
    }
}

TEST(WorkgroupMemberRow, PiecesByStateAndLevel)
{
    const std::vector<Piece> item{Piece::item};
    const std::vector<Piece> acceptOrReject{Piece::text, Piece::inviteReject, Piece::inviteAccept};
    const std::vector<Piece> cancelResend{Piece::text, Piece::inviteCancel, Piece::inviteResend};
    const std::vector<Piece> decideJoin{Piece::text, Piece::joinReject, Piece::joinAccept};
    const std::vector<Piece> requestInvite{Piece::text, Piece::requestInvitation};
    const std::vector<Piece> textOnly{Piece::text};
    const std::vector<Piece> ok{Piece::text, Piece::removeOk};
    const std::vector<Piece> nothing;
    const std::vector<Piece> cancelOnly{Piece::text, Piece::inviteCancel};
    struct Row {
        std::optional<QString> state;
        std::vector<Piece> level0, level1, level2, level3;
    };
    const std::vector<Row> matrix = {
        {std::nullopt, item, item, item, item},
        {QStringLiteral(""), item, item, item, item},
        {QStringLiteral("accepted"), item, item, item, item},
        {QStringLiteral("join-approved"), item, item, item, item},
        {QStringLiteral("inviting"), acceptOrReject, cancelResend, cancelResend, cancelResend},
        {QStringLiteral("joining"), textOnly, decideJoin, decideJoin, decideJoin},
        // An administrator cancels an expired invitation; sending it again is
        // the owner's, asking for one the member's.
        {QStringLiteral("expired"), requestInvite, cancelOnly, cancelResend, cancelResend},
        {QStringLiteral("rejected"), ok, ok, ok, ok},
        {QStringLiteral("join-rejected"), ok, ok, ok, ok},
        {QStringLiteral("join-expired"), textOnly, textOnly, ok, ok},
        {QStringLiteral("disabled"), nothing, nothing, nothing, nothing},
        {QStringLiteral("something new"), nothing, nothing, nothing, nothing},
    };
    for (const Row &row : matrix) {
        const std::string what = row.state ? row.state->toStdString() : "<none>";
        EXPECT_EQ(WorkgroupRules::pieces(row.state, 0), row.level0) << what;
        EXPECT_EQ(WorkgroupRules::pieces(row.state, 1), row.level1) << what;
        EXPECT_EQ(WorkgroupRules::pieces(row.state, 2), row.level2) << what;
        EXPECT_EQ(WorkgroupRules::pieces(row.state, 5), row.level3) << what;
    }
}

TEST(WorkgroupMemberRow, RolePickerAndTrailingButton)
{
    // The owner's role never changes here; an admin's only by the owner.
    EXPECT_FALSE(WorkgroupRules::rolePicker(2, QStringLiteral("owner")));
    EXPECT_TRUE(WorkgroupRules::rolePicker(2, QStringLiteral("admin")));
    EXPECT_FALSE(WorkgroupRules::rolePicker(1, QStringLiteral("admin")));
    EXPECT_TRUE(WorkgroupRules::rolePicker(1, QStringLiteral("reader")));
    EXPECT_FALSE(WorkgroupRules::rolePicker(0, QStringLiteral("reader")));
    EXPECT_EQ(WorkgroupRules::roleChoices(2), (QStringList{"admin", "reader", "editor"}));
    EXPECT_EQ(WorkgroupRules::roleChoices(1), (QStringList{"reader", "editor"}));

    using T = WorkgroupRules::Trailing;
    EXPECT_EQ(WorkgroupRules::trailing(m("me", "owner"), "me"), T::blank);
    // An administrator who is the viewer is removed, not left.
    EXPECT_EQ(WorkgroupRules::trailing(m("me", "admin"), "me"), T::deleteUser);
    EXPECT_EQ(WorkgroupRules::trailing(m("me", "reader"), "me"), T::exitGroup);
    EXPECT_EQ(WorkgroupRules::trailing(m("x", "reader"), "me"), T::deleteUser);
    // An administrator (level 1) leaves from its own row and removes plain
    // members only: the server refuses it the owner and other administrators.
    const int admin = WorkgroupRules::adminLevel;
    EXPECT_EQ(WorkgroupRules::trailing(m("me", "admin"), "me", admin), T::exitGroup);
    EXPECT_EQ(WorkgroupRules::trailing(m("o", "owner"), "me", admin), T::blank);
    EXPECT_EQ(WorkgroupRules::trailing(m("x", "admin"), "me", admin), T::blank);
    EXPECT_EQ(WorkgroupRules::trailing(m("x", "editor"), "me", admin), T::deleteUser);
}

TEST(WorkgroupJoinedTab, EveryEntryOfTheViewerIsARowNamedByTheOwner)
{
    ManagedUserGroup g1;
    g1.workgroupId = QStringLiteral("G1");
    ManagedUser owner = m("o1", "owner");
    owner.firstName = QStringLiteral("Olga");
    owner.lastName = QStringLiteral("Ono");
    g1.owner = owner;
    ManagedUser me = m("me", "reader", "inviting");
    me.firstName = QStringLiteral("Mine");
    g1.members = {owner, me, m("x", "reader"), m("me", "editor", "rejected")};
    ManagedUserGroup g2;
    g2.workgroupId = QStringLiteral("G2");
    g2.members = {m("x", "reader")};
    const std::vector<ManagedUser> rows = WorkgroupRules::joinedRows({g1, g2}, QStringLiteral("me"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].state, QStringLiteral("inviting"));
    EXPECT_EQ(rows[1].state, QStringLiteral("rejected"));
    EXPECT_EQ(rows[0].firstName, QStringLiteral("Olga"));
    EXPECT_EQ(rows[0].lastName, QStringLiteral("Ono"));
}

TEST(WorkgroupServerKind, DedicatedUnlessOneOfTheTwoServiceUrls)
{
    const QString pub = QStringLiteral("https://service.example"), dev = QStringLiteral("https://dev.service.example");
    EXPECT_FALSE(WorkgroupRules::isDedicatedServer(pub, pub, dev));
    EXPECT_FALSE(WorkgroupRules::isDedicatedServer(dev, pub, dev));
    EXPECT_TRUE(WorkgroupRules::isDedicatedServer(QStringLiteral("https://acme.service.example"), pub, dev));
    EXPECT_TRUE(WorkgroupRules::isDedicatedServer(pub + QLatin1Char('/'), pub, dev)); // exact text
    EXPECT_TRUE(WorkgroupRules::isDedicatedServer(std::nullopt, pub, dev));
}

TEST(WorkgroupJoinLinks, IdAndOwnerReadBackAsComposed)
{
    const QString server = QStringLiteral("https://service.example:8443");
    const QStringList owners = {"ann@example.com", "a+b@example.com", "x&name=evil@example.com", "sp ace#frag",
                                "山田@example.jp", "100%real"};
    for (const QString &owner : owners) {
        const QString link = WorkgroupJoinLink::compose(server, QStringLiteral("id/1?&"), owner);
        EXPECT_TRUE(link.startsWith(server + QStringLiteral("/join/workgroup?id="))) << link.toStdString();
        const auto parts = WorkgroupJoinLink::parse(link, server);
        ASSERT_TRUE(parts) << link.toStdString();
        EXPECT_EQ(parts->id, QStringLiteral("id/1?&"));
        EXPECT_EQ(parts->name, owner) << link.toStdString();
    }
    EXPECT_FALSE(WorkgroupJoinLink::parse(QStringLiteral("not a link"), server));
    EXPECT_FALSE(WorkgroupJoinLink::parse(server + QStringLiteral("/join/workgroup?name=x"), server));
    EXPECT_EQ(WorkgroupJoinLink::parse(server + QStringLiteral("/join/workgroup?id=G"), server)->name, QString());
}

TEST(WorkgroupJoinLinks, OnlyTheServersJoinRouteIsAJoinLink)
{
    struct Case {
        const char *base;
        const char *link;
        bool join;
    };
    const std::vector<Case> cases = {
        {"https://s.example", "https://s.example/join/workgroup?id=B", true},
        {"https://s.example/", "https://s.example/join/workgroup?id=B", true},
        {"https://s.example/svc", "https://s.example/svc/join/workgroup?id=B", true},
        {"https://s.example/svc/", "https://s.example/svc/join/workgroup?id=B&name=b", true},
        // Another route that merely ends like the join route.
        {"https://s.example", "https://s.example/api/deleteUser/join/workgroup?id=B", false},
        {"https://s.example/svc", "https://s.example/join/workgroup?id=B", false},
        {"https://s.example/svc", "https://s.example/other/svc/join/workgroup?id=B", false},
        {"https://s.example", "https://s.example/join/workgroup/?id=B", false},
        {"https://s.example", "https://s.example/join/workgroupX?id=B", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WorkgroupJoinLink::parse(QString::fromUtf8(c.link), QString::fromUtf8(c.base)).has_value(), c.join)
            << c.base << " " << c.link;
}

TEST(WorkgroupJoinLinks, OnlyTheServersOwnOriginMayBeRequested)
{
    const QString base = QStringLiteral("http://127.0.0.1:8080");
    struct Case {
        QString link;
        bool same;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:8080/join/workgroup?id=G", true},
        {"HTTP://127.0.0.1:8080/join/workgroup?id=G", true},
        {"http://127.0.0.1:8081/join/workgroup?id=G", false},
        {"https://127.0.0.1:8080/join/workgroup?id=G", false},
        {"http://localhost:8080/join/workgroup?id=G", false},
        {"http://127.0.0.1:8080@evil.example/join/workgroup?id=G", false},
        {"http://user@127.0.0.1:8080/join/workgroup?id=G", false},
        {"//127.0.0.1:8080/join/workgroup?id=G", false},
        {"garbage", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WorkgroupJoinLink::sameServer(c.link, base), c.same) << c.link.toStdString();
    EXPECT_TRUE(WorkgroupJoinLink::sameServer(QStringLiteral("https://a.example/join/workgroup?id=G"),
                                              QStringLiteral("https://a.example:443")));
}

TEST(InviteUserRecord, KeysInOrderEveryValueWrittenLanguageAlwaysThere)
{
    CorePorts ports;
    ports.languageCode = [] { return std::optional<QString>(QStringLiteral("ja")); };
    TestCore core(ports);
    InviteUser invite;
    invite.userName = QStringLiteral("ann@example.com");
    invite.invitationCode = QStringLiteral("TEAM42");
    invite.newPassword = QStringLiteral("secret12");
    invite.firstName = QStringLiteral("Ann");
    invite.lastName = QStringLiteral("Lee");
    EXPECT_EQ(invite.toJson().dump(), R"({"userName":"ann@example.com","invitationCode":"TEAM42",)"
                                      R"("newPassword":"secret12","firstName":"Ann","lastName":"Lee","language":"ja"})");
    // Nothing filled in: every key is still there, as null, and the language.
    EXPECT_EQ(InviteUser().toJson().dump(), R"({"userName":null,"invitationCode":null,"newPassword":null,)"
                                            R"("firstName":null,"lastName":null,"language":"ja"})");
}

} // namespace
