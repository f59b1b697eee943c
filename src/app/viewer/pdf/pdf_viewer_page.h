#pragma once

#include "app/viewer/file_viewer.h"
#include "app/viewer/picture/zoom_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class PdfNavigationControls;
class PdfPageView;
class PdfThumbnailStrip;
class PdfThumbnails;
class PdfViewerModel;
class QStackedLayout;
class ViewerErrorView;

// The PDF page of the file viewer: the document in a paged view (continuous
// or single pages, vertical or sideways as the user's settings say), a strip
// of page thumbnails below it, zoom by double tap and through the viewer's
// keys, and the app bar's PDF buttons bound to it. It tells the viewer which
// edges of a sideways document are in view, so that a swipe past the first
// or last page moves to the neighbouring item.
//
// Opening, rendering and thumbnails all happen on worker threads; a file that
// cannot be opened shows the error view.
class PdfViewerPage : public QWidget, public ZoomController {
    Q_OBJECT
public:
    explicit PdfViewerPage(const PdfPageArgs &args, QWidget *parent = nullptr);
    ~PdfViewerPage() override;

    void zoomIn() override;
    void zoomOut() override;
    void resetZoom() override;
    // Double tap: 2 from about 1, else back to 1.
    void toggleZoom();
    double getCurrentZoom() const;
    // No value flips the strip; a value shows or hides it.
    void toggleThumbnailsDisplay(std::optional<bool> show = std::nullopt);

    const QString &path() const { return _path; }
    PdfViewerModel *model() const { return _model; }
    PdfPageView *view() const { return _view; }
    PdfThumbnailStrip *thumbnailStrip() const { return _strip; }
    PdfThumbnails *thumbnails() const { return _thumbnails; }
    bool showsError() const;

signals:
    void loaded();
    void loadFailed();

private:
    void setZoomLevel(double zoom);
    void onOpened(int pageCount);
    void onFailed();
    void report(int flags);
    void applyModel();

    QString _path;
    int _initialPage;
    PdfViewerModel *_model;
    PdfPageView *_view;
    PdfThumbnails *_thumbnails;
    PdfThumbnailStrip *_strip;
    ViewerErrorView *_error;
    QStackedLayout *_stack;
    QPointer<PdfNavigationControls> _controls;
};
