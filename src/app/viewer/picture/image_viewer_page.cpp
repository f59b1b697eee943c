/*
 * Decodes one picture on a worker and shows it fitted to the page, with zoom by wheel or step and
 * panning by drag. Two values place it: _scale, which multiplies the fitted size, and _offset, the
 * distance of the picture's centre from the page's centre. Zooming and panning change these, clamp
 * the offset and ask for a repaint. Painting records where the picture landed and starts a short
 * timer, after which sendFlags() tells the viewer which side edges are in view.
 */
#include "app/viewer/picture/image_viewer_page.h"

#include "app/viewer/viewer_events.h"
#include "l10n/app_localizations.h"
#include "base/async.h"
#include "base/workers/worker_task.h"
#include "media/mapped_image.h"

#include <QGuiApplication>
#include <QScreen>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// The screen's area in device pixels: a page is never larger, so its
// picture needs no more pixels than that to be shown fitted.
QSize screenBox(const QWidget *page)
{
    const QScreen *screen = page->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // A 1440 x 900 screen at ratio 2 gives 2880 x 1800.
    return screen->size() * screen->devicePixelRatio();
}

} // namespace

ImageViewerPage::ImageViewerPage(QString path, QWidget *parent)
    : ImageViewerPage(std::move(path), QSize(), parent)
{
}

ImageViewerPage::ImageViewerPage(QString path, QSize box, QWidget *parent)
    : QWidget(parent), _path(std::move(path))
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    _sendTimer.setSingleShot(true);
    // Each changed drawing restarts the timer, so the flags go out 16 ms after the last one.
    _sendTimer.setInterval(16);
    connect(&_sendTimer, &QTimer::timeout, this, &ImageViewerPage::sendFlags);
    startLoading(box.isEmpty() ? screenBox(this) : box);
}

// A decode still waiting for a worker sees the flag and returns at once; one already running
// finishes and its result is dropped.
ImageViewerPage::~ImageViewerPage() { _gone->store(true); }

void ImageViewerPage::startLoading(QSize box)
{
    // The coroutine takes what it needs as parameters, not captures: parameters are copied into
    // its frame, while the lambda object itself is gone once this statement ends, with the decode
    // still pending.
    fireAndForget([](QPointer<ImageViewerPage> self, QString path, QSize box,
                     std::shared_ptr<std::atomic<bool>> gone) -> QCoro::Task<> {
        auto decode = [path, box, gone] {
            if (gone->load())
                return DisplayPicture::Picture();
            // A decoder that fails in any way gives no picture: the page
            // shows its error.
            try {
                return DisplayPicture::decode(path, box);
            } catch (...) {
                return DisplayPicture::Picture();
            }
        };
        DisplayPicture::Picture picture = co_await onWorker<DisplayPicture::Picture>(std::move(decode));
        // The page may have been deleted while the decode ran, so no member may be touched before
        // this check.
        if (!self)
            co_return;
        self->_image = std::move(picture.image);
        // Layout uses this size, not the image's own, so an image decoded with fewer pixels still
        // takes the same place.
        self->_pictureSize = picture.size;
        self->_failed = self->_image.isNull();
        self->_tooLarge = picture.outcome == DisplayPicture::Outcome::TooLarge;
        self->update();
        emit self->loaded(!self->_failed);
    }(this, _path, box, _gone));
}

double ImageViewerPage::fitScale() const
{
    if (_image.isNull() || width() <= 0 || height() <= 0)
        return 1.0;
    // The 1.0 keeps small pictures from being enlarged. A 4000 x 3000 picture on a 1000 x 600 page
    // gets min(1, 0.25, 0.2) = 0.2 and is drawn 800 x 600.
    return std::min({1.0, double(width()) / _pictureSize.width(), double(height()) / _pictureSize.height()});
}

QRectF ImageViewerPage::drawnRect() const
{
    if (_image.isNull())
        return {};
    const double s = fitScale() * _scale;
    const QSizeF size(_pictureSize.width() * s, _pictureSize.height() * s);
    const QPointF centre = screenCenter() + _offset;
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

QPointF ImageViewerPage::screenCenter() const
{
    if (width() <= 0 || height() <= 0)
        return {};
    return QPointF(width() / 2.0, height() / 2.0);
}

void ImageViewerPage::clampOffset()
{
    if (_image.isNull())
        return;
    const double s = fitScale() * _scale;
    const double w = _pictureSize.width() * s, h = _pictureSize.height() * s;
    // A side larger than the page pans no further than its edge; a smaller
    // one stays centred.
    const double maxX = std::max(0.0, (w - width()) / 2.0), maxY = std::max(0.0, (h - height()) / 2.0);
    // Drawn 1600 wide on a page of 1000, the picture may shift by 300 either way, which keeps its
    // left side between -600 and 0 and leaves no gap at the edges.
    _offset.setX(std::clamp(_offset.x(), -maxX, maxX));
    _offset.setY(std::clamp(_offset.y(), -maxY, maxY));
}

void ImageViewerPage::zoomTo(double scale, QPointF about)
{
    if (_image.isNull())
        return;
    scale = std::clamp(scale, minScale, maxScale);
    const QPointF centre = screenCenter() + _offset;
    // Keeps the picture point under `about` in place. Going from scale 1 to 2 about x = 700 with
    // the centre at 500 moves the centre to 700 - 200 * 2 = 300, so the point once 200 right of
    // the centre is 400 right of it, still at 700. The clamp below may then shift it.
    const QPointF newCentre = about - (about - centre) * (scale / _scale);
    _scale = scale;
    _offset = newCentre - screenCenter();
    clampOffset();
    update();
}

void ImageViewerPage::zoomIn()
{
    if (_image.isNull())
        return;
    const double next = std::clamp(_scale + zoomStep, minScale, maxScale);
    if (next != _scale)
        zoomTo(next, screenCenter());
}

void ImageViewerPage::zoomOut()
{
    if (_image.isNull())
        return;
    const double next = std::clamp(_scale - zoomStep, minScale, maxScale);
    if (next != _scale)
        zoomTo(next, screenCenter());
}

void ImageViewerPage::resetZoom()
{
    if (_image.isNull())
        return;
    // At scale 1 both sides fit the page, so the clamp also brings the offset back to zero.
    zoomTo(1.0, screenCenter());
}

void ImageViewerPage::panBy(QPointF delta)
{
    _offset += delta;
    clampOffset();
    update();
}

void ImageViewerPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Tested before the null check below, since a failed picture is null too; null without failure
    // means it is still loading, and nothing is drawn.
    if (_failed) {
        p.setPen(QColor(0x9e, 0x9e, 0x9e));
        QFont f = font();
        f.setPointSize(14);
        p.setFont(f);
        p.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignCenter | Qt::TextWordWrap,
                   _tooLarge ? tooLargeText(_pictureSize) : tr("This picture cannot be shown."));
        return;
    }
    if (_image.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF drawn = drawnRect();
    p.drawImage(drawn, _image);
    optimizedSendEvent(drawn, width());
}

QString ImageViewerPage::tooLargeText(QSize size)
{
    return tr("This picture is too large to show: %1 × %2 pixels.").arg(size.width()).arg(size.height());
}

void ImageViewerPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new page size changes both the fitted scale and the room to pan, so an offset valid before
    // may now be too large.
    clampOffset();
}

void ImageViewerPage::optimizedSendEvent(const QRectF &drawn, double maxWidth)
{
    const double left = drawn.left();
    const double slack = maxWidth - drawn.width();
    // Compares with the last recorded position, not the last drawn one, so moves under half a
    // pixel are skipped but still add up until they count.
    if (_lastLeft && _lastSlack && std::abs(left - *_lastLeft) < 0.5 && std::abs(slack - *_lastSlack) < 0.5)
        return;
    _lastLeft = left;
    _lastSlack = slack;
    // Only the last drawing of a burst (a wheel or a drag) is evaluated.
    _sendTimer.start();
}

void ImageViewerPage::sendFlags()
{
    if (!_lastLeft || !_lastSlack)
        return;
    // Slack is negative when the picture is wider than the page. With a slack of -600, left 0
    // shows the start, left -600 the end, and left -300 neither, which gives 0. A picture that
    // fits shows both edges.
    const double left = *_lastLeft, slack = *_lastSlack;
    int flags = 0;
    if (slack >= 0)
        flags = ViewerScrollPhysicsChangeEvent::atStart | ViewerScrollPhysicsChangeEvent::atEnd;
    else if (std::abs(left) < 0.5)
        flags = ViewerScrollPhysicsChangeEvent::atStart;
    else if (std::abs(left - slack) < 0.5)
        flags = ViewerScrollPhysicsChangeEvent::atEnd;
    if (flags == _lastSentFlags)
        return;
    _lastSentFlags = flags;
    EventBus::instance().fire<ViewerScrollPhysicsChangeEvent>(_path, flags);
}

void ImageViewerPage::wheelEvent(QWheelEvent *event)
{
    if (_image.isNull())
        return;
    // One usual wheel notch is 120, so a notch scales by 1.1 and two by 1.21; a notch back divides
    // by 1.1, and finer devices give fractions of a step.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomTo(_scale * std::pow(1.1, steps), event->position());
    event->accept();
}

void ImageViewerPage::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        _dragFrom = event->position();
    QWidget::mousePressEvent(event);
}

void ImageViewerPage::mouseMoveEvent(QMouseEvent *event)
{
    if (_dragFrom) {
        panBy(event->position() - *_dragFrom);
        // Moved along with the pointer, so that each move pans only by the distance since the
        // previous one.
        _dragFrom = event->position();
    }
    QWidget::mouseMoveEvent(event);
}

void ImageViewerPage::mouseReleaseEvent(QMouseEvent *event)
{
    _dragFrom.reset();
    QWidget::mouseReleaseEvent(event);
}
