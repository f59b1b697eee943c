#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// What the PDF page of the file viewer shows and reports, apart from the
// widget: the layout it was asked for (fixed up for one-page documents), the
// page marked in the thumbnail strip, whether the strip is shown, the zoom
// steps, and the edge flags it tells the viewer about so that a sideways
// swipe is handed over between the document and the neighbouring items.
class PdfViewerModel : public QObject {
    Q_OBJECT
public:
    enum class Direction { horizontal, vertical };

    static constexpr double minZoom = 1.0;
    static constexpr double maxZoom = 5.0;
    static constexpr double zoomStep = 0.25;

    // "Vertical" scrolls vertically, anything else sideways; "Single" shows
    // one page at a time, anything else continuous pages.
    PdfViewerModel(const QString &userDirection, const QString &userMode, QObject *parent = nullptr);

    Direction direction() const { return _direction; }
    bool singlePage() const { return _singlePage; }
    int pageCount() const { return _pageCount; }
    int selectedPageIndex() const { return _selectedPageIndex; }
    bool showThumbnails() const { return _showThumbnails; }
    int scrollFlags() const { return _scrollFlags; }
    // Whether page moves are reported after loading (a sideways document of
    // several pages); every other document reports both edges once.
    bool followsPages() const { return _followsPages; }

    // The document is open. A single page is always shown sideways, one page
    // at a time. Gives the flags to report: both edges for a vertical or
    // one-page document, the start for a sideways one.
    int loaded(int pageCount);
    // The view moved (page, scroll, zoom): the flags to report now, or none
    // when neither the page nor the flags changed. The start is page 1 at
    // its left edge, the end the last page; a page turn always reports.
    std::optional<int> viewMoved(int pageNumber, double horizontalOffset);
    // The page on screen, 1-based.
    void pageChanged(int pageNumber);
    // No value flips the strip; a value shows or hides it.
    void toggleThumbnails(std::optional<bool> show = std::nullopt);

    // The zoom a step leads to from `current`, kept within 1 to 5.
    static double steppedZoom(double current, double step);
    // A double tap: back to 1 when zoomed by 0.1 or more, else to 2.
    static double toggledZoom(double current);
    // Whether a new zoom is far enough from the present one to apply.
    static bool zoomDiffers(double current, double wanted);

signals:
    void changed();

private:
    Direction _direction;
    bool _singlePage;
    int _pageCount = 0;
    int _selectedPageIndex = 0;
    bool _showThumbnails = false;
    int _lastPageNumber = 0;
    int _scrollFlags = 0;
    bool _followsPages = false;
};
