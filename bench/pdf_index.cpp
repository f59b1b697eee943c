// The background PDF text index over 100 generated PDFs of 20 text pages:
// pages per second on its workers (one per core, each with a helper process)
// and the longest the event loop was blocked while it ran, beside `pdftotext`
// (one process per file, one after another) over the same files in the same
// run (from bench/setup-pdf-view; without it only our own figures are
// printed).
// Then a run over 20,000 PDFs whose caches are current and 8 of 30 MiB or
// more (the longest event-loop block, goal at most 50 ms), and searches of
// those 8: how many index runs they start.
#include "report.h"
#include "bench_books.h"
#include "event_loop_meter.h"

#include "account/current_user.h"
#include "search/file_content_matching.h"
#include "search/search_util.h"
#include "base/async.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

namespace {
constexpr int kFiles = 100;
constexpr int kPages = 20;
constexpr int kCached = 20000;
constexpr int kLarge = 8;

void writePdf(const QString &path, int seed)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    QFont body = painter.font();
    body.setPixelSize(11);
    painter.setFont(body);
    for (int n = 0; n < kPages; ++n) {
        if (n > 0)
            writer.newPage();
        for (int line = 0; line < 45; ++line)
            painter.drawText(QPointF(50, 60 + line * 15),
                             QStringLiteral("Document %1, page %2, line %3: the quick brown fox jumps over the lazy dog.")
                                 .arg(seed)
                                 .arg(n + 1)
                                 .arg(line));
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchHome home;
    BenchBook store;
    QStringList paths;
    for (int i = 0; i < kFiles; ++i) {
        paths << store.addFile(QStringLiteral("doc%1.pdf").arg(i), QStringLiteral("PDF"));
        writePdf(paths.back(), i);
    }
    store.commit();
    std::printf("%d PDFs of %d pages written\n", kFiles, kPages);

    const PdfTextExtraction::Options extraction = SearchUtil::instance().extraction;
    std::printf("index workers: %d (%s)\n", extraction.workers,
                extraction.helper.isEmpty() ? "in this process, no helper found" : qPrintable(extraction.helper));

    EventLoopMeter meter;
    QElapsedTimer clock;
    QEventLoop loop;
    QObject::connect(&SearchUtil::instance(), &SearchUtil::runEnded, &loop, &QEventLoop::quit);
    meter.start();
    clock.start();
    SearchUtil::instance().setEnable(true);
    if (SearchUtil::instance().running())
        loop.exec();
    const double ours = clock.elapsed() / 1000.0;
    const qint64 blocked = meter.stop();
    const int pages = kFiles * kPages;
    std::printf("index (%d workers): %.2f s, %.0f pages/s, event loop blocked at most %.1f ms\n", extraction.workers, ours,
                pages / ours, blocked / 1e6);
    benchreport::report(QStringLiteral("index of 100 PDFs: longest event-loop block"), blocked / 1e6, QStringLiteral("ms"),
                        benchreport::atMost(50));

    SearchUtil::instance().setEnable(false);

    // ---- 20,000 PDFs whose caches are current, 8 too large to index ----
    home.core.userId = QStringLiteral("cached");
    BenchBook cached(QStringLiteral("cached"));
    addIndexedPdfs(cached, kCached);
    std::vector<FilePtr> large;
    for (int i = 0; i < kLarge; ++i) {
        QFile out(cached.addFile(QStringLiteral("large%1.pdf").arg(i), QStringLiteral("PDF")));
        out.open(QIODevice::WriteOnly);
        out.write("%PDF-1.4\n");
        out.resize(SearchUtil::maxPdfSize + i);
        large.push_back(cached.lastFile);
    }
    cached.commit();
    std::printf("%d PDFs with current caches and %d of 30 MiB or more written\n", kCached, kLarge);
    {
        EventLoopMeter runMeter;
        QEventLoop runLoop;
        // The stretch up to the run's end counts too: a run that never lets
        // the loop turn is one block however long.
        QObject::connect(&SearchUtil::instance(), &SearchUtil::runEnded, &runLoop, [&] {
            runMeter.countGapUpTo(runMeter.elapsedNs());
            runLoop.quit();
        });
        runMeter.start();
        clock.restart();
        SearchUtil::instance().setEnable(true);
        if (SearchUtil::instance().running())
            runLoop.exec();
        const qint64 runBlocked = runMeter.stop();
        std::printf("index run over current caches: %.2f s (longest block's CPU %.1f ms)\n", clock.elapsed() / 1000.0,
                    runMeter.longestCpuGap() / 1e6);
        benchreport::report(QStringLiteral("index run over current caches: longest event-loop block"), runBlocked / 1e6,
                            QStringLiteral("ms"), benchreport::atMost(50));
    }
    {
        // Each large PDF searched, as the file search does, the search page
        // open.
        int runs = 0;
        QObject counter;
        QObject::connect(&SearchUtil::instance(), &SearchUtil::runEnded, &counter, [&runs] { ++runs; });
        EventLoopMeter searchMeter;
        searchMeter.start();
        clock.restart();
        int answered = 0;
        for (const FilePtr &file : large) {
            fireAndForget([](FilePtr file, int *answered) -> QCoro::Task<> {
                const QString path = *TextCache::filePath(*file);
                const QString text = QStringLiteral("harbour");
                co_await FileContentMatching::isTextInFile(text, file, path);
                ++*answered;
            }(file, &answered));
        }
        waitUntil([&] { return answered == kLarge && !SearchUtil::instance().running(); }, 600000);
        searchMeter.countGapUpTo(searchMeter.elapsedNs());
        const qint64 searchBlocked = searchMeter.stop();
        std::printf("%d searches of the large PDFs: %.2f s, %d index runs started, longest event-loop block %.1f ms\n",
                    kLarge, clock.elapsed() / 1000.0, runs, searchBlocked / 1e6);
    }
    SearchUtil::instance().setEnable(false);

    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) {
        std::printf("pdftotext not found (bench/setup-pdf-view installs it)\n");
        return 0;
    }
    clock.restart();
    for (const QString &path : paths)
        QProcess::execute(pdftotext, {path, home.path() + QStringLiteral("/out.txt")});
    const double theirs = clock.elapsed() / 1000.0;
    std::printf("pdftotext: %.2f s, %.0f pages/s\n", theirs, pages / theirs);
    benchreport::report(QStringLiteral("PDF text index, pages per second"), pages / ours, QStringLiteral("pages/s"),
                        benchreport::ratioAtLeast(3), benchreport::Baseline{QStringLiteral("pdftotext"), pages / theirs});
    return 0;
}
