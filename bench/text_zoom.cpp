// The text page of the file viewer over a 50 MB text file: the longest the
// event loop is blocked while the text is zoomed in and out in steps (each
// step animated over 120 ms), beside the goal of 50 ms.
#include "report.h"
#include "bench_core.h"
#include "event_loop_meter.h"

#include "app/viewer/picture/text_viewer_page.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

template <typename Pred>
bool spinUntil(Pred done, int timeoutMs = 120000)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(1);
    if (!done())
        loop.exec();
    return done();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchCore core;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.txt"));
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        QByteArray bytes;
        bytes.reserve(51 << 20);
        for (int n = 0; bytes.size() < (50 << 20); ++n)
            bytes += "Line " + QByteArray::number(n) + " of a long log: the quick brown fox jumps over the lazy dog.\n";
        out.write(bytes);
    }
    TextViewerPage page(path);
    page.resize(1000, 800);
    page.show();
    if (!spinUntil([&] { return !page.isLoading(); })) {
        std::printf("the text never finished loading\n");
        return 1;
    }
    spinUntil([] { return false; }, 200); // let the first paint settle

    EventLoopMeter meter;
    meter.start();
    const double steps[] = {1.25, 1.5, 1.75, 2.0, 1.75, 1.5, 1.25, 1.0};
    for (double target : steps) {
        target > page.scaleFactor() ? page.zoomIn() : page.zoomOut();
        spinUntil([&] { return page.shownScale() == target; });
        spinUntil([] { return false; }, 30);
    }
    benchreport::report(QStringLiteral("50 MB text, 8 zoom steps: longest event-loop block"), double(meter.stop()) / 1e6,
                        QStringLiteral("ms"), benchreport::atMost(50));
    return 0;
}
