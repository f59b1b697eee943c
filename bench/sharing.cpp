// The sharing screens against the local server. Prints each figure with its
// goal and whether it is met:
// - a share dialog for a book shared with 5,000 users: the time from
//   holding them (the server's answer applied) to its first paint with the
//   members listed (goal: 100 ms), and
//   the avatar requests while the whole list is scrolled through, beside the
//   distinct names shown (goal: one request per distinct name, none twice);
// - 20 keystrokes typed into the add pane's name field, faster than its
//   debounce: the candidate requests the server received (goal: exactly 1).
// Further sharing figures (the sharing page) are added as functions of
// their own and called from main.

#include "report.h"
#include "event_loop_meter.h"
#include "support/signed_in_client.h"
#include "support/test_core.h"

#include "app/kit/controls/input_ahead_widget.h"
#include "app/sharing/member_list.h"
#include "app/sharing/share_dialog.h"
#include "server/folvanex_server.h"
#include "sharing/share_dialog_state.h"
#include "sharing/share_model.h"
#include "platform/app_folders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kSharedUsers = 5000;

template <class Pred>
bool spinUntil(Pred done, int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(1, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Notes the first paint of a widget.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

struct Server {
    ServerThread thread;
    QString userId;
    QByteArray cookie;

    bool start()
    {
        return thread.start([this](FolvanexServer &server) {
            userId = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"), QStringLiteral("Ann"),
                                    QStringLiteral("Lee"));
            cookie = server.issueCookie(userId);
            Json users = Json::array();
            for (int i = 0; i < kSharedUsers; ++i)
                users.push_back(Json{{"enabled", true},
                                     {"username", QStringLiteral("user%1@example.com").arg(i, 4, 10, QLatin1Char('0')).toStdString()},
                                     {"permission", 1 + 2 * (i % 2)}});
            server.setReply(QStringLiteral("/api/getFolvaneSharing"),
                            Json{{"code", 200}, {"message", "success"},
                                 {"response", Json::array({Json{{"uuid", "BOOK"}, {"owner", "ann@example.com"},
                                                                 {"sharedUsers", users}}})}});
        });
    }
    int count(const QString &path)
    {
        int n = 0;
        thread.run([&](FolvanexServer &server) { n = server.requestCount(path); });
        return n;
    }
    QStringList avatarNames()
    {
        QStringList names;
        thread.run([&](FolvanexServer &server) {
            for (const FolvanexServer::Request &request : server.requests(QStringLiteral("/api/getSharingProfileImage"))) {
                const Json body = request.json();
                if (body.is_object() && body.contains("names") && body["names"].is_array())
                    for (const Json &name : body["names"])
                        names << QString::fromStdString(name.get<std::string>());
            }
        });
        return names;
    }
};

// The server's answer, noting when it is handed to the dialog.
QCoro::Task<SharingFetch> timedFetch(std::function<QCoro::Task<SharingFetch>(QString)> inner, QString uuid,
                                     QElapsedTimer *answered)
{
    SharingFetch fetched = co_await inner(uuid);
    answered->start();
    co_return fetched;
}

// A count whose goal is at most `bound`; `met` adds what else the goal asks
// (exactly that many).
void reportCount(const char *what, int figure, int bound, bool met)
{
    benchreport::report(QString::fromUtf8(what), figure, QString(), benchreport::atMost(bound), std::nullopt, met);
}

// The share dialog of a book shared with 5,000 users.
void shareDialogFigures(Server &server)
{
    // From the moment the dialog holds the 5,000 users (the server's answer
    // handed to it, before it is applied) to its first paint of them.
    QElapsedTimer holding;
    SharingPorts ports = SharingPorts::server();
    ports.getSharingBook = [inner = ports.getSharingBook, &holding](QString uuid) {
        return timedFetch(inner, std::move(uuid), &holding);
    };
    ShareModel model(ports);
    ShareDialog::Hooks hooks;
    hooks.alert = [](QString) -> QCoro::Task<> { co_return; };

    QElapsedTimer opening;
    EventLoopMeter meter;
    meter.start();
    opening.start();
    auto dialog = std::make_unique<ShareDialog>(model, QStringLiteral("BOOK"), QStringLiteral("Book"), hooks);
    dialog->resize(800, 700);
    PaintWatch watch(dialog->members()->viewport());
    double fetchedAtMs = 0;
    double redrawMs = 0;
    QObject::connect(&dialog->state(), &ShareDialogState::changed, dialog.get(), [&] {
        if (fetchedAtMs == 0 && holding.isValid()) {
            fetchedAtMs = double(opening.nsecsElapsed()) / 1e6;
            // This runs after the dialog's own redraw.
            redrawMs = double(holding.nsecsElapsed()) / 1e6;
            watch.painted = false;
        }
    });
    dialog->show();
    const bool listed = spinUntil([&] {
        return fetchedAtMs > 0 && dialog->members()->members()->rowCount() == kSharedUsers && watch.painted;
    });
    const double paintMs = listed ? double(holding.nsecsElapsed()) / 1e6 : -1;
    benchreport::report(QStringLiteral("share dialog holding %1 shared users: first paint").arg(kSharedUsers), paintMs,
                        QStringLiteral("ms"), benchreport::atMost(100), std::nullopt, listed);
    std::printf("  (of which taking the answer and laying the dialog out: %.1f ms; opening to the server's answer: %.1f ms,"
                " the request and its reading included)\n",
                redrawMs, fetchedAtMs);

    // Scrolled through to the end, a page at a time.
    MemberListView *list = dialog->members();
    QScrollBar *bar = list->verticalScrollBar();
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + list->viewport()->height());
        QApplication::processEvents();
    }
    const int asked = model.avatars().requests();
    spinUntil([&] { return server.count(QStringLiteral("/api/getSharingProfileImage")) >= asked; }, 60000);
    const QStringList names = server.avatarNames();
    const int distinct = int(QSet<QString>(names.begin(), names.end()).size());
    benchreport::report(QStringLiteral("avatar requests while scrolling through %1 users").arg(kSharedUsers),
                        double(names.size()), QString(), benchreport::ratioAtMost(1),
                        benchreport::Baseline{QStringLiteral("distinct names"), double(distinct)},
                        names.size() == distinct && distinct > 0);
    std::printf("longest event-loop block while opening and scrolling: %.1f ms\n", double(meter.stop()) / 1e6);
}

// 20 keystrokes in the add pane's name field.
void keystrokeFigures(Server &server)
{
    ShareModel model(SharingPorts::server());
    ShareDialog dialog(model, QStringLiteral("BOOK"), QStringLiteral("Book"));
    dialog.resize(800, 700);
    dialog.show();
    spinUntil([&] { return dialog.state().fetch() == ShareDialogState::Fetch::Loaded; });
    dialog.state().openAddPane();
    QApplication::processEvents();
    const int before = server.count(QStringLiteral("/api/getSharingCandidates"));
    QLineEdit *field = dialog.nameField()->field();
    field->setFocus();
    const QString typed = QStringLiteral("user0001@example.c");
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(field, i < typed.size() ? typed.at(i).toLatin1() : 'o');
        QTest::qWait(10);
    }
    QTest::qWait(900);
    const int sent = server.count(QStringLiteral("/api/getSharingCandidates")) - before;
    reportCount("candidate requests for 20 keystrokes in the add pane", sent, 1, sent == 1);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir home;
    qputenv("FOLVANEX_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    TestCore core;
    AppFolders::setAppDirectoryPathSync();
    Server server;
    if (!server.start()) {
        std::printf("the local server did not start\n");
        return 1;
    }
    connectClient(server.cookie, server.thread.server().baseUrl());
    shareDialogFigures(server);
    keystrokeFigures(server);
    return 0;
}
