// The background PDF text index over 100 generated PDFs of 20 text pages:
// pages per second on its one worker and the longest the event loop was
// blocked while it ran, beside `pdftotext` over the same files (from
// bench/setup-pdf-view; without it only our own figures are printed).
#include "bench_books.h"
#include "event_loop_meter.h"

#include "search/search_util.h"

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
    std::printf("index (one worker): %.2f s, %.0f pages/s, event loop blocked at most %.1f ms\n", ours, pages / ours,
                blocked / 1e6);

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
    std::printf("ratio (ours / pdftotext pages per second): %.2f (goal at least 0.6)\n", theirs / ours);
    return 0;
}
