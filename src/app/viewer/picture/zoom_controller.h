#pragma once

#include <QObject>

// A page of the file viewer that zooms in steps: the image, text and PDF
// pages implement it, and the viewer calls it on the page on screen for
// Ctrl with "=", "-" and "0". A page that does not zoom (web, video, audio,
// empty) simply does not implement it.
//
// Implement it on the page widget itself (class MyPage : public QWidget,
// public ZoomController): the viewer finds it with zoomControllerOf() and
// keeps it only through a QPointer to the widget, so a page that is dropped
// is never called again.
class ZoomController {
public:
    virtual ~ZoomController() = default;
    virtual void zoomIn() = 0;
    virtual void zoomOut() = 0;
    virtual void resetZoom() = 0;
};

// The page's ZoomController, or null when it does not zoom (or is null).
inline ZoomController *zoomControllerOf(QObject *page) { return dynamic_cast<ZoomController *>(page); }
