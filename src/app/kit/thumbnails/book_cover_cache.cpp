/*
 * Answers paints from a byte-bounded cache and has missing covers decoded on the cover pool.
 * cover() returns a hit, or marks the key pending and starts decodeInto(), which awaits the
 * worker, clears the mark and records a picture or a failure before it signals. The decoding
 * lambda captures only the path and the size, so it touches none of the cache's members.
 */
#include "app/kit/thumbnails/book_cover_cache.h"

#include "base/async.h"
#include "media/mapped_image.h"

#include <QPointer>
#include <QThreadPool>

BookCoverCache::BookCoverCache(qint64 maxBytes, QObject *parent) : QObject(parent) { _cache.setMaxCost(maxBytes); }

BookCoverCache::~BookCoverCache() { _decodes.stop(); }

QString BookCoverCache::keyOf(const QString &path, const QString &version, QSize size)
{
    // Another size or version is another entry: version "3" of "a.jpg" at 120 x 160 gives "a.jpg",
    // "3" and "120x160", joined by newlines.
    return path + QLatin1Char('\n') + version + QLatin1Char('\n') + QString::number(size.width())
           + QLatin1Char('x') + QString::number(size.height());
}

namespace {

DisplayPicture::Picture decodeCover(const QString &path, QSize size)
{
    if (!size.isValid() || size.isEmpty())
        return {};
    DisplayPicture::Picture picture = DisplayPicture::decode(path, size, DisplayPicture::Fit::Cover);
    if (picture.image.isNull())
        return picture;
    // An opaque picture stays opaque: it is copied to the screen rather
    // than blended, and a tile need not paint the card under it.
    const QImage::Format format =
        picture.image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (picture.image.format() != format)
        picture.image = picture.image.convertToFormat(format);
    return picture;
}

QString versionKey(const QString &path, const QString &version) { return path + QLatin1Char('\n') + version; }

} // namespace

QImage BookCoverCache::decode(const QString &path, QSize size) { return decodeCover(path, size).image; }

std::optional<QSize> BookCoverCache::tooLarge(const QString &path, const QString &version) const
{
    const auto found = _tooLarge.constFind(versionKey(path, version));
    if (found == _tooLarge.constEnd())
        return std::nullopt;
    return *found;
}

QImage BookCoverCache::cover(const QString &path, const QString &version, QSize size)
{
    if (path.isEmpty() || size.isEmpty())
        return {};
    const QString key = keyOf(path, version, size);
    if (const QImage *hit = _cache.object(key))
        return *hit;
    // A failed key is not retried while this cache lives; a new version or another size makes a
    // new key and gets its own attempt.
    if (_pending.contains(key) || _failed.contains(key))
        return {};
    _pending.insert(key);
    fireAndForget(decodeInto(key, path, version, size));
    return {};
}

// The arguments are taken by value because the coroutine outlives the call in cover(), whose
// references may be gone when it resumes.
QCoro::Task<> BookCoverCache::decodeInto(QString key, QString path, QString version, QSize size)
{
    QPointer<BookCoverCache> self(this);
    // Two at a time on the cover pool, which every cache shares.
    auto decoding = [path, size] { return decodeCover(path, size); };
    auto work = _decodes.wrap(std::move(decoding), DisplayPicture::Picture());
    const DisplayPicture::Picture picture =
        co_await onWorker<DisplayPicture::Picture>(std::move(work), WorkerPool::Covers);
    // The cache may have been destroyed during the await, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    _pending.remove(key);
    if (picture.image.isNull()) {
        _failed.insert(key);
        if (picture.outcome == DisplayPicture::Outcome::TooLarge) {
            _tooLarge.insert(versionKey(path, version), picture.size);
            emit coverTooLarge(path);
        }
        co_return;
    }
    // The cache owns the new image and charges its bytes: 200 x 300 at four bytes a pixel costs
    // 240000, so the default limit holds 279 of them.
    _cache.insert(key, new QImage(picture.image), picture.image.sizeInBytes());
    emit coverReady(path);
}

void BookCoverCache::waitForDone() { WorkerPools::pool(WorkerPool::Covers).waitForDone(); }
