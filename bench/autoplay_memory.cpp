// The memory an autoplay run keeps: 2,000 steps over three generated
// pictures with repeat, each step a viewer of its own replacing the one
// before, driven by a clock moved by hand. Prints the growth of the
// program's resident memory (goal: under 20 MB).
#include "report.h"
#include "bench_books.h"

#include "app/kit/debounce_clock.h"
#include "app/kit/navigator.h"
#include "app/viewer/autoplay/autoplay_util.h"
#include "app/viewer/file_viewer.h"
#include "books/book_folder_tree.h"
#include "support/run_task.h"
#include "base/async.h"
#include "base/file_util.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <unistd.h>

namespace {
// The second field of statm is the number of resident pages, so 25600 pages of 4096 bytes give 100
// MB. Returns 0 where the file cannot be read.
double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// One id serves as book, section and file id. The image is saved at the path the record resolves
// to, so the viewer loads a real file; n * 90 gives each picture its own hue.
AutoPlayObjectPtr picture(int n)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    File::Args args;
    args.id = id;
    args.attachmentPath = BookFolderTree::attachmentPathText(id, id, id);
    args.originalFileName = QStringLiteral("p%1.png").arg(n);
    args.attachmentType = QStringLiteral("Image");
    args.title = args.originalFileName;
    QImage image(1280, 720, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(n * 90, 180, 200));
    const QString path = *BookFolderTree::filePath(*args.attachmentPath, *args.originalFileName);
    QDir().mkpath(QFileInfo(path).absolutePath());
    image.save(path);
    auto entry = std::make_shared<AutoPlayObject>();
    entry->file = File::create(args);
    entry->section = Sections::create();
    entry->isImage = true;
    // Goes with the 1000 by which the loops in main advance the clock for each step.
    entry->duration = 1;
    return entry;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Must exist before picture() is called, as it sets the home folder the images are written
    // under.
    BenchHome home;

    Navigator navigator;
    Navigator *nav = &navigator;
    nav->resize(1024, 768);
    auto *dialog = new QWidget;
    nav->push(new QWidget, Navigator::homeRoute());
    nav->push(dialog);
    nav->show();
    auto clock = std::make_shared<ManualDebounceClock>();
    // The window's way as the wiring hands it, on this navigator.
    AutoPlayPorts host;
    host.open = [nav](QWidget *viewer) { nav->push(viewer); };
    // The predicate rejects only the route that shows this page, so the pages beneath it stay. A
    // null page leaves the stack alone.
    host.close = [nav](QWidget *page) {
        if (page)
            nav->popUntil([page](const Navigator::Route &route) { return route.widget != page; });
    };
    host.clock = clock;
    // Completes at once, so the run never waits for a window change.
    host.setFullScreen = [](bool) -> QCoro::Task<> { co_return; };

    auto list = std::make_shared<AutoPlayList>();
    list->repeat = true;
    list->items = {picture(0), picture(1), picture(2)};
    // Handling one event can post another, so a single pass might leave a step half done.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    };
    // Not awaited: with repeat on, the run depends on the loops below to move its clock.
    fireAndForget(AutoPlayUtil::queuePlaylistForVideo(list, dialog, true, host));
    // Warm up: the first round loads what every later one reuses.
    for (int i = 0; i < 30; ++i) {
        clock->advance(1000);
        settle();
    }
    // processEvents leaves deferred deletions pending here, so they are sent explicitly; otherwise
    // viewers already replaced would count in the starting figure.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const double before = residentMb();
    const int steps = 2000;
    for (int i = 0; i < steps; ++i) {
        clock->advance(1000);
        settle();
        // Frees the replaced viewer at every step, so the growth shows what is really kept.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if ((i + 1) % 500 == 0)
            std::printf("  after %d steps: %.1f MB\n", i + 1, residentMb());
    }
    const double after = residentMb();
    // The route count shows whether viewers have piled up on the navigator.
    std::printf("autoplay: %d steps, resident memory %.1f MB -> %.1f MB; routes %d\n", steps, before, after,
                nav->routeCount());
    benchreport::report(QStringLiteral("resident memory growth over the autoplay run"), after - before,
                        QStringLiteral("MB"), benchreport::below(20));
    return 0;
}
