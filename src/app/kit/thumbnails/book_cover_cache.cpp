#include "app/kit/thumbnails/book_cover_cache.h"

#include <QImageReader>
#include <QMetaObject>
#include <QRunnable>

BookCoverCache::BookCoverCache(qint64 maxBytes, QObject *parent) : QObject(parent)
{
    _pool.setMaxThreadCount(2);
    _cache.setMaxCost(maxBytes);
}

BookCoverCache::~BookCoverCache()
{
    _pool.clear();
    _pool.waitForDone();
}

QString BookCoverCache::keyOf(const QString &path, const QString &version, QSize size)
{
    return path + QLatin1Char('\n') + version + QLatin1Char('\n') + QString::number(size.width())
           + QLatin1Char('x') + QString::number(size.height());
}

QImage BookCoverCache::decode(const QString &path, QSize size)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize source = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    if (source.isValid() && !source.isEmpty()) {
        // Scaled to cover the box, decoded at that size where the format
        // allows it (JPEG decodes at a fraction of its full size).
        const QSize scaled = source.scaled(size, Qt::KeepAspectRatioByExpanding);
        reader.setScaledSize(scaled);
    } else {
        reader.setScaledSize(size);
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.size() != size) {
        const QSize covering = image.size().scaled(size, Qt::KeepAspectRatioByExpanding);
        if (covering != image.size())
            image = image.scaled(covering, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QRect crop((image.width() - size.width()) / 2, (image.height() - size.height()) / 2, size.width(),
                         size.height());
        image = image.copy(crop);
    }
    // An opaque picture stays opaque: it is copied to the screen rather
    // than blended, and a tile need not paint the card under it.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

QImage BookCoverCache::cover(const QString &path, const QString &version, QSize size)
{
    if (path.isEmpty() || size.isEmpty())
        return {};
    const QString key = keyOf(path, version, size);
    if (const QImage *hit = _cache.object(key))
        return *hit;
    if (_pending.contains(key) || _failed.contains(key))
        return {};
    _pending.insert(key);
    BookCoverCache *self = this;
    // The destructor waits for running decodes; a result posted to a cache
    // deleted since is dropped with the cache's events.
    _pool.start([self, key, path, size] {
        QImage image = decode(path, size);
        QMetaObject::invokeMethod(
            self,
            [self, key, path, image = std::move(image)]() {
                self->_pending.remove(key);
                if (image.isNull()) {
                    self->_failed.insert(key);
                    return;
                }
                self->_cache.insert(key, new QImage(image), image.sizeInBytes());
                emit self->coverReady(path);
            },
            Qt::QueuedConnection);
    });
    return {};
}

void BookCoverCache::waitForDone() { _pool.waitForDone(); }
