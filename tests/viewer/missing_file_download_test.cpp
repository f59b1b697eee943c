#include "viewer_fixtures.h"

#include "sync/sync_env.h"

#include "app/kit/thumbnails/document_preview_service.h"
#include "app/viewer/file_download_progress.h"
#include "app/viewer/file_viewer.h"
#include "app/viewer/picture/image_viewer_page.h"
#include "app/viewer/missing_file_download.h"
#include "app/viewer/viewer_paths.h"

#include "account/user_cache.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace viewer_test;

namespace {

// The signed-in user's book on the server that holds the file: the server
// serves a stored file only through an item its reader may read.
void holdOnServer(SyncEnv &env, const FilePtr &file)
{
    env.repo.putBook(env.userId, Json{{"id", file->bookId->toStdString()}, {"title", "Remote"}});
}

// A picture the viewer opens on that is only on the server.
struct RemotePicture {
    FilePtr file;
    QByteArray bytes;
    RemotePicture(SyncEnv &env, int side)
        : file(fileRecord(QStringLiteral("remote.png"), QStringLiteral("Image"), QStringLiteral("Remote"))),
          bytes(png(side, side))
    {
        holdOnServer(env, file);
        env.server.putBlob(FolvanexServer::storageKey(*file->attachmentPath, *file->originalFileName), bytes);
    }
    QString cachePath() const { return *ViewerPaths::cachePath(*file); }
};

FolvanexServer::Fault fault(void (*set)(FolvanexServer::Fault &))
{
    FolvanexServer::Fault f;
    set(f);
    return f;
}

// Every file below the viewing cache (partial downloads included).
QStringList cacheFiles()
{
    QStringList files;
    QDirIterator it(*UserCache::cacheFiles(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QFileInfo(it.next()).fileName();
    return files;
}

} // namespace

TEST(MissingFileDownload, WithoutASizeTheFileArrivesAndIsShown)
{
    SyncEnv env;
    RemotePicture picture(env, 64);
    env.server.addFault(QStringLiteral("/storage/"), fault([](FolvanexServer::Fault &f) { f.noLength = true; }));
    FileViewer viewer({FileOrWebSection::fromFile(picture.file)}, 0);
    viewer.resize(600, 400);
    viewer.show();
    ASSERT_TRUE(viewer.downloadView());
    EXPECT_EQ(viewer.currentPage(), nullptr);
    std::vector<std::optional<double>> seen;
    QObject::connect(viewer.downloadView()->download(), &MissingFileDownload::changed, &viewer,
                     [&] { seen.push_back(viewer.downloadView()->download()->progress()); });

    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ImageViewerPage *>(viewer.currentPage()); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ImageViewerPage *>(viewer.currentPage())->isLoaded(); }, 10000));
    EXPECT_EQ(viewer.pageTitle(), QStringLiteral("Remote(1/1)"));
    QFile cached(picture.cachePath());
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    EXPECT_EQ(cached.readAll(), picture.bytes);
    EXPECT_EQ(cacheFiles(), QStringList{QStringLiteral("remote.png")});
    // The book folder is not touched.
    EXPECT_FALSE(QFileInfo::exists(bookPathOf(picture.file)));
    // No fraction is made up: none while the size is unknown, whole at the
    // end (the transfer reports its size once it has all of it).
    for (const auto &p : seen)
        EXPECT_TRUE(!p || *p == 0.0 || *p == 1.0) << *p;
    EXPECT_EQ(env.server.requestCount(QStringLiteral("/api/getDownloadRepositoryContentUrl")), 1);
}

TEST(MissingFileDownload, AFailureOffersRetryAndLeavesNoPartialFile)
{
    SyncEnv env;
    RemotePicture picture(env, 400);
    const struct {
        const char *name;
        QString path;
        FolvanexServer::Fault fault;
    } cases[] = {
        {"dropped", QStringLiteral("/storage/"), fault([](FolvanexServer::Fault &f) { f.drop = true; })},
        {"cut short", QStringLiteral("/storage/"), fault([](FolvanexServer::Fault &f) { f.truncate = true; })},
        {"refused", QStringLiteral("/storage/"), fault([](FolvanexServer::Fault &f) { f.status = 500; })},
        {"no address", QStringLiteral("/api/getDownloadRepositoryContentUrl"),
         fault([](FolvanexServer::Fault &f) { f.status = 403; })},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        env.server.clearFaults();
        // The network layer may repeat a request whose connection was
        // dropped: the fault stays until the failure is seen.
        FolvanexServer::Fault lasting = c.fault;
        lasting.times = 100;
        env.server.addFault(c.path, lasting);
        FileViewer viewer({FileOrWebSection::fromFile(picture.file)}, 0);
        viewer.resize(600, 400);
        viewer.show();
        QPointer<FileDownloadProgress> view = viewer.downloadView();
        ASSERT_TRUE(view);
        ASSERT_TRUE(waitUntil([&] { return !view || view->retryButton()->isVisible(); }, 20000));
        ASSERT_TRUE(view) << "the download did not fail";
        EXPECT_TRUE(view->findChild<QLabel *>(QStringLiteral("downloadError"))->isVisible());
        EXPECT_FALSE(QFileInfo::exists(picture.cachePath()));
        EXPECT_TRUE(cacheFiles().isEmpty()) << qPrintable(cacheFiles().join(QLatin1Char(' ')));

        // The server is well again: Retry brings the file.
        env.server.clearFaults();
        view->retryButton()->click();
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<ImageViewerPage *>(viewer.currentPage()); }, 20000));
        QFile::remove(picture.cachePath());
    }
}

TEST(MissingFileDownload, ClosingTheViewerMidwayLeavesNoFile)
{
    SyncEnv env;
    RemotePicture picture(env, 16);
    // Large enough to arrive in parts.
    QByteArray big(2 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char((i * 7919) >> 3);
    env.server.putBlob(FolvanexServer::storageKey(*picture.file->attachmentPath, *picture.file->originalFileName), big);
    // Half the body, then the server falls silent with the connection open.
    env.server.addFault(QStringLiteral("/storage/"), fault([](FolvanexServer::Fault &f) { f.stall = true; }));
    auto *viewer = new FileViewer({FileOrWebSection::fromFile(picture.file)}, 0);
    viewer->resize(600, 400);
    viewer->show();
    MissingFileDownload *download = viewer->downloadView()->download();
    // Part of the body has arrived: it waits under its temporary name.
    ASSERT_TRUE(waitUntil([&] { return cacheFiles() == QStringList{QStringLiteral("remote.png.download")}; }, 20000));
    EXPECT_EQ(download->phase(), MissingFileDownload::Phase::Downloading);
    // The part that arrived is never where the file belongs.
    EXPECT_FALSE(QFileInfo::exists(picture.cachePath()));

    delete viewer;
    ASSERT_TRUE(waitUntil([&] { return cacheFiles().isEmpty(); }, 20000));
    QTest::qWait(50);
    EXPECT_TRUE(cacheFiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(picture.cachePath()));
}

TEST(MissingFileDownload, AnOfficeDocumentComesWithItsRenditionAndOpensAsPdf)
{
    SyncEnv env;
    const FilePtr file = fileRecord(QStringLiteral("report.v2.docx"), QStringLiteral("Word"), QStringLiteral("Report"));
    holdOnServer(env, file);
    env.server.putBlob(FolvanexServer::storageKey(*file->attachmentPath, QStringLiteral("report.v2.docx")), "DOCX");
    env.server.putBlob(FolvanexServer::storageKey(*file->attachmentPath, QStringLiteral("report.v2.pdf")), "%PDF-1.4 x");
    QStringList pdfs;
    FileViewer::Options options;
    ViewerPageKinds kinds;
    kinds.pdf = [&](const PdfPageArgs &args) -> QWidget * {
        pdfs << args.path + QLatin1Char(' ') + args.userDirection + QLatin1Char(' ') + args.userMode;
        return new QWidget;
    };
    options.kinds = kinds;
    FileViewer viewer({FileOrWebSection::fromFile(file)}, 0, options);
    viewer.resize(600, 400);
    viewer.show();
    ASSERT_TRUE(waitUntil([&] { return !pdfs.isEmpty(); }, 20000));
    EXPECT_EQ(pdfs, QStringList{*ViewerPaths::cachePath(*file, QStringLiteral("report.v2.pdf"))
                                + QStringLiteral(" Vertical Multiple")});
    EXPECT_EQ(env.server.requestCount(QStringLiteral("/api/getDownloadRepositoryContentUrl")), 2);
    QStringList files = cacheFiles();
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("report.v2.docx"), QStringLiteral("report.v2.pdf")}));
}

TEST(MissingFileDownload, AnOfficeDocumentWithoutRenditionOnTheServerOpensFromTheCache)
{
    // A preview service is set for this test.
    struct PreviewService {
        PreviewService() { DocumentPreviewService::setAddress(QStringLiteral("https://docs.example.com")); }
        ~PreviewService() { DocumentPreviewService::setAddress(QString()); }
    } service;
    SyncEnv env;
    const FilePtr file = fileRecord(QStringLiteral("memo.docx"), QStringLiteral("Word"), QStringLiteral("Memo"));
    holdOnServer(env, file);
    env.server.putBlob(FolvanexServer::storageKey(*file->attachmentPath, QStringLiteral("memo.docx")), "DOCX");
    std::vector<WebPageArgs> previews;
    int pdfs = 0;
    FileViewer::Options options;
    ViewerPageKinds kinds;
    kinds.pdf = [&](const PdfPageArgs &) -> QWidget * {
        ++pdfs;
        return new QWidget;
    };
    kinds.web = [&](const WebPageArgs &args) -> QWidget * {
        previews.push_back(args);
        return new QLabel(args.url);
    };
    options.kinds = kinds;
    FileViewer viewer({FileOrWebSection::fromFile(file)}, 0, options);
    viewer.resize(600, 400);
    viewer.show();
    // The document arrives, the rendition does not exist: the document is
    // shown through the online preview, with no failure and no Retry.
    ASSERT_TRUE(waitUntil([&] { return !previews.empty(); }, 20000));
    EXPECT_EQ(viewer.downloadView(), nullptr);
    EXPECT_TRUE(previews[0].officePreview);
    EXPECT_EQ(previews[0].previewKey, *file->id);
    EXPECT_EQ(pdfs, 0);
    EXPECT_EQ(cacheFiles(), QStringList{QStringLiteral("memo.docx")});
}
