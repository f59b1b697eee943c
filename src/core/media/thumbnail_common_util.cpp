// The thumbnail pictures of CommonUtil: thin asynchronous faces over
// ThumbnailRender, which does the work on a worker thread.
#include "media/common_util.h"
#include "base/file_util.h"
#include "media/thumbnail_render.h"
#include "base/workers/worker_task.h"

// On the thumbnail pool. Each work is built in a local before it is awaited:
// g++ 12 destroys a lambda temporary inside a co_await expression twice.

QCoro::Task<std::optional<QByteArray>> CommonUtil::getPdf(QString path)
{
    auto work = [path] { return ThumbnailRender::pdfThumbnail(path); };
    co_return co_await onWorker<std::optional<QByteArray>>(std::move(work), WorkerPool::Thumbnails);
}

std::optional<QByteArray> CommonUtil::getImageThumbBackground(const QString &path)
{
    return ThumbnailRender::imageThumbnail(path);
}

QCoro::Task<std::optional<QByteArray>> CommonUtil::getImageThumb(QString path)
{
    auto work = [path] { return getImageThumbBackground(path); };
    co_return co_await onWorker<std::optional<QByteArray>>(std::move(work), WorkerPool::Thumbnails);
}

QCoro::Task<std::optional<QByteArray>> CommonUtil::getVideoThumb(QString path)
{
    const QString temp = FileUtil::tempPath;
    auto work = [path, temp] { return ThumbnailRender::videoThumbnail(path, temp); };
    co_return co_await onWorker<std::optional<QByteArray>>(std::move(work), WorkerPool::Thumbnails);
}
