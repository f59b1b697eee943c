// The screen gallery of the file viewer: a picture, a text, the exit hint of
// full screen, a picture that cannot be shown, one too large to show, an
// Office document without a preview, and the download of a file that is not
// on the machine after it failed.

#include "gallery/gallery_fixture.h"
#include "viewer/viewer_fixtures.h"

#include "app/viewer/file_download_progress.h"
#include "app/viewer/file_viewer.h"
#include "app/viewer/picture/image_viewer_page.h"
#include "app/viewer/picture/text_viewer_page.h"
#include "net/api_service.h"

#include <QPushButton>
#include <QTest>

using namespace viewer_test;

namespace {

std::vector<FileOrWebSection> galleryItems()
{
    const QString text = sampleText("Site induction\n\n1. Sign in at the gate.\n2. Wear the helmet and the vest at all "
                             "times.\n3. Keep to the marked walkways.\n\nQuestions go to the site office.",
                             "現場の入場教育\n\n1. ゲートで受付をする。\n2. ヘルメットとベストを常に着用する。\n"
                             "3. 表示された通路を歩く。\n\n質問は現場事務所へ。");
    return {localItem("map.png", "Image", sampleText("Site map", "現場地図"), png(640, 420)),
            localItem("rules.txt", "Text", sampleText("House rules", "所内規則"), text.toUtf8()),
            localItem("broken.png", "Image", sampleText("Old scan", "古いスキャン"), "not a picture")};
}

// A picture too large to decode whole, and a Word document with neither its
// PDF rendition nor a preview service.
std::vector<FileOrWebSection> refusedItems()
{
    return {localItem("survey.png", "Image", sampleText("Aerial survey", "航空測量"), pngClaiming(14000, 14000)),
            localItem("permit.docx", "Word", sampleText("Permit form", "作業許可書"), "PK\x03\x04 document")};
}

void shootViewer(const QString &name, int index, const std::function<void(FileViewer *)> &setUp = {},
                 const std::function<std::vector<FileOrWebSection>()> &makeItems = galleryItems)
{
    TempHome home;
    const auto items = makeItems();
    QPointer<FileViewer> viewer;
    shootNavigator(
        name,
        [&](Navigator *nav) {
            viewer = new FileViewer(items, index);
            nav->push(viewer);
        },
        [&] {
            EXPECT_TRUE(QTest::qWaitFor([&] {
                QWidget *page = viewer ? viewer->currentPage() : nullptr;
                if (auto *image = qobject_cast<ImageViewerPage *>(page))
                    return image->isLoaded() || image->failed();
                if (auto *text = qobject_cast<TextViewerPage *>(page))
                    return !text->isLoading();
                return true;
            }));
            if (setUp && viewer)
                setUp(viewer);
            QApplication::processEvents();
        });
}

} // namespace

TEST(GalleryViewer, Pages)
{
    shootViewer(QStringLiteral("viewer-image"), 0);
    shootViewer(QStringLiteral("viewer-text"), 1, [](FileViewer *v) {
        for (int i = 0; i < 2; ++i)
            v->model()->handleKey(FileViewerModel::Key::ZoomIn);
        QTest::qWait(200);
    });
    shootViewer(QStringLiteral("viewer-broken-picture"), 2);
    shootViewer(QStringLiteral("viewer-picture-too-large"), 0, {}, refusedItems);
    shootViewer(QStringLiteral("viewer-office-without-preview"), 1, {}, refusedItems);
    shootViewer(QStringLiteral("viewer-full-screen"), 0, [](FileViewer *v) {
        v->invertFullScreen();
        v->model()->toggleLaserPointer();
    });
}

TEST(GalleryViewer, DownloadFailed)
{
    TempHome home;
    // No server answers: the download fails.
    const QString server = ApiService::defaultServerUrl();
    ApiService::setDefaultServerUrl(QStringLiteral("http://127.0.0.1:1"));
    const FilePtr file = fileRecord(QStringLiteral("plan.pdf"), QStringLiteral("PDF"), sampleText("Plan", "計画"));
    QPointer<FileViewer> viewer;
    shootNavigator(
        QStringLiteral("viewer-download-failed"),
        [&](Navigator *nav) {
            viewer = new FileViewer({FileOrWebSection::fromFile(file)}, 0);
            nav->push(viewer);
        },
        [&] {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return viewer && viewer->downloadView() && viewer->downloadView()->retryButton()->isVisible(); },
                20000));
        });
    ApiService::setDefaultServerUrl(server);
}
