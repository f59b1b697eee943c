/*
 * Shows the pages of a PDF in a scroll area, as a column, as a sideways row or one at a time, from
 * pictures that a worker renders. Opening, zooming, resizing and newly read page sizes go through
 * relayout(), which sets the scale, the page starts and the scroll ranges. The caller then places
 * the view and calls moved(), which asks for the missing pictures and tells listeners. Pictures
 * arrive in onRendered() and are drawn by paintEvent(). Layout and scrolling count in logical
 * pixels, pictures in device pixels, and a page whose size is not yet read is laid out at the
 * first page's size.
 */
#include "app/viewer/pdf/pdf_page_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr int margin = 8;
constexpr int spacing = 8;
// A page picture bigger than this many views is rendered only where it is
// seen, in tiles of this many pixels so that small moves ask for nothing new.
constexpr int wholePageViews = 4;
constexpr int tile = 512;
// Pictures kept either side of the pages in view.
constexpr int keptAround = 2;
const QColor desk(0xE6, 0xE6, 0xE6);
} // namespace

PdfPageView::PdfPageView(QWidget *parent) : QAbstractScrollArea(parent), _worker(new PdfRenderWorker(this))
{
    setFrameShape(QFrame::NoFrame);
    // Shown only while a page is wider than the view (relayout).
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    connect(_worker, &PdfRenderWorker::opened, this, &PdfPageView::onOpened);
    connect(_worker, &PdfRenderWorker::failed, this, &PdfPageView::failed);
    connect(_worker, &PdfRenderWorker::rendered, this, &PdfPageView::onRendered);
    connect(_worker, &PdfRenderWorker::sized, this, &PdfPageView::onSized);
    // The bar dragged and let go is a drag of the pages.
    connect(horizontalScrollBar(), &QScrollBar::sliderReleased, this, &PdfPageView::settleOnPage);
}

// Nothing changes here until the worker answers: onOpened() then starts the new layout.
void PdfPageView::open(const QString &path) { _worker->open(path, sizesAtOpen); }

void PdfPageView::setLayoutMode(bool vertical, bool singlePage)
{
    if (vertical == _vertical && singlePage == _singlePage)
        return;
    _vertical = vertical;
    _singlePage = singlePage;
    // The scroll values belong to the old arrangement, so after the new layout the jump below puts
    // the view back on the same page.
    _pictures.clear();
    relayout();
    if (_pageCount > 0)
        jumpToPage(_current + 1);
}

void PdfPageView::onOpened(int pageCount, const QList<QSizeF> &firstSizes)
{
    // The first page's size stands in for every page not yet read. Only pages that differ from it
    // go into _otherSizes, so a document of equal pages keeps that map empty.
    const QSizeF guess = firstSizes.isEmpty() ? QSizeF(595, 842) : firstSizes.first();
    _pageCount = std::max(0, pageCount);
    _firstSize = guess;
    _otherSizes.clear();
    _known.assign(std::size_t(_pageCount), false);
    _sizesAsked.reset();
    _maxPage = guess;
    for (int page = 0; page < std::min(_pageCount, int(firstSizes.size())); ++page) {
        if (firstSizes[page] != guess)
            _otherSizes[page] = firstSizes[page];
        _known[std::size_t(page)] = true;
        // Width and height grow separately: pages of 600 x 800 and 800 x 600 give 800 x 800, a box
        // that every page read so far fits in.
        _maxPage = _maxPage.expandedTo(firstSizes[page]);
    }
    // Set before relayout(), which in single-page mode measures the current page.
    _current = 0;
    relayout();
    emit opened(pageCount);
    moved();
}

void PdfPageView::askForSizes(int first, int last)
{
    // The callers pass one page beyond each side of the range, so the ends are cut to the document
    // here.
    first = std::max(0, first);
    last = std::min(_pageCount - 1, last);
    bool missing = false;
    for (int page = first; page <= last && !missing; ++page)
        missing = !_known[std::size_t(page)];
    if (!missing)
        return;
    // A run of pages around those in view, so that a scroll finds the next
    // ones read.
    const int middle = (first + last) / 2;
    // With 32 pages per request, for example, pages 99 to 101 have their middle at 100 and ask for
    // 84 to 115. Near the start or end the run is cut, but it still covers the pages asked for.
    const int from = std::max(0, std::min(first, middle - sizesPerRequest / 2));
    const int to = std::min(_pageCount - 1, std::max(last, from + sizesPerRequest - 1));
    const std::pair range{from, to};
    // Scrolling comes here at every move; the same run is not asked for again while its answer is
    // awaited.
    if (_sizesAsked == range)
        return;
    _sizesAsked = range;
    _worker->askSizes(from, to);
}

void PdfPageView::onSized(int first, const QList<QSizeF> &sizes)
{
    _sizesAsked.reset();
    bool changed = false;
    for (int i = 0; i < sizes.size() && first + i < _pageCount; ++i) {
        const int page = first + i;
        // Marked even when the guess was right, because askForPictures() requests no picture of a
        // page whose size is unknown.
        _known[std::size_t(page)] = true;
        if (pageSize(page) != sizes[i]) {
            // Keeps the map to differing pages only: pageSize() falls back to _firstSize for a
            // page that is not in it.
            if (sizes[i] == _firstSize)
                _otherSizes.erase(page);
            else
                _otherSizes[page] = sizes[i];
            _maxPage = _maxPage.expandedTo(sizes[i]);
            changed = true;
        }
    }
    if (changed) {
        // The guessed pages had another size: the view stays on what it
        // shows.
        int page = _current;
        const QPointF fraction = centreAnchor(&page);
        relayout();
        scrollToAnchor(page, fraction);
    }
    // Needed even without a size change, since pages that have just become known can now be
    // rendered.
    moved();
}

void PdfPageView::setZoomLevel(double zoom)
{
    if (zoom == _zoom)
        return;
    int page = _current;
    // Taken before relayout() replaces the scale and starts that rectOf() reads. The point in the
    // middle of the view then stays there while the page grows or shrinks around it.
    const QPointF fraction = centreAnchor(&page);
    _zoom = zoom;
    relayout();
    scrollToAnchor(page, fraction);
    moved();
}

double PdfPageView::horizontalOffset() const { return horizontalScrollBar()->value(); }

double PdfPageView::fitScale() const
{
    // One scale serves all pages, taken from the largest size so that pages keep their proportions
    // to each other. In a view of 816 x 616 a largest page of 600 x 800 points gives 800 / 600 =
    // 1.33 by width and 600 / 800 = 0.75 by height. A column uses 1.33, since it scrolls down
    // anyway; the other arrangements use 0.75, so the whole page is seen at zoom 1.
    if (_maxPage.isEmpty())
        return 1.0;
    const QSize view = viewport()->size();
    const double byWidth = std::max(1, view.width() - 2 * margin) / _maxPage.width();
    const double byHeight = std::max(1, view.height() - 2 * margin) / _maxPage.height();
    return _vertical && !_singlePage ? byWidth : std::min(byWidth, byHeight);
}

QSizeF PdfPageView::pageSize(int page) const
{
    if (page < 0 || page >= _pageCount)
        return {};
    const auto other = _otherSizes.find(page);
    return other == _otherSizes.end() ? _firstSize : other->second;
}

QSize PdfPageView::scaledPixels(int page) const
{
    // The result also tells whether a picture is up to date: a changed zoom, view or screen ratio
    // gives another size, and pictures of the old one no longer match.
    const double scale = fitScale() * _zoom * devicePixelRatioF();
    const QSizeF points = pageSize(page);
    return QSize(std::max(1, int(std::lround(points.width() * scale))),
                 std::max(1, int(std::lround(points.height() * scale))));
}

void PdfPageView::relayout()
{
    const QSize view = viewport()->size();
    const double scale = fitScale() * _zoom;
    // Kept together with the view width so that rectOf() goes on answering for this layout, even
    // after the view or zoom has changed, until the next one is made.
    _layoutScale = scale;
    _layoutViewWidth = view.width();
    // Emptied first, so that rectOf() does not place pages by the starts of the previous layout.
    _starts.clear();
    if (_pageCount == 0) {
        _content = view;
    } else if (_singlePage) {
        const QSize size = rectOf(_current).size();
        _content = QSize(std::max(view.width(), size.width() + 2 * margin),
                         std::max(view.height(), size.height() + 2 * margin));
    } else if (_vertical) {
        const int width = std::max(view.width(), int(std::lround(_maxPage.width() * scale)) + 2 * margin);
        _starts.reserve(_pageCount);
        int y = margin;
        for (int page = 0; page < _pageCount; ++page) {
            _starts << y;
            // Only the height may be used here, because _content still has its old width. Two
            // pages 100 high start at 8 and 116, y ends at 224, and swapping the last spacing for
            // a margin leaves a content height of 224.
            y += rectOf(page).height() + spacing;
        }
        _content = QSize(width, std::max(view.height(), y - spacing + margin));
    } else {
        // Sideways, each page sits in a slot at least one view wide, so that
        // at zoom 1 page n starts exactly n views along.
        const int height = std::max(view.height(), int(std::lround(_maxPage.height() * scale)) + 2 * margin);
        _starts.reserve(_pageCount);
        int x = 0;
        for (int page = 0; page < _pageCount; ++page) {
            _starts << x;
            // The margins are part of the slot, so x starts at 0. In a view 800 wide, fitted pages
            // start at 0, 800 and 1600, while a page zoomed to 1200 takes a slot of 1216.
            x += std::max(view.width(), rectOf(page).width() + 2 * margin);
        }
        _content = QSize(std::max(view.width(), x), height);
    }
    // The pages are turned by swipe, wheel, keys and the strip: the
    // horizontal bar is there only while a page is wider than the view
    // (zoomed in), not under every page of a sideways document.
    const int widest = _pageCount == 0 ? 0 : int(std::lround(_maxPage.width() * scale)) + 2 * margin;
    const Qt::ScrollBarPolicy across = widest > view.width() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (horizontalScrollBarPolicy() != across) {
        setHorizontalScrollBarPolicy(across);
        // The view's height may have changed with the bar: lay out again.
        if (viewport()->size() != view) {
            // The numbers above were worked out for the old view size, so the inner call does the
            // whole layout and this one stops.
            relayout();
            return;
        }
    }
    // The bars' signals must flow: the scroll area shows or hides a bar
    // when its range changes, and a value the new range clamps must reach
    // the view. Blocked, a zoomed page had no bars and its view sat where
    // the old layout left it.
    const bool wasLaying = _laying;
    // Makes scrollContentsBy() ignore values clamped by the new ranges. A range change can show a
    // bar, resize the view and lay out again inside this call, so the earlier value is put back
    // afterwards instead of plain false.
    _laying = true;
    horizontalScrollBar()->setRange(0, std::max(0, _content.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(40);
    verticalScrollBar()->setRange(0, std::max(0, _content.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(40);
    _laying = wasLaying;
    viewport()->update();
}

QRect PdfPageView::rectOf(int page) const
{
    // The rectangle is in content coordinates; the scroll position must be taken off to draw it.
    // It is null for a page outside the document and, in single-page mode, for any page but the
    // current one.
    if (page < 0 || page >= _pageCount)
        return {};
    const QSizeF points = pageSize(page);
    const QSize size(std::max(1, int(std::lround(points.width() * _layoutScale))),
                     std::max(1, int(std::lround(points.height() * _layoutScale))));
    if (_singlePage) {
        if (page != _current)
            return {};
        return QRect(QPoint((_content.width() - size.width()) / 2, (_content.height() - size.height()) / 2), size);
    }
    if (page >= _starts.size())
        return QRect(QPoint(), size); // being laid out: only its size counts
    if (_vertical)
        return QRect(QPoint((_content.width() - size.width()) / 2, _starts[page]), size);
    // Uses the width stored by relayout(), so the slot matches the starts. With a view of 800 and
    // a page of 500, page index 1 has its slot at 800 and its left edge at 800 + 150 = 950.
    const int slot = std::max(_layoutViewWidth, size.width() + 2 * margin);
    return QRect(QPoint(_starts[page] + (slot - size.width()) / 2, (_content.height() - size.height()) / 2), size);
}

QRect PdfPageView::viewportInContent() const
{
    return QRect(QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), viewport()->size());
}

QPointF PdfPageView::centreAnchor(int *page) const
{
    *page = _current;
    const QRect rect = rectOf(_current);
    if (rect.isNull())
        return QPointF(0.5, 0.5);
    // The fraction may fall outside 0 to 1 when the middle of the view lies beside the page.
    // Dividing is possible because rectOf() makes each page at least one pixel wide and high.
    const QPointF centre = QRectF(viewportInContent()).center();
    return QPointF((centre.x() - rect.x()) / rect.width(), (centre.y() - rect.y()) / rect.height());
}

void PdfPageView::scrollToAnchor(int page, const QPointF &fraction)
{
    const QRect rect = rectOf(page);
    if (rect.isNull())
        return;
    const QSize view = viewport()->size();
    // With the signals blocked, scrollContentsBy() does not run, so the current page is not chosen
    // anew from a half-placed view. Callers must call moved() themselves afterwards.
    const QSignalBlocker blockH(horizontalScrollBar());
    const QSignalBlocker blockV(verticalScrollBar());
    // The reverse of centreAnchor(): fraction 0.5 on a page at x 8 and 1600 wide, in a view of
    // 816, gives 8 + 800 - 408 = 400. The bar clamps what is out of range.
    horizontalScrollBar()->setValue(int(std::lround(rect.x() + fraction.x() * rect.width() - view.width() / 2.0)));
    verticalScrollBar()->setValue(int(std::lround(rect.y() + fraction.y() * rect.height() - view.height() / 2.0)));
}

void PdfPageView::jumpToPage(int pageNumber)
{
    if (_pageCount == 0)
        return;
    // Numbers outside the document land on the first or last page, so nextPage() and
    // previousPage() need no check of their own.
    const int index = std::clamp(pageNumber - 1, 0, _pageCount - 1);
    if (_singlePage) {
        // Must come before relayout(), because only the current page has a rectangle in this mode.
        // pageChanged is sent here even if the page is the same, unlike in setCurrent().
        _current = index;
        relayout();
        const QSignalBlocker blockH(horizontalScrollBar());
        const QSignalBlocker blockV(verticalScrollBar());
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
        emit pageChanged(index + 1);
        moved();
        return;
    }
    {
        const QSignalBlocker blockH(horizontalScrollBar());
        const QSignalBlocker blockV(verticalScrollBar());
        const QRect rect = rectOf(index);
        if (_vertical) {
            verticalScrollBar()->setValue(rect.y() - margin);
            horizontalScrollBar()->setValue((_content.width() - viewport()->width()) / 2);
        } else {
            const int slot = std::max(viewport()->width(), rect.width() + 2 * margin);
            // Taking off the centring gives the start of the slot, so a page wider than the view
            // is shown from its left margin.
            horizontalScrollBar()->setValue(rect.x() - (slot - rect.width()) / 2);
            verticalScrollBar()->setValue((_content.height() - viewport()->height()) / 2);
        }
    }
    viewport()->update();
    // Taken from the request, not from the scroll position: near the end of a column the bar may
    // stop before the page reaches the top, and the position would then name another page.
    setCurrent(index);
    moved();
}

void PdfPageView::nextPage() { jumpToPage(pageNumber() + 1); }

void PdfPageView::previousPage() { jumpToPage(pageNumber() - 1); }

void PdfPageView::setCurrent(int index)
{
    if (index == _current)
        return;
    _current = index;
    emit pageChanged(index + 1);
}

void PdfPageView::updateCurrentFromScroll()
{
    if (_pageCount == 0 || _singlePage)
        return;
    QScrollBar *bar = _vertical ? verticalScrollBar() : horizontalScrollBar();
    int index;
    // The ends of the bar count as the first and last page even if the middle of the view is on
    // another one; otherwise short pages at either end could never become current by scrolling.
    // Content that fits entirely gives the first page.
    if (bar->value() <= bar->minimum()) {
        index = 0;
    } else if (bar->value() >= bar->maximum()) {
        index = _pageCount - 1;
    } else {
        // The page whose slot holds the middle of the view.
        const int middle = bar->value() + (_vertical ? viewport()->height() : viewport()->width()) / 2;
        // A page's slot starts half the spacing above it (vertically) or
        // where its slot starts (sideways).
        const int before = _vertical ? spacing / 2 : 0;
        // Finds the first slot that starts after the middle; the page before it is the one wanted.
        // With column starts 8, 116 and 224 and a middle of 113, the slots begin at 4, 112 and
        // 220, so the search stops at index 2 and the page index is 1.
        auto after = std::upper_bound(_starts.cbegin(), _starts.cend(), middle,
                                      [&](int value, int start) { return value < start - before; });
        index = std::max(0, int(after - _starts.cbegin()) - 1);
    }
    setCurrent(index);
}

std::pair<int, int> PdfPageView::slotRange(int page) const
{
    if (page < 0 || page >= _starts.size())
        return {horizontalScrollBar()->minimum(), horizontalScrollBar()->maximum()};
    const QRect rect = rectOf(page);
    const int slot = std::max(viewport()->width(), rect.width() + 2 * margin);
    const int from = _starts[page];
    // These are the bar values that keep the view inside the page's slot. A view of 800 over a
    // slot of 1216 can move by 416; for a page that fits, both ends are equal.
    return {from, from + std::max(0, slot - viewport()->width())};
}

void PdfPageView::settleOnPage()
{
    if (_pageCount == 0 || _vertical || _singlePage)
        return;
    // The page under the middle of the view wins. With four fitted pages in a view of 800, letting
    // go at 1100 puts the middle at 1500, on the page starting at 800, and the view returns there;
    // letting go at 1300 moves it on to 1600.
    updateCurrentFromScroll();
    QScrollBar *bar = horizontalScrollBar();
    const auto [from, to] = slotRange(_current);
    const int settled = std::clamp(bar->value(), from, to);
    // Through the bar's signals: the page, its edges and its pictures
    // follow as after any scroll.
    if (settled != bar->value())
        bar->setValue(settled);
}

void PdfPageView::scrollContentsBy(int, int)
{
    // A value clamped while laying out: the caller places the view next.
    if (_laying)
        return;
    // Comes before moved(), which asks for the current page's picture ahead of the others.
    updateCurrentFromScroll();
    viewport()->update();
    moved();
}

void PdfPageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (_pageCount == 0)
        return;
    int page = _current;
    // rectOf() still answers for the layout before the resize here, so the place on the page has
    // to be read before relayout().
    const QPointF fraction = centreAnchor(&page);
    relayout();
    scrollToAnchor(page, fraction);
    moved();
}

void PdfPageView::moved()
{
    // Works from the scroll bars and _current as they stand, so both must be settled before this
    // is called.
    askForPictures();
    emit viewMoved();
}

QList<int> PdfPageView::visiblePages() const
{
    QList<int> pages;
    const QRect view = viewportInContent();
    if (_singlePage) {
        if (rectOf(_current).intersects(view))
            pages << _current;
        return pages;
    }
    // The pages are laid out in order: from the last one starting before
    // the view to the last one starting in it.
    const int viewStart = _vertical ? view.top() : view.left();
    const int viewEnd = _vertical ? view.bottom() : view.right();
    const auto from = std::upper_bound(_starts.cbegin(), _starts.cend(), viewStart);
    // Starts one page early, because that page may reach into the view. With starts 8, 116 and
    // 224, heights of 100 and a view from 110 to 250, page index 0 is tried but ends at 107, so
    // only 1 and 2 are returned.
    for (int page = std::max(0, int(from - _starts.cbegin()) - 1); page < _starts.size() && _starts[page] <= viewEnd;
         ++page)
        if (rectOf(page).intersects(view))
            pages << page;
    return pages;
}

PdfRenderRequest PdfPageView::requestFor(int page, bool clipped) const
{
    PdfRenderRequest request{page, scaledPixels(page), QRect()};
    if (!clipped)
        return request;
    const double ratio = devicePixelRatioF();
    const QRect rect = rectOf(page);
    // The seen part is measured from the page's own corner, still in logical pixels; the lines
    // below turn it into device pixels.
    const QRect seen = rect.intersected(viewportInContent()).translated(-rect.topLeft());
    QRect clip(int(std::floor(seen.left() * ratio / tile)) * tile, int(std::floor(seen.top() * ratio / tile)) * tile, 0, 0);
    // QRect's right edge is inclusive, hence the + 1 before rounding up and the - 1 after. At
    // ratio 2 a seen part from 300 to 899 covers device pixels 600 to 1799 and widens to 512 to
    // 2047.
    clip.setRight(int(std::ceil((seen.right() + 1) * ratio / tile)) * tile - 1);
    clip.setBottom(int(std::ceil((seen.bottom() + 1) * ratio / tile)) * tile - 1);
    request.clip = clip.intersected(QRect(QPoint(0, 0), request.scaledSize));
    return request;
}

void PdfPageView::askForPictures()
{
    if (_pageCount == 0)
        return;
    const QList<int> visible = visiblePages();
    const double ratio = devicePixelRatioF();
    const qint64 viewPixels = qint64(viewport()->width() * ratio) * qint64(viewport()->height() * ratio);
    auto huge = [&](int page) {
        const QSize size = scaledPixels(page);
        // Counted in 64 bits, since a zoomed page can exceed an int. For a view of 800 x 600 at
        // ratio 1 the limit is 1,920,000 pixels: a page of 1600 x 1200 is just still rendered
        // whole.
        return qint64(size.width()) * size.height() > wholePageViews * std::max<qint64>(1, viewPixels);
    };
    {
        const int from = visible.isEmpty() ? _current : std::min(visible.first(), _current);
        const int to = visible.isEmpty() ? _current : std::max(visible.last(), _current);
        askForSizes(from - 1, to + 1);
    }
    QList<PdfRenderRequest> wanted;
    auto want = [&](const PdfRenderRequest &request) {
        // A page is drawn at its own size once that is known.
        if (!pageSizeKnown(request.page))
            return;
        // A held picture counts only if size and clip both match, so scrolling a huge page onto
        // new tiles asks again.
        const auto held = _pictures.constFind(request.page);
        if (held != _pictures.cend() && held->request == request)
            return;
        // The current page is put forward twice, first on its own and then among the visible
        // pages; the second time is dropped here.
        if (!wanted.contains(request))
            wanted << request;
    };
    // The page on screen first, then the rest in view, then one page either
    // side for the next turn.
    if (visible.contains(_current))
        want(requestFor(_current, huge(_current)));
    for (int page : visible)
        want(requestFor(page, huge(page)));
    const int first = visible.isEmpty() ? _current : std::min(visible.first(), _current);
    const int last = visible.isEmpty() ? _current : std::max(visible.last(), _current);
    // Huge neighbours are left out: they are rendered only where seen, and nothing of them is in
    // view yet.
    for (int page : {last + 1, first - 1})
        if (page >= 0 && page < _pageCount && !huge(page))
            want(requestFor(page, false));
    // Pictures are kept further out than they are asked for, so turning back finds them. With
    // pages 5 and 6 in view, 3 to 8 stay.
    for (auto it = _pictures.begin(); it != _pictures.end();) {
        if (it.key() < first - keptAround || it.key() > last + keptAround)
            it = _pictures.erase(it);
        else
            ++it;
    }
    // An unchanged list is not sent again, so small moves do not disturb the worker.
    if (wanted != _lastWanted) {
        _lastWanted = wanted;
        _worker->setWanted(wanted);
    }
}

void PdfPageView::onRendered(const PdfRenderRequest &request, const QImage &image)
{
    // An answered request leaves the list. Otherwise, once its picture had been dropped, the same
    // list would look already sent and the page would stay blank.
    _lastWanted.removeOne(request);
    if (request.page < 0 || request.page >= _pageCount)
        return;
    const auto held = _pictures.constFind(request.page);
    // A picture of a size no longer wanted still beats blank paper.
    const bool current = request.scaledSize == scaledPixels(request.page);
    // An outdated picture may only fill an empty place; it never replaces one already held.
    if (!current && held != _pictures.cend())
        return;
    _pictures.insert(request.page, Picture{request, image});
    viewport()->update();
}

bool PdfPageView::pageRendered(int page) const
{
    const auto held = _pictures.constFind(page);
    // The clip is not compared, so a huge page counts as rendered once any part of it has arrived
    // at the present size.
    return held != _pictures.cend() && held->request.scaledSize == scaledPixels(page);
}

void PdfPageView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), desk);
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const double ratio = devicePixelRatioF();
    bool currentDone = false;
    for (int page : visiblePages()) {
        const QRect rect = rectOf(page).translated(-scroll);
        // White paper lies under each page and is what shows while its picture is missing.
        painter.fillRect(rect, Qt::white);
        const auto held = _pictures.constFind(page);
        if (held == _pictures.cend())
            continue;
        const Picture &picture = *held;
        const bool exact = picture.request.scaledSize == scaledPixels(page);
        if (picture.request.clip.isEmpty()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, !exact);
            // A whole-page picture of another size is stretched to the page, so after a zoom it
            // stands in, blurred, until the sharp one arrives.
            painter.drawImage(rect, picture.image);
        } else if (exact) {
            // A clip is measured in pixels of the size it was rendered for, so it can be placed
            // only while that size holds. At ratio 2 a clip starting at 512 is drawn 256 logical
            // pixels from the page's left edge.
            const QRectF clip = QRectF(picture.request.clip);
            const QRectF target(QPointF(rect.topLeft()) + clip.topLeft() / ratio, clip.size() / ratio);
            painter.drawImage(target, picture.image);
        }
        if (page == _current && exact)
            currentDone = true;
    }
    // Ended before the signal, so that listeners do not run while a painter is active on the view.
    // The signal goes out at every such paint, not once per page.
    painter.end();
    if (currentDone)
        emit currentPagePainted(_current + 1);
}

void PdfPageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    _dragFrom = event->position().toPoint();
    _dragging = true;
    _dragMoved = false;
}

void PdfPageView::mouseMoveEvent(QMouseEvent *event)
{
    if (!_dragging)
        return QAbstractScrollArea::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    const QPoint delta = at - _dragFrom;
    // Each move is measured from the one before it, not from the press. The bars go against the
    // pointer: 10 pixels to the left raise the horizontal value by 10, and the page follows the
    // hand.
    _dragFrom = at;
    _dragMoved = _dragMoved || !delta.isNull();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y());
}

void PdfPageView::mouseReleaseEvent(QMouseEvent *event)
{
    // Read before the flags are cleared. A press without movement is a plain click and must not
    // shift the view.
    const bool dragged = _dragging && _dragMoved;
    _dragging = false;
    _dragMoved = false;
    if (dragged)
        settleOnPage();
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void PdfPageView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleTapped();
}

// Wheel steps at a page's edge add up; a whole notch (120) turns the page.
void PdfPageView::addWheelTurn(int step)
{
    // The sum keeps its sign: four steps of -30 turn forward, while -60 and then 60 cancel out.
    // What exceeds 120 is dropped, so a single step of 240 turns one page, not two.
    _wheelRest += step;
    if (std::abs(_wheelRest) >= 120) {
        const bool forward = _wheelRest < 0;
        _wheelRest = 0;
        forward ? nextPage() : previousPage();
    }
}

void PdfPageView::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    if (_singlePage) {
        // At the end of a page the wheel turns it.
        QScrollBar *bar = verticalScrollBar()->maximum() > 0 ? verticalScrollBar() : horizontalScrollBar();
        const int step = delta.y() != 0 ? delta.y() : delta.x();
        // A page that fits has both bars at 0, which is either limit, so every step counts towards
        // a turn.
        const bool atLimit = step < 0 ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum();
        if (atLimit) {
            addWheelTurn(step);
            event->accept();
            return;
        }
        // Steps gathered at an edge are forgotten once the page scrolls again; the base class
        // below does that scrolling.
        _wheelRest = 0;
    } else if (!_vertical && verticalScrollBar()->maximum() == 0) {
        // Sideways, the wheel moves through the page on screen (when zoomed
        // in) and turns it at its edge, so it never leaves the view between
        // two pages.
        QScrollBar *bar = horizontalScrollBar();
        const int step = delta.y() != 0 ? delta.y() : delta.x();
        const auto [from, to] = slotRange(_current);
        // For a page no wider than the view both ends of the range are equal, so the wheel goes
        // straight to turning.
        const bool atLimit = step < 0 ? bar->value() >= to : bar->value() <= from;
        if (atLimit) {
            addWheelTurn(step);
        } else {
            _wheelRest = 0;
            // A large step stops at the edge of the slot instead of running into the next page;
            // only further steps there turn it.
            bar->setValue(std::clamp(bar->value() - step, from, to));
        }
        event->accept();
        return;
    }
    // Also reached sideways while the page is higher than the view, where the wheel scrolls within
    // the page instead of turning it.
    QAbstractScrollArea::wheelEvent(event);
}
