/*
 * Draws a picture resource into a square pixmap for a given size and pixel ratio, and keeps the
 * result in Qt's pixmap cache. Both public functions go through render(), which tints when it is
 * handed a colour and leaves the picture's own colours when the pointer is null.
 */
#include "app/studio/home/studio_icons.h"

#include <QImage>
#include <QPainter>
#include <QPixmapCache>

namespace {

// The cache key holds everything that changes the pixels: resource, size, colour with its alpha,
// and ratio. A new parameter that affects the drawing has to join it, or stale pictures come back.
QPixmap render(const QString &resource, int size, const QColor *colour, qreal dpr)
{
    // In Qt's pixmap cache, which goes with the application (a static
    // cache of pixmaps would outlive it).
    const QString key = QStringLiteral("studio:") + resource + QLatin1Char('/') + QString::number(size) + QLatin1Char('/')
                        + (colour ? colour->name(QColor::HexArgb) : QString()) + QLatin1Char('@')
                        + QString::number(dpr);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    // Device pixels: size 24 at ratio 1.5 gives 36, and never less than 1.
    const int px = qMax(1, qRound(size * dpr));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QImage source(resource);
    // A resource that does not load leaves the image transparent, and that blank is cached too.
    if (!source.isNull()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, px, px), source);
        if (colour) {
            // SourceIn keeps the alpha already drawn and replaces the colour, so the picture must
            // be painted first.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), *colour);
        }
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace

QPixmap StudioIcons::pixmap(const QString &resource, int size, qreal dpr) { return render(resource, size, nullptr, dpr); }

QPixmap StudioIcons::tinted(const QString &resource, int size, const QColor &colour, qreal dpr)
{
    return render(resource, size, &colour, dpr);
}
