// Thumbnails of 100 generated PDFs (first page) and 100 generated
// 12-megapixel JPEGs through ThumbnailUtil, beside `pdftoppm -scale-to 500`
// and ImageMagick's `convert -thumbnail`, and the longest the event loop was
// blocked while ThumbnailUtil worked. The outside tools come from
// bench/setup-thumbnails; without them only our own figures are printed.
#include "report.h"
#include "bench_core.h"
#include "platform/app_folders.h"
#include "media/thumbnail_util.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Used for both kinds of input, so 200 files are generated. The printed headings spell out "100
// files" in their text and have to be changed along with this number.
constexpr int fileCount = 100;

// A realistic A4 page: a title, paragraphs and a figure, in a colour of its own.
void writePdf(const QString &path, int n)
{
    QPdfWriter writer(path);
    // At 72 dots per inch one painter unit is one point, so A4 is about 595 x 842 units and the
    // 495-wide boxes starting at x = 50 leave 50 units on each side. The page set-up comes before
    // the painter opens, because later changes would only apply from the next newPage().
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont title = painter.font();
    title.setPixelSize(28);
    painter.setFont(title);
    painter.drawText(QRectF(50, 40, 495, 40), QStringLiteral("Report %1").arg(n));
    QFont body = painter.font();
    body.setPixelSize(11);
    painter.setFont(body);
    // Baselines run from 110 to 110 + 39 * 14 = 656, which keeps the text clear of the figure
    // starting at 700.
    for (int line = 0; line < 40; ++line)
        painter.drawText(QPointF(50, 110 + line * 14),
                         QStringLiteral("Line %1 of page %2: the quick brown fox jumps over the lazy dog.").arg(line).arg(n));
    // 37 shares no factor with 360, so the hue differs for every n below 360; n = 10 gives 370 %
    // 360 = 10.
    painter.fillRect(QRectF(50, 700, 495, 100), QColor::fromHsv((n * 37) % 360, 160, 200));
    // A second page makes the thumbnailers pick the first page out of a longer document.
    writer.newPage();
    painter.drawText(QPointF(50, 50), QStringLiteral("Second page"));
    painter.end();
}

// A 4000 x 3000 photo-like picture: gradients and shapes, each one different.
void writeJpeg(const QString &path, int n)
{
    // The pixels start uninitialised; the gradient below covers the whole rectangle, so none of
    // them reaches the file undefined. One image takes 4000 * 3000 * 4 = 48 MB, and several exist
    // at once when main calls this from pool threads.
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient ramp(0, 0, 4000, 3000);
    ramp.setColorAt(0, QColor::fromHsv((n * 29) % 360, 180, 220));
    ramp.setColorAt(1, QColor::fromHsv((n * 29 + 120) % 360, 120, 90));
    painter.fillRect(image.rect(), ramp);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centres wrap around inside the picture: n = 10, i = 11 gives x = 4897 % 4000 = 897 and y =
    // 3471 % 3000 = 471. Radii grow from 150 x 120 to 423 x 315, and the alpha of 160 lets
    // overlapping ellipses mix.
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv((n * 13 + i * 31) % 360, 200, 230, 160));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF((i * 397 + n * 53) % 4000, (i * 251 + n * 71) % 3000), 150 + i * 7, 120 + i * 5);
    }
    // Ends painting before the writer reads the image.
    painter.end();
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    writer.write(image);
}

// Result of one run over a list of files. `made` counts successes only, and `seconds` stays 0 for
// a run that never took place, which main tests before dividing.
struct Timing {
    double seconds = 0;
    int made = 0;
};

// Every path through ThumbnailUtil at once (as a scrolled list asks), on
// the event loop, which meanwhile ticks every 5 ms to measure its stalls.
Timing runOurs(const QStringList &paths, qint64 &longestStallMs)
{
    // A generator of this run's own, so no run finds another's work pending.
    ThumbnailUtil generator;
    auto made = std::make_shared<int>(0);
    auto done = std::make_shared<int>(0);
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    QElapsedTimer tick;
    tick.start();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // The timer's own 5 ms are taken off: a tick 37 ms after the previous one counts as a 32
        // ms stall. An early tick gives a negative value, which the maximum drops. The first gap
        // also covers the loop below that starts all the requests.
        longestStallMs = std::max(longestStallMs, tick.restart() - 5);
    });
    ticker.start(5);
    for (const QString &path : paths) {
        // The lambda captures nothing and takes everything as parameters, which are copied into
        // the coroutine's frame; captures would die with the temporary lambda at the end of this
        // statement, while the coroutine may still be suspended. The discarded task does not stop
        // it. The raw loop pointer holds because the function stays in exec() until the last
        // coroutine has used it.
        [](QString p, std::shared_ptr<int> made, std::shared_ptr<int> done, QEventLoop *loop,
           int total) -> QCoro::Task<> {
            const std::optional<QString> name = co_await ThumbnailUtil::instance().addFile(p);
            // A file without a thumbnail still counts as done, so it lowers `made` but does not
            // keep the loop waiting.
            if (name)
                ++*made;
            if (++*done == total)
                loop->quit();
        }(path, made, done, &loop, int(paths.size()));
    }
    // If every request finished without suspending, quit() was called before the loop ran and had
    // no effect; exec() would then never return.
    if (*done < paths.size())
        loop.exec();
    Timing timing;
    timing.seconds = timer.nsecsElapsed() / 1e9;
    timing.made = *made;
    ticker.stop();
    return timing;
}

// Runs one command per file, `parallel` at a time.
Timing runTool(const QString &program, const QList<QStringList> &argumentsPerFile, int parallel)
{
    QElapsedTimer timer;
    timer.start();
    QThreadPool pool;
    // One pool thread waits on one process, so the thread limit is also the number of processes at
    // a time; 1 makes the run serial.
    pool.setMaxThreadCount(parallel);
    std::atomic<int> ok{0};
    for (const QStringList &arguments : argumentsPerFile) {
        pool.start([&, arguments] {
            QProcess process;
            process.start(program, arguments);
            // Blocks the pool thread, so the process needs no event loop there. A failed start, a
            // run over 120 s, a crash or a non-zero exit code leaves the file uncounted.
            if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
                && process.exitCode() == 0)
                ++ok;
        });
    }
    // The jobs refer to this function's locals, so they must all end before it returns; the clock
    // is read only after that.
    pool.waitForDone();
    Timing timing;
    timing.seconds = timer.nsecsElapsed() / 1e9;
    timing.made = ok;
    return timing;
}

// Returns the first candidate that is executable, in list order, so a fixed path wins over the one
// found through PATH. An empty candidate, as findExecutable gives for an unknown tool, is passed
// over, and an empty result means the tool is missing.
QString findTool(const QStringList &candidates)
{
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return QString();
}

// The rate counts successes over the whole time: 90 made out of 100 in 3 s prints 30.0 files/s.
void print(const char *what, const Timing &t)
{
    std::printf("  %-44s %7.2f s  %6.1f files/s  (%d made)\n", what, t.seconds, t.made / t.seconds, t.made);
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the application object, which picks its platform plugin on construction.
    // A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    BenchCore core;
    // Holds the generated inputs and the tools' output, and is deleted with them when main
    // returns.
    QTemporaryDir home;
    qputenv("FOLVANEX_HOME", home.path().toUtf8());
    AppFolders::setAppDirectoryPathSync();

    // The real ImageMagick, not a wrapper in front of it.
    const QString pdftoppm = findTool({QStringLiteral("/usr/bin/pdftoppm"), QStandardPaths::findExecutable("pdftoppm")});
    const QString convert = findTool({QStringLiteral("/usr/bin/convert"), QStandardPaths::findExecutable("convert")});
    if (pdftoppm.isEmpty() || convert.isEmpty())
        std::printf("missing %s%s: run bench/setup-thumbnails for the comparison\n",
                    pdftoppm.isEmpty() ? "pdftoppm (poppler-utils) " : "",
                    convert.isEmpty() ? "convert (imagemagick)" : "");

    const QString in = QDir(home.path()).filePath(QStringLiteral("in"));
    const QString out = QDir(home.path()).filePath(QStringLiteral("out"));
    QDir().mkpath(in);
    QDir().mkpath(out);
    QStringList pdfs, jpegs;
    for (int i = 0; i < fileCount; ++i) {
        pdfs << QDir(in).filePath(QStringLiteral("doc%1.pdf").arg(i));
        jpegs << QDir(in).filePath(QStringLiteral("photo%1.jpg").arg(i));
    }
    std::printf("generating %d PDFs and %d 12-megapixel JPEGs...\n", fileCount, fileCount);
    for (int i = 0; i < fileCount; ++i)
        writePdf(pdfs[i], i);
    {
        QList<int> indexes;
        for (int i = 0; i < fileCount; ++i)
            indexes << i;
        // Returns only when all pictures are written, so the sizes added up below are those of
        // finished files.
        QtConcurrent::blockingMap(indexes, [&](const int &i) { writeJpeg(jpegs[i], i); });
    }
    qint64 jpegBytes = 0;
    for (const QString &j : jpegs)
        jpegBytes += QFileInfo(j).size();
    std::printf("JPEGs: %.1f MB in all\n\n", jpegBytes / 1e6);

    qint64 pdfStall = 0, jpegStall = 0;
    const Timing oursPdf = runOurs(pdfs, pdfStall);
    const Timing oursJpeg = runOurs(jpegs, jpegStall);

    std::printf("PDF first pages (100 files):\n");
    print("ThumbnailUtil (5 workers, digest included)", oursPdf);
    // These keep 0 seconds when their tool is missing, and the reports at the end are skipped on
    // that.
    Timing popplerSerial, popplerParallel, magickSerial, magickParallel, magickHinted;
    if (!pdftoppm.isEmpty()) {
        // -singlefile writes one picture under the given name without a page number. Both runs use
        // the same names, so the second overwrites the first's output.
        QList<QStringList> args;
        for (int i = 0; i < fileCount; ++i)
            args << QStringList{"-jpeg", "-jpegopt", "quality=50", "-scale-to", "500", "-f", "1", "-l", "1",
                                "-singlefile", pdfs[i], QDir(out).filePath(QStringLiteral("p%1").arg(i))};
        popplerSerial = runTool(pdftoppm, args, 1);
        popplerParallel = runTool(pdftoppm, args, 5);
        print("pdftoppm -scale-to 500, one at a time", popplerSerial);
        print("pdftoppm -scale-to 500, five at a time", popplerParallel);
    }
    std::printf("  longest event-loop stall meanwhile: %lld ms\n\n", pdfStall);

    std::printf("12-megapixel JPEGs (100 files):\n");
    print("ThumbnailUtil (5 workers, digest included)", oursJpeg);
    if (!convert.isEmpty()) {
        // The 500x500 box keeps the proportions, so a 4000 x 3000 picture becomes 500 x 375.
        QList<QStringList> args;
        for (int i = 0; i < fileCount; ++i)
            args << QStringList{jpegs[i], "-thumbnail", "500x500", "-quality", "100",
                                QDir(out).filePath(QStringLiteral("j%1.jpg").arg(i))};
        magickSerial = runTool(convert, args, 1);
        magickParallel = runTool(convert, args, 5);
        print("convert -thumbnail 500x500, one at a time", magickSerial);
        print("convert -thumbnail 500x500, five at a time", magickParallel);
        // ImageMagick told the size it needs, so libjpeg reduces while it
        // decodes as ours does: the fairer comparison.
        QList<QStringList> hinted;
        // The define has to stand ahead of the input name, since it governs how that file is read.
        for (int i = 0; i < fileCount; ++i)
            hinted << QStringList{"-define", "jpeg:size=1000x1000", jpegs[i], "-thumbnail", "500x500", "-quality",
                                  "100", QDir(out).filePath(QStringLiteral("h%1.jpg").arg(i))};
        magickHinted = runTool(convert, hinted, 5);
        print("convert -define jpeg:size, five at a time", magickHinted);
    }
    std::printf("  longest event-loop stall meanwhile: %lld ms\n\n", jpegStall);

    // Speed is files per second: at least half the tools' run five at a time.
    if (popplerParallel.seconds > 0)
        benchreport::report(QStringLiteral("PDF first-page thumbnails"), oursPdf.made / oursPdf.seconds,
                            QStringLiteral("files/s"), benchreport::ratioAtLeast(0.5),
                            benchreport::Baseline{QStringLiteral("pdftoppm, five at a time"),
                                                  popplerParallel.made / popplerParallel.seconds});
    if (magickParallel.seconds > 0) {
        benchreport::report(QStringLiteral("JPEG thumbnails"), oursJpeg.made / oursJpeg.seconds, QStringLiteral("files/s"),
                            benchreport::ratioAtLeast(0.5),
                            benchreport::Baseline{QStringLiteral("convert, five at a time"),
                                                  magickParallel.made / magickParallel.seconds});
        // A ratio of times, so above 1 means ThumbnailUtil was quicker: 3 s against 2 s prints
        // 1.50x.
        std::printf("  (%.2fx against convert with the size hint)\n", magickHinted.seconds / oursJpeg.seconds);
    }
    // The worse of the two runs stands for both, and is reported even when no outside tool was
    // found.
    benchreport::report(QStringLiteral("thumbnails: longest event-loop stall"), double(std::max(pdfStall, jpegStall)),
                        QStringLiteral("ms"), benchreport::atMost(50));
    return 0;
}
