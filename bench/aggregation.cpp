// The content aggregation tool's screens against the stand-in tool. Prints,
// each as figure, baseline, ratio, goal and whether it is met:
//   - the settings page of 1,000 jobs with 50 source folders each: reading
//     the job list beside a bare nlohmann::json::parse of the same body
//     (goal: within 2x), and the page's first paint (goal: 100 ms);
//   - the target-book chooser over 20,000 writable books: first paint (goal:
//     100 ms);
//   - the logs dialog with a total of 10^9 lines: open to painted (goal:
//     50 ms);
//   - a 50 MB reply refused at the cap: the growth of the peak resident set
//     (goal: at most 10 MB above the cap);
//   - the longest event-loop block of each case, with EventLoopMeter (goal:
//     50 ms).
// The stand-in tool runs on a thread of its own, as the real tool is another
// process: its writing of a 15 MB answer is not the program's loop time.
// With --tool-on-loop it shares the program's loop instead (to see what the
// stand-in itself costs there).
#include "aggregation/aggregation_logs_model.h"
#include "aggregation/aggregation_settings_model.h"
#include "app/aggregation/aggregation_settings_page.h"
#include "app/aggregation/aggregation_tool_config_dialog.h"
#include "app/aggregation/aggregation_tool_logs_dialog.h"
#include "app/kit/navigator.h"
#include "bench_core.h"
#include "event_loop_meter.h"
#include "peak_memory.h"
#include "support/aggregation_tool_stand_in.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "report.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <thread>

namespace {

struct Row {
    QString figure;
    double value;
    double baseline; // < 0: none
    double goal;
    QString unit;
    bool ratioGoal; // the goal is on value / baseline
    QString baselineName = QStringLiteral("baseline");
    bool otherwiseOk = true; // the work itself was done right
};
std::vector<Row> rows;

void report(const Row &row)
{
    rows.push_back(row);
    std::optional<benchreport::Baseline> base;
    if (row.baseline >= 0)
        base = benchreport::Baseline{row.baselineName, row.baseline};
    benchreport::report(row.figure, row.value, row.unit,
                        row.ratioGoal ? benchreport::ratioAtMost(row.goal) : benchreport::atMost(row.goal), base,
                        row.otherwiseOk);
}

// The goal is on the wall-clock block; the thread's own CPU time in its
// longest stretch is printed beside it, to tell work done on the loop from
// time spent waiting for a core on a loaded machine.
void block(const QString &what, qint64 ns, qint64 cpuNs)
{
    report(Row{QStringLiteral("longest event-loop block, ") + what, ns / 1e6, -1, 50, QStringLiteral("ms"), false});
    std::printf("  (longest stretch in the loop thread's own CPU time: %.2f ms)\n", cpuNs / 1e6);
    std::fflush(stdout);
}

// The stand-in tool, made, used and ended on its own thread (or on the
// loop's, when asked); everything it holds is touched through run() only.
class ToolOnThread {
public:
    explicit ToolOnThread(bool ownThread)
    {
        _context = new QObject;
        if (ownThread) {
            _thread.start();
            _context->moveToThread(&_thread);
        }
        run([this] {
            _tool = std::make_unique<AggregationToolStandIn>();
            _started = _tool->start();
        });
    }
    ~ToolOnThread()
    {
        run([this] { _tool.reset(); });
        if (_thread.isRunning()) {
            QMetaObject::invokeMethod(_context, [c = _context] { delete c; }, Qt::BlockingQueuedConnection);
            _thread.quit();
            _thread.wait();
        } else {
            delete _context;
        }
    }
    bool started() const { return _started; }
    quint16 port() const { return _tool->port(); }
    // Runs `f` with the stand-in on its thread and waits for it.
    void run(const std::function<void()> &f)
    {
        if (_context->thread() == QThread::currentThread())
            f();
        else
            QMetaObject::invokeMethod(_context, f, Qt::BlockingQueuedConnection);
    }
    void with(const std::function<void(AggregationToolStandIn &)> &f)
    {
        run([this, &f] { f(*_tool); });
    }

private:
    QThread _thread;
    QObject *_context = nullptr;
    std::unique_ptr<AggregationToolStandIn> _tool;
    bool _started = false;
};

BookPtr makeBook(int i)
{
    Book::Args args;
    args.title = QStringLiteral("Book %1 of the library").arg(i);
    args.userId = QStringLiteral("user-1");
    BookPtr b = Book::create(args);
    b->defaultCover = QStringLiteral("DefaultCover%1").arg(1 + i % 12);
    b->sections = std::vector<SectionsPtr>{};
    return b;
}

Json jobsBody(const std::vector<BookPtr> &books, int jobs, int folders)
{
    Json list = Json::array();
    qint64 id = 1;
    for (int j = 0; j < jobs; ++j) {
        SyncConfig job;
        job.id = id++;
        job.userid = QStringLiteral("user-1");
        job.username = QStringLiteral("Ann Lee");
        job.userFirstName = QStringLiteral("Ann");
        job.userLastName = QStringLiteral("Lee");
        job.serverUrl = QStringLiteral("http://127.0.0.1:8080");
        job.targetBookUUID = *books[size_t(j) % books.size()]->id;
        for (int f = 0; f < folders; ++f) {
            SyncConfigEntry e;
            e.id = id++;
            e.syncConfigId = job.id;
            e.sourceFolder = QStringLiteral("/home/ann/Documents/Scanner/department-%1/folder-%2").arg(j).arg(f);
            e.targetBookUUID = job.targetBookUUID;
            e.targetSectionUUID = QStringLiteral("0D3C5C8E-3F0A-4C8B-9E1D-%1").arg(f, 12, 10, QLatin1Char('0'));
            e.isSubSection = true;
            job.entries.push_back(e);
        }
        list.push_back(job.toJson());
    }
    return list;
}

// Shows the widget in the navigator and waits for it to be painted.
double paintedMs(Navigator &nav, const std::function<void()> &open, QElapsedTimer &clock)
{
    clock.start();
    open();
    QApplication::processEvents();
    nav.grab();
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempHome home;
    BenchCore core;
    UserBean user;
    user.userId = QStringLiteral("user-1");
    core.user = user;

    bool toolOnLoop = false;
    for (int i = 1; i < argc; ++i)
        toolOnLoop = toolOnLoop || QByteArray(argv[i]) == "--tool-on-loop";
    ToolOnThread tool(!toolOnLoop);
    if (!tool.started())
        return 1;
    AggregationToolService::Options options;
    options.port = tool.port();
    options.timeout = std::chrono::milliseconds(30000);
    auto client = std::make_shared<AggregationToolService>(options);
    const double capMiB = double(options.replyCap) / (1 << 20);

    // A 50 MB reply, first, while the process is small: refused at the cap.
    {
        const QString route = QStringLiteral("GET /api/config/user-1");
        AggregationToolStandIn::Answer huge;
        huge.generatedSize = qint64(50) << 20;
        huge.withLength = false; // the harder case: no length to refuse it by
        tool.with([&](AggregationToolStandIn &t) { t.script(route, huge); });
        const long before = peakResidentKiB();
        EventLoopMeter meter;
        meter.start();
        const ToolResult<std::vector<SyncConfig>> refused = runTask(client->getConfigs(QStringLiteral("user-1")));
        const qint64 longest = meter.stop();
        const long after = peakResidentKiB();
        if (refused)
            std::printf("the 50 MB reply was taken!\n");
        report(Row{QStringLiteral("50 MB reply refused: peak resident growth"), (after - before) / 1024.0, capMiB,
                   capMiB + 10, QStringLiteral("MiB"), false, QStringLiteral("reply cap"), !refused});
        block(QStringLiteral("50 MB reply refused"), longest, meter.longestCpuGap());
        tool.with([&](AggregationToolStandIn &t) { t.unscript(route); });
    }

    Navigator nav;
    nav.resize(1200, 800);
    // A home page with text, as the program always paints text (the menu
    // the page is opened from) before this page: the font database is then
    // loaded before anything is measured, as it is in the program.
    nav.push(new QLabel(QStringLiteral("Folvane X")), Navigator::homeRoute());
    nav.show();
    QApplication::processEvents();

    // The settings page of 1,000 jobs with 50 folders each.
    std::vector<BookPtr> books;
    for (int i = 0; i < 1000; ++i)
        books.push_back(makeBook(i));
    const Json jobs = jobsBody(books, 1000, 50);
    const std::string body = jobs.dump();
    std::printf("job list: %.1f MB\n", body.size() / 1e6);
    {
        // On a thread of its own, so that the millions of small blocks these
        // readings make and free stay in that thread's heap rather than in
        // the loop thread's, where the settings page below is measured.
        double bare = 1e9;
        double ours = 1e9;
        std::thread reading([&] {
            const QByteArray bytes = QByteArray::fromStdString(body);
            QElapsedTimer clock;
            for (int round = 0; round < 3; ++round) {
                clock.start();
                const nlohmann::json plain = nlohmann::json::parse(body);
                bare = std::min(bare, clock.nsecsElapsed() / 1e6);
                clock.start();
                const std::optional<std::vector<SyncConfig>> read = SyncConfig::listFromJson(JsonText::parse(bytes));
                ours = std::min(ours, clock.nsecsElapsed() / 1e6);
                if (!read || read->size() != 1000 || plain.size() != 1000)
                    std::printf("the job list did not read back!\n");
            }
        });
        reading.join();
        report(Row{QStringLiteral("reading 1,000 jobs of 50 folders"), ours, bare, 2, QStringLiteral("ms"), true,
                   QStringLiteral("nlohmann::json::parse")});
    }
    {
        // The stand-in answers with the body made beforehand: what it would
        // spend building it is not the program's.
        AggregationToolStandIn::Answer list;
        list.body = QByteArray::fromStdString(body);
        tool.with([&](AggregationToolStandIn &t) { t.script(QStringLiteral("GET /api/config/user-1"), list); });
        EventLoopMeter meter;
        meter.start();
        auto *model = new AggregationSettingsModel(client, books, QStringLiteral("user-1"));
        runTask(model->init());
        if (model->settings().size() != 1000)
            std::printf("the page has %zu jobs!\n", model->settings().size());
        const qint64 fetched = meter.stop();
        const qint64 fetchedCpu = meter.longestCpuGap();
        QApplication::processEvents();
        EventLoopMeter paintMeter;
        paintMeter.start();
        QElapsedTimer clock;
        const double ms = paintedMs(nav, [&] { nav.push(new AggregationSettingsPage(model)); }, clock);
        const qint64 painted = paintMeter.stop();
        const qint64 longest = std::max(fetched, painted);
        std::printf("  settings page: longest block fetching and reading %.2f ms (CPU %.2f ms), making and "
                    "painting %.2f ms (CPU %.2f ms)\n",
                    fetched / 1e6, fetchedCpu / 1e6, painted / 1e6, paintMeter.longestCpuGap() / 1e6);
        report(Row{QStringLiteral("settings page of 1,000 x 50: first paint"), ms, -1, 100, QStringLiteral("ms"), false});
        block(QStringLiteral("settings page (fetch, read, paint)"), longest,
              std::max(fetchedCpu, paintMeter.longestCpuGap()));
    }

    // The target-book chooser over 20,000 writable books.
    {
        std::vector<BookPtr> many;
        many.reserve(20000);
        for (int i = 0; i < 20000; ++i)
            many.push_back(makeBook(i));
        EventLoopMeter meter;
        meter.start();
        QElapsedTimer clock;
        const double ms = paintedMs(nav, [&] {
            auto *dialog = new AggregationToolConfigDialog(SyncConfig{}, many);
            nav.openDialog(dialog, dialog->routeOptions());
        }, clock);
        const qint64 longest = meter.stop();
        report(Row{QStringLiteral("target book chooser of 20,000 books: first paint"), ms, -1, 100, QStringLiteral("ms"),
                   false});
        block(QStringLiteral("target book chooser"), longest, meter.longestCpuGap());
        nav.popUntil([](const Navigator::Route &r) { return !r.isDialog; });
    }

    // The logs dialog with a total of 10^9 lines.
    {
        for (int i = 0; i < 10; ++i) {
            SyncLog line;
            line.time = QDateTime(QDate(2026, 5, 1), QTime(9, i), Qt::UTC);
            line.operation = QStringLiteral("Add");
            line.targetUserID = QStringLiteral("user-1");
            line.targetBookID = *books[size_t(i)]->id;
            line.targetSectionID = QStringLiteral("S");
            line.sourceFileName = QStringLiteral("/home/ann/scan-%1.pdf").arg(i);
            tool.with([&](AggregationToolStandIn &t) { t.logLines.push_back(line.toJson()); });
        }
        tool.with([](AggregationToolStandIn &t) { t.totalResult = 1000000000; });
        AggregationSettingsModel names(client, books, QStringLiteral("user-1"));
        EventLoopMeter meter;
        meter.start();
        QElapsedTimer clock;
        clock.start();
        auto *dialog = new AggregationToolLogsDialog(client, SyncLogRequest::getDefault(QStringLiteral("user-1")), &names);
        const double made = clock.nsecsElapsed() / 1e6;
        nav.openDialog(dialog, dialog->routeOptions());
        const double shown = clock.nsecsElapsed() / 1e6;
        waitUntil([dialog] { return dialog->model().pageCount() > 0; }, 10000);
        const double read = clock.nsecsElapsed() / 1e6;
        QApplication::processEvents();
        nav.grab();
        std::printf("  logs dialog: made %.1f ms, shown %.1f ms, first page read %.1f ms\n", made, shown, read);
        const double ms = clock.nsecsElapsed() / 1e6;
        const qint64 longest = meter.stop();
        report(Row{QStringLiteral("logs dialog, total 10^9: open to painted"), ms, -1, 50, QStringLiteral("ms"), false});
        block(QStringLiteral("logs dialog"), longest, meter.longestCpuGap());
        nav.popUntil([](const Navigator::Route &r) { return !r.isDialog; });
    }
    return 0;
}
