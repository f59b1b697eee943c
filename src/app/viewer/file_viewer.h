#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class NavigationControls;
class PdfNavigationControls;
class QWidget;

// ---- The page kinds the file viewer builds from other files ----
//
// The viewer builds a page per item. The PDF, web and video/audio pages are
// made through these factories, so each kind of page stays in its own files
// and the viewer only knows its arguments. A factory returns a new widget
// without a parent (the viewer takes it over) or null, and an empty factory
// or a null result shows an empty page.
//
// What a page may rely on and must do:
//   - a page that zooms in steps implements ZoomController on its widget
//     (app/viewer/zoom_controller.h); the viewer registers it when it is the
//     page on screen and holds it only through a QPointer;
//   - a page that scrolls sideways fires ViewerScrollPhysicsChangeEvent
//     (app/viewer/viewer_events.h) on EventBus::instance() with `path` equal
//     to the path it was given, whenever its edge flags change;
//   - the control sets are the viewer's, made once per item and kept for the
//     viewer's life: the page binds itself to them every time it is built.

// The PDF page: a PDF item, or an Office document shown through the PDF
// rendition beside it.
struct PdfPageArgs {
    // The PDF file shown; also the path of the events the page fires.
    QString path;
    // The whole content of that file, read by the viewer.
    QByteArray bytes;
    // "Vertical" scrolls vertically; any other value horizontally.
    QString userDirection;
    // "Single" shows one page at a time; any other value continuous pages.
    QString userMode;
    // This item's controls in the app bar; never null.
    PdfNavigationControls *navigationControls = nullptr;
    // The viewer's full-screen toggle.
    std::function<void()> onFullScreen;
};

// The web page: a web link, a local HTML file or the online preview of an
// Office document without a PDF rendition.
struct WebPageArgs {
    // The address, the local file path, or the document URL to preview.
    QString url;
    // Show `url` through the online document preview service.
    bool officePreview = false;
    // `url` is a path on this machine.
    bool localFile = false;
    // The file id of an Office preview (its key), else empty.
    QString previewKey;
    // This item's web controls (web link items only; null otherwise).
    NavigationControls *navigationControls = nullptr;
};

// The video and audio page.
struct MediaPageArgs {
    QString path;
    // A muted still frame without controls (previews elsewhere).
    bool thumbnailMode = false;
};

struct ViewerPageKinds {
    std::function<QWidget *(const PdfPageArgs &)> pdf;
    std::function<QWidget *(const WebPageArgs &)> web;
    std::function<QWidget *(const MediaPageArgs &)> media;

    // The program's own pages of these kinds.
    static ViewerPageKinds defaults();
    // What new viewers build with: defaults() unless a test replaced it.
    static ViewerPageKinds &current();
};
