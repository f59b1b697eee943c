#include "gallery/gallery_fixture.h"

#include "aggregation/aggregation_logs_model.h"
#include "aggregation/aggregation_settings_model.h"
#include "app/aggregation/aggregation_settings_page.h"
#include "app/aggregation/aggregation_tool_config_dialog.h"
#include "app/aggregation/aggregation_tool_entry.h"
#include "app/aggregation/aggregation_tool_entry_dialog.h"
#include "app/aggregation/aggregation_tool_logs_dialog.h"
#include "net/aggregation/aggregation_tool_service.h"
#include "support/aggregation_tool_stand_in.h"
#include "support/run_task.h"

#include <QTcpServer>

namespace {

// The content aggregation tool's screens, against the stand-in tool.
class AggregationGallery : public GalleryTest {
protected:
    AggregationToolStandIn tool;
    std::shared_ptr<AggregationToolService> client;
    std::vector<BookPtr> books;

    void SetUp() override
    {
        ASSERT_TRUE(tool.start());
        AggregationToolService::Options options;
        // The port can be read only once the tool has started, so the client is made after start.
        options.port = tool.port();
        client = std::make_shared<AggregationToolService>(options);
    }

    void makeBooks()
    {
        // Starts from nothing, so calling this again for another shot does not add a second set.
        books.clear();
        const std::pair<const char *, const char *> titles[] = {
            {"Safety manual 2026", "安全マニュアル 2026"},
            {"Product catalogue", "製品カタログ"},
            {"Training: first week", "研修：最初の一週間"},
            {"Floor plans and emergency exits of every building on the campus", "キャンパス全棟の見取り図と非常口"}};
        int n = 1;
        for (const auto &[en, ja] : titles) {
            Book::Args args;
            args.title = sampleText(en, ja);
            BookPtr b = Book::create(args);
            // Counts from 1, so the four books get DefaultCover1 to DefaultCover4.
            b->defaultCover = QStringLiteral("DefaultCover%1").arg(n++);
            // An empty list, not an unset one, is in place before the sections are added; other
            // code here dereferences it.
            b->sections = std::vector<SectionsPtr>{};
            gallerySection(b, sampleText("Inbox", "受信箱"));
            gallerySection(b, sampleText("Scanned minutes", "スキャンした議事録"));
            books.push_back(b);
        }
    }

    // Needs at least three books, since job j targets books[j].
    void storeJobs()
    {
        tool.jobs.clear();
        // Jobs and entries draw their ids from one counter, so no two share a number: job 1 has
        // entries 2 and 3, job 4 has 5 and 6, job 7 has 8, and the last job gets 9.
        qint64 id = 1;
        const int intervals[] = {5, 60, 1440};
        for (int j = 0; j < 3; ++j) {
            SyncConfig job;
            job.id = id++;
            job.userid = QStringLiteral("user-1");
            job.syncInterval = intervals[j];
            job.targetBookUUID = *books[size_t(j)]->id;
            // Integer division makes j / 2 equal 0, 0 and 1, so the three jobs have 2, 2 and 1
            // entries.
            for (int e = 0; e < 2 - j / 2; ++e) {
                SyncConfigEntry entry;
                entry.id = id++;
                entry.syncConfigId = job.id;
                entry.targetBookUUID = job.targetBookUUID;
                entry.sourceFolder = QStringLiteral("/home/ann/Documents/Scanner/%1/%2")
                                         .arg(sampleText("Department", "部署"))
                                         .arg(e + 1);
                job.entries.push_back(entry);
            }
            // The tool keeps JSON, so the job is converted only after its entries are in; a later
            // change to job would not reach it.
            tool.jobs.push_back(job.toJson());
        }
        // A job whose book is no longer writable shows the book's id.
        SyncConfig gone;
        gone.id = id++;
        gone.userid = QStringLiteral("user-1");
        gone.targetBookUUID = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
        tool.jobs.push_back(gone.toJson());
    }

    AggregationSettingsModel *model()
    {
        auto *m = new AggregationSettingsModel(client, books, QStringLiteral("user-1"));
        // Loads the jobs before the page is built, so the tool's data must be ready when model()
        // is called.
        runTask(m->init());
        return m;
    }
};

TEST_F(AggregationGallery, SettingsPage)
{
    shootHost(QStringLiteral("aggregation-settings"), [this](Navigator *nav) {
        makeBooks();
        storeJobs();
        nav->push(new AggregationSettingsPage(model()));
    });
    shootHost(QStringLiteral("aggregation-settings-empty"), [this](Navigator *nav) {
        makeBooks();
        // The previous shot filled the same tool, so its jobs are removed before the model loads.
        tool.jobs.clear();
        nav->push(new AggregationSettingsPage(model()));
    });
}

TEST_F(AggregationGallery, SettingsPageWithTheToolStopped)
{
    shootHost(QStringLiteral("aggregation-settings-tool-stopped"), [this](Navigator *nav) {
        makeBooks();
        storeJobs();
        // A tool of this shot's own, which stops after the page opened.
        auto *local = new AggregationToolStandIn;
        // The navigator owns the tool, which therefore outlives the lambda and is still there
        // while the shot is taken.
        local->setParent(nav);
        ASSERT_TRUE(local->start());
        // Takes over the jobs that storeJobs wrote into the fixture's tool, which itself keeps
        // running.
        local->jobs = tool.jobs;
        AggregationToolService::Options options;
        options.port = local->port();
        auto *m = new AggregationSettingsModel(std::make_shared<AggregationToolService>(options), books,
                                               QStringLiteral("user-1"));
        // Loads while the tool still answers, so the page opens with its jobs; stopping the tool
        // first would give a different screen.
        runTask(m->init());
        auto *page = new AggregationSettingsPage(m);
        nav->push(page);
        local->stop();
        // Asks the stopped tool again and waits for the outcome, so the shot shows the page after
        // the failed request.
        runTask(page->reload());
    });
}

TEST_F(AggregationGallery, Dialogs)
{
    shootHost(QStringLiteral("aggregation-target-book"), [this](Navigator *nav) {
        makeBooks();
        auto *dialog = new AggregationToolConfigDialog(SyncConfig{}, books);
        dialog->choose(1);
        // The task is not waited for: nobody answers the dialog here, and the shot needs it open.
        fireAndForget(nav->showDialog(dialog, dialog->routeOptions()));
    });
    shootHost(QStringLiteral("aggregation-folder"), [this](Navigator *nav) {
        makeBooks();
        SyncConfigEntry entry;
        entry.id = 3;
        entry.sourceFolder = QStringLiteral("/home/ann/Documents/Scanner/") + sampleText("Minutes", "議事録");
        entry.targetBookUUID = *books[0]->id;
        // Section 1 is the second one that makeBooks adds, "Scanned minutes"; it belongs to the
        // same book the dialog is given.
        entry.targetSectionUUID = (*books[0]->sections)[1]->id;
        entry.isSubSection = true;
        entry.isSubfoldersIncluded = true;
        auto *dialog = new AggregationToolEntryDialog(entry, books[0]);
        fireAndForget(nav->showDialog(dialog, dialog->routeOptions()));
    });
    shootHost(QStringLiteral("aggregation-logs"), [this](Navigator *nav) {
        makeBooks();
        tool.logLines.clear();
        const char *ops[] = {"Start", "Add", "Update", "Delete"};
        // Lines are five minutes apart, from 09:00 to 09:45, and cycle through four operations and
        // the first three books. For i = 7 that is 09:35, "Delete", books[1] and scan-8.pdf.
        for (int i = 0; i < 10; ++i) {
            SyncLog line;
            line.time = QDateTime(QDate(2026, 5, 1), QTime(9, 5 * i), Qt::UTC);
            line.operation = QString::fromLatin1(ops[i % 4]);
            line.targetUserID = QStringLiteral("user-1");
            line.targetBookID = *books[size_t(i % 3)]->id;
            line.targetSectionID = *(*books[size_t(i % 3)]->sections)[0]->id;
            line.sourceFileName = QStringLiteral("/home/ann/Documents/Scanner/scan-%1.pdf").arg(i + 1);
            tool.logLines.push_back(line.toJson());
        }
        // The total is set apart from the lines: ten are held but 1234 are reported, so the dialog
        // has far more results to page through than it shows.
        tool.totalResult = 1234;
        // Parented to the navigator, because the dialog gets a plain pointer that must stay valid
        // during the shot. Unlike in model(), init is not run; the books are passed in directly.
        auto *names = new AggregationSettingsModel(client, books, QStringLiteral("user-1"), nav);
        auto *dialog = new AggregationToolLogsDialog(client, SyncLogRequest::getDefault(QStringLiteral("user-1")), names);
        fireAndForget(nav->showDialog(dialog, dialog->routeOptions()));
        // Waits for the page of logs to load, so the shot does not catch the dialog before its
        // lines arrive.
        runTask(dialog->model().goTo(1));
    });
    shootHost(QStringLiteral("aggregation-logs-empty"), [this](Navigator *nav) {
        tool.logLines.clear();
        tool.totalResult.reset();
        // No model for names is passed, as there are no lines whose books would need one.
        auto *dialog = new AggregationToolLogsDialog(client, SyncLogRequest::getDefault(QStringLiteral("user-1")), nullptr);
        fireAndForget(nav->showDialog(dialog, dialog->routeOptions()));
        runTask(dialog->model().loadLogs());
    });
}

TEST_F(AggregationGallery, MenuEntryAndNotices)
{
    shootHost(QStringLiteral("aggregation-menu-entry"), [this](Navigator *nav) {
        auto *menu = new QWidget;
        menu->setAutoFillBackground(true);
        auto *column = new QVBoxLayout(menu);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        AggregationToolPorts running;
        running.tool = client;
        AggregationToolPorts stopped;
        AggregationToolService::Options options;
        // The test starts no tool on port 1, so this entry shows the state without one.
        options.port = 1;
        stopped.tool = std::make_shared<AggregationToolService>(options);
        auto *on = new AggregationToolEntry(running, [] {});
        auto *off = new AggregationToolEntry(stopped, [] {});
        on->setFixedWidth(304);
        off->setFixedWidth(304);
        column->addWidget(on);
        column->addWidget(off);
        // Takes up the spare height, which keeps both entries together at the top.
        column->addStretch(1);
        nav->push(menu);
        // The entry finds its tool only after a while, so the shot is held back for up to three
        // seconds until it reports running.
        waitUntil([on] { return on->running(); }, 3000);
    });
    for (auto kind : {AggregationToolNotice::Kind::Install, AggregationToolNotice::Kind::Update}) {
        const QString name = kind == AggregationToolNotice::Kind::Install ? QStringLiteral("aggregation-install")
                                                                          : QStringLiteral("aggregation-update");
        shootHost(name, [kind](Navigator *nav) {
            // Nothing is clicked in these two shots, so empty ports are enough.
            fireAndForget(nav->showDialog(new AggregationToolNotice(kind, AggregationToolPorts{})));
        });
    }
    // The link could not start a browser: the notice says so, with the address.
    shootHost(QStringLiteral("aggregation-install-no-browser"), [](Navigator *nav) {
        AggregationToolPorts ports;
        ports.installerUrl = QStringLiteral("https://www.folvanex.example/downloads/content-aggregation-tool");
        // Reports failure without starting anything, which leads the notice into its fallback
        // text.
        ports.openUrl = [](QUrl) { return false; };
        auto *notice = new AggregationToolNotice(AggregationToolNotice::Kind::Install, ports);
        fireAndForget(nav->showDialog(notice));
        // Clicked after the notice is opened, so the failed attempt changes the notice that is on
        // screen.
        notice->link()->click();
    });
}

} // namespace
