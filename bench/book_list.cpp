// Opens a library of 20,000 books (one in ten with a cover picture of its
// own) in the book page (title bar, tabs, list view) and in the bare book
// list view offscreen and measures: the time to the first
// painted page, a re-sort by name, and a scroll through the whole grid page
// by page (frame times), beside a plain QListView over the same 20,000 titles
// painted with a plain delegate. A 1 ms timer runs all along and reports the
// longest stretch the event loop was blocked.
//
// On the page it then times a rebuild sorted by each sort key (the size sort
// measures the book folders on a worker first: the time until its result is
// shown and the longest block meanwhile), a resize, a workgroup tab of all
// 20,000 ids, and the duplicate of a book of 200 MB through the loopback
// server (the copy runs on a worker with progress; the block and the time to
// the stored copy).
//
// Goals: first paint under 1 s and within 5x the plain view; re-sort under
// 50 ms; scrolling frames under 16 ms at the 95th percentile; the event loop
// never blocked more than 50 ms; every rebuild, the resize, the tab and the
// duplicate under 50 ms on the loop.

#include "report.h"
#include "scroll_frames.h"
#include "app/booklist/book_logic.h"
#include "app/booklist/book_page.h"
#include "app/booklist/book_model.h"
#include "app/kit/thumbnails/book_cover_cache.h"
#include "app/booklist/book_list_view.h"
#include "app/session/global_config.h"
#include "account/managed_user_group.h"
#include "books/book_folder_tree.h"
#include "books/attachments.h"
#include "books/file.h"
#include "books/sections.h"
#include "server/sync_repository.h"
#include "server/folvanex_server.h"
#include "support/local_books.h"
#include "support/signed_in_client.h"
#include "support/transfer_idle.h"
#include "platform/app_folders.h"
#include "base/format_util.h"
#include "base/loading_manager.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

namespace {
// Titles take (i * 7919) % kBooks, which gives each book a different number as long as kBooks is
// no multiple of the prime 7919. The five-digit padding holds up to 100,000 books. Some report
// texts below say 20,000 literally and do not follow this value.
constexpr int kBooks = 20000;

// CPU time of the calling thread in ms: on a loaded machine the wall clock
// also counts the time the thread waited for a core.
double threadCpuMs()
{
    timespec ts{};
    // The clock counts the calling thread alone, so a difference of two readings means something
    // only when both were taken on the same thread.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Measures the longest gap between 1 ms timer ticks.
class StallMeter : public QObject {
public:
    // The ticks fire only while this thread processes events. The figures below are therefore read
    // after a processEvents(), which lets a due tick be counted first.
    StallMeter()
    {
        timer.setInterval(1);
        connect(&timer, &QTimer::timeout, this, [this] {
            const qint64 now = clock.nsecsElapsed();
            // Zero stands for "no tick yet": the tick then only sets the starting point, and gaps
            // are counted from the next one on.
            if (last)
                worst = std::max(worst, now - last);
            last = now;
        });
        clock.start();
        timer.start();
    }
    // Gaps are kept in nanoseconds: a worst of 52,000,000 reads as 52.0 ms.
    double worstMs() const { return worst / 1e6; }
    // The clock runs on. With last at zero, the next tick starts a new measurement instead of
    // closing a gap that reaches back before the reset.
    void reset() { last = 0, worst = 0; }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
};

class PlainDelegate : public QStyledItemDelegate {
public:
    // The size is the same for each index, which the plain view's setUniformItemSizes(true) relies
    // on.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {390, 298}; }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A margin of 12 on each side leaves a tile of 366 x 274 in an item of 390 x 298.
        const QRect tile = option.rect.adjusted(12, 12, -12, -12);
        p->fillRect(tile, QColor(0xDD, 0xE3, 0xEA));
        p->fillRect(QRect(tile.left(), tile.bottom() - 64, tile.width(), 64), QColor(0, 0, 0, 0x50));
        p->setPen(Qt::white);
        p->drawText(tile.adjusted(20, 0, -16, 0), Qt::AlignLeft | Qt::AlignBottom, index.data().toString());
    }
};

using benchframes::percentile;
using benchframes::scrollThrough;
} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first. A
    // platform already set in the environment is kept, which allows a run on a real screen.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // Declared before the application and the core, so it is destroyed after them; the folder and
    // the covers and books written below it are removed at the end of the run.
    QTemporaryDir home;
    qputenv("FOLVANEX_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    TestCore core;
    AppFolders::setAppDirectoryPathSync();
    // The settings the page reads (sort key, size step) live here.
    GlobalConfig config;
    config.start();
    // The settings may be applied only after start() has returned, so events are processed until
    // they are. The sleeps add up to about one second over 500 rounds; after that the run goes on
    // either way.
    for (int i = 0; i < 500 && !config.settingsApplied(); ++i) {
        QApplication::processEvents();
        QThread::msleep(2);
    }

    // The library: every tenth book with a 1600 x 1200 cover of its own.
    std::vector<BookWrapperPtr> entries;
    QStringList titles;
    // One image serves all the covers: it is refilled and saved again for every tenth book, so
    // 2,000 pictures of this size are never in memory together.
    QImage picture(1600, 1200, QImage::Format_RGB32);
    for (int i = 0; i < kBooks; ++i) {
        auto book = std::make_shared<Book>();
        book->id = FormatUtil::getUUID();
        // The factor scatters the titles against the insertion order, so the sort by name has real
        // work to do: i = 1 gives "Book 07919", i = 2 "Book 15838" and i = 3 wraps round to "Book
        // 03757". Padding with zeros makes the order of the text equal that of the numbers.
        book->setTitle(QStringLiteral("Book %1").arg((i * 7919) % kBooks, 5, 10, QLatin1Char('0')));
        book->bookDescription = QStringLiteral("Description of book %1").arg(i);
        book->manualOrder = i;
        // The times are scattered in the same way within 40,000,000 seconds, about 463 days. The
        // update time below uses another factor, so the two date sorts yield different orders.
        book->createTime = FormatUtil::getTimeFormat(QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC).addSecs((i * 7919L) % 40000000));
        book->updateTime = FormatUtil::getTimeFormat(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs((i * 104729L) % 40000000));
        book->sections = std::vector<SectionsPtr>{};
        if (i % 10 == 0) {
            // The hue moves on by one degree per cover and wraps after 360 covers: books 0 and
            // 3600 get the same colour.
            picture.fill(QColor::fromHsv((i / 10) % 360, 160, 200));
            const QString path = book->cover();
            // QImage::save() creates no folders, so the cover's folder must exist before it.
            QDir().mkpath(QFileInfo(path).absolutePath());
            picture.save(path, "JPG", 85);
            book->coverUpdateTime = QStringLiteral("2026-01-01T00:00:00.000000Z");
        }
        titles << book->title();
        entries.push_back(std::make_shared<NormalBookWrapper>(book));
    }

    // Created only now, so that building the library does not enter the first figure.
    StallMeter stalls;
    // ---- the book list view ----
    const std::unique_ptr<BookModel> owned = makeBookModel();
    BookModel &model = *owned;
    // Both lists hold the same shared entries: allBooks is the whole library, books the part
    // shown. Sorting reorders the pointers and copies no book.
    model.allBooks = entries;
    model.books = entries;
    QElapsedTimer t;
    // Started before the view is constructed, so the first paint includes its construction and
    // layout.
    t.start();
    BookListView view(model);
    view.resize(1280, 900);
    view.show();
    QApplication::processEvents();
    // repaint() paints before it returns, whereas update() would only queue the painting. The time
    // read next therefore includes a finished page.
    view.viewport()->repaint();
    const double firstPaint = t.nsecsElapsed() / 1e6;
    const double firstStall = stalls.worstMs();

    // Re-sort by name and back by manual order, as the page does.
    GlobalConfig &global = GlobalConfig::getInitilazedInstance();
    // The key is written straight into the settings, which sort() reads, as it takes no argument.
    // This times the sort alone, without the rebuild and repaint that follow a choice in the menu.
    global.sort = QStringLiteral("Name");
    global.asc = true;
    t.start();
    model.logic().sort();
    const double nameSort = t.nsecsElapsed() / 1e6;
    global.sort = QStringLiteral("Manually");
    t.start();
    model.logic().sort();
    const double manualSort = t.nsecsElapsed() / 1e6;
    t.start();
    // The redraw is timed apart from the sorts, so a slow figure shows which of the two steps is
    // to blame.
    model.refresh();
    view.viewport()->repaint();
    const double redrawAfterSort = t.nsecsElapsed() / 1e6;

    stalls.reset();
    const std::vector<double> frames = scrollThrough(view);
    // Outstanding cover work is finished and its events are handled here, so that it does not run
    // on into the measurement of the page.
    view.covers().waitForDone();
    QApplication::processEvents();
    const double scrollStall = stalls.worstMs();

    // ---- the whole page ----
    view.hide();
    stalls.reset();
    // The page gets a model of its own over the same entries, so the sorts done on the first model
    // do not affect its starting order.
    const std::unique_ptr<BookModel> ownedPage = makeBookModel();
    BookModel &pageModel = *ownedPage;
    pageModel.allBooks = entries;
    pageModel.books = entries;
    t.start();
    BookPage page(&pageModel);
    page.resize(1280, 900);
    page.show();
    QApplication::processEvents();
    page.listView()->viewport()->repaint();
    const double pageFirst = t.nsecsElapsed() / 1e6;
    const double pageFirstStall = stalls.worstMs();
    // A choice in the sort menu: the key is stored, the page rebuilds,
    // sorts and repaints.
    t.start();
    page.onSort(QStringLiteral("Name"));
    page.listView()->viewport()->repaint();
    const double pageSort = t.nsecsElapsed() / 1e6;
    t.start();
    page.onSort(QStringLiteral("Name")); // the same key again: descending
    page.listView()->viewport()->repaint();
    const double pageSortBack = t.nsecsElapsed() / 1e6;
    stalls.reset();
    const std::vector<double> pageFrames = scrollThrough(*page.listView());
    page.listView()->covers().waitForDone();
    QApplication::processEvents();
    const double pageScrollStall = stalls.worstMs();

    // ---- a rebuild by each sort key ----
    int pageChanges = 0;
    // A counter rather than a flag: a change that arrives before the wait begins is still noticed
    // by comparing numbers.
    QObject::connect(&pageModel, &BookModel::changed, [&] { ++pageChanges; });
    auto waitForChange = [&](int before, int timeoutMs) {
        QElapsedTimer wait;
        wait.start();
        // WaitForMoreEvents sleeps until an event arrives, so the time limit is checked only on
        // waking. The 1 ms timer of the stall meter, which runs on this thread, keeps waking it;
        // without such a timer the wait could outlast timeoutMs.
        while (pageChanges == before && wait.elapsed() < timeoutMs)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return pageChanges != before;
    };
    // workerMs stays 0 for keys without a worker and when the wait runs out; the printed line
    // mentions the worker only if it is above 0.
    struct KeyFigure {
        const char *key;
        double first = 0, again = 0, workerMs = 0, stall = 0;
    };
    // BookSize has to stay last: the loop leaves its key in the settings, and the resize measured
    // next is reported as sorted by size.
    std::vector<KeyFigure> keyFigures{{"Manually"}, {"Name"}, {"BookCreation"}, {"Updated"}, {"BookSize"}};
    for (KeyFigure &f : keyFigures) {
        global.sort = QString::fromLatin1(f.key);
        global.asc = true;
        stalls.reset();
        // Read before refresh(), so that the change caused by the refresh itself is included in
        // the count.
        const int before = pageChanges;
        t.start();
        pageModel.refresh();
        page.listView()->viewport()->repaint();
        f.first = t.nsecsElapsed() / 1e6;
        if (global.sort == QLatin1String("BookSize")) {
            // The folder sizes arrive from the worker and the list sorts again.
            QElapsedTimer walk;
            // Started after the first repaint, so workerMs is the further wait beyond f.first and
            // not a total.
            walk.start();
            // The refresh is taken as one change and the sizes from the worker as the next. With 4
            // changes before, the wait lasts while the counter stands at 5 and ends at 6, or after
            // two minutes.
            if (waitForChange(before + 1, 120000))
                f.workerMs = walk.nsecsElapsed() / 1e6;
            page.listView()->viewport()->repaint();
        }
        QApplication::processEvents();
        f.stall = stalls.worstMs();
        // A second rebuild with the key unchanged, to set beside the first. For the size sort it
        // follows the wait for the worker.
        t.start();
        pageModel.refresh();
        page.listView()->viewport()->repaint();
        f.again = t.nsecsElapsed() / 1e6;
    }

    // ---- a resize, sorted by size ----
    stalls.reset();
    // Taken beside the wall clock: a large wall time with little CPU time means that the thread
    // waited for a core or for something else, not that the layout was slow.
    const double resizeCpuStart = threadCpuMs();
    t.start();
    page.resize(1100, 900);
    QApplication::processEvents();
    page.listView()->viewport()->repaint();
    const double resizeMs = t.nsecsElapsed() / 1e6;
    const double resizeCpuMs = threadCpuMs() - resizeCpuStart;
    // Going back to the old width lies outside resizeMs and resizeCpuMs, but the stall meter is
    // still running.
    page.resize(1280, 900);
    QApplication::processEvents();
    const double resizeStall = stalls.worstMs();

    // ---- a workgroup tab listing all 20,000 books, last first ----
    ManagedUserGroup group(QStringLiteral("Bench group"), QStringLiteral("wg-bench"));
    // Going backwards makes the order of the tab the reverse of the manual order. The cast is
    // unchecked and valid because each entry was made as a NormalBookWrapper above; each book also
    // has an id to dereference.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        group.sharedBooks << *std::static_pointer_cast<NormalBookWrapper>(*it)->book->id;
    // The group is copied into the list, so its ids must be complete before this assignment.
    global.workgroupTabs = {group};
    // The tab is chosen by the id given to the group above, not by its title.
    global.tabName = QStringLiteral("wg-bench");
    global.sort = QStringLiteral("Manually");
    stalls.reset();
    t.start();
    pageModel.logic().showBooks();
    page.listView()->viewport()->repaint();
    const double tabMs = t.nsecsElapsed() / 1e6;
    QApplication::processEvents();
    const double tabStall = stalls.worstMs();
    int tabPlaceholders = 0;
    // Each id in the tab belongs to a book of the library, so a count above 0 means that some were
    // not found.
    for (const BookWrapperPtr &entry : pageModel.books)
        tabPlaceholders += isPlaceholder(entry);
    // Read here because the showBooks() below fills the list again for the tab "All".
    const size_t tabShown = pageModel.books.size();
    global.workgroupTabs.clear();
    global.tabName = QStringLiteral("All");
    pageModel.logic().showBooks();

    // ---- the duplicate of a 200 MB book ----
    double duplicateMs = 0, duplicateStall = 0;
    // The results stay at these starting values if the server does not start; the duplicate is
    // then reported as not stored.
    int progressReports = 0;
    bool duplicated = false;
    {
        // Declared before the server thread, so it is destroyed after it: the server uses the
        // repository for as long as it runs.
        SyncRepository repo;
        ServerThread serverThread;
        QString userId;
        QByteArray cookie;
        // The setup fills userId and cookie, which signing in needs. The base address is asked for
        // only once the server has started.
        if (serverThread.start([&](FolvanexServer &server) {
                repo.install(server);
                userId = server.addUser("ann@example.com", "pw", "Ann", "Lee");
                cookie = server.issueCookie(userId);
                server.setRecordBodies(false);
            })) {
            signInClient(core, userId, cookie, serverThread.server().baseUrl());
            Book::Args bookArgs;
            bookArgs.title = QStringLiteral("Videos");
            bookArgs.userId = userId;
            bookArgs.updateTime = FormatUtil::getTimeFormat();
            BookPtr big = Book::create(bookArgs);
            big->ownerId = userId;
            big->isCanSync = false;
            // The list must exist before the section is added to it through the arrow below.
            big->sections = std::vector<SectionsPtr>{};
            Sections::Args sectionArgs;
            sectionArgs.bookId = big->id;
            sectionArgs.title = QStringLiteral("Clips");
            SectionsPtr section = Sections::create(sectionArgs);
            big->sections->push_back(section);
            // One block is 1 MiB; 50 of them in each of 4 files make the 200 MB.
            const QByteArray block(1 << 20, 'v');
            for (int i = 0; i < 4; ++i) {
                File::Args args;
                // The id is set first, because the attachment's path, and from it the local file's
                // path, are built from it. The attachment below takes the same id as its file.
                args.id = FormatUtil::getUUID();
                args.bookId = big->id;
                args.sectionId = section->id;
                args.originalFileName = QStringLiteral("clip%1.mp4").arg(i);
                args.title = args.originalFileName;
                args.attachmentType = QStringLiteral("Video");
                args.isUploaded = true;
                args.attachmentPath = BookFolderTree::attachmentPath(*big->id, *section->id, *args.id);
                const QString local = *BookFolderTree::filePath(*args.attachmentPath, *args.originalFileName);
                QDir().mkpath(QFileInfo(local).absolutePath());
                // The file is closed at the end of each round by its destructor, so its buffered
                // data is written out before the duplicate reads it.
                QFile out(local);
                out.open(QIODevice::WriteOnly);
                for (int mb = 0; mb < 50; ++mb)
                    out.write(block);
                Attachments::Args item;
                item.id = args.id;
                item.bookId = big->id;
                item.sectionId = section->id;
                item.file = File::create(args);
                AttachmentsPtr attachment = Attachments::create(item);
                attachment->status = 0;
                section->attachments.push_back(attachment);
            }
            // Stored only after the section and all four attachments are in place, so the stored
            // book lists them.
            storeBookLocally(big);
            // Only texts with a percent sign count as progress; a plain overlay text adds 0.
            QObject::connect(LoadingManager::instance(), &LoadingManager::overlayShown,
                             [&](const QString &status) { progressReports += status.contains(QLatin1Char('%')); });
            const size_t before = pageModel.allBooks.size();
            stalls.reset();
            t.start();
            // Runs the task to its end, for at most ten minutes. The time covers the whole copy,
            // while the stall meter looks only at the gaps between ticks meanwhile.
            runTask(pageModel.logic().duplicateBooks({std::make_shared<NormalBookWrapper>(big)}), 600000);
            duplicateMs = t.nsecsElapsed() / 1e6;
            QApplication::processEvents();
            duplicateStall = stalls.worstMs();
            // Success means exactly one more book in the library than before.
            duplicated = pageModel.allBooks.size() == before + 1;
            // Transfers still under way get time to end before the server and its repository are
            // destroyed at the end of this block. It follows the readings, so it adds to none of
            // them.
            settleTransfers(120000, 30);
        }
    }
    page.hide();

    // ---- the plain view ----
    QStringListModel plainModel(titles);
    QListView plain;
    PlainDelegate delegate;
    // The view does not take ownership of the delegate, which therefore lives on the stack beside
    // it.
    plain.setItemDelegate(&delegate);
    plain.setViewMode(QListView::IconMode);
    // Lets the view lay out all the titles from one size instead of asking the delegate 20,000
    // times.
    plain.setUniformItemSizes(true);
    plain.setResizeMode(QListView::Adjust);
    t.start();
    // Set after the clock has started, so that laying out the titles counts towards the first
    // paint.
    plain.setModel(&plainModel);
    plain.resize(1280, 900);
    plain.show();
    QApplication::processEvents();
    plain.viewport()->repaint();
    const double plainFirst = t.nsecsElapsed() / 1e6;
    const std::vector<double> plainFrames = scrollThrough(plain);

    std::printf("books: %d (covers: %d), view 1280 x 900, %d columns\n", kBooks, kBooks / 10, model.columns);
    std::printf("first paint: book list %.1f ms, plain view %.1f ms (ratio %.2f)\n", firstPaint, plainFirst,
                plainFirst > 0 ? firstPaint / plainFirst : 0.0);
    std::printf("re-sort: by name %.1f ms, by manual order %.1f ms, redraw after it %.1f ms\n", nameSort, manualSort,
                redrawAfterSort);
    std::printf("scroll: %zu frames, p50 %.2f ms, p95 %.2f ms, max %.2f ms; plain p95 %.2f ms\n", frames.size(),
                percentile(frames, 0.5), percentile(frames, 0.95), percentile(frames, 1.0),
                percentile(plainFrames, 0.95));
    std::printf("longest event-loop stall: %.1f ms at open, %.1f ms while scrolling\n", firstStall, scrollStall);
    std::printf("book page: first paint %.1f ms (ratio to plain %.2f), re-sort from the menu %.1f ms, descending %.1f ms\n",
                pageFirst, plainFirst > 0 ? pageFirst / plainFirst : 0.0, pageSort, pageSortBack);
    std::printf("book page scroll: %zu frames, p50 %.2f ms, p95 %.2f ms\n", pageFrames.size(),
                percentile(pageFrames, 0.5), percentile(pageFrames, 0.95));
    benchreport::report(QStringLiteral("book page scroll: slowest frame"), percentile(pageFrames, 1.0),
                        QStringLiteral("ms"), benchreport::below(16));
    std::printf("book page longest event-loop stall: %.1f ms at open, %.1f ms while scrolling\n", pageFirstStall,
                pageScrollStall);
    for (const auto &[what, first] : {std::pair{"book list", firstPaint}, std::pair{"book page", pageFirst}}) {
        const QString figure = QStringLiteral("%1: first paint").arg(QString::fromUtf8(what));
        benchreport::report(figure, first, QStringLiteral("ms"), benchreport::below(1000));
        // The same time is judged a second time against the plain view: 200 ms beside 50 ms is a
        // ratio of 4 and stays below 5.
        benchreport::report(figure + QStringLiteral(", beside the plain view"), first, QStringLiteral("ms"),
                            benchreport::ratioBelow(5), benchreport::Baseline{QStringLiteral("plain QListView"), plainFirst});
    }
    const struct {
        const char *what;
        double ms;
        double bound;
    } underBound[] = {
        {"book list: re-sort by name", nameSort, 50},
        {"book list: re-sort by manual order", manualSort, 50},
        {"book page: re-sort from the menu", pageSort, 50},
        {"book page: re-sort descending", pageSortBack, 50},
        {"book list scroll: frames p95", percentile(frames, 0.95), 16},
        {"book page scroll: frames p95", percentile(pageFrames, 0.95), 16},
        {"book list: longest stall at open", firstStall, 50},
        {"book list: longest stall while scrolling", scrollStall, 50},
        {"book page: longest stall at open", pageFirstStall, 50},
        {"book page: longest stall while scrolling", pageScrollStall, 50},
    };
    for (const auto &f : underBound)
        benchreport::report(QString::fromUtf8(f.what), f.ms, QStringLiteral("ms"), benchreport::below(f.bound));
    // This is the cache of the bare list view; the page's view is asked for its own covers()
    // above. Dividing by 1048576 turns bytes into MiB.
    std::printf("cover cache: %.1f MiB of %.1f MiB\n", view.covers().cachedBytes() / 1048576.0,
                view.covers().maxBytes() / 1048576.0);
    std::printf("book page rebuild by sort key:\n");
    for (const KeyFigure &f : keyFigures) {
        // The text from qPrintable() lives only until the end of this full expression, so it has
        // to be built inside the call and not kept in a pointer beforehand.
        std::printf("  %-12s first %6.1f ms, again %6.1f ms%s\n", f.key, f.first, f.again,
                    f.workerMs > 0 ? qPrintable(QStringLiteral(" (sizes from the worker after %1 ms)").arg(f.workerMs, 0, 'f', 0))
                                   : "");
        benchreport::report(QStringLiteral("book page rebuild by %1: longest block").arg(QString::fromUtf8(f.key)), f.stall,
                            QStringLiteral("ms"), benchreport::below(50));
    }
    std::printf("book page resize (sorted by size): %.1f ms (%.1f ms of UI-thread CPU)\n", resizeMs, resizeCpuMs);
    benchreport::report(QStringLiteral("book page resize: longest block"), resizeStall, QStringLiteral("ms"),
                        benchreport::below(50));
    std::printf("workgroup tab of %zu ids (%d not on this machine): %.1f ms\n", tabShown, tabPlaceholders, tabMs);
    benchreport::report(QStringLiteral("workgroup tab of 20,000 ids: longest block"), tabStall, QStringLiteral("ms"),
                        benchreport::below(50));
    std::printf("duplicate of a 200 MB book: %s in %.0f ms, %d progress reports\n", duplicated ? "stored" : "NOT stored",
                duplicateMs, progressReports);
    // The outcome goes along with the figure, since a duplicate that stopped early could show a
    // short block as well.
    benchreport::report(QStringLiteral("duplicate of a 200 MB book: longest block"), duplicateStall, QStringLiteral("ms"),
                        benchreport::below(50), std::nullopt, duplicated);
    // The exit status does not depend on the figures; the outcome is in the printed lines.
    return 0;
}
