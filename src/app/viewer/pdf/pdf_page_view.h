#pragma once

#include "app/viewer/pdf/pdf_render_worker.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSizeF>

#include <map>
#include <optional>
#include <vector>

// The pages of a PDF in a scrolled view: continuous pages or one page at a
// time, scrolled vertically or sideways, zoomed 1 to 5 times the size that
// fits the view. At zoom 1 a vertical document fits the view's width and a
// sideways one fits each page whole.
//
// Pictures are made by a render worker (its own thread and document) for the
// pages in view first and one page either side next, so a page turn usually
// finds its page ready; a page not yet rendered shows as blank paper, or as
// its last picture stretched while the new size is made. A page zoomed far in
// is rendered only where it is in view.
//
// The sizes of the first pages are read when the document opens, the others
// as they come near the view (a long document's pages are laid out as the
// first page until then), since the PDF library keeps every page it has
// looked at.
//
// It is the controller of the PDF page: zoom level, page number and count,
// sideways scroll offset, jump, next and previous page.
class PdfPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PdfPageView(QWidget *parent = nullptr);

    // Page sizes read when the document opens; the rest on demand.
    static constexpr int sizesAtOpen = 500;
    static constexpr int sizesPerRequest = 200;

    // Opens the file on the worker; opened() or failed() follows.
    void open(const QString &path);
    void setLayoutMode(bool vertical, bool singlePage);
    bool isVertical() const { return _vertical; }
    bool isSinglePage() const { return _singlePage; }

    double zoomLevel() const { return _zoom; }
    void setZoomLevel(double zoom);
    // 1-based; 0 before the document is open.
    int pageNumber() const { return _pageCount == 0 ? 0 : _current + 1; }
    int pageCount() const { return _pageCount; }
    double horizontalOffset() const;
    void jumpToPage(int pageNumber);
    void nextPage();
    void previousPage();

    // The size in points the page is laid out at, and whether it has been
    // read (or is still the first page's, taken as a guess).
    QSizeF pageSize(int page) const;
    bool pageSizeKnown(int page) const { return page >= 0 && page < _pageCount && _known[std::size_t(page)]; }

    // The worker with the open document (the thumbnails share it).
    PdfRenderWorker *worker() const { return _worker; }

    // Whether the page on screen is drawn from a picture of its present size.
    bool currentPageRendered() const { return pageRendered(_current); }
    // Whether a picture of the page (0-based) at its present size is held:
    // drawn at once when it comes into view.
    bool pageRendered(int page) const;
    // The size in pixels the page is rendered at now.
    QSize pictureSize(int page) const { return scaledPixels(page); }

signals:
    void opened(int pageCount);
    void failed();
    // The page on screen changed (1-based).
    void pageChanged(int pageNumber);
    // Any move of the view: scroll, zoom, page.
    void viewMoved();
    void doubleTapped();
    // The page on screen has just been painted from its finished picture.
    void currentPagePainted(int pageNumber);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct Picture {
        PdfRenderRequest request;
        QImage image;
    };

    void onOpened(int pageCount, const QList<QSizeF> &firstSizes);
    void onSized(int first, const QList<QSizeF> &sizes);
    // Asks for the sizes of the pages around these that are still guessed.
    void askForSizes(int first, int last);
    void onRendered(const PdfRenderRequest &request, const QImage &image);
    double fitScale() const;
    QSize scaledPixels(int page) const;
    void relayout();
    // Where the page lies in the content as last laid out; null for a page
    // not laid out (all but the current one in single-page mode).
    QRect rectOf(int page) const;
    // The page under the centre of the view and where in it, as fractions.
    QPointF centreAnchor(int *page) const;
    void scrollToAnchor(int page, const QPointF &fraction);
    QList<int> visiblePages() const;
    QRect viewportInContent() const;
    PdfRenderRequest requestFor(int page, bool clipped) const;
    void updateCurrentFromScroll();
    // Sideways, the scroll positions at which the view lies within the
    // page's slot: its start at zoom 1, anywhere in the page when zoomed.
    std::pair<int, int> slotRange(int page) const;
    // Sideways, a view left between two pages (after a drag) moves onto the
    // page that holds its middle, as a key or wheel turn would leave it.
    void settleOnPage();
    void setCurrent(int index);
    void askForPictures();
    void moved();

    PdfRenderWorker *_worker;
    // The size of every page in points: the first page's, but for the pages
    // read to be of another size. Those not read yet (see _known) are taken
    // to be the first page's until they are. Most documents have one page
    // size throughout, so a long one costs a few bits a page here.
    int _pageCount = 0;
    QSizeF _firstSize;
    std::map<int, QSizeF> _otherSizes;
    std::vector<bool> _known;
    std::optional<std::pair<int, int>> _sizesAsked;
    QSizeF _maxPage;
    bool _vertical = false;
    bool _singlePage = false;
    double _zoom = 1.0;
    int _current = 0;
    // Where each page starts along the scroll direction in content
    // coordinates (its slot, sideways), in page order, at the scale and view
    // width it was laid out for; with the size of the whole content, that
    // places every page (rectOf).
    QList<int> _starts;
    double _layoutScale = 1.0;
    int _layoutViewWidth = 0;
    QSize _content;
    QHash<int, Picture> _pictures;
    QList<PdfRenderRequest> _lastWanted;
    QPoint _dragFrom;
    bool _dragging = false;
    bool _dragMoved = false;
    int _wheelRest = 0;
    void addWheelTurn(int step);
    bool _laying = false;
};
