// The search over 4,000 text files of 50 KB (a few of them holding the
// searched word) from the start of a search until every file has answered,
// beside `grep -rilF` over the same folder; then 10,000 sections searched by
// title, beside the same LIKE query run bare through SQLite. Then four
// checks at once of a 300 MB text file (the peak memory), and a search with
// the page open over 20,000 PDFs whose caches are current (the longest
// event-loop block, goal at most 50 ms). Then a search over two manuals of
// 1,300 pages not indexed yet, the word only on page 1,250 of each: the
// first hit and the whole search beside `pdftotext` over the same two files,
// and the longest event-loop block.
#include "report.h"
#include "bench_books.h"
#include "event_loop_meter.h"

#include "account/current_user.h"
#include "app/search/search_logic.h"
#include "search/search_util.h"
#include "books/store/sqlite_service.h"
#include "base/async.h"
#include "base/file_util.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {
constexpr int kFiles = 4000;
constexpr int kFileBytes = 50 * 1024;
constexpr int kSections = 10000;
constexpr qint64 kBigFileMiB = 300;
constexpr int kBigChecks = 4;
constexpr int kPdfs = 20000;
constexpr int kManualPages = 1300;
// Must lie between 1 and kManualPages: writeManual compares it with each page number, so a value
// outside that range leaves the manuals without the word and the search without a hit.
constexpr int kManualWordPage = 1250;

// A manual-like PDF: dense text on every page, the word on one page only.
void writeManual(const QString &path, int seed)
{
    // Page size and resolution are set before the painter begins, so the first page already has
    // them. At 72 dots per inch one painter unit is one point: the text lines run from y = 60 to
    // 60 + 47 * 15 = 765, and the searched sentence at 800 falls below the last of them.
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    QFont body = painter.font();
    body.setPixelSize(10);
    painter.setFont(body);
    for (int n = 0; n < kManualPages; ++n) {
        // The writer starts with a page already open, so only the second and later pages ask for a
        // new one; asking at n = 0 too would leave a blank page in front and shift the word by one
        // page.
        if (n > 0)
            writer.newPage();
        painter.drawText(QPointF(50, 40), QStringLiteral("Reference manual %1, chapter %2, page %3").arg(seed).arg(n / 40 + 1).arg(n + 1));
        for (int line = 0; line < 48; ++line)
            painter.drawText(QPointF(50, 60 + line * 15),
                             QStringLiteral("%1.%2 Configure the device before use: set the parameter, check the value, "
                                            "and confirm the result on the panel.")
                                 .arg(n + 1)
                                 .arg(line));
        // n counts from 0 and pages from 1, so the word lands at n = 1249, in chapter 1249 / 40 +
        // 1 = 32.
        if (n + 1 == kManualWordPage)
            painter.drawText(QPointF(50, 800), QStringLiteral("See the lighthouse mode for the night settings."));
    }
}

// The resident set size of this process in MiB, from /proc.
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field is the resident size in pages, taken here as 4,096 bytes each: 25,600 pages
    // give 100 MiB. A file that can't be opened or has too few fields gives 0, which never raises
    // a peak.
    return fields.size() > 1 ? fields[1].toDouble() * 4096 / (1024.0 * 1024.0) : 0;
}

// The highest resident set size seen while it lives, sampled every 2 ms.
class PeakMemory {
public:
    PeakMemory()
        : _sampler([this] {
              // The thread starts inside the constructor and uses _stop and _peak at once. Only
              // this thread writes _peak, so reading it, taking the larger value and storing it
              // back can't lose another thread's update.
              while (!_stop) {
                  _peak = std::max(_peak.load(), residentMiB());
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          })
    {
    }
    // Has to be called once before the object goes away: destroying a std::thread that was not
    // joined ends the program. The flag is set first, then the join lets a sample in progress
    // finish, and only then is the peak read.
    double stop()
    {
        _stop = true;
        _sampler.join();
        return _peak;
    }

private:
    std::atomic<bool> _stop{false};
    std::atomic<double> _peak{0};
    // Declared last on purpose: members are built in the order of declaration, so the flag and the
    // peak hold their start values before the thread looks at them.
    std::thread _sampler;
};

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first;
    // with offscreen the bench needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchHome home;
    BenchBook store;
    QByteArray filler;
    while (filler.size() < kFileBytes)
        filler += "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor. ";
    filler.truncate(kFileBytes);
    for (int i = 0; i < kFiles; ++i) {
        QFile out(store.addFile(QStringLiteral("text%1.txt").arg(i), QStringLiteral("Text")));
        out.open(QIODevice::WriteOnly);
        QByteArray content = filler;
        // Files 0, 100, up to 3900 get the word, 40 in all. It replaces ten bytes with ten, so the
        // size stays the same, and it sits at byte 25,600, so half of a file comes before the hit.
        // It is written in lower case while the query is capitalised: a match depends on ignoring
        // case, as grep does with -i.
        if (i % 100 == 0)
            content.replace(kFileBytes / 2, 10, "lighthouse");
        out.write(content);
    }
    for (int i = 0; i < kSections; ++i)
        store.addSection(i % 500 == 0 ? QStringLiteral("Harbour chapter %1").arg(i) : QStringLiteral("Chapter %1").arg(i));
    store.commit();
    std::printf("%d text files of %d KB and %d sections written\n", kFiles, kFileBytes / 1024, kSections);

    // ---- files ----
    SearchPageModel model({});
    QElapsedTimer clock;
    clock.start();
    // The search is started without being awaited; the wait on the model's flag below is what ends
    // the timing.
    fireAndForget(SearchLogic::startFileSearch(&model, QStringLiteral("Lighthouse"), model.generation));
    waitUntil([&] { return model.fileSearchDone; }, 600000);
    const double ours = clock.elapsed() / 1000.0;
    std::printf("file search: %.2f s, %zu files matched\n", ours, model.files.size());
    const QString grep = QStandardPaths::findExecutable(QStringLiteral("grep"));
    if (!grep.isEmpty()) {
        clock.restart();
        QProcess process;
        process.start(grep, {QStringLiteral("-rilF"), QStringLiteral("Lighthouse"), FileUtil::appSupportPath});
        process.waitForFinished(600000);
        const double theirs = clock.elapsed() / 1000.0;
        // With -l grep prints one line per matching file, so counting line ends counts files,
        // which can be held against the number printed above.
        std::printf("grep -rilF: %d files\n", int(process.readAllStandardOutput().count('\n')));
        benchreport::report(QStringLiteral("content search over 4,000 text files"), ours, QStringLiteral("s"),
                            benchreport::ratioAtMost(2), benchreport::Baseline{QStringLiteral("grep -rilF"), theirs});
    }

    // ---- sections by title ----
    clock.restart();
    const int rounds = 20;
    std::size_t found = 0;
    for (int r = 0; r < rounds; ++r)
        found = runTask(SQLIteService::getInstance().getSectionsBySearch(QStringLiteral("harbour"))).size();
    // The mean of one round in seconds: 400 ms over 20 rounds gives 0.02, reported below as 20 ms.
    // found holds the count of the last round only.
    const double sectionsOurs = clock.elapsed() / 1000.0 / rounds;
    sqlite3 *db = nullptr;
    // Opened read-only, so the comparison can't change the database, and outside the timing, since
    // bareRun restarts the clock.
    sqlite3_open_v2(QDir(FileUtil::appSupportPath).filePath(QStringLiteral("books.db")).toUtf8().constData(), &db,
                    SQLITE_OPEN_READONLY, nullptr);
    // Bare SQLite: the title alone, and the same search (every text of a
    // section, its items' section titles and its headlines) with LIKE.
    const auto bareRun = [&](const char *sql, int *count) {
        clock.restart();
        for (int r = 0; r < rounds; ++r) {
            // The statement is prepared and finalized in every round, so compiling the SQL is part
            // of the bare figure. Rows are stepped over and counted without reading a column, and
            // the count restarts each round, so it ends as the rows of one run.
            sqlite3_stmt *stmt = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
            *count = 0;
            while (sqlite3_step(stmt) == SQLITE_ROW)
                ++*count;
            sqlite3_finalize(stmt);
        }
        return clock.elapsed() / 1000.0 / rounds;
    };
    int bare = 0, bareSame = 0;
    const double sectionsBare = bareRun("SELECT * FROM Section WHERE title LIKE '%harbour%'", &bare);
    // EXISTS gives a section once however many of its attachments or headlines match. LIKE ignores
    // the case of ASCII letters, so '%harbour%' finds the "Harbour chapter" titles. The count is
    // printed beside found to show whether both searches select the same sections.
    const double sectionsBareSame = bareRun(
        "SELECT * FROM Section s WHERE s.bookId IN (SELECT id FROM Book WHERE userId IS 'bench') AND "
        "(s.title LIKE '%harbour%' OR s.sectionDescription LIKE '%harbour%' OR s.bookMarkText LIKE '%harbour%' "
        "OR EXISTS (SELECT 1 FROM Attachment a WHERE a.sectionId = s.id AND a.sectionTitle LIKE '%harbour%') "
        "OR EXISTS (SELECT 1 FROM Headline h WHERE h.sectionId = s.id AND (h.headlineDescription LIKE '%harbour%' "
        "OR h.headlineTitle LIKE '%harbour%'))) ORDER BY s.id",
        &bareSame);
    sqlite3_close(db);
    // elapsed() counts whole milliseconds, so very fast rounds can add up to 0; the floor of 1e-6
    // s keeps the ratio from dividing by zero.
    std::printf("sections: %zu found; bare SQLite, title LIKE only: %.2f ms (%d), ratio %.2f; the same search: %d found\n",
                found, sectionsBare * 1000, bare, sectionsOurs / std::max(sectionsBare, 1e-6), bareSame);
    benchreport::report(QStringLiteral("title search over 10,000 sections"), sectionsOurs * 1000, QStringLiteral("ms"),
                        benchreport::ratioAtMost(1.5),
                        benchreport::Baseline{QStringLiteral("bare SQLite, the same search"), std::max(sectionsBareSame, 1e-6) * 1000});

    // ---- one large text file, checked four times at once ----
    {
        // The current user and the book's user are switched together, here and in the blocks
        // below; the two ids have to agree.
        home.core.userId = QStringLiteral("big");
        BenchBook big(QStringLiteral("big"));
        const QString first = big.addFile(QStringLiteral("big0.txt"), QStringLiteral("Text"));
        {
            // The inner scope closes the file, which writes out what is still buffered, before the
            // links to it are read.
            QFile out(first);
            out.open(QIODevice::WriteOnly);
            QByteArray mib;
            while (mib.size() < 1024 * 1024)
                mib += "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor. ";
            // The sentence is 80 bytes long, so the loop stops at 1,048,640 bytes and 64 are cut
            // to make exactly 1 MiB.
            mib.truncate(1024 * 1024);
            // The word is only in the last MiB, so 299 MiB come before it. Writing the same block
            // again and again keeps the 300 MB out of this process's memory, which would otherwise
            // raise the figure measured below.
            for (qint64 i = 0; i < kBigFileMiB; ++i)
                out.write(i == kBigFileMiB - 1 ? QByteArray(mib).replace(1000, 10, "lighthouse") : mib);
        }
        // The other checks read the same content through links.
        for (int i = 1; i < kBigChecks; ++i)
            QFile::link(first, big.addFile(QStringLiteral("big%1.txt").arg(i), QStringLiteral("Text")));
        big.commit();
        SearchPageModel bigModel({});
        // Taken before the sampler and the search start, so the difference to the peak is what the
        // checks added.
        const double before = residentMiB();
        PeakMemory peak;
        clock.restart();
        fireAndForget(SearchLogic::startFileSearch(&bigModel, QStringLiteral("Lighthouse"), bigModel.generation));
        waitUntil([&] { return bigModel.fileSearchDone; }, 600000);
        const double seconds = clock.elapsed() / 1000.0;
        std::printf("%d checks at once of a %lld MB text file: %.2f s, %zu matched, peak resident %.0f MB (%.0f MB before)\n",
                    kBigChecks, kBigFileMiB, seconds, bigModel.files.size(), peak.stop(), before);
    }

    // ---- 20,000 PDFs with current caches, the page open ----
    {
        home.core.userId = QStringLiteral("pdfs");
        BenchBook pdfs(QStringLiteral("pdfs"));
        addIndexedPdfs(pdfs, kPdfs);
        pdfs.commit();
        SearchPageModel pdfModel({});
        SearchLogic logic(&pdfModel);
        // The meter runs before the page opens, so a block caused by starting the index counts as
        // well.
        EventLoopMeter meter;
        meter.start();
        clock.restart();
        // Opening the page starts an index run over the current caches.
        logic.opened();
        fireAndForget(logic.startSearch(QStringLiteral("harbour")));
        // Waits for the index too, not just the search: the longest block is meant to cover both
        // while they share the event loop.
        waitUntil([&] { return pdfModel.fileSearchDone && !SearchUtil::instance().running(); }, 600000);
        const double seconds = clock.elapsed() / 1000.0;
        const qint64 blocked = meter.stop();
        std::printf("search over %d PDFs with current caches, the index running: %.2f s, %zu matched (longest block's "
                    "CPU %.1f ms)\n",
                    kPdfs, seconds, pdfModel.files.size(), meter.longestCpuGap() / 1e6);
        benchreport::report(QStringLiteral("search over PDFs, the index running: longest event-loop block"), blocked / 1e6,
                            QStringLiteral("ms"), benchreport::atMost(50));
        logic.closed();
    }

    // ---- two long manuals not indexed yet, the word near their end ----
    {
        home.core.userId = QStringLiteral("manuals");
        BenchBook manuals(QStringLiteral("manuals"));
        QStringList paths;
        for (int i = 0; i < 2; ++i) {
            paths << manuals.addFile(QStringLiteral("manual%1.pdf").arg(i), QStringLiteral("PDF"));
            writeManual(paths.back(), i);
        }
        manuals.commit();
        std::printf("2 manuals of %d pages written, the word on page %d of each\n", kManualPages, kManualWordPage);
        // The index is switched off and left to come to rest before the clock starts, so work from
        // an earlier run doesn't overlap the timed search.
        SearchUtil::instance().setEnable(false);
        waitUntil([] { return !SearchUtil::instance().running(); }, 600000);
        SearchPageModel manualModel({});
        SearchLogic logic(&manualModel);
        EventLoopMeter meter;
        meter.start();
        clock.restart();
        logic.opened();
        fireAndForget(logic.startSearch(QStringLiteral("Lighthouse")));
        // Both waits read the same clock without a restart, so the whole time includes the time to
        // the first hit.
        waitUntil([&] { return !manualModel.files.empty(); }, 600000);
        const double firstHit = clock.elapsed() / 1000.0;
        waitUntil([&] { return manualModel.fileSearchDone; }, 600000);
        const double whole = clock.elapsed() / 1000.0;
        // The stretch still open at this moment is counted before the meter stops; a block that
        // lasts up to the end of the search would otherwise be missed.
        meter.countGapUpTo(meter.elapsedNs());
        const qint64 blocked = meter.stop();
        const std::size_t hits = manualModel.files.size();
        // The block and the hits are already taken, so the rest of the index run changes neither.
        // It has to finish before the repeated search, which reads what was extracted.
        waitUntil([] { return !SearchUtil::instance().running(); }, 600000);
        logic.closed();
        std::printf("search over 2 manuals not indexed (%d index workers): first hit %.2f s, whole search %.2f s, %zu "
                    "matched, longest block %.1f ms (its CPU %.1f ms)\n",
                    SearchUtil::instance().extraction.workers, firstHit, whole, hits, blocked / 1e6,
                    meter.longestCpuGap() / 1e6);
        {
            // What the first search extracted is kept: the next one reads it.
            SearchPageModel again({});
            SearchLogic repeat(&again);
            clock.restart();
            repeat.opened();
            // A different phrase from the same sentence on page 1,250, searched with a fresh
            // model, so no result of the first search can stand in for it.
            fireAndForget(repeat.startSearch(QStringLiteral("night settings")));
            waitUntil([&] { return again.fileSearchDone; }, 600000);
            std::printf("the same manuals searched again: %.2f s, %zu matched\n", clock.elapsed() / 1000.0,
                        again.files.size());
            repeat.closed();
        }
        benchreport::report(QStringLiteral("search over 2 unindexed manuals: longest event-loop block"), blocked / 1e6,
                            QStringLiteral("ms"), benchreport::atMost(50));
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty()) {
            std::printf("pdftotext not found (bench/setup-pdf-view installs it)\n");
        } else {
            clock.restart();
            // The manuals are converted one after the other, and execute() waits for each, so the
            // time is the sum of both, process starts included. Both write to the same output
            // file, as only the time matters.
            for (const QString &path : paths)
                QProcess::execute(pdftotext, {path, home.path() + QStringLiteral("/manual.txt")});
            const double theirs = clock.elapsed() / 1000.0;
            std::printf("pdftotext over the 2 manuals: %.2f s\n", theirs);
            // If pdftotext takes 6 s, the first hit has to come within 2 s and the whole search
            // within 6 s.
            benchreport::report(QStringLiteral("search over 2 unindexed manuals: first hit"), firstHit, QStringLiteral("s"),
                                benchreport::ratioAtMost(1.0 / 3), benchreport::Baseline{QStringLiteral("pdftotext"), theirs});
            benchreport::report(QStringLiteral("search over 2 unindexed manuals: whole search"), whole, QStringLiteral("s"),
                                benchreport::ratioAtMost(1), benchreport::Baseline{QStringLiteral("pdftotext"), theirs});
        }
    }
    return 0;
}
