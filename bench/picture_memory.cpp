// The memory the file viewer takes over three pictures of 14000 x 14000
// pixels (drawings, which decode at any size) in one section: opened on the
// middle one, so that the page shown and both neighbours decode at once,
// then turned to each end and back. Prints the program's peak resident
// memory (goal: at most 256 MB) beside what it was before the viewer
// opened.
#include "report.h"
#include "bench_core.h"
#include "bench_books.h"
#include "peak_memory.h"

#include "app/viewer/file_viewer.h"
#include "app/viewer/picture/image_viewer_page.h"
#include "books/book_folder_tree.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <cstdio>

namespace {

FileOrWebSection drawing(int n)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    File::Args args;
    args.id = id;
    args.bookId = id;
    args.sectionId = id;
    args.attachmentPath = BookFolderTree::attachmentPathText(id, id, id);
    args.originalFileName = QStringLiteral("drawing%1.svg").arg(n);
    args.attachmentType = QStringLiteral("Image");
    args.title = args.originalFileName;
    const QString path = *BookFolderTree::filePath(*args.attachmentPath, *args.originalFileName);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    if (out.open(QIODevice::WriteOnly))
        out.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"14000\" height=\"14000\">"
                  "<rect width=\"14000\" height=\"14000\" fill=\"#"
                  + QByteArray::number(0x305080 + n * 0x202000, 16)
                  + "\"/><circle cx=\"7000\" cy=\"7000\" r=\"5000\" fill=\"yellow\"/></svg>");
    return FileOrWebSection::fromFile(File::create(args));
}

bool settled(FileViewer &viewer, int index)
{
    auto *page = qobject_cast<ImageViewerPage *>(viewer.pageAt(index));
    return page && (page->isLoaded() || page->failed());
}

bool waitFor(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(120000);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchHome home;
    // The program's core: the viewer and its pages meet on its event bus.
    BenchCore core;
    std::vector<FileOrWebSection> items{drawing(0), drawing(1), drawing(2)};
    const double beforeMb = double(peakResidentKiB()) / 1024.0;
    int failed = 0;
    {
        FileViewer viewer(items, 1);
        viewer.resize(1280, 800);
        viewer.show();
        const auto allSettled = [&] { return settled(viewer, 0) && settled(viewer, 1) && settled(viewer, 2); };
        if (!waitFor(allSettled)) {
            std::printf("the pictures never finished decoding\n");
            return 1;
        }
        for (int index : {0, 1, 2, 1}) {
            viewer.changePage(index);
            if (!waitFor([&] { return settled(viewer, index); })) {
                std::printf("picture %d never finished decoding\n", index);
                return 1;
            }
            viewer.repaint();
        }
        // The neighbours of the page shown last are built anew: all three
        // decoded once more.
        if (!waitFor(allSettled)) {
            std::printf("the pictures never finished decoding\n");
            return 1;
        }
        viewer.repaint();
        for (int index = 0; index < 3; ++index) {
            auto *page = qobject_cast<ImageViewerPage *>(viewer.pageAt(index));
            if (!page)
                continue;
            failed += page->failed() ? 1 : 0;
            std::printf("  picture %d: %dx%d, decoded at %dx%d%s\n", index, page->pictureSize().width(),
                        page->pictureSize().height(), page->decodedSize().width(), page->decodedSize().height(),
                        page->failed() ? " (not shown)" : "");
        }
    }
    const double peakMb = double(peakResidentKiB()) / 1024.0;
    std::printf("viewer over three 14000x14000 pictures: peak resident memory %.1f MB (%.1f MB before it opened)%s\n",
                peakMb, beforeMb, failed ? ", some pictures were not shown" : "");
    benchreport::report(QStringLiteral("peak memory of the viewer over three 14000x14000 pictures"), peakMb,
                        QStringLiteral("MB"), benchreport::atMost(256));
    return failed ? 1 : 0;
}
