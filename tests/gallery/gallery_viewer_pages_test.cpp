// The screen gallery of the heavy pages of the file viewer: a PDF with its
// thumbnail strip open, a video clip playing, a sound file, a local HTML page
// and a PDF that cannot be opened.

#include "gallery/gallery_fixture.h"

#include "app/viewer/navigation_controls.h"
#include "app/viewer/pdf/pdf_page_view.h"
#include "app/viewer/pdf/pdf_thumbnail_strip.h"
#include "app/viewer/pdf/pdf_viewer_page.h"
#include "app/viewer/media/vlc_player.h"
#include "app/viewer/media/vlc_viewer_page.h"
#include "app/viewer/web/web_viewer_page.h"
#include "server/demo_media.h"
#include "support/fixtures.h"
#include "support/run_task.h"
#include "viewer/media_fixture.h"

#include <QTemporaryDir>
#include <QWebEngineView>


TEST(GalleryViewerPages, PdfPageWithThumbnails)
{
    // Removes the folder when the test ends, so it is declared before everything that reads the
    // PDF.
    QTemporaryDir dir;
    const QString path = fixtures::writeFile(
        dir.filePath(QStringLiteral("manual.pdf")),
        DemoMedia::pdf(QStringLiteral("Safety manual"),
                       {QStringLiteral("Wear the badge at all times."), QStringLiteral("Sign in at the gate."),
                        QStringLiteral("Keep the walkways clear."), QStringLiteral("Report every incident."),
                        QStringLiteral("Know the assembly point."), QStringLiteral("Check the fire doors.")}));
    Gallery::inEachLanguage([&] {
        for (int width : galleryWidths) {
            // The page is given a pointer to the controls, so they are declared first and outlive
            // it.
            PdfNavigationControls controls;
            PdfViewerPage page(PdfPageArgs{path, QStringLiteral("Vertical"), QStringLiteral("Multiple"),
                                           &controls, [] {}});
            page.resize(width, galleryHeight);
            page.show();
            // The document is loaded through the event loop, so the strip is opened only once
            // pages are known. A failed ASSERT leaves just this lambda: the shot is skipped, while
            // the test function itself is not left.
            ASSERT_TRUE(waitUntil([&] { return page.view()->pageCount() > 0; }));
            page.toggleThumbnailsDisplay(true);
            // Six is the number of texts handed to DemoMedia::pdf above, one for each page; change
            // the two together. Waiting for the current page and all the thumbnails keeps
            // half-drawn pages out of the shot.
            ASSERT_TRUE(waitUntil([&] {
                return page.view()->currentPageRendered() && page.thumbnails()->renderedCount() == 6;
            }));
            Gallery::shoot(page, QStringLiteral("viewer-pdf-page"), width, galleryHeight);
        }
    });
}

TEST(GalleryViewerPages, PdfThatCannotBeOpened)
{
    QTemporaryDir dir;
    // A PDF header with no objects after it, so that opening fails and the page comes to its error
    // view.
    const QString path = fixtures::writeFile(dir.filePath(QStringLiteral("broken.pdf")), QByteArray("%PDF-1.4 broken"));
    Gallery::inEachLanguage([&] {
        PdfNavigationControls controls;
        PdfViewerPage page(PdfPageArgs{path, QStringLiteral("Vertical"), QStringLiteral("Multiple"),
                                       &controls, [] {}});
        page.resize(galleryWidths[1], galleryHeight);
        page.show();
        // The failure is awaited too, as it is not there as soon as the page is shown.
        ASSERT_TRUE(waitUntil([&] { return page.showsError(); }));
        Gallery::shoot(page, QStringLiteral("viewer-pdf-error"), galleryWidths[1], galleryHeight);
    });
}

TEST(GalleryViewerPages, VideoAndSoundPages)
{
    // Declared before the pages, so it is still there when the last of them is destroyed.
    HeadlessPlayers players;
    QTemporaryDir dir;
    const QString video = fixtures::writeFile(dir.filePath(QStringLiteral("walkthrough.avi")), DemoMedia::avi(320, 180, 40, 10));
    const QString sound = fixtures::writeFile(dir.filePath(QStringLiteral("briefing.wav")), DemoMedia::wav(2.0));
    // The inner block ends the video page before the sound page is made, so the two never exist
    // side by side.
    Gallery::inEachLanguage([&] {
        {
            VlcViewerPage page(MediaPageArgs{video, false});
            page.resize(galleryWidths[1], galleryHeight);
            page.show();
            // player() can still be null at first, hence the check before its frame is asked for.
            // A frame that is not null means that a picture of the clip has arrived.
            ASSERT_TRUE(waitUntil([&] { return page.player() && !page.player()->frame().isNull(); }, 20000));
            Gallery::shoot(page, QStringLiteral("viewer-video-page"), galleryWidths[1], galleryHeight);
        }
        VlcViewerPage page(MediaPageArgs{sound, false});
        page.resize(galleryWidths[0], galleryHeight);
        page.show();
        // A sound has no frame to wait for; a length above zero shows that the player has read the
        // file.
        ASSERT_TRUE(waitUntil([&] { return page.player() && page.player()->length() > 0; }, 20000));
        Gallery::shoot(page, QStringLiteral("viewer-audio-page"), galleryWidths[0], galleryHeight);
    });
}

TEST(GalleryViewerPages, LocalHtmlPage)
{
    QTemporaryDir dir;
    // Background, heading and yellow box give the page more than two colours, which the last wait
    // of this test relies on to tell it from a blank one.
    const QString path = fixtures::writeFile(
        dir.filePath(QStringLiteral("notice.html")),
        QStringLiteral("<html><body style='font-family:sans-serif;background:#f4f7fb;margin:32px'>"
                       "<h1 style='color:#1f5fa8'>Site notice</h1><p>The north gate is closed on Friday.</p>"
                       "<p style='background:#ffe08a;padding:12px'>Use the east entrance.</p></body></html>")
            .toUtf8());
    Gallery::inEachLanguage([&] {
        WebViewerPage page(WebPageArgs{path, false, true, QString(), nullptr});
        page.resize(galleryWidths[1], galleryHeight);
        page.show();
        bool loaded = false;
        // `loaded` takes the value of `ok`, so a load that fails leaves it false and the wait
        // below runs into its 30 seconds.
        QObject::connect(page.webView(), &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
        ASSERT_TRUE(waitUntil([&] { return loaded; }, 30000));
        // The page is painted by the web engine's compositor a moment after
        // it has loaded.
        ASSERT_TRUE(waitUntil([&] { return Gallery::colourCount(page.grab().toImage()) > 2; }, 10000));
        Gallery::shoot(page, QStringLiteral("viewer-web-page"), galleryWidths[1], galleryHeight);
    });
}
