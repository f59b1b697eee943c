#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include "base/workers/worker_task.h"

#include <QCoroTask>

#include <optional>

// Book covers decoded off the UI thread at the size they are shown at, kept
// in a cache bounded by bytes. A paint asks for a cover; when it is not
// decoded yet the paint gets a null image (and draws a plain card), the
// decoding starts on a worker, and coverReady() follows. A picture that
// would have to be decoded whole past the image reader's allocation limit
// is refused before any pixel is read: coverTooLarge() follows instead, and
// tooLarge() gives its size.
class BookCoverCache : public QObject {
    Q_OBJECT
public:
    explicit BookCoverCache(qint64 maxBytes = 64ll * 1024 * 1024, QObject *parent = nullptr);
    ~BookCoverCache() override;

    // The picture at `path` (a file or a ":/" resource) scaled to cover
    // `size` and cropped to it. `version` names the file's content (a
    // cover replaced under the same path gets a new version).
    QImage cover(const QString &path, const QString &version, QSize size);

    // Waits until no decoding runs on the cover pool (tests, benchmarks); the
    // results arrive with the next turn of the event loop.
    void waitForDone();
    int pending() const { return int(_pending.size()); }
    qint64 cachedBytes() const { return _cache.totalCost(); }
    qint64 maxBytes() const { return _cache.maxCost(); }

    // The picture's own size when its decode was refused for its size;
    // nothing otherwise (not asked yet, decoded, or unreadable).
    std::optional<QSize> tooLarge(const QString &path, const QString &version) const;

    // Decodes synchronously (the worker's job): scaled while decoding where
    // the format allows it (JPEG, SVG); a format that decodes only whole
    // does so only within the allocation limit (null beyond it).
    static QImage decode(const QString &path, QSize size);

signals:
    void coverReady(const QString &path);
    void coverTooLarge(const QString &path);

private:
    static QString keyOf(const QString &path, const QString &version, QSize size);
    QCoro::Task<> decodeInto(QString key, QString path, QString version, QSize size);

    // When the cache goes, its decodes still waiting for a worker are
    // skipped and the ones under way waited for.
    WorkerJobs _decodes;
    QCache<QString, QImage> _cache;
    QSet<QString> _pending;
    // Pictures that could not be decoded: not retried on every paint.
    QSet<QString> _failed;
    // By path and version: the own sizes of pictures refused for their size.
    QHash<QString, QSize> _tooLarge;
};
