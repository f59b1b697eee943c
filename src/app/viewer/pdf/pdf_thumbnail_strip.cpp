#include "app/viewer/pdf/pdf_thumbnail_strip.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <QStyledItemDelegate>

namespace {
constexpr int selectedRole = Qt::UserRole + 1;
constexpr QSize selectedBox(80, 94);
constexpr QSize selectedPage(63, 90);
constexpr QSize otherBox(60, 70);
constexpr QSize otherPage(50, 70);
constexpr int stripHeight = 100;
} // namespace

PdfThumbnails::PdfThumbnails(QObject *parent) : PdfThumbnails(nullptr, parent) {}

PdfThumbnails::PdfThumbnails(PdfRenderWorker *pages, QObject *parent)
    : QAbstractListModel(parent), _worker(pages ? new PdfRenderWorker(pages, this) : new PdfRenderWorker(this))
{
    connect(_worker, &PdfRenderWorker::rendered, this, &PdfThumbnails::onRendered);
    connect(_worker, &PdfRenderWorker::opened, this, [this] {
        _open = true;
        sendWanted();
    });
}

void PdfThumbnails::start(const QString &path, int pageCount)
{
    beginResetModel();
    _pageCount = std::max(0, pageCount);
    _pictures.clear();
    _open = false;
    _wantFirst = 0;
    _wantLast = -1;
    _path = path;
    // A shared document is open already.
    _opening = _worker->sharesDocument();
    _open = _worker->sharesDocument();
    endResetModel();
}

void PdfThumbnails::wantPages(int first, int last)
{
    first = std::clamp(first, 0, std::max(0, _pageCount - 1));
    last = std::clamp(last, first - 1, std::min(_pageCount - 1, first + widestRun - 1));
    if (first == _wantFirst && last == _wantLast)
        return;
    _wantFirst = first;
    _wantLast = last;
    // The document is opened for pictures only once some are wanted: a
    // strip never opened costs nothing.
    if (!_opening && last >= first) {
        _opening = true;
        _worker->open(_path, 0);
        return;
    }
    sendWanted();
}

void PdfThumbnails::sendWanted()
{
    // Asked before the worker has the document open, the requests would be
    // dropped by the open: they go once it is.
    if (!_open)
        return;
    QList<PdfRenderRequest> wanted;
    for (int page = _wantFirst; page <= _wantLast; ++page)
        if (!_pictures.contains(page))
            wanted << PdfRenderRequest{page, pictureSize, QRect()};
    _worker->setWanted(wanted);
}

void PdfThumbnails::trim()
{
    if (_pictures.size() <= cacheLimit)
        return;
    // The pictures farthest from the pages wanted go first.
    auto distance = [this](int page) {
        return page < _wantFirst ? _wantFirst - page : page > _wantLast ? page - _wantLast : 0;
    };
    QList<int> pages = _pictures.keys();
    std::sort(pages.begin(), pages.end(), [&](int a, int b) { return distance(a) > distance(b); });
    for (int i = 0; i < pages.size() && _pictures.size() > cacheLimit; ++i)
        _pictures.remove(pages[i]);
}

void PdfThumbnails::onRendered(const PdfRenderRequest &request, const QImage &image)
{
    if (request.page < 0 || request.page >= _pageCount || _pictures.contains(request.page))
        return;
    _pictures.insert(request.page, image);
    trim();
    const QModelIndex at = index(request.page, 0);
    emit dataChanged(at, at, {Qt::DecorationRole});
}

int PdfThumbnails::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : _pageCount; }

QVariant PdfThumbnails::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _pageCount || role != Qt::DecorationRole)
        return {};
    const auto held = _pictures.constFind(index.row());
    if (held == _pictures.cend())
        return {};
    return *held;
}

namespace {

class ThumbnailDelegate : public QStyledItemDelegate {
public:
    explicit ThumbnailDelegate(const PdfThumbnailStrip *strip) : QStyledItemDelegate(nullptr), _strip(strip) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return index.row() == _strip->selectedPage() ? selectedBox : otherBox;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = index.row() == _strip->selectedPage();
        const QSize page = selected ? selectedPage : otherPage;
        const QRect box = option.rect;
        const QRect target(box.x() + (box.width() - page.width()) / 2, box.y() + (box.height() - page.height()) / 2,
                           page.width(), page.height());
        painter->fillRect(target, Qt::white);
        const QImage picture = index.data(Qt::DecorationRole).value<QImage>();
        if (!picture.isNull()) {
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(target, picture);
        }
        if (selected) {
            painter->setPen(QPen(QColor(0x00, 0x7A, 0xFF), 2));
            painter->drawRect(target.adjusted(-1, -1, 0, 0));
        }
    }

private:
    const PdfThumbnailStrip *_strip;
};

} // namespace

PdfThumbnailStrip::PdfThumbnailStrip(PdfThumbnails *pictures, QWidget *parent)
    : QListView(parent), _pictures(pictures)
{
    setModel(pictures);
    setItemDelegate(new ThumbnailDelegate(this));
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setUniformItemSizes(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(stripHeight);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor(0xEE, 0xEE, 0xEE));
    setPalette(colours);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) { emit pageTapped(index.row()); });
    // A document opened while the strip is shown: ask for what it now shows.
    connect(pictures, &QAbstractItemModel::modelReset, this, [this] {
        QTimer::singleShot(0, this, [this] { preferShown(); });
    });
}

void PdfThumbnailStrip::setSelectedPage(int index)
{
    if (index == _selected)
        return;
    _selected = index;
    // The page's box is wider: the strip is laid out again, every page of
    // it, which a hidden strip leaves until it is shown (a long document's
    // page turns would otherwise lay out a strip nobody sees each time).
    if (!isVisible()) {
        _layoutWhenShown = true;
        return;
    }
    scheduleDelayedItemsLayout();
    scrollTo(model()->index(index, 0));
    viewport()->update();
}

void PdfThumbnailStrip::preferShown()
{
    // While hidden, the page shows what it wants (the pages near the one on
    // screen).
    if (!isVisible())
        return;
    const QModelIndex first = indexAt(QPoint(1, height() / 2));
    const QModelIndex last = indexAt(QPoint(viewport()->width() - 2, height() / 2));
    const int from = first.isValid() ? first.row() : _selected;
    const int to = last.isValid() ? last.row() : from + viewport()->width() / otherBox.width();
    // What is shown, then a screen either side for the next scroll.
    const int screen = to - from + 1;
    _pictures->wantPages(from - screen, to + screen);
}

void PdfThumbnailStrip::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    preferShown();
}

void PdfThumbnailStrip::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    preferShown();
}

void PdfThumbnailStrip::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    if (_layoutWhenShown) {
        _layoutWhenShown = false;
        scheduleDelayedItemsLayout();
        scrollTo(model()->index(_selected, 0));
    }
    preferShown();
}
