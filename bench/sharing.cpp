// The sharing screens against the local server. Prints each figure with its
// goal and whether it is met:
// - a share dialog for a book shared with 5,000 users: the time from
//   holding them (the server's answer applied) to its first paint with the
//   members listed (goal: 100 ms), and
//   the avatar requests while the whole list is scrolled through, beside the
//   distinct names shown (goal: one request per distinct name, none twice);
// - 20 keystrokes typed into the add pane's name field, faster than its
//   debounce: the candidate requests the server received (goal: exactly 1);
// - the sharing page over 5,000 of the owner's shared books beside 20,000
//   local books: its load (the server's list joined to the local books)
//   beside reading the local list alone (goal: at most 2x); the longest
//   event-loop block from opening the page to its first painted rows, and
//   while it is scrolled through (goal: 50 ms each);
// - the folder size a target book's row shows, over a folder of 10,000
//   files, beside `du -sb` on the same folder (goal: at most 2x), and the
//   longest event-loop block while it is counted.

#include "report.h"
#include "app/shell/wiring/sharing_wiring.h"
#include "event_loop_meter.h"
#include "support/signed_in_client.h"
#include "support/test_core.h"

#include "app/kit/controls/input_ahead_widget.h"
#include "app/sharing/member_list.h"
#include "app/sharing/share_dialog.h"
#include "app/sharing/share_item.h"
#include "app/sharing/share_page.h"
#include "base/file_util.h"
#include "base/loading_manager.h"
#include "books/book.h"
#include "books/store/sqlite_service.h"
#include "questions/config_data_manager.h"
#include "server/folvanex_server.h"
#include "sharing/share_book_row.h"
#include "sharing/share_dialog_state.h"
#include "sharing/share_model.h"
#include "sharing/share_page_logic.h"
#include "sqlite/db_batch.h"
#include "platform/app_folders.h"
#include "support/run_task.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QEventLoop>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSharedUsers = 5000;
constexpr int kLocalBooks = 20000;
constexpr int kSharedBooks = 5000;
constexpr int kFolderFiles = 10000;

QString localBookId(int i) { return QStringLiteral("LOCAL-%1").arg(i, 5, 10, QLatin1Char('0')); }

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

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

// The owner's 5,000 books as the server lists them: four in five are on
// this machine (spread over the 20,000 local books), the rest are not;
// shared with users, with groups and users, or by access code, and one in
// ten not shared at all. A few of another owner's are mixed in.
Json sharingPageRecords()
{
    Json records = Json::array();
    for (int i = 0; i < kSharedBooks; ++i) {
        const QString id = i % 5 == 4 ? QStringLiteral("REMOTE-%1").arg(i) : localBookId((i * 4) % kLocalBooks);
        Json record{{"uuid", id.toStdString()},
                    {"owner", i % 50 == 7 ? "bob@example.com" : "ann@example.com"},
                    {"title", QStringLiteral("Shared book %1").arg(i).toStdString()},
                    {"description", QStringLiteral("What book %1 is about").arg(i).toStdString()}};
        Json users = Json::array();
        Json groups = Json::array();
        switch (i % 10) {
        case 0:
            break; // not shared
        case 1:
        case 2:
            record["enableAccessCode"] = true;
            record["accessCode"] = QStringLiteral("CODE%1").arg(i).toStdString();
            break;
        default:
            for (int u = 0; u < 1 + i % 4; ++u)
                users.push_back(Json{{"enabled", true},
                                     {"username", QStringLiteral("user%1@example.com").arg((i + u * 37) % 300).toStdString()},
                                     {"permission", 1}});
            if (i % 3 == 0)
                groups.push_back(Json{{"groupId", QStringLiteral("G%1").arg(i % 20).toStdString()},
                                      {"groupName", QStringLiteral("Group %1").arg(i % 20).toStdString()},
                                      {"permission", 1}});
            break;
        }
        if (!users.empty())
            record["sharedUsers"] = users;
        if (!groups.empty())
            record["sharedGroups"] = groups;
        records.push_back(record);
    }
    return records;
}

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
            server.setReply(QStringLiteral("/api/sortFolvane"),
                            Json{{"code", 200}, {"message", "success"}, {"response", sharingPageRecords()}});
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
    SharingPorts ports = SharingWiring::server();
    ports.getSharingBook = [inner = ports.getSharingBook, &holding](QString uuid) {
        return timedFetch(inner, std::move(uuid), &holding);
    };
    ShareModel model(ports);
    ShareDialogPorts hooks;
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
    ShareModel model(SharingWiring::server());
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

// The 20,000 local books of the signed-in user, written in one batch.
void storeLocalBooks(const QString &userId)
{
    DbBatch batch = testing_support::runTask(SQLIteService::getInstance().getBatch());
    for (int i = 0; i < kLocalBooks; ++i) {
        Book::Args args;
        args.id = localBookId(i);
        args.userId = userId;
        args.title = QStringLiteral("Local book %1").arg(i);
        BookPtr book = Book::create(args);
        book->bookDescription = QStringLiteral("Kept on this machine, number %1").arg(i);
        batch.insertRecord(QStringLiteral("Book"), *book, ConflictAlgorithm::Replace);
    }
    testing_support::runTask(batch.commit(), 120000);
}

// The page's load beside reading the local list alone, then the page itself
// opened and scrolled through.
void sharingPageFigures()
{
    // Warm: the first read opens the database and fills SQLite's cache.
    const std::vector<BookWrapperPtr> local = testing_support::runTask(ConfigDataManager::instance().getBooks(), 120000);
    std::vector<double> reads;
    std::vector<double> loads;
    std::vector<double> joins;
    std::vector<double> lists;
    qint64 listBlock = 0;
    qint64 readBlock = 0;
    qint64 listCpu = 0;
    qint64 readCpu = 0;
    ShareModel model(SharingWiring::server());
    SharePageLogic logic(model, SharingWiring::sharePage());
    std::optional<std::vector<SharingBook>> fetched;
    for (int round = 0; round < 5; ++round) {
        EventLoopMeter reading;
        reading.start();
        QElapsedTimer t;
        t.start();
        testing_support::runTask(ConfigDataManager::instance().getBooks(), 120000);
        reads.push_back(double(t.nsecsElapsed()) / 1e6);
        reading.countGapUpTo(reading.elapsedNs());
        readBlock = std::max(readBlock, reading.stop());
        readCpu = std::max(readCpu, reading.longestCpuGap());
        t.start();
        testing_support::runTask(logic.getSharingBooks(), 120000);
        loads.push_back(double(t.nsecsElapsed()) / 1e6);
        EventLoopMeter listing;
        listing.start();
        t.start();
        fetched = testing_support::runTask(SharingWiring::sharePage().listSharing(), 120000);
        lists.push_back(double(t.nsecsElapsed()) / 1e6);
        listing.countGapUpTo(listing.elapsedNs());
        listBlock = std::max(listBlock, listing.stop());
        listCpu = std::max(listCpu, listing.longestCpuGap());
        std::vector<SharingBook> records = fetched.value_or(std::vector<SharingBook>());
        t.start();
        SharePageLogic::join(model, std::move(records), local, QStringLiteral("ann@example.com"));
        joins.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double read = medianOf(reads);
    const double load = medianOf(loads);
    std::printf("local books: %lld; the owner's records listed: %d, shared: %lld, not shared: %lld\n",
                qlonglong(local.size()), kSharedBooks, qlonglong(model.sharedBooks.size()),
                qlonglong(model.notSharedBooks.size()));
    std::printf("sharing page load over %d shared books and %d local books: %.1f ms; reading the local list alone: "
                "%.1f ms; ratio %.2f (goal: 2x): %s\n",
                kSharedBooks, kLocalBooks, load, read, load / read, load <= 2 * read ? "met" : "missed");
    std::printf("  (the server's list alone: %.1f ms; the join by itself: %.1f ms on the loop; the longest loop block while the server's list is had: "
                "%.1f ms (%.1f ms of CPU), while the local list is read: %.1f ms (%.1f ms of CPU))\n",
                medianOf(lists), medianOf(joins), double(listBlock) / 1e6, double(listCpu) / 1e6, double(readBlock) / 1e6,
                double(readCpu) / 1e6);

    // The page opened: from its making to its first painted rows, then a
    // scroll through all of them a page at a time.
    LoadingManager loading;
    EventLoopMeter opening;
    opening.start();
    QElapsedTimer t;
    t.start();
    auto page = std::make_unique<SharePage>(std::make_unique<ShareModel>(SharingWiring::server()),
                                            SharingWiring::sharePage());
    page->resize(1280, 900);
    PaintWatch watch(page->list()->viewport());
    page->show();
    const bool shown = spinUntil([&] {
        if (page->loads() < 1 || page->list()->model()->rowCount() == 0)
            return false;
        if (!std::exchange(watch.painted, false))
            return false;
        return true;
    }, 120000);
    opening.countGapUpTo(opening.elapsedNs());
    const double firstPaint = shown ? double(t.nsecsElapsed()) / 1e6 : -1;
    const double openBlock = double(opening.stop()) / 1e6;
    std::printf("sharing page first paint of its %d rows: %.1f ms; longest event-loop block meanwhile: %.1f ms "
                "(goal: 50 ms): %s\n",
                page->list()->model()->rowCount(), firstPaint, openBlock, shown && openBlock <= 50 ? "met" : "missed");
    std::printf("  (the longest block in the loop thread's own CPU time: %.1f ms)\n",
                double(opening.longestCpuGap()) / 1e6);

    // Rows are laid out a batch at a time: the scroll starts once all are.
    const QModelIndex last = page->list()->model()->index(page->list()->model()->rowCount() - 1, 0);
    spinUntil([&] { return page->list()->visualRect(last).height() > 0; }, 120000);
    EventLoopMeter scrolling;
    scrolling.start();
    QScrollBar *bar = page->list()->verticalScrollBar();
    int steps = 0;
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + page->list()->viewport()->height());
        page->list()->viewport()->repaint();
        QApplication::processEvents();
        ++steps;
    }
    QTest::qWait(50);
    const double scrollBlock = double(scrolling.stop()) / 1e6;
    std::printf("sharing page scrolled through in %d pages: longest event-loop block %.1f ms (goal: 50 ms): %s\n", steps,
                scrollBlock, scrollBlock <= 50 ? "met" : "missed");
    std::printf("  (the longest block in the loop thread's own CPU time: %.1f ms)\n",
                double(scrolling.longestCpuGap()) / 1e6);
}

// A target book's folder of 10,000 files, counted as its row counts it and
// by du.
void folderSizeFigures()
{
    const QString folder = QDir(FileUtil::appSupportPath).filePath(QStringLiteral("SIZED_book"));
    QByteArray bytes(4096, 'x');
    for (int i = 0; i < kFolderFiles; ++i) {
        const QString dir = folder + QStringLiteral("/section%1/item%2").arg(i / 500).arg(i / 10);
        if (i % 10 == 0)
            QDir().mkpath(dir);
        QFile file(dir + QStringLiteral("/file%1.bin").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(bytes.constData(), 100 + (i * 37) % 4000);
    }
    const auto du = [&] {
        QProcess process;
        process.start(QStringLiteral("du"), {QStringLiteral("-sb"), folder});
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput()).section(QLatin1Char('\t'), 0, 0);
    };
    du(); // the folder's entries in the kernel's caches for both
    std::vector<double> duTimes;
    std::vector<double> ours;
    qint64 longest = 0;
    QString shown;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        du();
        duTimes.push_back(double(t.nsecsElapsed()) / 1e6);
        EventLoopMeter meter;
        meter.start();
        t.start();
        shown = testing_support::runTask(ShareBookRow::folderSize(folder), 60000);
        ours.push_back(double(t.nsecsElapsed()) / 1e6);
        meter.countGapUpTo(meter.elapsedNs());
        longest = std::max(longest, meter.stop());
    }
    const double duMs = medianOf(duTimes);
    const double ourMs = medianOf(ours);
    std::printf("folder size of a row of %d files (%s): %.1f ms; du -sb: %.1f ms; ratio %.2f (goal: 2x): %s\n",
                kFolderFiles, qPrintable(shown), ourMs, duMs, ourMs / duMs, ourMs <= 2 * duMs ? "met" : "missed");
    std::printf("  longest event-loop block while counting: %.1f ms (goal: off the UI thread, 50 ms): %s\n",
                double(longest) / 1e6, longest <= 50'000'000 ? "met" : "missed");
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
    signInClient(core, server.userId, server.cookie, server.thread.server().baseUrl());
    // --page: the sharing page's figures alone.
    const bool pageOnly = app.arguments().contains(QStringLiteral("--page"));
    if (!pageOnly) {
        shareDialogFigures(server);
        keystrokeFigures(server);
    }
    storeLocalBooks(server.userId);
    sharingPageFigures();
    if (!pageOnly)
        folderSizeFigures();
    return 0;
}
