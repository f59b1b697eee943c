#include "app/viewer/pdf/pdf_thumbnail_strip.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace {
constexpr int selectedRole = Qt::UserRole + 1;
constexpr QSize selectedBox(80, 94);
constexpr QSize selectedPage(63, 90);
constexpr QSize otherBox(60, 70);
constexpr QSize otherPage(50, 70);
constexpr int stripHeight = 100;
} // namespace

PdfThumbnails::PdfThumbnails(QObject *parent) : QAbstractListModel(parent), _worker(new PdfRenderWorker(this))
{
    connect(_worker, &PdfRenderWorker::rendered, this, &PdfThumbnails::onRendered);
    connect(_worker, &PdfRenderWorker::opened, this, [this] { sendWanted(); });
}

void PdfThumbnails::start(const QString &path, int pageCount)
{
    beginResetModel();
    _pictures = QList<QImage>(pageCount);
    _rendered = 0;
    endResetModel();
    _worker->open(path);
}

void PdfThumbnails::preferPages(int first, int last)
{
    if (first == _preferFirst && last == _preferLast)
        return;
    _preferFirst = first;
    _preferLast = last;
    sendWanted();
}

void PdfThumbnails::sendWanted()
{
    QList<PdfRenderRequest> wanted;
    const int count = int(_pictures.size());
    wanted.reserve(count - _rendered);
    auto want = [&](int page) {
        if (page >= 0 && page < count && _pictures[page].isNull())
            wanted << PdfRenderRequest{page, pictureSize, QRect()};
    };
    for (int page = _preferFirst; page <= _preferLast; ++page)
        want(page);
    for (int page = 0; page < count; ++page)
        if (page < _preferFirst || page > _preferLast)
            want(page);
    _worker->setWanted(wanted);
}

void PdfThumbnails::onRendered(const PdfRenderRequest &request, const QImage &image)
{
    if (request.page < 0 || request.page >= _pictures.size() || !_pictures[request.page].isNull())
        return;
    _pictures[request.page] = image;
    ++_rendered;
    const QModelIndex at = index(request.page, 0);
    emit dataChanged(at, at, {Qt::DecorationRole});
    if (_rendered == _pictures.size())
        emit allRendered();
}

int PdfThumbnails::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(_pictures.size()); }

QVariant PdfThumbnails::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _pictures.size())
        return {};
    if (role == Qt::DecorationRole && !_pictures[index.row()].isNull())
        return _pictures[index.row()];
    return {};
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
}

void PdfThumbnailStrip::setSelectedPage(int index)
{
    if (index == _selected)
        return;
    _selected = index;
    scheduleDelayedItemsLayout();
    scrollTo(model()->index(index, 0));
    viewport()->update();
}

void PdfThumbnailStrip::preferShown()
{
    const QModelIndex first = indexAt(QPoint(1, height() / 2));
    const QModelIndex last = indexAt(QPoint(viewport()->width() - 2, height() / 2));
    const int from = first.isValid() ? first.row() : _selected;
    const int to = last.isValid() ? last.row() : from + viewport()->width() / otherBox.width();
    _pictures->preferPages(from, to);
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
    preferShown();
}
