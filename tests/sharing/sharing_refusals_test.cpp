// A sharing or workgroup request the server refuses, or that gets no reply,
// is told to the user once, with words, whatever the code: against the local
// server with its faults.

#include "workgroups/workgroup_fixture.h"
#include "app/shell/wiring/sharing_wiring.h"

#include "app/sharing/share_dialog.h"
#include "app/sharing/share_page.h"
#include "sharing/share_dialog_state.h"
#include "sharing/share_model.h"
#include "net/records/sharing_book.h"
#include "sharing/share_page_logic.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace {

using namespace WorkgroupFixture;

using SharingRefusals = WorkgroupServerTest;

// One way for a request to fail: name is printed by SCOPED_TRACE when a check fails, and fault
// goes to server.addFault unchanged. The name is a bare pointer, so its text must outlive the
// list, as the string literals in refusals() do.
struct Refusal {
    const char *name;
    FolvanexServer::Fault fault;
};

// Three cases carry their code in the reply's body, one sets the HTTP status and one drops the
// reply. The message is empty in the first and absent in the second, so a test that wants
// non-blank text for every case also covers replies that bring no words of their own.
std::vector<Refusal> refusals()
{
    std::vector<Refusal> out;
    FolvanexServer::Fault f;
    f.body = Json{{"code", 403}, {"message", ""}};
    out.push_back({"refused (403 envelope)", f});
    // The list holds copies and f is used again, so it is reset before each further case. Without
    // that, the HTTP 500 case would still carry the body of the envelope before it, and the lost
    // reply would still have status 500.
    f = {};
    f.body = Json{{"code", 404}};
    out.push_back({"not found (404 envelope)", f});
    f = {};
    f.body = Json{{"code", 500}, {"message", "Internal error"}};
    out.push_back({"server error (500 envelope)", f});
    f = {};
    f.status = 500;
    out.push_back({"HTTP 500", f});
    f = {};
    f.drop = true;
    out.push_back({"lost reply", f});
    return out;
}

} // namespace

// Each failure passes through two calls to the same endpoint. setFolvaneSharingForm must leave
// exactly one message in errors; setFolvaneSharing with false must leave none and return a reply
// from which sharingRefusalText can make the words.
TEST_F(SharingRefusals, AQuickShareRefusedForAnyReasonIsToldOnce)
{
    SharingBook book(ann, {}, QStringLiteral("B1"));
    SharingUsers user;
    user.enabled = true;
    user.userName = bob;
    user.permission = 1;
    book.sharedUsers.push_back(user);
    for (const Refusal &r : refusals()) {
        SCOPED_TRACE(r.name);
        // A fault that the former round did not use up would otherwise still be waiting and could
        // answer this round under the wrong name.
        server.clearFaults();
        server.addFault(QStringLiteral("/api/setFolvaneSharing"), r.fault);
        // The second copy is for a repeated send: with one alone, a lost reply could be followed
        // by a normal answer, and reply.ok() would be true.
        server.addFault(QStringLiteral("/api/setFolvaneSharing"), r.fault);
        errors.clear();
        // The quick share's path: the record in its outgoing form.
        const ResponseBean reply = runTask(ApiService::_getInstance().setFolvaneSharingForm(book.toJson()));
        EXPECT_FALSE(reply.ok());
        // An ASSERT, because front() on an empty list is undefined.
        ASSERT_EQ(errors.size(), 1);
        EXPECT_FALSE(errors.front().trimmed().isEmpty());
        // The sharing page's path tells it itself, naming the book.
        server.clearFaults();
        server.addFault(QStringLiteral("/api/setFolvaneSharing"), r.fault);
        server.addFault(QStringLiteral("/api/setFolvaneSharing"), r.fault);
        errors.clear();
        const ResponseBean quiet = runTask(ApiService::_getInstance().setFolvaneSharing(book, false));
        EXPECT_FALSE(quiet.ok());
        EXPECT_TRUE(errors.isEmpty());
        // No message was raised, so the caller has only the returned reply to go by, and the text
        // made from it must not be blank even where the server sent no message.
        EXPECT_FALSE(ApiService::sharingRefusalText(quiet).trimmed().isEmpty());
    }
}

// Crosses eight requests with the five refusals, 40 rounds in all, and wants one non-blank message
// from each. The results of the calls are not looked at, only errors.
TEST_F(SharingRefusals, WorkgroupRequestsRefusedForAnyReasonAreToldOnce)
{
    server.putWorkgroup(group("A", ann, Json::array({person(bob, "reader", "joining")})));
    ManagedUser asking;
    asking.userName = bob;
    asking.workgroupId = QStringLiteral("A");
    ManagedUserGroup groupA;
    groupA.workgroupId = QStringLiteral("A");
    groupA.name = QStringLiteral("Walk Team");
    // path has to name the endpoint that run really calls: the fault is filed under path, and with
    // a mismatch the request would get its ordinary reply.
    struct Call {
        const char *path;
        std::function<void()> run;
    };
    ApiService &api = ApiService::_getInstance();
    // The lambdas hold api, asking and groupA by reference, so those must be declared before the
    // table and live as long as it does.
    const std::vector<Call> calls = {
        {"/api/approveManagedUserJoin", [&] { runTask(api.approveManagedUserJoin(asking)); }},
        {"/api/rejectManagedUserJoin", [&] { runTask(api.rejectManagedUserJoin(asking)); }},
        {"/api/modifyWorkgroup", [&] { runTask(api.modifyWorkgroup(groupA)); }},
        {"/api/deleteWorkgroup", [&] { runTask(api.deleteWorkgroup(groupA)); }},
        {"/api/acceptManagedUser", [&] { runTask(api.acceptInvitation(QStringLiteral("123456"))); }},
        {"/api/rejectManagedUser", [&] { runTask(api.rejectInvitation(QStringLiteral("A"))); }},
        {"/api/requestReinvitation", [&] { runTask(api.requestWorkgroupInvite(QStringLiteral("A"))); }},
        {"/api/removeAccessCode", [&] { runTask(api.removeAccessCode(QStringLiteral("CODE1"))); }},
    };
    for (const Call &call : calls) {
        for (const Refusal &r : refusals()) {
            SCOPED_TRACE(std::string(call.path) + ": " + r.name);
            server.clearFaults();
            // Twice: the network layer sends a request again once when a
            // kept-alive connection closes before any reply.
            server.addFault(QString::fromLatin1(call.path), r.fault);
            server.addFault(QString::fromLatin1(call.path), r.fault);
            errors.clear();
            call.run();
            ASSERT_EQ(errors.size(), 1);
            EXPECT_FALSE(errors.front().trimmed().isEmpty());
        }
    }
}

// The two bad records, G and T, stand between the readable A and C, so a load that gave up at the
// first bad one would lose C. The page must list A and C in that order and name the other two in a
// single report.
TEST_F(SharingRefusals, OneUnreadableRecordInTheListingHidesNoOther)
{
    // The owner's listing as the server sends it, with a group without an id
    // and a period that is not a time among readable records.
    const std::string owner = ann.toStdString();
    const Json shared = Json::array({Json{{"userName", "bob@example.com"}, {"permission", 1}}});
    Json listing = Json::array();
    listing.push_back(Json{{"uuid", "A"}, {"owner", owner}, {"title", "Kept A"}, {"sharedUsers", shared}});
    listing.push_back(Json{{"uuid", "G"}, {"owner", owner}, {"title", "No group id"}, {"sharedGroups", Json::array({Json{{"permission", 1}}})}});
    listing.push_back(Json{{"uuid", "T"}, {"owner", owner}, {"sharingBeginsAt", "not a time"}, {"sharedUsers", shared}});
    listing.push_back(Json{{"uuid", "C"}, {"owner", owner}, {"title", "Kept C"}, {"sharedUsers", shared}});
    FolvanexServer::Fault reply;
    reply.body = Json{{"code", 200}, {"message", "success"}, {"response", listing}};
    server.addFault(QStringLiteral("/api/sortFolvane"), reply);

    SharePagePorts ports = SharingWiring::sharePage();
    // With no local books, the rows can come only from the server's listing.
    ports.localBooks = []() -> QCoro::Task<std::vector<BookWrapperPtr>> { co_return std::vector<BookWrapperPtr>(); };
    QStringList reports;
    SharePageScreenPorts hooks;
    // reports is declared before page and so destroyed after it, which keeps this reference valid
    // for as long as the page can call the hook.
    hooks.report = [&](QString text) { reports << text; };
    SharePage page(std::make_unique<ShareModel>(SharingWiring::server()), ports, hooks);
    page.resize(900, 600);
    // The first load starts without show(), which this test does not call; once loads() is 1 the
    // list can be read.
    ASSERT_TRUE(testing_support::waitUntil([&] { return page.loads() == 1; }));
    QStringList listed;
    for (const SharingBook &book : page.model().sharedBooks)
        listed << book.uuid.value_or(QString());
    EXPECT_EQ(listed, (QStringList{"A", "C"}));
    EXPECT_EQ(page.list()->model()->rowCount(), 2);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.front().contains(QStringLiteral("No group id"))) << reports.front().toStdString();
    EXPECT_TRUE(reports.front().contains(QStringLiteral("T"))) << reports.front().toStdString();
    EXPECT_FALSE(reports.front().contains(QStringLiteral("Kept")));
}

// The reply holds 5000 names whatever was asked for, so the client has to cut the list itself. It
// keeps the front, user0 first, and the request carries the limit of 20 as well.
TEST_F(SharingRefusals, AHostileCandidateListShowsAtMostTwentyNames)
{
    Json names = Json::array();
    for (int i = 0; i < 5000; ++i)
        names.push_back("user" + std::to_string(i) + "@example.com");
    FolvanexServer::Fault reply;
    reply.body = Json{{"code", 200}, {"message", "success"}, {"response", names}};
    server.addFault(QStringLiteral("/api/getSharingCandidates"), reply);
    const QStringList shown = runTask(ApiService::_getInstance().getSharingCandidates(QStringLiteral("user")));
    ASSERT_EQ(shown.size(), ApiService::maxSharingCandidates);
    EXPECT_EQ(shown.front(), QStringLiteral("user0@example.com"));
    EXPECT_EQ(server.lastRequest(QStringLiteral("/api/getSharingCandidates"))->json()["maxCandidates"], 20);
}

// Ten thousand workgroups to share into: the share dialog makes a bounded
// number of group chips and says how many more there are.
TEST_F(SharingRefusals, AHostileGroupListMakesBoundedChips)
{
    Json groups = Json::array();
    for (int i = 0; i < 10000; ++i)
        groups.push_back(Json{{"enabled", true}, {"groupId", "G" + std::to_string(i)},
                              {"groupName", "group " + std::to_string(i)}, {"permission", 1}, {"isWorkgroup", true}});
    FolvanexServer::Fault reply;
    reply.body = Json{{"code", 200}, {"message", "success"}, {"response", groups}};
    server.addFault(QStringLiteral("/api/getSharingCandidateGroups"), reply);
    SharingPorts ports = SharingWiring::server();
    // Answered here without the server, so no sharing record has to exist for BOOK.
    ports.getSharingBook = [](QString) -> QCoro::Task<SharingFetch> { co_return SharingFetch{false, SharingBook()}; };
    ShareModel model(ports);
    ShareDialog dialog(model, QStringLiteral("BOOK"), QStringLiteral("T"), {});
    dialog.resize(800, 700);
    dialog.show();
    // The state keeps all 10000 groups; the bound applies to the buttons made from them.
    ASSERT_TRUE(waitUntil([&] { return dialog.state().candidateGroups.size() == 10000u; }));
    QApplication::processEvents();
    const QList<QPushButton *> chips = dialog.groupChips()->findChildren<QPushButton *>(QStringLiteral("groupChip"));
    EXPECT_EQ(chips.size(), ShareDialog::maxGroupChips);
    // The box is the unticked one, although the group's record came with enabled set to true.
    EXPECT_EQ(chips.front()->text(), QStringLiteral("\u2610 group 0"));
    auto *more = dialog.groupChips()->findChild<QLabel *>(QStringLiteral("moreGroups"));
    ASSERT_NE(more, nullptr);
    // Counted from the full list: if maxGroupChips were 50, the label would read "… and 9950
    // more".
    EXPECT_EQ(more->text(), QStringLiteral("… and %1 more").arg(10000 - ShareDialog::maxGroupChips));
    // A chip still picks its group (the add pane is not open: clicked as
    // its keyboard would).
    chips.front()->click();
    QApplication::processEvents();
    ASSERT_FALSE(dialog.state().selectedGroups.empty());
}
