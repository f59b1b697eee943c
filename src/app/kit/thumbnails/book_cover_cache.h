#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include "base/workers/worker_task.h"

#include <QCoroTask>

// Book covers decoded off the UI thread at the size they are shown at, kept
// in a cache bounded by bytes. A paint asks for a cover; when it is not
// decoded yet the paint gets a null image (and draws a plain card), the
// decoding starts on a worker, and coverReady() follows.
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

    // Decodes synchronously (the worker's job): scaled while decoding, so
    // a large picture is never held at full size.
    static QImage decode(const QString &path, QSize size);

signals:
    void coverReady(const QString &path);

private:
    static QString keyOf(const QString &path, const QString &version, QSize size);
    QCoro::Task<> decodeInto(QString key, QString path, QSize size);

    // When the cache goes, its decodes still waiting for a worker are
    // skipped and the ones under way waited for.
    WorkerJobs _decodes;
    QCache<QString, QImage> _cache;
    QSet<QString> _pending;
    // Pictures that could not be decoded: not retried on every paint.
    QSet<QString> _failed;
};
