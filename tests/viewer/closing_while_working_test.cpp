// Viewer pages, their thumbnail strips and the section tiles' thumbnails
// closed while their workers are still at work: the page, then its window,
// and the program itself ending mid-work. Nothing a worker uses may go
// before the worker is done with it.
#include "viewer_fixtures.h"
#include "support/open_files.h"

#include "app/kit/thumbnails/thumbnail_widget.h"
#include "app/kit/thumbnails/tile_thumbnails.h"
#include "app/viewer/file_viewer.h"
#include "base/workers/worker_pools.h"
#include "app/viewer/navigation_controls.h"
#include "app/viewer/pdf/pdf_page_view.h"
#include "app/viewer/pdf/pdf_render_worker.h"
#include "app/viewer/pdf/pdf_thumbnail_strip.h"
#include "app/viewer/pdf/pdf_viewer_page.h"
#include "app/viewer/picture/image_viewer_page.h"
#include "media/thumbnail_util.h"
#include "support/many_page_pdf.h"
#include "support/run_task.h"
#include "support/test_core.h"
#include "support/thumbnail_fixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace viewer_test;

namespace closing_test {

// An item whose file (written by `write` at its book-folder path) is there.
FileOrWebSection writtenItem(const QString &name, const QString &type, const std::function<void(const QString &)> &write)
{
    const FilePtr file = fileRecord(name, type, name);
    const QString path = bookPathOf(file);
    QDir().mkpath(QFileInfo(path).absolutePath());
    write(path);
    return FileOrWebSection::fromFile(file);
}

FileOrWebSection manyPagePdf(const QString &name, int pages)
{
    return writtenItem(name, QStringLiteral("PDF"), [pages](const QString &path) {
        ASSERT_TRUE(ManyPagePdf::write(path, pages));
    });
}

FileOrWebSection photo(const QString &name, const QByteArray &jpeg)
{
    return writtenItem(name, QStringLiteral("Image"),
                       [&jpeg](const QString &path) { ThumbnailFixtures::writeBytes(path, jpeg); });
}

// A window of the program, with the viewer as its page.
struct ViewerWindow {
    explicit ViewerWindow(std::vector<FileOrWebSection> items, int initial = 0)
        : window(std::make_unique<QWidget>())
    {
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        viewer = new FileViewer(std::move(items), initial, window.get());
        column->addWidget(viewer);
        window->resize(900, 700);
        window->show();
    }
    PdfViewerPage *pdf() const { return viewer ? qobject_cast<PdfViewerPage *>(viewer->currentPage()) : nullptr; }
    void press(Qt::Key key, int times)
    {
        for (int i = 0; i < times && viewer; ++i)
            QTest::keyClick(viewer->pageArea(), key);
    }
    // The page goes (as the navigator drops it, in a later turn, or at
    // once), then the window that held it.
    void close(bool deferred)
    {
        if (deferred)
            viewer->deleteLater();
        else
            delete viewer.data();
        window.reset();
    }

    std::unique_ptr<QWidget> window;
    QPointer<FileViewer> viewer;
};

// Lets `turns` turns of the event loop run: each round closes at another
// point of the work (opening, rendering, making thumbnails).
void runTurns(int turns)
{
    for (int i = 0; i < turns; ++i)
        QCoreApplication::processEvents();
}

// A long PDF shown with its strip open, turned without waiting, then closed
// `turns` event-loop turns later.
void pdfRound(const FileOrWebSection &pdf, const FileOrWebSection &next, int turns, bool deferred)
{
    ViewerWindow shown({pdf, next});
    ASSERT_TRUE(waitUntil([&] { return shown.pdf() && shown.pdf()->view()->pageCount() > 0; }, 30000));
    auto *controls = qobject_cast<PdfNavigationControls *>(shown.viewer->controlsOf(0));
    ASSERT_TRUE(controls);
    controls->toggleThumbnails();
    shown.press(Qt::Key_PageDown, 12);
    shown.pdf()->view()->jumpToPage(shown.pdf()->view()->pageCount() / 2);
    shown.press(Qt::Key_PageDown, 3);
    runTurns(turns);
    shown.close(deferred);
}

} // namespace closing_test

using namespace closing_test;

TEST(ClosingWhileWorking, PdfPagesWithTheirStripClosedMidRenderThenTheirWindow)
{
    TempHome home;
    const FileOrWebSection pdf = manyPagePdf(QStringLiteral("long.pdf"), 20000);
    const FileOrWebSection next = photo(QStringLiteral("next.jpg"), ThumbnailFixtures::jpegBytes(QSize(800, 600)));
    for (int round = 0; round < 12; ++round)
        pdfRound(pdf, next, round % 4 * 3, round % 2 == 1);
    // Every document the rounds opened is closed in the end.
    EXPECT_TRUE(waitUntil([&] { return openCopies(bookPathOf(pdf.file)) == 0; }, 30000));
}

TEST(ClosingWhileWorking, PicturePagesClosedMidDecodeThenTheirWindow)
{
    TempHome home;
    const QByteArray large = ThumbnailFixtures::jpegBytes(QSize(3000, 2000));
    std::vector<FileOrWebSection> items;
    for (int i = 0; i < 6; ++i)
        items.push_back(photo(QStringLiteral("p%1.jpg").arg(i), large));
    for (int round = 0; round < 12; ++round) {
        ViewerWindow shown(items, round % 3);
        // Swiped through faster than the pictures decode.
        shown.press(Qt::Key_Right, round % 4 + 1);
        runTurns(round % 3 * 2);
        shown.close(round % 2 == 1);
    }
    // The last decodes end with nothing left to show them on.
    WorkerPools::pool(WorkerPool::Shared).waitForDone();
    runTurns(5);
}

TEST(ClosingWhileWorking, SectionTileThumbnailsAndTheirGeneratorGoMidWork)
{
    TempHome home;
    TestCore core;
    const QByteArray large = ThumbnailFixtures::jpegBytes(QSize(2400, 1800));
    std::vector<std::pair<QString, QString>> files; // path, type
    for (int i = 0; i < 4; ++i) {
        const QString pdf = QDir(home.path()).filePath(QStringLiteral("in/d%1.pdf").arg(i));
        QDir().mkpath(QFileInfo(pdf).absolutePath());
        ASSERT_TRUE(ManyPagePdf::write(pdf, 2000 + i));
        files.emplace_back(pdf, QStringLiteral("PDF"));
        const QString jpeg = QDir(home.path()).filePath(QStringLiteral("in/p%1.jpg").arg(i));
        ThumbnailFixtures::writeBytes(jpeg, large);
        files.emplace_back(jpeg, QStringLiteral("Image"));
    }
    for (int round = 0; round < 8; ++round) {
        // A generator of this round's own: it goes (as the program's goes
        // when it ends) while its generations run.
        auto generator = std::make_unique<ThumbnailUtil>();
        auto window = std::make_unique<QWidget>();
        window->resize(600, 400);
        int readies = 0;
        auto *tiles = new TileThumbnails([&readies] { ++readies; }, window.get());
        auto *column = new QVBoxLayout(window.get());
        for (const auto &[path, type] : files) {
            tiles->pictureAt(path, type, QSize(160, 120));
            column->addWidget(new ThumbnailWidget(path, std::nullopt, window.get()));
        }
        window->show();
        runTurns(round % 4 * 2);
        // The section page closes with its tiles (or with its window), then
        // the window; then the generator goes, as the program's does when
        // it ends.
        if (round % 2 == 0)
            delete tiles;
        window.reset();
        generator.reset();
    }
    // A new generator serves a control at once: nothing was left counting.
    ThumbnailUtil generator;
    auto control = std::make_unique<ThumbnailWidget>(files.front().first, std::nullopt);
    control->resize(160, 120);
    control->show();
    EXPECT_TRUE(waitUntil([&] { return !control->picture().isNull(); }, 30000));
    control.reset();
    WorkerPools::pool(WorkerPool::Thumbnails).waitForDone();
    runTurns(5);
}

// The program's end reached while a long document closes and its pages and
// thumbnails render, a picture decodes (the next item, made ahead), or the
// section tiles' thumbnails are made: each is run as a program of its own
// by the test below, and must end cleanly whatever is still at work.
TEST(ClosingWhileWorkingChild, DISABLED_EndsWhileALongDocumentCloses)
{
    TempHome home;
    const FileOrWebSection pdf = manyPagePdf(QStringLiteral("long.pdf"), 100000);
    const FileOrWebSection picture = photo(QStringLiteral("p.jpg"), ThumbnailFixtures::jpegBytes(QSize(3000, 2000)));
    ViewerWindow shown({pdf, picture});
    ASSERT_TRUE(waitUntil([&] { return shown.pdf() && shown.pdf()->view()->pageCount() > 0; }, 60000));
    auto *controls = qobject_cast<PdfNavigationControls *>(shown.viewer->controlsOf(0));
    ASSERT_TRUE(controls);
    controls->toggleThumbnails();
    shown.press(Qt::Key_PageDown, 20);
    runTurns(3);
    // The window goes, as the program's start-up lets go of it, and the
    // program ends.
    shown.close(false);
}

TEST(ClosingWhileWorkingChild, DISABLED_EndsWhileTileThumbnailsAreMade)
{
    TempHome home;
    auto window = std::make_unique<QWidget>();
    auto *tiles = new TileThumbnails([] {}, window.get());
    auto *column = new QVBoxLayout(window.get());
    const QByteArray large = ThumbnailFixtures::jpegBytes(QSize(3000, 2000));
    for (int i = 0; i < 3; ++i) {
        const QString pdf = QDir(home.path()).filePath(QStringLiteral("in/d%1.pdf").arg(i));
        QDir().mkpath(QFileInfo(pdf).absolutePath());
        ASSERT_TRUE(ManyPagePdf::write(pdf, 30000 + i));
        const QString jpeg = QDir(home.path()).filePath(QStringLiteral("in/p%1.jpg").arg(i));
        ThumbnailFixtures::writeBytes(jpeg, large);
        for (const auto &[path, type] : {std::pair{pdf, QStringLiteral("PDF")}, std::pair{jpeg, QStringLiteral("Image")}}) {
            tiles->pictureAt(path, type, QSize(160, 120));
            column->addWidget(new ThumbnailWidget(path, std::nullopt, window.get()));
        }
    }
    window->show();
    runTurns(3);
    window.reset();
}

TEST(ClosingWhileWorking, TheProgramEndsCleanlyWhileItsWorkersRun)
{
    const struct {
        const char *test;
        int runs;
    } children[] = {{"DISABLED_EndsWhileALongDocumentCloses", 3}, {"DISABLED_EndsWhileTileThumbnailsAreMade", 2}};
    for (const auto &c : children) {
        for (int run = 0; run < c.runs; ++run) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_also_run_disabled_tests"),
                         QStringLiteral("--gtest_filter=ClosingWhileWorkingChild.") + QLatin1String(c.test)});
            ASSERT_TRUE(child.waitForStarted(10000));
            ASSERT_TRUE(child.waitForFinished(100000)) << c.test;
            const QString out = QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError());
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << c.test << "\n" << qPrintable(out);
            EXPECT_EQ(child.exitCode(), 0) << c.test << "\n" << qPrintable(out);
            EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << c.test << "\n" << qPrintable(out);
            for (const char *sign : {"terminate called", "QMutex", "caught an exception", "Sanitizer", "runtime error"})
                EXPECT_FALSE(out.contains(QLatin1String(sign))) << c.test << ": " << sign << "\n" << qPrintable(out);
        }
    }
}
