// The thumbnail pictures of CommonUtil: thin asynchronous faces over
// ThumbnailRender, which does the work on a worker thread.
#include "media/common_util.h"
#include "base/file_util.h"
#include "media/thumbnail_render.h"
#include "media/thumbnail_util.h"

#include <QtConcurrent>

#include <QCoroFuture>

// Each future is built in a local before it is awaited: g++ 12 destroys a
// lambda temporary inside a co_await expression twice.

QCoro::Task<std::optional<QByteArray>> CommonUtil::getPdf(QString path)
{
    QFuture<std::optional<QByteArray>> work =
        QtConcurrent::run(&ThumbnailUtil::instance().pool(), [path] { return ThumbnailRender::pdfThumbnail(path); });
    co_return co_await work;
}

std::optional<QByteArray> CommonUtil::getImageThumbBackground(const QString &path)
{
    return ThumbnailRender::imageThumbnail(path);
}

QCoro::Task<std::optional<QByteArray>> CommonUtil::getImageThumb(QString path)
{
    QFuture<std::optional<QByteArray>> work =
        QtConcurrent::run(&ThumbnailUtil::instance().pool(), [path] { return getImageThumbBackground(path); });
    co_return co_await work;
}

QCoro::Task<std::optional<QByteArray>> CommonUtil::getVideoThumb(QString path)
{
    const QString temp = FileUtil::tempPath;
    QFuture<std::optional<QByteArray>> work = QtConcurrent::run(
        &ThumbnailUtil::instance().pool(), [path, temp] { return ThumbnailRender::videoThumbnail(path, temp); });
    co_return co_await work;
}
