// The workgroup page against the local server (on a thread of its own),
// seeded with 200 workgroups the user owns of 500 members each (100,000
// member entries) and one of 5,000 members. Prints, each as figure,
// baseline, ratio, goal and whether it is met:
//   - the Owned listing's parse into records beside a bare
//     nlohmann::json::parse of the same body (goal: within 2x);
//   - the page's first paint with every card collapsed (goal: 100 ms);
//   - expanding the card of 5,000 members until every row in view is made:
//     the longest event-loop block (goal: 50 ms);
//   - scrolling the page: the 95th percentile of the frame times (goal:
//     below 16 ms);
//   - each member action: its request and the listing fetches that follow
//     (goal: exactly one, none for a resend or a role change).
#include "app/kit/controls/expansion_widget.h"
#include "app/kit/navigator.h"
#include "app/workgroups/workgroup_card.h"
#include "app/workgroups/workgroup_page.h"
#include "bench_core.h"
#include "event_loop_meter.h"
#include "net/http_service.h"
#include "net/workgroup_listing_reader.h"
#include "server/folvanex_server.h"
#include "support/run_task.h"
#include "support/signed_in_client.h"
#include "support/temp_home.h"
#include "workgroups/workgroup_logic.h"
#include "account/record_context.h"
#include "account/user_bean.h"
#include "report.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

namespace {

void report(const QString &figure, double value, double baseline, double goal, const QString &unit, bool ratioGoal,
            bool strictlyBelow = false, const QString &baselineName = QStringLiteral("baseline"))
{
    std::optional<benchreport::Baseline> base;
    if (baseline >= 0)
        base = benchreport::Baseline{baselineName, baseline};
    const benchreport::Goal judged = ratioGoal ? (strictlyBelow ? benchreport::ratioBelow(goal) : benchreport::ratioAtMost(goal))
                                               : (strictlyBelow ? benchreport::below(goal) : benchreport::atMost(goal));
    benchreport::report(figure, value, unit, judged, base);
}

const QString me = QStringLiteral("ann@example.com");

Json person(const QString &userName, const char *role, const char *state = "accepted")
{
    return Json{{"userName", userName.toStdString()}, {"firstName", "First"}, {"lastName", "Last"},
                {"role", role},                     {"state", state}};
}

Json bigGroup(int index, int members)
{
    static const char *states[] = {"accepted", "accepted", "accepted", "inviting", "joining", "expired", "rejected"};
    static const char *roles[] = {"reader", "editor", "reader", "admin"};
    Json list = Json::array();
    for (int m = 0; m < members; ++m)
        list.push_back(person(QStringLiteral("member-%1-%2@example.com").arg(index).arg(m), roles[m % 4],
                              states[m % 7]));
    return Json{{"workgroupId", QStringLiteral("G%1").arg(index, 4, 10, QLatin1Char('0')).toStdString()},
                {"owner", person(me, "owner")},
                {"isPublic", index % 2 == 0},
                {"autoApprove", false},
                {"members", std::move(list)},
                {"sharedBooks", Json::array()}};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempHome home;
    BenchCore core;

    ServerThread serverThread;
    QString userId;
    QByteArray cookie;
    if (!serverThread.start([&](FolvanexServer &server) {
            userId = server.addUser(me, QStringLiteral("pw"), QStringLiteral("Ann"), QStringLiteral("Lee"));
            cookie = server.issueCookie(userId);
            server.setRecordBodies(false);
            for (int g = 0; g < 200; ++g)
                server.putWorkgroup(bigGroup(g, 500));
        })) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    connectClient(cookie, serverThread.server().baseUrl());
    UserBean user;
    user.userId = userId;
    user.userName = me;
    core.user = user;

    // ---- the Owned listing: parse into records beside a bare parse ----
    HttpPostOptions quiet;
    quiet.loading = false;
    const QString listBody = QStringLiteral(R"({"orderBy":"state","orderRule":"asc","listUsers":true,)"
                                            R"("listJoined":false,"listSharedBooks":false})");
    const Json reply = runTask(HttpService::httpPost(serverThread.server().url(QStringLiteral("/api/listWorkgroup")),
                                                     listBody, quiet), 120000);
    const std::string body = reply.dump();
    // As the HTTP layer hands a large body to its reader: joined with room to
    // spare past its end (HttpService::bodyPadding).
    QByteArray bytes;
    bytes.reserve(qsizetype(body.size()) + HttpService::bodyPadding);
    bytes.append(body.data(), qsizetype(body.size()));
    std::vector<double> bare, records;
    size_t read = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        const nlohmann::json plain = nlohmann::json::parse(body);
        bare.push_back(clock.nsecsElapsed() / 1e6);
        // The program's own reading of the listing (ApiService::getManagedUserGroups).
        clock.start();
        WorkgroupListingReader reader;
        reader.read(bytes);
        const std::vector<ManagedUserGroup> groups = std::move(reader.groups());
        records.push_back(clock.nsecsElapsed() / 1e6);
        read = groups.size();
        (void)plain;
    }
    std::printf("Owned listing: %d groups\n", int(read));
    report(QStringLiteral("Owned listing parsed into records"), median(records), median(bare), 2, QStringLiteral("ms"), true,
           false, QStringLiteral("nlohmann::json::parse"));

    // ---- the page's first paint, every card collapsed ----
    // The program's window is up before the page opens: the toolkit's
    // first-use costs (fonts, styles, the icon plugins) are paid by a window
    // shown first.
    {
        QWidget warm;
        auto *label = new QLabel(QStringLiteral("Workgroup"), &warm);
        auto *button = new QPushButton(QIcon(QStringLiteral(":/icons/menu.svg")), QStringLiteral("Menu"), &warm);
        label->move(0, 0);
        button->move(0, 30);
        warm.resize(400, 300);
        warm.show();
        QApplication::processEvents();
        warm.grab();
    }
    Navigator nav;
    nav.resize(1200, 900);
    nav.show();
    std::vector<ManagedUserGroup> owned;
    for (const Json &entry : reply.at("response"))
        owned.push_back(ManagedUserGroup::readJson(entry));
    ManagedUserGroup huge = ManagedUserGroup::readJson(bigGroup(999, 5000));
    WorkgroupPage *page = nullptr;
    {
        // The core's signed-in user, as the program's wiring hands it.
        WorkgroupPorts workgroupPorts;
        workgroupPorts.userName = []() -> std::optional<QString> {
            const std::optional<UserBean> user = RecordContext::signedInUser();
            return user ? user->userName : std::nullopt;
        };
        workgroupPorts.userKey = [] { return RecordContext::signedInUserId(); };
        workgroupPorts.refreshTabs = []() -> QCoro::Task<> { co_return; };
        auto model = std::make_unique<WorkgroupModel>(std::move(workgroupPorts));
        model->tab = WorkgroupState::owned;
        model->ownedGroups = owned;
        model->ownedGroups.insert(model->ownedGroups.begin(), huge);
        for (const ManagedUserGroup &g : model->ownedGroups)
            model->collapsedIds << *g.workgroupId;
        WorkgroupPagePorts ports;
        ports.dedicatedServer = [] { return false; };
        QElapsedTimer clock;
        clock.start();
        page = new WorkgroupPage(std::move(model), ports);
        nav.push(page);
        QApplication::processEvents();
        nav.grab();
        report(QStringLiteral("first paint, 201 cards collapsed"), clock.nsecsElapsed() / 1e6, -1, 100,
               QStringLiteral("ms"), false);
    }
    // The fetch the page started keeps the collapsed cards; the huge one is
    // gone from the server's answer, so it is put back for the next step.
    runTask(page->model().logic().settled(), 120000);
    QApplication::processEvents();

    // ---- expanding the card of 5,000 members ----
    page->model().ownedGroups.insert(page->model().ownedGroups.begin(), huge);
    emit page->model().listsApplied();
    QApplication::processEvents();
    {
        WorkgroupItem *card = nullptr;
        for (WorkgroupItem *c : page->cards())
            if (c->group().workgroupId == huge.workgroupId)
                card = c;
        if (!card)
            return 1;
        EventLoopMeter meter;
        meter.start();
        QElapsedTimer clock;
        clock.start();
        // Expanding notifies nothing: no fetch, the card stays. Measured
        // until it has unfolded and the rows in view are made.
        card->expansion()->toggle();
        while ((card->expansion()->value() < 1 || !card->memberList()->complete()) && clock.elapsed() < 120000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        meter.countGapUpTo(meter.elapsedNs());
        const qint64 longest = meter.stop();
        report(QStringLiteral("expand 5,000 members: longest event-loop block"), longest / 1e6, -1, 50,
               QStringLiteral("ms"), false);
        std::printf("  (%d rows made in %.0f ms; longest block in the thread's own CPU time %.1f ms)\n",
                    card->memberList()->builtRows(), clock.nsecsElapsed() / 1e6, meter.longestCpuGap() / 1e6);
    }

    // ---- scrolling ----
    {
        QScrollBar *bar = page->scrollArea()->verticalScrollBar();
        std::vector<double> frames;
        for (int step = 0; step < 120 && bar->value() < bar->maximum(); ++step) {
            QElapsedTimer clock;
            clock.start();
            bar->setValue(bar->value() + 120);
            QApplication::processEvents();
            nav.grab();
            frames.push_back(clock.nsecsElapsed() / 1e6);
        }
        std::sort(frames.begin(), frames.end());
        const double p95 = frames.empty() ? 0 : frames[size_t(double(frames.size() - 1) * 0.95)];
        std::printf("scroll: %zu frames\n", frames.size());
        report(QStringLiteral("scroll frames p95"), p95, -1, 16, QStringLiteral("ms"), false, true);
    }

    // ---- each member action: its request and the fetches that follow ----
    {
        WorkgroupModel &model = page->model();
        WorkgroupLogic &logic = model.logic();
        const auto member = [](int m) {
            ManagedUser u;
            u.userName = QStringLiteral("member-0-%1@example.com").arg(m);
            u.workgroupId = QStringLiteral("G0000");
            return u;
        };
        struct Action {
            const char *name;
            const char *path;
            std::function<void()> run;
            int fetches;
        };
        // Member 3 is invited, 4 asks to join, 0 is a reader.
        const std::vector<Action> actions = {
            {"invite", "/api/addManagedUser", [&] { runTask(logic.addManagedUser(member(100000)), 120000); }, 1},
            {"approve a join", "/api/approveManagedUserJoin", [&] { runTask(logic.approveJoin(member(4)), 120000); }, 1},
            {"refuse a join", "/api/rejectManagedUserJoin", [&] { runTask(logic.rejectJoin(member(11)), 120000); }, 1},
            {"remove a member", "/api/deleteManagedUser", [&] { runTask(logic.deleteManagedUser(member(0)), 120000); }, 1},
            {"resend", "/api/modifyManagedUser", [&] { runTask(logic.resend(member(3)), 120000); }, 0},
            {"change a role", "/api/modifyManagedUser",
             [&] { runTask(logic.setRole(member(1), QStringLiteral("admin")), 120000); }, 0},
        };
        for (const Action &a : actions) {
            runTask(logic.settled(), 120000);
            serverThread.run([](FolvanexServer &server) { server.clearRequests(); });
            a.run();
            runTask(logic.settled(), 120000);
            QApplication::processEvents();
            int sent = 0, fetched = 0;
            serverThread.run([&](FolvanexServer &server) {
                sent = server.requestCount(QString::fromUtf8(a.path));
                fetched = server.requestCount(QStringLiteral("/api/listWorkgroup"));
            });
            const QString action = QStringLiteral("member action: ") + QString::fromUtf8(a.name);
            benchreport::report(action + QStringLiteral(", requests"), sent, QString(), benchreport::atMost(1), std::nullopt,
                                sent == 1);
            benchreport::report(action + QStringLiteral(", listing fetches"), fetched, QString(),
                                benchreport::atMost(a.fetches), std::nullopt, fetched == a.fetches);
        }
    }
    delete page;
    return 0;
}
