// The PDF page of the file viewer over a generated 300-page document: the
// time to the first page on screen and the time of each page turn (next
// button to the new page painted from its finished picture) beside
// `pdftoppm -r 72` over the same pages, for a reader who reads each page
// (the next one is made meanwhile) and for one who turns without stopping,
// with where a turn's time goes (render, paint) and the longest the event
// loop was blocked; then the same document of 1,000 pages with its
// thumbnail strip open; the resident memory of the process before a
// 1,300-page manual is opened, 50 pages turned and its strip shown, and
// after it is closed, five times over; and the peak memory of tiny
// hand-written PDFs of 1,000 and 100,000 pages, opened (goal: within 1.2x
// of each other), with the strip open, and with the strip scrolled from end
// to end. pdftoppm comes from bench/setup-pdf-view; without it only our own
// figures are printed.
#include "report.h"
#include "bench_core.h"
#include "peak_memory.h"
#include "event_loop_meter.h"
#include "support/many_page_pdf.h"

#include "app/viewer/navigation_controls.h"
#include "app/viewer/pdf/pdf_page_view.h"
#include "app/viewer/pdf/pdf_thumbnail_strip.h"
#include "app/viewer/pdf/pdf_viewer_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

// A realistic A4 page: a heading, forty lines of text and a coloured figure.
void writePdf(const QString &path, int pages)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont title = painter.font();
    title.setPixelSize(28);
    QFont body = painter.font();
    body.setPixelSize(11);
    for (int n = 0; n < pages; ++n) {
        if (n > 0)
            writer.newPage();
        painter.setFont(title);
        painter.drawText(QRectF(50, 40, 495, 40), QStringLiteral("Chapter %1").arg(n + 1));
        painter.setFont(body);
        for (int line = 0; line < 40; ++line)
            painter.drawText(QPointF(50, 110 + line * 14),
                             QStringLiteral("Line %1 of page %2: the quick brown fox jumps over the lazy dog.")
                                 .arg(line)
                                 .arg(n + 1));
        painter.fillRect(QRectF(50, 700, 495, 100), QColor::fromHsv((n * 37) % 360, 160, 200));
    }
    painter.end();
}

// Runs the event loop until the predicate holds (or a minute passes).
template <typename Pred>
bool spinUntil(Pred done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    poll.start(0);
    if (!done())
        loop.exec();
    return done();
}

double ms(qint64 ns) { return double(ns) / 1e6; }

struct PageRun {
    double firstPageMs = 0;
    std::vector<double> turnsMs;
    double longestBlockMs = 0;
    // Where a turn's time goes: one page rendered by the PDF library on this
    // thread at the size the view asks, and one paint of the view with the
    // page's picture held.
    double renderMs = 0;
    double paintMs = 0;
};

// Pages through the document with the next button. A reader (`reading`)
// stays on each page until the view has made the next one's picture, as a
// user reading the page gives it time to; otherwise next is pressed as soon
// as the page is painted.
PageRun pageThrough(const QString &path, int pages, bool reading)
{
    PageRun run;
    PdfNavigationControls controls;
    EventLoopMeter meter;
    int painted = 0;
    qint64 paintedAt = 0;
    meter.start();
    QElapsedTimer clock;
    clock.start();
    PdfViewerPage page(PdfPageArgs{path, QStringLiteral("Horizontal"), QStringLiteral("Multiple"),
                                   &controls, [] {}});
    PdfPageView *view = page.view();
    QObject::connect(view, &PdfPageView::currentPagePainted, [&](int number) {
        if (number != painted) {
            painted = number;
            paintedAt = clock.nsecsElapsed();
        }
    });
    page.resize(1000, 800);
    page.show();
    if (!spinUntil([&] { return painted == 1; })) {
        std::printf("the first page never came\n");
        return run;
    }
    run.firstPageMs = ms(paintedAt);
    for (int n = 2; n <= pages; ++n) {
        if (reading && !spinUntil([&] { return view->pageRendered(n - 1); })) {
            std::printf("page %d was never made ahead\n", n);
            break;
        }
        clock.restart();
        paintedAt = 0;
        controls.nextPage();
        if (!spinUntil([&] { return painted == n; })) {
            std::printf("page %d never came\n", n);
            break;
        }
        run.turnsMs.push_back(ms(paintedAt));
    }
    run.longestBlockMs = ms(meter.stop());

    // The parts of a turn, each alone.
    QPdfDocument document;
    if (document.load(path) == QPdfDocument::Error::None) {
        const PdfRenderRequest request{0, view->pictureSize(0), QRect()};
        constexpr int renders = 30;
        PdfRenderWorker::renderOn(document, request); // the fonts loaded once
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < renders; ++i)
            PdfRenderWorker::renderOn(document, PdfRenderRequest{i % document.pageCount(), request.scaledSize, QRect()});
        run.renderMs = ms(timer.nsecsElapsed()) / renders;
    }
    constexpr int paints = 50;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < paints; ++i)
        view->viewport()->repaint();
    run.paintMs = ms(timer.nsecsElapsed()) / paints;
    return run;
}

double runTool(const QString &program, const QStringList &args)
{
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.start(program, args);
    process.waitForFinished(-1);
    if (process.exitCode() != 0)
        std::printf("%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
    return ms(clock.nsecsElapsed());
}

void printTurns(const char *label, std::vector<double> turns)
{
    if (turns.empty())
        return;
    std::sort(turns.begin(), turns.end());
    const double mean = std::accumulate(turns.begin(), turns.end(), 0.0) / double(turns.size());
    std::printf("%s: mean %.2f ms, median %.2f ms, 95th %.2f ms, worst %.2f ms\n", label, mean,
                turns[turns.size() / 2], turns[std::min(turns.size() - 1, turns.size() * 95 / 100)], turns.back());
}


// What a peak run does with the document.
enum class PeakMode { Open, OpenWithStrip, StripScrolled };

// In a process of its own (the bench run again with "--peak MODE N"): opens
// a hand-written PDF of `pages` pages, shows its first page (and, by mode,
// the thumbnail strip, then scrolls the strip from end to end), then prints
// the peak RSS.
int peakRun(PeakMode mode, int pages)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.pdf"));
    if (!ManyPagePdf::write(path, pages))
        return 1;
    PdfNavigationControls controls;
    int painted = 0;
    auto page = std::make_unique<PdfViewerPage>(
        PdfPageArgs{path, QStringLiteral("Vertical"), QStringLiteral("Multiple"), &controls, [] {}});
    QObject::connect(page->view(), &PdfPageView::currentPagePainted, [&](int number) { painted = number; });
    page->resize(1000, 800);
    page->show();
    page->toggleThumbnailsDisplay(mode != PeakMode::Open);
    if (!spinUntil([&] { return painted == 1; }))
        return 1;
    for (int turn = 0; turn < 20; ++turn)
        controls.nextPage();
    if (!spinUntil([&] { return painted == 21; }))
        return 1;
    PdfThumbnails *pictures = page->thumbnails();
    if (mode != PeakMode::Open)
        spinUntil([&] { return !pictures->picture(20).isNull(); });
    if (mode == PeakMode::StripScrolled) {
        PdfThumbnailStrip *strip = page->thumbnailStrip();
        QScrollBar *bar = strip->horizontalScrollBar();
        for (int step = 0; step <= 50; ++step) {
            bar->setValue(int(qint64(bar->maximum()) * step / 50));
            const int shown = strip->indexAt(QPoint(strip->viewport()->width() / 2, strip->height() / 2)).row();
            spinUntil([&] { return shown < 0 || !pictures->picture(shown).isNull(); });
        }
    }
    std::printf("%ld\n", peakResidentKiB());
    return 0;
}

long peakRunKb(PeakMode mode, int pages)
{
    QProcess run;
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--peak"), QString::number(int(mode)), QString::number(pages)});
    run.waitForFinished(-1);
    const long kb = run.readAllStandardOutput().trimmed().split('\n').last().toLong();
    if (run.exitCode() != 0 || kb <= 0)
        std::printf("the run of %d pages failed: %s\n", pages, run.readAllStandardError().constData());
    return kb;
}

// Lets the event loop run for a while: deferred deletions and the workers'
// last replies come in.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QEventLoop loop;
        QTimer::singleShot(40, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// In a process of its own (the bench run again with "--memory PATH"): the
// resident memory before the document is opened, then five times over: the
// document opened, 50 pages turned, its thumbnail strip shown, and the page
// closed; the memory with the page open and after it is gone.
int memoryRun(const QString &path)
{
    constexpr int rounds = 5;
    constexpr int turns = 50;
    settle();
    const long before = residentKiB();
    std::printf("resident memory before the PDF is opened: %.1f MB\n", before / 1024.0);
    std::vector<long> after;
    for (int round = 1; round <= rounds; ++round) {
        long open = 0;
        {
            PdfNavigationControls controls;
            int painted = 0;
            auto page = std::make_unique<PdfViewerPage>(
                PdfPageArgs{path, QStringLiteral("Horizontal"), QStringLiteral("Multiple"), &controls, [] {}});
            QObject::connect(page->view(), &PdfPageView::currentPagePainted, [&](int number) { painted = number; });
            page->resize(1000, 800);
            page->show();
            if (!spinUntil([&] { return painted == 1; })) {
                std::printf("the first page never came\n");
                return 1;
            }
            for (int n = 2; n <= turns + 1; ++n) {
                controls.nextPage();
                if (!spinUntil([&] { return painted == n; })) {
                    std::printf("page %d never came\n", n);
                    return 1;
                }
            }
            page->toggleThumbnailsDisplay(true);
            if (!spinUntil([&] { return !page->thumbnails()->picture(turns).isNull(); })) {
                std::printf("the strip's pictures never came\n");
                return 1;
            }
            open = residentKiB();
        }
        settle();
        after.push_back(residentKiB());
        std::printf("round %d: %.1f MB with the page open, %.1f MB after it is closed (%+.1f MB)\n", round,
                    open / 1024.0, after.back() / 1024.0, (after.back() - before) / 1024.0);
    }
    const double firstGrowth = (after.front() - before) / 1024.0;
    benchreport::report(QStringLiteral("resident memory after a 1,300-page PDF is closed, growth"), firstGrowth,
                        QStringLiteral("MB"), benchreport::atMost(100),
                        benchreport::Baseline{QStringLiteral("before it was opened"), before / 1024.0});
    // Five rounds hold no more than one: what the first left behind is reused.
    const long most = *std::max_element(after.cbegin(), after.cend());
    benchreport::report(QStringLiteral("resident memory after five rounds, growth over the first"),
                        (most - after.front()) / 1024.0, QStringLiteral("MB"), benchreport::atMost(10),
                        benchreport::Baseline{QStringLiteral("after the first round"), after.front() / 1024.0});
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchCore core;
    if (argc == 4 && QByteArray(argv[1]) == "--peak")
        return peakRun(PeakMode(QByteArray(argv[2]).toInt()), QByteArray(argv[3]).toInt());
    if (argc == 3 && QByteArray(argv[1]) == "--memory")
        return memoryRun(QString::fromLocal8Bit(argv[2]));
    bool failed = false;
    QTemporaryDir dir;
    const QString pdf300 = dir.filePath(QStringLiteral("book-300.pdf"));
    const QString pdf1000 = dir.filePath(QStringLiteral("book-1000.pdf"));
    writePdf(pdf300, 300);
    writePdf(pdf1000, 1000);
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
        std::printf("pdftoppm missing: run bench/setup-pdf-view for the comparison\n");

    std::printf("-- 300 A4 pages, view 1000 x 800, sideways, continuous --\n");
    const PageRun run = pageThrough(pdf300, 300, true);
    std::printf("first page on screen: %.1f ms\n", run.firstPageMs);
    printTurns("page turn, the page read (next button to the new page painted)", run.turnsMs);
    std::printf("longest event-loop block while opening and paging: %.1f ms\n", run.longestBlockMs);
    std::printf("a turn's parts: a page rendered %.2f ms, the view painted %.2f ms\n", run.renderMs, run.paintMs);
    const PageRun hurried = pageThrough(pdf300, 300, false);
    printTurns("page turn, next pressed as soon as the page is painted (no goal)", hurried.turnsMs);
    std::printf("longest event-loop block while paging without stopping: %.1f ms\n", hurried.longestBlockMs);
    if (!pdftoppm.isEmpty()) {
        const QString out = dir.filePath(QStringLiteral("ppm"));
        const double first = runTool(pdftoppm, {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"),
                                                QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), pdf300,
                                                out});
        const double all = runTool(pdftoppm, {QStringLiteral("-r"), QStringLiteral("72"), pdf300, out});
        std::printf("pdftoppm -r 72: first page %.1f ms (process start included), %.2f ms per page over 300\n",
                    first, all / 300);
        std::vector<double> turns = run.turnsMs;
        std::sort(turns.begin(), turns.end());
        benchreport::report(QStringLiteral("page turn, median"), turns.empty() ? 0.0 : turns[turns.size() / 2],
                            QStringLiteral("ms"), benchreport::ratioAtMost(2),
                            benchreport::Baseline{QStringLiteral("pdftoppm -r 72 per page"), all / 300},
                            turns.size() == 299);
    }

    std::printf("-- 1,000 A4 pages: the page with its thumbnail strip open --\n");
    {
        PdfNavigationControls controls;
        EventLoopMeter meter;
        meter.start();
        QElapsedTimer clock;
        clock.start();
        int painted = 0;
        PdfViewerPage page(PdfPageArgs{pdf1000, QStringLiteral("Vertical"), QStringLiteral("Multiple"), &controls,
                                       [] {}});
        QObject::connect(page.view(), &PdfPageView::currentPagePainted, [&](int number) { painted = number; });
        page.resize(1000, 800);
        page.show();
        page.toggleThumbnailsDisplay(true);
        spinUntil([&] { return painted == 1; });
        const double firstMs = ms(clock.nsecsElapsed());
        spinUntil([&] { return !page.thumbnails()->picture(0).isNull() && !page.thumbnails()->picture(10).isNull(); });
        std::printf("first page %.1f ms, the strip's pictures on screen %.0f ms; longest event-loop block %.1f ms\n",
                    firstMs, ms(clock.nsecsElapsed()), ms(meter.stop()));
    }
    {
        std::printf("-- memory: a 1,300-page manual opened, 50 pages turned, its strip shown and closed, five "
                    "times --\n");
        std::fflush(stdout);
        const QString manual = dir.filePath(QStringLiteral("manual-1300.pdf"));
        writePdf(manual, 1300);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), manual});
        child.waitForFinished(-1);
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        {
            std::printf("the memory run failed\n");
            failed = true;
        }
    }
    {
        // Peak memory of a fresh process for each figure: a tiny PDF of
        // many pages opened and paged through 20 pages.
        std::printf("-- peak memory: tiny PDFs of 1,000 and 100,000 pages --\n");
        const struct {
            PeakMode mode;
            const char *label;
            bool goal; // at most 1.2 x the small PDF's
        } runs[] = {
            {PeakMode::Open, "opened, 20 pages turned", true},
            {PeakMode::OpenWithStrip, "the same with the thumbnail strip open", true},
            // Reaching the last pages makes the PDF library walk the whole
            // page tree of the strip's document, and it keeps what it read.
            {PeakMode::StripScrolled, "the strip then scrolled from end to end", false},
        };
        for (const auto &r : runs) {
            const long small = peakRunKb(r.mode, 1000);
            const long large = peakRunKb(r.mode, 100000);
            if (small <= 0 || large <= 0)
                continue;
            if (r.goal)
                benchreport::report(QStringLiteral("peak RSS at 100,000 pages, %1").arg(QString::fromUtf8(r.label)),
                                    large / 1024.0, QStringLiteral("MB"), benchreport::ratioAtMost(1.2),
                                    benchreport::Baseline{QStringLiteral("1,000 pages"), small / 1024.0});
            else
                std::printf("%s: peak RSS 1,000 pages %.1f MB, 100,000 pages %.1f MB: %.2fx (no goal)\n", r.label,
                            small / 1024.0, large / 1024.0, double(large) / double(small));
        }
    }
    if (!pdftoppm.isEmpty()) {
        const double all = runTool(pdftoppm, {QStringLiteral("-scale-to-x"), QStringLiteral("70"),
                                              QStringLiteral("-scale-to-y"), QStringLiteral("100"), pdf1000,
                                              dir.filePath(QStringLiteral("thumb"))});
        std::printf("pdftoppm 70 x 100 over 1,000 pages: %.0f ms\n", all);
    }
    return failed ? 1 : 0;
}
