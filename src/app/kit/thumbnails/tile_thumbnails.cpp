#include "app/kit/thumbnails/tile_thumbnails.h"

#include "app/kit/thumbnails/thumbnail_widget.h"
#include "books/book_folder_tree.h"
#include "books/file.h"
#include "base/async.h"
#include "base/workers/worker_task.h"
#include "media/thumbnail_util.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPointer>

namespace {
QImage decodeScaled(const QString &file, const QSize &size)
{
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize original = reader.size();
    if (original.isValid())
        reader.setScaledSize(original.scaled(size, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

QCoro::Task<> load(QPointer<TileThumbnails> self, QString path, QString type, QSize size,
                   std::function<void(QImage)> done)
{
    QString source = path;
    if (type != QLatin1String("Image")) {
        const auto digest = co_await ThumbnailUtil::instance().addFile(path);
        const auto file = digest ? ThumbnailUtil::thumbnailFile(*digest) : std::nullopt;
        if (!file || !self) {
            if (self)
                done(QImage());
            co_return;
        }
        source = *file;
    }
    auto decode = [source, size] { return decodeScaled(source, size); };
    QImage image = co_await onWorker<QImage>(std::move(decode));
    if (self)
        done(std::move(image));
}
} // namespace

TileThumbnails::TileThumbnails(std::function<void()> ready, QObject *parent)
    : QObject(parent), ready_(std::move(ready)), cache_(48 * 1024)
{
}

QPixmap TileThumbnails::picture(const File &file, const QSize &size)
{
    const auto path = BookFolderTree::filePath(file.attachmentPath.value_or(QString()),
                                               file.originalFileName.value_or(QString()));
    return pictureAt(path.value_or(QString()), file.attachmentType.value_or(QString()), size);
}

QPixmap TileThumbnails::pictureAt(const QString &filePath, const QString &type, const QSize &size)
{
    const std::optional<QString> path = filePath.isEmpty() ? std::nullopt : std::optional<QString>(filePath);
    if (path && QFileInfo(*path).isFile()) {
        const QString key = *path + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x')
            + QString::number(size.height());
        if (QImage *image = cache_.object(key); image && !image->isNull())
            return QPixmap::fromImage(*image);
        if (!cache_.contains(key))
            request(*path, type, size, key);
    }
    const QImage placeholder = ThumbnailWidget::placeholder(type.isEmpty() ? QStringLiteral("PDF") : type);
    return placeholder.isNull() ? QPixmap() : QPixmap::fromImage(placeholder);
}

void TileThumbnails::request(const QString &path, const QString &type, const QSize &size, const QString &key)
{
    if (pending_.contains(key))
        return;
    pending_.insert(key);
    QPointer<TileThumbnails> self(this);
    fireAndForget(load(self, path, type, size, [self, key](QImage image) {
        if (!self)
            return;
        self->pending_.remove(key);
        // A failed decode is kept as a null picture: not asked again.
        const int cost = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
        self->cache_.insert(key, new QImage(std::move(image)), int(cost));
        if (self->ready_)
            self->ready_();
    }));
}
