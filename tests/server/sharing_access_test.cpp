// Who receives a shared book from the local server, asked at every request
// by the accounts themselves over the wire: workgroup membership as it is
// now (joined, removed, left, deleted), the sharing period by the server's
// clock, an access code's workgroup, the sharing privilege of a role, the
// permission bits an owner may grant, addresses in any letter case, what a
// requester sees of a group, group messages, and each route's own method.

#include "support/raw_http.h"
#include "support/temp_home.h"
#include "support/test_core.h"
#include "server/folvanex_server.h"

#include "base/format_util.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <tuple>

#include <gtest/gtest.h>

namespace {

class SharingAccess : public ::testing::Test {
protected:
    // Kept in the fixture: the suites of this folder are built as one unit.
    inline static const QString kAnn = QStringLiteral("ann@example.com");
    inline static const QString kBob = QStringLiteral("bob@example.com");
    inline static const QString kCarl = QStringLiteral("carl@example.com");
    inline static const QString kDave = QStringLiteral("dave@example.com");
    inline static const QString kEve = QStringLiteral("eve@example.com");
    inline static const QString kPassword = QStringLiteral("password1");

    static int codeOf(const Json &reply) { return replyCode(reply); }
    static QString messageOf(const Json &reply) { return replyMessage(reply); }

    void SetUp() override
    {
        server.setPasswordIterations(1000);
        ASSERT_TRUE(server.openStore(state.path()));
        server.setClock([this] { return now; });
        server.setMailer([this](const QString &to, const QString &text) { mails << to + QStringLiteral(": ") + text; });
        ASSERT_TRUE(server.start());
        for (const QString &name : {kAnn, kBob, kCarl, kDave, kEve}) {
            ids[name] = server.addUser(name, kPassword);
            cookies[name] = login(name);
            ASSERT_FALSE(cookies[name].isEmpty()) << name.toStdString();
        }
        server.repository().putBook(ids[kAnn], Json{{"id", "ANN1"}, {"title", "Ann's"}});
        server.putBlob(QStringLiteral("ANN1_book/a.txt"), "Ann's text");
    }

    QByteArray login(const QString &userName) { return rawLogin(server.port(), userName, kPassword); }

    Json call(const QString &who, const QString &path, const Json &body = Json::object())
    {
        return rawPost(server.port(), path, cookies[who], QByteArray::fromStdString(body.dump())).body;
    }

    RawReply request(const QString &who, const QByteArray &method, const QString &pathAndQuery)
    {
        return rawRequest(server.port(),
                          method + ' ' + pathAndQuery.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookies[who]
                              + "\r\nContent-Length: 0\r\n\r\n",
                          {});
    }

    // A workgroup of Ann's with members in the given states and roles, as the
    // server stores it.
    QString group(const QString &name, const QList<std::tuple<QString, const char *, const char *>> &members,
                  bool isPublic = false)
    {
        const Json made = call(kAnn, QStringLiteral("/api/createWorkgroupEx"), Json{{"name", toStd(name)}, {"isPublic", isPublic}});
        Json form = made["response"][0];
        for (const auto &[userName, state, role] : members)
            form["members"].push_back(Json{{"userName", toStd(userName)}, {"state", state}, {"role", role}});
        server.putWorkgroup(form);
        return fromStd(form["workgroupId"].get<std::string>());
    }

    Json sharing(const std::vector<Json> &groupList, const std::vector<Json> &userList = {})
    {
        const Json groups(groupList);
        const Json users(userList);
        return Json{{"uuid", "ANN1"}, {"owner", toStd(kAnn)}, {"enableAccessCode", false}, {"accessCode", nullptr},
                    {"accessCodePermission", nullptr}, {"permission", nullptr}, {"enableSharingDuration", false},
                    {"sharingBeginsAt", nullptr}, {"sharingEndsAt", nullptr}, {"accessCodeExpiresAt", nullptr},
                    {"accessCodeSharableTo", "none"}, {"sharedUsers", users}, {"sharedGroups", groups}};
    }
    static Json groupEntry(const QString &id, int permission)
    {
        return Json{{"enabled", true}, {"groupId", toStd(id)}, {"groupName", "g"}, {"permission", permission}, {"isWorkgroup", true}};
    }
    static Json userEntry(const QString &name, int permission)
    {
        return Json{{"enabled", true}, {"userName", toStd(name)}, {"permission", permission}};
    }

    // The permission with which the account's listing names ANN1; -1 when
    // it does not.
    int listed(const QString &who, const Json &body = Json::object())
    {
        const Json reply = call(who, QStringLiteral("/api/downloadRepositoryItem"), body);
        for (const Json &item : reply.value("response", Json::array()))
            if (item.value("uuid", "") == "ANN1")
                return item.value("permission", 0);
        return -1;
    }
    bool downloads(const QString &who)
    {
        return codeOf(call(who, QStringLiteral("/api/getDownloadRepositoryContentUrl"),
                           Json{{"filePath", "ANN1_book"}, {"fileName", "a.txt"}})) == 200;
    }
    bool uploads(const QString &who)
    {
        const Json reply = call(who, QStringLiteral("/api/uploadRepositoryItem"),
                                Json{{"items", {{{"uuid", "ANN1"}, {"baseRevision", server.item("ANN1")->revision},
                                                 {"metadata", R"({"id":"ANN1","title":"edited"})"}}}}});
        return !reply.value("response", Json::array()).empty();
    }
    std::optional<Json> workgroup(const QString &id) const
    {
        for (const Json &g : server.workgroups())
            if (g.value("workgroupId", "") == toStd(id))
                return g;
        return std::nullopt;
    }
    QString mailedCode(const QString &to) const
    {
        static const QRegularExpression code(QStringLiteral("code is (\\d{6})"));
        for (auto it = mails.crbegin(); it != mails.crend(); ++it)
            if (it->startsWith(to))
                return code.match(*it).captured(1);
        return {};
    }

    TempHome home;
    TestCore core;
    QTemporaryDir state;
    FolvanexServer server;
    QDateTime now = QDateTime(QDate(2030, 1, 7), QTime(9, 0), Qt::UTC);
    QStringList mails;
    QMap<QString, QString> ids;
    QMap<QString, QByteArray> cookies;
};

} // namespace

// A workgroup's members receive the book for exactly as long as they are
// members, with the union of every group's bits; the owner's record names
// the group only.
TEST_F(SharingAccess, MembershipDecidesAtEveryRequest)
{
    const QString walk = group(QStringLiteral("Walk Team"), {{kBob, "accepted", "reader"}, {kDave, "join-approved", "reader"}});
    const QString read = group(QStringLiteral("Readers"), {{kDave, "accepted", "reader"}});
    ASSERT_EQ(codeOf(call(kAnn, QStringLiteral("/api/addManagedUser"), Json{{"workgroupId", toStd(walk)}, {"userName", toStd(kCarl)}})), 200);
    ASSERT_EQ(codeOf(call(kAnn, QStringLiteral("/api/setFolvaneSharing"), sharing({groupEntry(walk, 3), groupEntry(read, 5)}))), 200);

    const Json record = call(kAnn, QStringLiteral("/api/getFolvaneSharing"), Json{{"uuid", "ANN1"}})["response"][0];
    EXPECT_TRUE(record["sharedUsers"].empty()) << record.dump();
    EXPECT_EQ(record["sharedGroups"].size(), 2u);
    EXPECT_TRUE(server.item("ANN1")->permissions.isEmpty());

    EXPECT_EQ(listed(kBob), 3);
    EXPECT_EQ(listed(kDave), 7) << "the union of both groups";
    EXPECT_EQ(listed(kCarl), -1) << "only invited";
    EXPECT_FALSE(downloads(kCarl));
    EXPECT_EQ(listed(kEve), -1);

    // Carl accepts later and receives the group's books.
    ASSERT_EQ(codeOf(call(kCarl, QStringLiteral("/api/acceptManagedUser"), Json{{"invitationCode", toStd(mailedCode(kCarl))}})), 200);
    EXPECT_EQ(listed(kCarl), 3);

    // Bob holds a download URL; removed, he loses the book, new URLs, the
    // URL he holds and uploads at once.
    EXPECT_TRUE(uploads(kBob));
    const Json url = call(kBob, QStringLiteral("/api/getDownloadRepositoryContentUrl"), Json{{"filePath", "ANN1_book"}, {"fileName", "a.txt"}});
    const QUrl signedUrl(fromStd(url["response"][0]["url"].get<std::string>()));
    auto fetch = [&] {
        return rawRequest(server.storagePort(), "GET " + signedUrl.path(QUrl::FullyEncoded).toLatin1() + '?'
                              + signedUrl.query(QUrl::FullyEncoded).toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", {}).status;
    };
    EXPECT_EQ(fetch(), 200);
    ASSERT_EQ(codeOf(call(kAnn, QStringLiteral("/api/deleteManagedUser"), Json{{"workgroupId", toStd(walk)}, {"userName", toStd(kBob)}})), 200);
    EXPECT_EQ(listed(kBob), -1);
    EXPECT_FALSE(downloads(kBob));
    EXPECT_EQ(fetch(), 403);
    EXPECT_FALSE(uploads(kBob));

    // Carl leaves by himself.
    ASSERT_EQ(codeOf(call(kCarl, QStringLiteral("/api/deleteManagedUser"), Json{{"workgroupId", toStd(walk)}, {"userName", toStd(kCarl)}})), 200);
    EXPECT_EQ(listed(kCarl), -1);

    // The group is deleted: Dave keeps what the other group gives, and the
    // book's stored sharing no longer names the deleted group, so the owner
    // saves what she reads back.
    ASSERT_EQ(codeOf(call(kAnn, QStringLiteral("/api/deleteWorkgroup"), Json{{"workgroupId", toStd(walk)}})), 200);
    EXPECT_EQ(listed(kDave), 5);
    Json again = call(kAnn, QStringLiteral("/api/getFolvaneSharing"), Json{{"uuid", "ANN1"}})["response"][0];
    ASSERT_EQ(again["sharedGroups"].size(), 1u) << again.dump();
    EXPECT_EQ(again["sharedGroups"][0]["groupId"], toStd(read));
    for (auto &entry : again["sharedGroups"])
        entry["permission"] = 1;
    again["sharedGroups"].push_back(groupEntry(read, 1));
    EXPECT_EQ(codeOf(call(kAnn, QStringLiteral("/api/setFolvaneSharing"), again)), 200);
    EXPECT_EQ(listed(kDave), 1);

    // What the server keeps survives a restart in the same form.
    FolvanexServer reopened;
    ASSERT_TRUE(reopened.openStore(state.path()));
    EXPECT_TRUE(reopened.item("ANN1")->permissions.isEmpty());
}

// Nothing is shared before the period begins or after it ends; a period
// that cannot be read is refused when saved.
TEST_F(SharingAccess, SharingPeriodHolds)
{
    const QDateTime start = now;
    const auto at = [&](int hours) { return toStd(FormatUtil::getTimeFormat(start.addSecs(hours * 3600))); };
    Json timed = sharing({}, {userEntry(kBob, 3)});
    timed["enableSharingDuration"] = true;
    timed["sharingBeginsAt"] = at(1);
    timed["sharingEndsAt"] = at(2);
    ASSERT_EQ(codeOf(call(kAnn, QStringLiteral("/api/setFolvaneSharing"), timed)), 200);

    EXPECT_EQ(listed(kBob), -1);
    EXPECT_FALSE(downloads(kBob));
    EXPECT_FALSE(uploads(kBob));
    now = now.addSecs(90 * 60);
    EXPECT_EQ(listed(kBob), 3);
    EXPECT_TRUE(downloads(kBob));
    now = now.addSecs(60 * 60);
    EXPECT_EQ(listed(kBob), -1);
    EXPECT_FALSE(downloads(kBob));

    const struct {
        const char *name;
        Json begins;
        Json ends;
    } bad[] = {
        {"empty begin", "", at(5)},
        {"no begin", nullptr, at(5)},
        {"unreadable end", at(1), "000Z"},
        {"not a time", "tomorrow", "later"},
    };
    for (const auto &c : bad) {
        Json sent = sharing({}, {userEntry(kBob, 1)});
        sent["enableSharingDuration"] = true;
        sent["sharingBeginsAt"] = c.begins;
        sent["sharingEndsAt"] = c.ends;
        EXPECT_EQ(codeOf(call(kAnn, QStringLiteral("/api/setFolvaneSharing"), sent)), 400) << c.name;
    }
    const Json kept = call(kAnn, QStringLiteral("/api/getFolvaneSharing"), Json{{"uuid", "ANN1"}})["response"][0];
    EXPECT_EQ(kept["sharingBeginsAt"], at(1)) << "the stored period is unchanged";
}

// An access code reaches the holders in its workgroup, or every holder
// with "all"; nothing else is taken.
TEST_F(SharingAccess, AccessCodeScopeHolds)
{
    const QString walk = group(QStringLiteral("Walk Team"), {{kBob, "accepted", "reader"}, {kCarl, "joining", "reader"}});
    const RawReply generated = request(kAnn, "GET", QStringLiteral("/api/generateAccessCode"));
    ASSERT_EQ(codeOf(generated.body), 200);
    const std::string code = generated.body["response"][0].get<std::string>();
    for (const QString &holder : {kBob, kCarl, kEve})
        ASSERT_EQ(codeOf(call(holder, QStringLiteral("/api/modifyUser"), Json{{"accessCodes", {code}}})), 200);

    auto byCode = [&](const Json &scope, int bits = 1) {
        Json sent = sharing({});
        sent["enableAccessCode"] = true;
        sent["accessCode"] = code;
        sent["accessCodePermission"] = bits;
        sent["accessCodeSharableTo"] = scope;
        return codeOf(call(kAnn, QStringLiteral("/api/setFolvaneSharing"), sent));
    };
    ASSERT_EQ(byCode(toStd(walk)), 200);
    EXPECT_EQ(listed(kBob), 1);
    EXPECT_EQ(listed(kCarl), -1) << "asking to join is not membership";
    EXPECT_EQ(listed(kEve), -1);
    EXPECT_EQ(listed(kAnn), 15);

    ASSERT_EQ(byCode("all"), 200);
    EXPECT_EQ(listed(kEve), 1);
    EXPECT_EQ(listed(kCarl), 1);

    for (const Json &scope : {Json("none"), Json(nullptr), Json("no-such-group"), Json("")})
        EXPECT_EQ(byCode(scope), 400) << scope.dump();
    EXPECT_EQ(listed(kEve), 1) << "a refused save changes nothing";
}

// Only the bits the program grants (view, edit, duplicate) are taken, and
// an edit-only grant does not count as a book shared for reading.
TEST_F(SharingAccess, OnlyGrantableBitsAreTaken)
{
    const QString walk = group(QStringLiteral("Walk Team"), {{kBob, "accepted", "reader"}});
    const RawReply generated = request(kAnn, "GET", QStringLiteral("/api/generateAccessCode"));
    const std::string code = generated.body["response"][0].get<std::string>();
    for (const int bits : {8, 9, 15, 16, -1}) {
        EXPECT_EQ(codeOf(call(kAnn, QStringLiteral("/api/setFolvaneSharing"), sharing({}, {userEntry(kBob, bits)}))), 400) << bits;
        EXPECT_EQ(codeOf(call(kAnn, QStringLiteral("/api/setFolvaneSharing"), sharing({groupEntry(walk, bits)}))), 400) << bits;
        Json byCode = sharing({});
        byCode["enableAccessCode"] = true;
        byCode["accessCode"] = code;
        byCode["accessCodePermission"] = bits;
        byCode["accessCodeSharableTo"] = "all";
        EXPECT_EQ(codeOf(call(kAnn, QStringLiteral("/api/setFolvaneSharing"), byCode)), 400) << bits;
    }
    EXPECT_EQ(listed(kBob), -1);

    // Asked for what changed after now, a listing still names every book
    // shared for reading; one the user may only edit is not among them.
    const Json later{{"since", toStd(FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc().addSecs(60)))}};
    ASSERT_EQ(codeOf(call(kAnn, QStringLiteral("/api/setFolvaneSharing"), sharing({}, {userEntry(kBob, 1)}))), 200);
    EXPECT_EQ(listed(kBob, later), 1);
    ASSERT_EQ(codeOf(call(kAnn, QStringLiteral("/api/setFolvaneSharing"), sharing({}, {userEntry(kBob, 2)}))), 200);
    EXPECT_EQ(listed(kBob, later), -1) << "an edit-only book is not listed as shared";
}

// Sharing into a group takes the sharing privilege; a refused member
// change leaves the member as it was.
TEST_F(SharingAccess, RolesMeanSomething)
{
    const QString walk = group(QStringLiteral("Walk Team"),
                               {{kBob, "accepted", "reader"}, {kCarl, "accepted", "admin"}, {kDave, "accepted", "editor"}});
    server.repository().putBook(ids[kBob], Json{{"id", "BOB1"}});
    server.repository().putBook(ids[kDave], Json{{"id", "DAVE1"}});
    Json bobs = sharing({groupEntry(walk, 1)});
    bobs["uuid"] = "BOB1";
    EXPECT_EQ(codeOf(call(kBob, QStringLiteral("/api/setFolvaneSharing"), bobs)), 403);
    EXPECT_TRUE(call(kBob, QStringLiteral("/api/getSharingCandidateGroups"))["response"].empty());
    Json daves = sharing({groupEntry(walk, 1)});
    daves["uuid"] = "DAVE1";
    EXPECT_EQ(codeOf(call(kDave, QStringLiteral("/api/setFolvaneSharing"), daves)), 200);
    EXPECT_EQ(call(kDave, QStringLiteral("/api/getSharingCandidateGroups"))["response"].size(), 1u);

    // The administrator's change of Bob's role with a state it may not set
    // is refused as a whole.
    const Json refused = call(kCarl, QStringLiteral("/api/modifyManagedUser"),
                              Json{{"workgroupId", toStd(walk)}, {"userName", toStd(kBob)}, {"role", "editor"}, {"state", "accepted"}});
    EXPECT_EQ(codeOf(refused), 403);
    const Json members = (*workgroup(walk))["members"];
    for (const Json &member : members)
        if (member["userName"] == toStd(kBob))
            EXPECT_EQ(member["role"], "reader");

    // Dave loses the privilege: what he shared into the group is no longer
    // shared through it.
    EXPECT_EQ(call(kBob, QStringLiteral("/api/downloadRepositoryItem"), Json{{"uuids", {"DAVE1"}}})["response"].size(), 1u);
    ASSERT_EQ(codeOf(call(kAnn, QStringLiteral("/api/modifyManagedUser"),
                          Json{{"workgroupId", toStd(walk)}, {"userName", toStd(kDave)}, {"role", "reader"}})), 200);
    EXPECT_TRUE(call(kBob, QStringLiteral("/api/downloadRepositoryItem"), Json{{"uuids", {"DAVE1"}}})["response"].empty());
}

// An address in any letter case is one account: stored by its own name,
// listed and accepted by it, never invited twice.
TEST_F(SharingAccess, NamesInAnyCaseAreOneAccount)
{
    const QString walk = group(QStringLiteral("Walk Team"), {});
    ASSERT_EQ(codeOf(call(kAnn, QStringLiteral("/api/addManagedUser"), Json{{"workgroupId", toStd(walk)}, {"userName", "BOB@Example.com"}})), 200);
    const Json members = (*workgroup(walk))["members"];
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0]["userName"], toStd(kBob));
    const Json twice = call(kAnn, QStringLiteral("/api/addManagedUser"), Json{{"workgroupId", toStd(walk)}, {"userName", toStd(kBob)}});
    EXPECT_NE(codeOf(twice), 200);
    EXPECT_EQ((*workgroup(walk))["members"].size(), 1u);

    const Json joined = call(kBob, QStringLiteral("/api/listWorkgroup"), Json{{"listJoined", true}, {"listUsers", true}});
    ASSERT_EQ(joined["response"].size(), 1u);
    ASSERT_EQ(codeOf(call(kBob, QStringLiteral("/api/acceptManagedUser"), Json{{"invitationCode", toStd(mailedCode(QStringLiteral("bob@example.com")))}})), 200);
    EXPECT_EQ((*workgroup(walk))["members"][0]["state"], "accepted");

    ASSERT_EQ(codeOf(call(kAnn, QStringLiteral("/api/setFolvaneSharing"),
                          sharing({}, {userEntry(QStringLiteral("BOB@EXAMPLE.COM"), 1), userEntry(kBob, 3)}))), 200);
    const Json record = call(kAnn, QStringLiteral("/api/getFolvaneSharing"), Json{{"uuid", "ANN1"}})["response"][0];
    ASSERT_EQ(record["sharedUsers"].size(), 1u);
    EXPECT_EQ(record["sharedUsers"][0]["username"], toStd(kBob));
}

// Someone asking to join, or refused, sees their own entry of the group
// and nothing of its roster or books; once admitted, the whole group.
TEST_F(SharingAccess, RequesterSeesOnlyTheirOwnEntry)
{
    const QString walk = group(QStringLiteral("Walk Team"), {{kBob, "accepted", "reader"}}, true);
    ASSERT_EQ(codeOf(call(kAnn, QStringLiteral("/api/setFolvaneSharing"), sharing({groupEntry(walk, 1)}))), 200);
    const QString link = QStringLiteral("/join/workgroup?id=%1&name=%2")
                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(walk)), QString::fromLatin1(QUrl::toPercentEncoding(kAnn)));
    ASSERT_EQ(codeOf(request(kEve, "GET", link).body), 200);

    const Json listing{{"listJoined", true}, {"listUsers", true}, {"listSharedBooks", true}};
    auto seenBy = [&](const QString &who) { return call(who, QStringLiteral("/api/listWorkgroup"), listing)["response"][0]; };
    for (int round = 0; round < 2; ++round) {
        const Json eve = seenBy(kEve);
        ASSERT_EQ(eve["members"].size(), 1u) << eve.dump();
        EXPECT_EQ(eve["members"][0]["userName"], toStd(kEve));
        EXPECT_TRUE(eve["sharedBooks"].empty());
        EXPECT_EQ(eve.dump().find(toStd(kBob)), std::string::npos);
        EXPECT_EQ(listed(kEve), -1);
        if (round == 0)
            ASSERT_EQ(codeOf(call(kAnn, QStringLiteral("/api/rejectManagedUserJoin"), Json{{"workgroupId", toStd(walk)}, {"userName", toStd(kEve)}})), 200);
    }
    const Json bob = seenBy(kBob);
    EXPECT_EQ(bob["members"].size(), 3u);
    EXPECT_EQ(bob["sharedBooks"], Json::array({"ANN1"}));
}

// A group message reaches the owner and every joined member, however they
// were admitted; a member still asking can neither write to it nor read it.
TEST_F(SharingAccess, GroupMessagesReachJoinedMembers)
{
    const QString walk = group(QStringLiteral("Walk Team"), {{kBob, "accepted", "reader"}, {kDave, "joining", "reader"}, {kEve, "joining", "reader"}});
    ASSERT_EQ(codeOf(call(kAnn, QStringLiteral("/api/approveManagedUserJoin"), Json{{"workgroupId", toStd(walk)}, {"userName", toStd(kDave)}})), 200);
    auto send = [&](const QString &who) {
        return call(who, QStringLiteral("/api/sendMessage"), Json{{"title", "Hi"}, {"content", "Walk at 9"}, {"receivers", {toStd(walk)}}});
    };
    auto inbox = [&](const QString &who) { return call(who, QStringLiteral("/api/getReceivedMessage"))["response"].size(); };
    ASSERT_EQ(codeOf(send(kAnn)), 200);
    EXPECT_EQ(inbox(kBob), 1u);
    EXPECT_EQ(inbox(kDave), 1u);
    EXPECT_EQ(inbox(kEve), 0u);
    ASSERT_EQ(codeOf(send(kDave)), 200) << "a member approved through a join request writes to the group";
    EXPECT_EQ(inbox(kAnn), 1u);
    EXPECT_EQ(inbox(kBob), 2u);
    const Json refused = send(kEve);
    EXPECT_EQ(messageOf(refused), QStringLiteral("Unknown receiver"));
}

// Each route answers its own method; a link followed with the session's
// cookie changes nothing. Adding access codes is bounded.
TEST_F(SharingAccess, RoutesKeepTheirMethodAndCodeGuessingIsBounded)
{
    const QString walk = group(QStringLiteral("Walk Team"), {});
    const QString query = QStringLiteral("?workgroupId=") + walk;
    const struct {
        QByteArray method;
        QString path;
    } wrong[] = {
        {"GET", QStringLiteral("/api/deleteWorkgroup") + query},
        {"GET", QStringLiteral("/api/setFolvaneSharing?uuid=ANN1")},
        {"GET", QStringLiteral("/api/modifyUser?firstName=Mallory")},
        {"GET", QStringLiteral("/api/uploadRepositoryItem")},
        {"GET", QStringLiteral("/api/sendMessage")},
        {"PUT", QStringLiteral("/api/getUser")},
        {"DELETE", QStringLiteral("/api/deleteWorkgroup") + query},
        {"POST", QStringLiteral("/join/workgroup?id=") + walk},
        {"POST", QStringLiteral("/api/generateAccessCode")},
    };
    for (const auto &c : wrong) {
        const RawReply reply = request(kAnn, c.method, c.path);
        EXPECT_EQ(reply.status, 405) << c.method.constData() << ' ' << c.path.toStdString();
    }
    EXPECT_TRUE(workgroup(walk).has_value());
    EXPECT_EQ(server.user(ids[kAnn])->firstName, QStringLiteral("Test"));
    EXPECT_TRUE(server.user(ids[kAnn])->issuedCodes.isEmpty());
    EXPECT_EQ(request(kAnn, "GET", QStringLiteral("/api/getUser")).status, 200);
    EXPECT_EQ(codeOf(request(kAnn, "GET", QStringLiteral("/api/listAccessCodes")).body), 200);

    FolvanexServer::Limits limits = server.limits();
    limits.accessCodesAddedPerAccount = 4;
    limits.heldAccessCodes = 6;
    server.setLimits(limits);
    auto hold = [&](int from, int to) {
        Json codes = Json::array();
        for (int i = from; i < to; ++i)
            codes.push_back("GUESS" + std::to_string(i));
        return call(kEve, QStringLiteral("/api/modifyUser"), Json{{"accessCodes", codes}});
    };
    EXPECT_EQ(codeOf(hold(0, 3)), 200);
    const Json tooMany = hold(0, 5);
    EXPECT_EQ(messageOf(tooMany), QStringLiteral("Too many attempts. Please try again later."));
    EXPECT_EQ(server.user(ids[kEve])->accessCodes.size(), 3);
    EXPECT_EQ(codeOf(hold(0, 3)), 200) << "keeping the codes held is no guess";
    now = now.addSecs(limits.window.count() + 1);
    EXPECT_EQ(codeOf(hold(0, 6)), 200);
    now = now.addSecs(limits.window.count() + 1);
    EXPECT_NE(codeOf(hold(0, 7)), 200) << "no more than the cap is held";
    EXPECT_EQ(server.user(ids[kEve])->accessCodes.size(), 6);
}

// A state folder written when a workgroup's members were copied onto the
// books shared with it opens with only the accounts the owner named.
TEST_F(SharingAccess, AnOlderStateFolderKeepsOnlyTheNamedGrants)
{
    SyncRepository::Item item = *server.repository().item(QStringLiteral("ANN1"));
    item.permissions = {{ids[kBob], 1}, {ids[kCarl], 3}};
    item.sharing = Json{{"sharedUsers", {{{"enabled", true}, {"username", toStd(kCarl)}, {"permission", 3}}}},
                        {"sharedGroups", {groupEntry(QStringLiteral("gone"), 1)}}};
    server.repository().putItem(item);
    EXPECT_EQ(listed(kBob), 1);

    FolvanexServer reopened;
    ASSERT_TRUE(reopened.openStore(state.path()));
    const SyncRepository::Item &loaded = *reopened.repository().item(QStringLiteral("ANN1"));
    EXPECT_EQ(reopened.repository().permissionOf(loaded, ids[kBob]), 0);
    EXPECT_EQ(reopened.repository().permissionOf(loaded, ids[kCarl]), 3);
}
