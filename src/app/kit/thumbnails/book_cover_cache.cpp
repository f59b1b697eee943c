#include "app/kit/thumbnails/book_cover_cache.h"

#include "base/async.h"

#include <QImageReader>
#include <QPointer>
#include <QThreadPool>

BookCoverCache::BookCoverCache(qint64 maxBytes, QObject *parent) : QObject(parent) { _cache.setMaxCost(maxBytes); }

BookCoverCache::~BookCoverCache() { _decodes.stop(); }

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
    fireAndForget(decodeInto(key, path, size));
    return {};
}

QCoro::Task<> BookCoverCache::decodeInto(QString key, QString path, QSize size)
{
    QPointer<BookCoverCache> self(this);
    // Two at a time on the cover pool, which every cache shares.
    auto decoding = [path, size] { return decode(path, size); };
    auto work = _decodes.wrap(std::move(decoding), QImage());
    const QImage image = co_await onWorker<QImage>(std::move(work), WorkerPool::Covers);
    if (!self)
        co_return;
    _pending.remove(key);
    if (image.isNull()) {
        _failed.insert(key);
        co_return;
    }
    _cache.insert(key, new QImage(image), image.sizeInBytes());
    emit coverReady(path);
}

void BookCoverCache::waitForDone() { WorkerPools::pool(WorkerPool::Covers).waitForDone(); }
