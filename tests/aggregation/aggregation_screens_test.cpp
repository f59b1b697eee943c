#include "aggregation_core/aggregation_models_fixture.h"

#include "aggregation/aggregation_logs_model.h"
#include "app/aggregation/aggregation_settings_page.h"
#include "app/aggregation/aggregation_tool_config_dialog.h"
#include "app/aggregation/aggregation_tool_entry.h"
#include "aggregation/aggregation_tool_opening.h"
#include "app/aggregation/aggregation_tool_entry_dialog.h"
#include "app/aggregation/aggregation_tool_logs_dialog.h"
#include "app/aggregation/job_list_view.h"
#include "app/kit/dialogs/busy_overlay.h"
#include "app/kit/navigator.h"
#include "base/async.h"
#include "base/loading_manager.h"
#include "l10n/app_localizations.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QAbstractItemView>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

using Answer = AggregationToolStandIn::Answer;

class AggregationScreens : public AggregationModels {
protected:
    // Not named by the tests themselves, which read the static LoadingManager::count() instead; it
    // lives as long as the fixture object.
    LoadingManager loading;
    std::unique_ptr<Navigator> navigator;
    // Borrowed from navigator, which owns the window; it dangles once TearDown() has reset the
    // owner.
    Navigator *nav = nullptr;

    void SetUp() override
    {
        AggregationModels::SetUp();
        navigator = std::make_unique<Navigator>();
        nav = navigator.get();
        nav->resize(1000, 720);
        // A blank home page lies at the bottom of the stack, so a page pushed by a test has
        // something to go back to when its back button is clicked.
        nav->push(new QWidget, Navigator::homeRoute());
        BusyOverlay::install(nav);
        nav->show();
    }
    void TearDown() override { navigator.reset(); }

    // Gives null both when no dialog is open and when the topmost one is of another type, so
    // waiting for a non-null result waits for the right kind of dialog.
    template <typename D>
    D *top() const
    {
        return qobject_cast<D *>(nav->topDialog());
    }
};

// ---- the menu entry ----

TEST_F(AggregationScreens, TheEntryFollowsThePingAndOpensThePageOrANotice)
{
    // While the ping is pending the entry offers the installer.
    Answer slowPing;
    // Half a second keeps the ping unanswered through the first click and its notice; the later
    // wait for running() is what lets the answer in.
    slowPing.delayMs = 500;
    slowPing.contentType = "text/plain";
    tool.script(QStringLiteral("GET /api/ping"), slowPing);
    auto *entry = new AggregationToolEntry(ports(), [] {});
    // The entry gets no parent widget, so the test has to delete it.
    std::unique_ptr<AggregationToolEntry> owner(entry);
    EXPECT_EQ(entry->title(), QStringLiteral("Get Folvane X Content Aggregation Tool"));
    entry->click();
    ASSERT_TRUE(waitUntil([&] { return top<AggregationToolNotice>() != nullptr; }));
    EXPECT_FALSE(top<AggregationToolNotice>()->text().contains(AggregationToolService::notRunningText()))
        << "a pending ping says nothing about the tool";
    QTest::mouseClick(top<AggregationToolNotice>()->link(), Qt::LeftButton);
    EXPECT_EQ(opened.size(), 1) << "the link opens the browser";
    EXPECT_TRUE(top<AggregationToolNotice>()) << "and leaves the notice open";
    EXPECT_EQ(top<AggregationToolNotice>()->linkFailure(), QString());
    // No browser can be started: the notice says so and gives the address.
    browserStarts = false;
    QTest::mouseClick(top<AggregationToolNotice>()->link(), Qt::LeftButton);
    EXPECT_EQ(opened.size(), 2);
    EXPECT_TRUE(top<AggregationToolNotice>()->linkFailure().contains(opened.back().toString()));
    browserStarts = true;
    QTest::mouseClick(top<AggregationToolNotice>()->okButton(), Qt::LeftButton);
    // The delayed ping is answered only now, and the same entry changes its title without being
    // built anew.
    ASSERT_TRUE(waitUntil([&] { return entry->running(); }));
    EXPECT_EQ(entry->title(), QStringLiteral("Content Aggregation Tool"));

    // An old tool: the update notice, and the overlay is gone.
    tool.version = QStringLiteral("1.0.1875.0");
    // 1.0.1875.0 is turned away here and 1.0.1880.0 is accepted below, so the lowest suitable
    // version lies above the first and no higher than the second.
    entry->click();
    ASSERT_TRUE(waitUntil([&] { return top<AggregationToolNotice>() != nullptr; }));
    EXPECT_TRUE(top<AggregationToolNotice>()->titleLabel()->text().startsWith(QStringLiteral("Update")));
    // The loading state raised while the version was asked must be released before the notice
    // appears, or the overlay would stay over it.
    EXPECT_EQ(LoadingManager::count(), 0);
    QTest::mouseClick(top<AggregationToolNotice>()->okButton(), Qt::LeftButton);

    // A suitable tool: the page, with the writable books only.
    tool.version = QStringLiteral("1.0.1880.0");
    bool closed = false;
    // The flow is awaited directly instead of clicked, so the page is already the current one when
    // the call returns. The callback has run by then too, with the page still open: it belongs to
    // the opening, not to the closing of the page.
    runTask(AggregationToolEntry::openSettings(ports(), [&closed] { closed = true; }));
    auto *page = qobject_cast<AggregationSettingsPage *>(nav->currentPage());
    ASSERT_TRUE(page);
    EXPECT_TRUE(closed);
    ASSERT_EQ(page->model().books().size(), 2u) << "the read-only book is left out";
    EXPECT_TRUE(page->emptyHintShown());

    // A stopped tool: the notice says it is not running before it offers
    // the installer.
    tool.stop();
    // A fresh entry sends its own ping; the first one already has running() set from the time the
    // tool answered.
    auto *again = new AggregationToolEntry(ports(), [] {});
    std::unique_ptr<AggregationToolEntry> againOwner(again);
    QSignalSpy pinged(again, &AggregationToolEntry::pinged);
    // running() is also false while a ping is pending, so only after the pinged signal does a
    // false value mean that the tool did not answer.
    ASSERT_TRUE(waitUntil([&] { return pinged.size() == 1; }));
    EXPECT_FALSE(again->running());
    again->click();
    ASSERT_TRUE(waitUntil([&] { return top<AggregationToolNotice>() != nullptr; }));
    EXPECT_TRUE(top<AggregationToolNotice>()->text().startsWith(AggregationToolService::notRunningText()));
    QTest::mouseClick(top<AggregationToolNotice>()->okButton(), Qt::LeftButton);
}

// A sign-out or another sign-in while the jobs are being fetched: the page
// of the user who left is never shown to the next one.
TEST_F(AggregationScreens, APageOpenedForAUserWhoLeftMeanwhileIsNotShown)
{
    storedJob(*books[0]->id, 3);
    // The jobs take 400 ms and the user changes after 150 ms, so the change falls between the
    // request and its answer.
    tool.delay(QStringLiteral("GET /api/config/") + me, 400);
    // One change of user during the fetch; an empty next means that nobody is signed in
    // afterwards.
    struct Change {
        const char *what;
        std::optional<QString> next;
    };
    const Change changes[] = {{"signed out", std::nullopt}, {"another user signed in", QStringLiteral("user-2")}};
    for (const Change &c : changes) {
        // Starts again as the original user in each round. The port and the timer hold references
        // to this variable, which is sound only because runTask() returns after the timer has
        // fired and before the variable goes out of scope.
        std::optional<QString> current = me;
        AggregationToolPorts p = ports();
        // The port is asked for the user each time instead of holding a fixed id, so the flow can
        // notice that the user differs from the one it started for.
        p.userId = [&current] { return current; };
        QTimer::singleShot(150, [&current, &c] { current = c.next; });
        runTask(AggregationToolEntry::openSettings(p, [] {}));
        EXPECT_FALSE(qobject_cast<AggregationSettingsPage *>(nav->currentPage())) << c.what;
        EXPECT_EQ(LoadingManager::count(), 0) << c.what;
    }

    // Signed out while the tool's version is asked: nothing opens, not even
    // a notice about the tool's version, which has nothing to do with it.
    tool.delay(QStringLiteral("GET /api/version"), 400);
    std::optional<QString> current = me;
    AggregationToolPorts p = ports();
    p.userId = [&current] { return current; };
    QTimer::singleShot(150, [&current] { current = std::nullopt; });
    runTask(AggregationToolEntry::openSettings(p, [] {}));
    EXPECT_FALSE(qobject_cast<AggregationSettingsPage *>(nav->currentPage()));
    EXPECT_EQ(LoadingManager::count(), 0);
}

// ---- the settings page ----

// The page closed while the tool still has to answer: the late answers
// touch nothing that went with it.
TEST_F(AggregationScreens, ClosingThePageWhileItLoadsLeavesNothingToLandOn)
{
    storedJob(*books[0]->id, 2);
    auto *page = new AggregationSettingsPage(model());
    nav->push(page);
    // Taken while the model is at hand, since neither page nor model may be touched after the back
    // button is clicked.
    const qint64 id = *page->model().settings()[0].id;
    // Both answers are held back for 300 ms, so the reload and the store are still under way when
    // the page is closed.
    tool.delay(QStringLiteral("GET /api/config/") + me, 300);
    tool.delay(QStringLiteral("POST /api/config"), 300);
    int finished = 0;
    // Wraps a task so that its end can be counted. The lambda captures nothing on purpose: a
    // coroutine keeps its parameters in its own frame but reads captures from the closure, which
    // could be gone when it resumes. The counter behind n outlives both tasks because the test
    // waits for them.
    auto count = [](QCoro::Task<> task, int *n) -> QCoro::Task<> {
        co_await std::move(task);
        ++*n;
    };
    fireAndForget(count(page->reload(), &finished));
    fireAndForget(count(page->activate(id, AggregationSettingsPage::Part::Interval, -1, 60), &finished));
    // Turns null by itself when the page is deleted, which makes the deletion observable without
    // touching the page.
    QPointer<AggregationSettingsPage> alive(page);
    page->backButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !alive; }));
    // Both tasks have to run to their end after the page is gone; one that was dropped halfway
    // would leave the counter below 2.
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
    EXPECT_EQ(tool.requestsOf(QStringLiteral("POST /api/config")).size(), 1u);
    EXPECT_TRUE(runTask(client->getConfigs(me))) << "the tool is still reached";
}

TEST_F(AggregationScreens, AJobWhoseBookIsGoneShowsItsIdAndStoresWithoutADialog)
{
    const QString gone = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    // The job names a book that is not in the fixture's list, so the lookup of its name finds
    // nothing and the id itself is shown.
    storedJob(gone, 1);
    auto *page = new AggregationSettingsPage(model());
    nav->push(page);
    EXPECT_FALSE(page->emptyHintShown());
    EXPECT_EQ(page->model().bookName(gone), gone);
    const qint64 id = *page->model().settings()[0].id;
    // Counted beforehand so that the check below measures only what AddFolder adds, whatever was
    // posted earlier.
    const size_t stores = tool.requestsOf(QStringLiteral("POST /api/config")).size();
    runTask(page->activate(id, AggregationSettingsPage::Part::AddFolder));
    EXPECT_EQ(nav->topDialog(), nullptr);
    EXPECT_EQ(tool.requestsOf(QStringLiteral("POST /api/config")).size(), stores + 1);
    runTask(page->activate(id, AggregationSettingsPage::Part::EditFolder, 0));
    EXPECT_EQ(nav->topDialog(), nullptr) << "editing its folders does nothing";
}

TEST_F(AggregationScreens, AStoppedToolIsToldOnThePageAndTheListStays)
{
    storedJob(*books[0]->id, 2);
    auto *page = new AggregationSettingsPage(model());
    nav->push(page);
    // Stopped only after the model has its job, so the reload fails with a list already on the
    // page; the failure must be added to it and not replace it.
    tool.stop();
    runTask(page->reload());
    EXPECT_EQ(page->failureShown(), AggregationToolService::notRunningText());
    EXPECT_EQ(page->model().settings().size(), 1u);
    EXPECT_FALSE(page->emptyHintShown());

    // The log says why it is empty, and offers no pages.
    AggregationToolLogsDialog logs(client, SyncLogRequest::getDefault(me), &page->model());
    // Awaited, so the failure has been recorded before the dialog's state is read.
    runTask(logs.model().loadLogs());
    EXPECT_TRUE(logs.emptyShown());
    EXPECT_EQ(logs.failureShown(), AggregationToolService::notRunningText());
    EXPECT_TRUE(logs.shownPageNumbers().isEmpty());
}

TEST_F(AggregationScreens, ATapOnACardRunsItsJobAndDeletingTheLastShowsTheHint)
{
    storedJob(*books[0]->id, 1);
    auto *page = new AggregationSettingsPage(model());
    nav->push(page);
    // Lets the list lay out its cards; the part rectangles asked for below depend on that
    // geometry.
    QApplication::processEvents();
    const qint64 id = *page->model().settings()[0].id;
    const QRect run = page->list()->partRect(id, JobListView::Part::Run);
    // The cards' parts are areas of one list and not widgets, so the click goes to the viewport at
    // the centre of the part's rectangle.
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, run.center());
    ASSERT_TRUE(waitUntil([&] { return !tool.requestsOf(QStringLiteral("POST /api/runConfig")).empty(); }));
    // Running a job signs in to the tool as well, and exactly once for a single run.
    EXPECT_EQ(tool.requestsOf(QStringLiteral("POST /api/login")).size(), 1u);

    const QRect del = page->list()->partRect(id, JobListView::Part::Delete);
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, del.center());
    // Deleting asks first; the job goes only after OK, and the hint appears because it was the
    // only one.
    ASSERT_TRUE(waitUntil([&] { return top<CommonAlertDialog>() != nullptr; }));
    QTest::mouseClick(top<CommonAlertDialog>()->okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->emptyHintShown(); }));
    EXPECT_TRUE(tool.jobs.empty());
}

// ---- the dialogs ----

TEST_F(AggregationScreens, TheTargetBookDialogGivesTheLastTappedBook)
{
    SyncConfig job;
    AggregationToolConfigDialog none(job, books);
    none.doneButton()->click();
    // A QDialog's result is Rejected from the start, so this shows that Done did not accept the
    // dialog.
    EXPECT_EQ(none.result(), QDialog::Rejected) << "Done without a book gives nothing";

    AggregationToolConfigDialog dialog(job, books);
    // Two choices in a row: the second replaces the first, so the job ends up with the id of
    // books[1].
    dialog.choose(0);
    dialog.choose(1);
    EXPECT_EQ(dialog.job().targetBookUUID, *books[1]->id);
    dialog.doneButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(AggregationScreens, TheFolderDialogWorksOnACopy)
{
    SyncConfigEntry entry;
    entry.id = 7;
    entry.syncConfigId = 1;
    entry.sourceFolder = QStringLiteral("/home/ann/scans");
    entry.targetBookUUID = *books[0]->id;
    const QString picked = QStringLiteral("/home/ann/other");
    // Stands in for the system's folder chooser and answers at once. As a coroutine with a capture
    // it reads picked from the closure, so the closure has to live until the task ends.
    auto choose = [picked]() -> QCoro::Task<std::optional<QString>> { co_return picked; };

    AggregationToolEntryDialog dialog(entry, books[0], choose);
    // The book's second section is a subsection, so choosing it by id alone must also set
    // isSubSection; taking the choice back must clear both fields together.
    dialog.chooseSection(*(*books[0]->sections)[1]->id);
    EXPECT_TRUE(dialog.entry().isSubSection);
    dialog.chooseSection(QString());
    EXPECT_EQ(dialog.entry().targetSectionUUID, QString());
    EXPECT_FALSE(dialog.entry().isSubSection);
    EXPECT_EQ(dialog.sections()->count(), 3) << "Not Specified and the book's two sections";

    AggregationToolEntryDialog cancelled(entry, books[0], choose);
    cancelled.setSubfoldersIncluded(true);
    cancelled.setDeleteAllowed(true);
    // The picked folder lands in the dialog's own entry. After Cancel the caller's entry still has
    // /home/ann/scans, which shows that the dialog edits a copy.
    runTask(cancelled.pickFolder());
    EXPECT_EQ(cancelled.entry().sourceFolder, picked);
    cancelled.cancelButton()->click();
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    EXPECT_EQ(entry.sourceFolder, QStringLiteral("/home/ann/scans"));

    SyncConfigEntry fresh = entry;
    // Without an id and a folder the entry looks like one just being added, the case in which Save
    // has nothing to store.
    fresh.id.reset();
    fresh.sourceFolder.clear();
    AggregationToolEntryDialog empty(fresh, books[0], choose);
    empty.saveButton()->click();
    EXPECT_EQ(empty.result(), QDialog::Rejected) << "Save without a folder gives nothing";
}

// The open list of target sections shows the chosen one readable: its text
// in its blue on a light ground, not drawn over (or left out) by the
// selection's fill; the other rows' text is black.
TEST_F(AggregationScreens, TheChosenSectionIsReadableInTheOpenList)
{
    SyncConfigEntry entry;
    entry.syncConfigId = 1;
    entry.sourceFolder = QStringLiteral("/home/ann/scans");
    entry.targetBookUUID = *books[0]->id;
    // No folder is picked in this test, so the chooser answers as if it had been cancelled.
    auto choose = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    AggregationToolEntryDialog dialog(entry, books[0], choose);
    dialog.resize(540, 420);
    // The dialog has to be shown for the list to open and for its rows to have rectangles that can
    // be clicked and grabbed.
    dialog.show();
    QApplication::processEvents();
    QComboBox *combo = dialog.sections();
    QAbstractItemView *view = combo->view();
    auto open = [&] {
        QTest::mouseClick(combo, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return view->isVisible(); }));
        QApplication::processEvents();
    };
    // The second section is chosen in the open list, by the mouse.
    open();
    // Row 0 is Not Specified, so row 2 is the second section, sections[1].
    const QRect second = view->visualRect(combo->model()->index(2, 0));
    ASSERT_FALSE(second.isEmpty());
    // A press taken too soon after the opening press is ignored as part of it.
    QTest::mouseMove(view->viewport(), second.center());
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_TRUE(waitUntil([&] { return !view->isVisible(); }));
    ASSERT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(dialog.entry().targetSectionUUID, (*books[0]->sections)[1]->id);

    // Opened again, the list shows it.
    open();
    // Counts of the pixels in one row that are clearly blue or clearly black.
    struct Ink {
        int blue = 0;
        int black = 0;
    };
    // Grabs one row as it is painted, takes its most common colour as the ground and sorts the
    // clearly darker pixels into blue and black. With a white ground of lightness 255 a pixel
    // counts from 195 down: (0, 0, 200) is blue, (40, 40, 40) is black, and a grey edge pixel such
    // as (150, 150, 150) is neither.
    auto inkOf = [&](int row) {
        const QImage shot = view->viewport()->grab(view->visualRect(combo->model()->index(row, 0))).toImage();
        // The row's ground is its most common colour.
        QHash<QRgb, int> counts;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                ++counts[shot.pixel(x, y)];
        // The starting value need not occur in the image: counts.value() gives 0 for a missing
        // colour, so the first colour visited replaces it.
        QRgb most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(most))
                most = it.key();
        const QColor ground = QColor::fromRgb(most);
        Ink ink;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // On a dark ground hardly anything is 60 steps darker, so a row filled with a dark
                // selection colour yields no ink and fails the test, as it should.
                if (c.lightness() > ground.lightness() - 60)
                    continue;
                // Blue is tried first, so a dark blue such as (0, 0, 85) counts as blue although
                // its channels are all below 90.
                if (c.blue() - c.red() > 80)
                    ++ink.blue;
                else if (std::max({c.red(), c.green(), c.blue()}) < 90)
                    ++ink.black;
            }
        return ink;
    };
    const Ink chosen = inkOf(2);
    // The threshold of 20 pixels asks for real glyphs and not a few stray dots, while the other
    // colour must be absent altogether.
    EXPECT_GT(chosen.blue, 20) << "the chosen row's text, in blue, stands out from a light ground";
    EXPECT_EQ(chosen.black, 0);
    const Ink other = inkOf(1);
    EXPECT_GT(other.black, 20) << "another row's text is black";
    EXPECT_EQ(other.blue, 0);
    combo->hidePopup();
}

// A log line's time: the numeric date with its whole year, then the hour and
// the minute, whatever locale the program runs in.
TEST(AggregationLogTime, NumericDateHourAndMinute)
{
    // The day, 18, cannot be a month, so a swapped day and month would show; the 5 seconds must
    // not appear in the text.
    const QDateTime at(QDate(2026, 12, 18), QTime(2, 40, 5), Qt::UTC);
    // A default-constructed QLocale copies the current default, which is put back at the end
    // because the setting holds for the whole process.
    const QLocale before;
    struct Case {
        QLocale locale;
        const char *pattern;
    };
    // The dot before AM accepts whatever single character the locale data puts there, since it
    // need not be a plain space.
    for (const Case &c : {Case{QLocale::c(), "^12/18/2026 2:40.AM$"},
                          Case{QLocale(QLocale::English, QLocale::UnitedStates), "^12/18/2026 2:40.AM$"},
                          Case{QLocale(QLocale::English, QLocale::UnitedKingdom), "^18/12/2026 02:40$"},
                          Case{QLocale(QLocale::Japanese, QLocale::Japan), "^2026/12/18 2:40$"}}) {
        QLocale::setDefault(c.locale);
        const QString shown = AggregationToolLogsDialog::formatTime(at);
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.pattern)).match(shown).hasMatch())
            << c.locale.name().toStdString() << ": " << shown.toStdString();
    }
    QLocale::setDefault(before);
}

// Builds one line in the tool's JSON form, with i visible in several fields: for i = 3 the time is
// 09:03, the section S-3 and the file "<b>file</b> 3.pdf". The markup in the name reveals a cell
// that would render it instead of showing it as text.
Json logLine(const QString &op, const QString &book, int i)
{
    SyncLog line;
    line.time = QDateTime(QDate(2026, 5, 1), QTime(9, i % 60), Qt::UTC);
    line.operation = op;
    line.targetUserID = QStringLiteral("user-1");
    line.targetBookID = book;
    line.targetSectionID = QStringLiteral("S-%1").arg(i);
    line.sourceFileName = QStringLiteral("<b>file</b> %1.pdf").arg(i);
    return line.toJson();
}

TEST_F(AggregationScreens, TheLogDialogPagesLazilyAndNamesWhatItKnows)
{
    // The dialogs borrow this model to look up book names, so it is declared before them and
    // outlives them.
    std::unique_ptr<AggregationSettingsModel> names(model());
    struct Case {
        int lines;
        QStringList numbers;
    };
    // With ten lines to a page, 10 lines need one page number and 11 need two, while an empty log
    // offers none.
    for (const Case &c : {Case{0, {}}, Case{10, {QStringLiteral("1")}},
                          Case{11, {QStringLiteral("1"), QStringLiteral("2")}}}) {
        tool.logLines.clear();
        for (int i = 0; i < c.lines; ++i)
            tool.logLines.push_back(logLine(QStringLiteral("Add"), *books[0]->id, i));
        AggregationToolLogsDialog dialog(client, SyncLogRequest::getDefault(me), names.get());
        // The dialog asks for its first page by itself; the explicit load after it is awaited, so
        // the rows and numbers are settled when they are read.
        ASSERT_TRUE(waitUntil([&] { return !tool.requestsOf(QStringLiteral("POST /api/logs")).empty(); }));
        QApplication::processEvents();
        runTask(dialog.model().loadLogs());
        EXPECT_EQ(dialog.shownPageNumbers(), c.numbers) << c.lines;
        EXPECT_EQ(dialog.emptyShown(), c.lines == 0) << c.lines;
        EXPECT_EQ(dialog.failureShown(), QString()) << "an empty log is no failure";
    }

    // A line of an unknown operation and of a book outside the list.
    Json odd = Json::object();
    odd["logs"] = Json::array({logLine(QStringLiteral("Rename"), QStringLiteral("B-unknown"), 3)});
    odd["totalResult"] = 1;
    Answer oddPage;
    oddPage.body = QByteArray::fromStdString(odd.dump());
    tool.script(QStringLiteral("POST /api/logs"), oddPage);
    AggregationToolLogsDialog one(client, SyncLogRequest::getDefault(me), names.get());
    runTask(one.model().loadLogs());
    tool.unscript(QStringLiteral("POST /api/logs"));
    ASSERT_EQ(one.shownRows().size(), 1);
    EXPECT_EQ(one.shownRows()[0][1], QString()) << "an unknown operation shows nothing";
    EXPECT_EQ(one.shownRows()[0][2], QStringLiteral("<b>file</b> 3.pdf")) << "shown as plain text";
    // Neither the book nor the section is known to the model, so their ids are shown in place of
    // names.
    EXPECT_EQ(one.shownRows()[0][3], QStringLiteral("B-unknown"));
    EXPECT_EQ(one.shownRows()[0][4], QStringLiteral("S-3"));

    // A tool that sends more than a page at once: only the page's ten lines
    // are formatted and painted.
    Json crowded = Json::object();
    crowded["logs"] = Json::array();
    for (int i = 0; i < 25; ++i)
        crowded["logs"].push_back(logLine(QStringLiteral("Add"), *books[0]->id, i));
    crowded["totalResult"] = 25;
    Answer crowdedPage;
    crowdedPage.body = QByteArray::fromStdString(crowded.dump());
    tool.script(QStringLiteral("POST /api/logs"), crowdedPage);
    AggregationToolLogsDialog full(client, SyncLogRequest::getDefault(me), names.get());
    runTask(full.model().loadLogs());
    tool.unscript(QStringLiteral("POST /api/logs"));
    ASSERT_EQ(full.shownRows().size(), AggregationLogsModel::pageSize);
    EXPECT_EQ(full.shownRows().back()[2], QStringLiteral("<b>file</b> 9.pdf"));
    EXPECT_EQ(full.model().pageCount(), 3);

    // A total the tool makes up: the bar shows a window, and from the third
    // page a change of the filter goes back to the first.
    tool.logLines.clear();
    for (int i = 0; i < 10; ++i)
        tool.logLines.push_back(logLine(QStringLiteral("Start"), *books[0]->id, i));
    tool.totalResult = 1000000000;
    AggregationToolLogsDialog huge(client, SyncLogRequest::getDefault(me), names.get());
    runTask(huge.model().loadLogs());
    // One billion lines at ten to a page give 100,000,000 pages, so the bar cannot have a button
    // for each and is held to shownNumbers.
    EXPECT_EQ(huge.model().pageCount(), 100000000);
    EXPECT_EQ(huge.shownPageNumbers().size(), AggregationLogsModel::shownNumbers);
    runTask(huge.model().goTo(3));
    // goTo() counts pages from 1, so page 3 skips two pages of ten lines; currentPage() below
    // counts from 0.
    EXPECT_EQ(huge.model().query().offset, 20);
    runTask(huge.model().goTo(huge.model().pageCount()));
    EXPECT_EQ(huge.shownPageNumbers().last(), QStringLiteral("100000000"));
    // Even a nine-digit number leaves the button at its fixed width.
    EXPECT_EQ(huge.pageButton(100000000)->width(), 36);
    runTask(huge.model().goTo(3));
    // The filter starts with Add included, so this toggle removes it. An offset of 20 might lie
    // beyond the end of the narrowed result, hence the return to the first page.
    runTask(huge.model().toggle(QStringLiteral("Add")));
    EXPECT_EQ(huge.model().currentPage(), 0);
    EXPECT_EQ(huge.model().query().offset, 0);
    EXPECT_FALSE(huge.model().query().operationType.contains(QStringLiteral("Add")));
    EXPECT_FALSE(huge.filterBox(QStringLiteral("Add"))->isChecked());
    EXPECT_EQ(huge.shownPageNumbers().front(), QStringLiteral("1"));
    // These are the other three operations of the filter; with them gone it is empty.
    for (const char *op : {"Start", "Delete", "Update"})
        runTask(huge.model().toggle(QString::fromLatin1(op)));
    EXPECT_TRUE(huge.model().query().operationType.isEmpty());
    // An empty filter has to reach the tool as an empty array, not as a missing field or null.
    const Json sent = JsonText::parse(tool.requestsOf(QStringLiteral("POST /api/logs")).back().body);
    EXPECT_TRUE(sent["operationType"].is_array() && sent["operationType"].empty());
}

} // namespace
