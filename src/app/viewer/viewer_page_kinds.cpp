/*
 * Fills the table of page factories for PDF, web and media items; each call makes a new widget,
 * and the web one also gets `args.autoPlay` separately.
 */
#include "app/viewer/file_viewer.h"

#include "app/viewer/pdf/pdf_viewer_page.h"
#include "app/viewer/media/vlc_viewer_page.h"
#include "app/viewer/web/web_viewer_page.h"

ViewerPageKinds ViewerPageKinds::defaults()
{
    ViewerPageKinds kinds;
    kinds.pdf = [](const PdfPageArgs &args) -> QWidget * { return new PdfViewerPage(args); };
    kinds.web = [](const WebPageArgs &args) -> QWidget * { return new WebViewerPage(args, args.autoPlay); };
    kinds.media = [](const MediaPageArgs &args) -> QWidget * { return new VlcViewerPage(args); };
    return kinds;
}
