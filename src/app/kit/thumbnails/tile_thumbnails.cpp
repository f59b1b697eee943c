#include "app/kit/thumbnails/tile_thumbnails.h"

#include "app/kit/debounce_clock.h"
#include "app/kit/thumbnails/document_preview_service.h"
#include "app/kit/thumbnails/file_preview_render.h"
#include "app/kit/thumbnails/thumbnail_widget.h"
#include "app/kit/thumbnails/web_page_pictures.h"
#include "books/book_folder_tree.h"
#include "books/file.h"
#include "books/sections.h"
#include "base/async.h"
#include "base/file_util.h"
#include "base/path_safety.h"
#include "base/workers/worker_task.h"
#include "library/file_addresses.h"
#include "media/file_preview_data.h"
#include "media/thumbnail_util.h"
#include "net/http_service.h"
#include "net/records/file_download_request.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QTemporaryDir>

namespace {

bool isOffice(const QString &type)
{
    return type == QLatin1String("Excel") || type == QLatin1String("Word") || type == QLatin1String("PPT");
}

QImage decodeScaled(const QString &file, const QSize &size)
{
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize original = reader.size();
    if (original.isValid())
        reader.setScaledSize(original.scaled(size, Qt::KeepAspectRatioByExpanding));
    // Converted here, on the worker, to the format the raster pixmap keeps,
    // so that making the pixmap on the UI thread only adopts it.
    QImage image = reader.read();
    if (image.isNull())
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// A picture's key in the cache: the file it is made from and the size it is
// shown at ("<path>@<w>x<h>"; a remade file drops every key it starts).
QString pictureKey(const QString &path, const QSize &size)
{
    return path + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
}

// What a tile's picture is made from.
struct Job {
    QString path;
    QString type;
    QSize size;
    // An Office file without rendition, shown through the preview service:
    // the record's place on the server.
    std::optional<FileDownloadRequest> online;
};

// Where the stored picture of a file's content is kept (its digest worked
// out on a worker); none when there is no thumbnails folder or the file
// cannot be read.
std::optional<QString> storedPictureOf(const QString &path, const QString &folder, FilePreviewRender::Kind kind)
{
    if (folder.isEmpty())
        return std::nullopt;
    const std::optional<QString> digest = FilePreviewRender::digestOf(path);
    if (!digest)
        return std::nullopt;
    return FilePreviewRender::storedPicture(folder, *digest, kind);
}

// The stored picture of a text or web file, drawn when missing.
QCoro::Task<std::optional<QString>> drawnPicture(QString path, FilePreviewRender::Kind kind)
{
    auto work = [path, kind, folder = FileUtil::thumbnailPath]() -> std::optional<QString> {
        const std::optional<QString> target = storedPictureOf(path, folder, kind);
        if (!target || !FilePreviewRender::renderInto(path, kind, *target))
            return std::nullopt;
        return target;
    };
    co_return co_await onWorker<std::optional<QString>>(std::move(work), WorkerPool::PreviewRender);
}

// The stored picture of the page the preview service gives for an Office
// file: asked for once per content, drawn without scripts or loads.
QCoro::Task<std::optional<QString>> onlinePicture(QString path, FileDownloadRequest request)
{
    if (!DocumentPreviewService::isSet())
        co_return std::nullopt;
    auto target = [path, folder = FileUtil::thumbnailPath] {
        return storedPictureOf(path, folder, FilePreviewRender::Kind::office);
    };
    const std::optional<QString> stored = co_await onWorker<std::optional<QString>>(std::move(target));
    if (!stored)
        co_return std::nullopt;
    if (QFileInfo(*stored).isFile())
        co_return stored;
    const QString url = co_await FileAddresses::previewUrl(std::move(request));
    if (url.isEmpty() || !DocumentPreviewService::isSet())
        co_return std::nullopt;
    const QTemporaryDir scratch;
    if (!scratch.isValid())
        co_return std::nullopt;
    bool fetched = false;
    try {
        fetched = co_await HttpService::download(DocumentPreviewService::viewerAddress(url).toString(), scratch.path(),
                                                 QStringLiteral("page.html"));
    } catch (...) {
        fetched = false;
    }
    if (!fetched)
        co_return std::nullopt;
    const QString page = scratch.filePath(QStringLiteral("page.html"));
    auto draw = [page, stored]() -> std::optional<QString> {
        if (!FilePreviewRender::renderInto(page, FilePreviewRender::Kind::office, *stored))
            return std::nullopt;
        return stored;
    };
    co_return co_await onWorker<std::optional<QString>>(std::move(draw));
}

QCoro::Task<> load(QPointer<TileThumbnails> self, Job job, std::function<void(QImage)> done)
{
    std::optional<QString> source;
    if (job.type == QLatin1String("Image"))
        source = job.path;
    else if (job.type == QLatin1String("Text"))
        source = co_await drawnPicture(job.path, FilePreviewRender::Kind::text);
    else if (job.type == QLatin1String("html"))
        source = co_await drawnPicture(job.path, FilePreviewRender::Kind::html);
    else if (job.online)
        source = co_await onlinePicture(job.path, *job.online);
    else {
        const std::optional<QString> digest = co_await ThumbnailUtil::instance().addFile(job.path);
        if (digest)
            source = ThumbnailUtil::thumbnailFile(*digest);
    }
    if (!source || !self) {
        if (self)
            done(QImage());
        co_return;
    }
    auto decode = [file = *source, size = job.size] { return decodeScaled(file, size); };
    QImage image = co_await onWorker<QImage>(std::move(decode));
    if (self)
        done(std::move(image));
}

// Computes a record's digest into it and its row; `finished` is told whether
// it now has one.
QCoro::Task<> storeDigest(FilePtr file, QString location, std::function<void(bool)> finished)
{
    co_await FilePreviewData::storeDigest(file, location);
    finished(file->md5.has_value());
}

} // namespace

TileThumbnails::TileThumbnails(std::function<void()> ready, QObject *parent, std::shared_ptr<DebounceClock> clock)
    : QObject(parent), ready_(std::move(ready)), clock_(clock ? std::move(clock) : DebounceClock::system()),
      cache_(48 * 1024)
{
}

TileThumbnails::~TileThumbnails() = default;

bool TileThumbnails::hasPreview(const File &file)
{
    const QString type = file.attachmentType.value_or(QString());
    return !ThumbnailWidget::placeholder(type.isEmpty() ? QStringLiteral("PDF") : type).isNull();
}

QPixmap TileThumbnails::picture(const FilePtr &file, const QSize &size)
{
    if (!file)
        return QPixmap();
    const QString path = FilePreviewData::fileLocation(*file).value_or(QString());
    if (!file->md5 && !path.isEmpty() && !digesting_.contains(path) && QFileInfo(path).isFile()) {
        digesting_.insert(path);
        // Not awaited: the picture does not wait for the digest.
        fireAndForget(storeDigest(file, path, [self = QPointer<TileThumbnails>(this), key = path](bool stored) {
            // A digest that could not be made is not asked for again by this
            // list (the failure is in the log).
            if (self && stored)
                self->digesting_.remove(key);
        }));
    }
    return pictureOf(path, file->attachmentType.value_or(QString()), size, file.get());
}

QPixmap TileThumbnails::picture(const File &file, const QSize &size)
{
    const std::optional<QString> path = FilePreviewData::fileLocation(file);
    return pictureOf(path.value_or(QString()), file.attachmentType.value_or(QString()), size, &file);
}

QPixmap TileThumbnails::pictureAt(const QString &filePath, const QString &type, const QSize &size)
{
    return pictureOf(filePath, type, size, nullptr);
}

QPixmap TileThumbnails::webPicture(const Sections &section, const QSize &size)
{
    const std::optional<QString> path = WebPagePictures::picturePath(section);
    if (!path)
        return QPixmap();
    const QString key = pictureKey(*path, size);
    if (const QPixmap *picture = cache_.object(key); picture && !picture->isNull())
        return *picture;
    if (cache_.contains(key) || pending_.contains(key))
        return QPixmap();
    if (QFileInfo(*path).isFile()) {
        request(*path, QStringLiteral("Image"), size, key, nullptr);
        return QPixmap();
    }
    WebPagePictures &pages = WebPagePictures::instance();
    if (!hearsPages_) {
        hearsPages_ = true;
        connect(&pages, &WebPagePictures::made, this, [this](const QString &made) {
            // A remade picture replaces what was decoded of it before.
            const QStringList keys = cache_.keys();
            for (const QString &old : keys)
                if (old.startsWith(made + QLatin1Char('@')))
                    cache_.remove(old);
            if (ready_)
                ready_();
        });
    }
    pages.request(section);
    return QPixmap();
}

QPixmap TileThumbnails::pictureOf(const QString &path, const QString &type, const QSize &size, const File *record)
{
    QString placeholderType = type.isEmpty() ? QStringLiteral("PDF") : type;
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        const bool online = isOffice(type) && !BookFolderTree::existingRendition(path);
        // An Office file without its rendition stands as a PDF until its
        // page comes (and for good without a preview service).
        if (online)
            placeholderType = QStringLiteral("PDF");
        if (!online || (record && DocumentPreviewService::isSet())) {
            // What the picture is made from is part of its key: an Office
            // file whose rendition arrives, or whose upload completes (so
            // the preview service can fetch it), is asked for anew.
            QString key = pictureKey(path, size);
            if (isOffice(type))
                key += online ? (record && record->isUploaded.value_or(false) ? QStringLiteral("#online-uploaded")
                                                                               : QStringLiteral("#online"))
                              : QStringLiteral("#rendition");
            if (const QPixmap *picture = cache_.object(key); picture && !picture->isNull())
                return *picture;
            if (!cache_.contains(key))
                request(path, type, size, key, online ? record : nullptr);
        }
    }
    // Made once per type and kept: the placeholders stand in at many paints.
    static QHash<QString, QPixmap> placeholders;
    auto it = placeholders.constFind(placeholderType);
    if (it == placeholders.constEnd()) {
        const QImage placeholder = ThumbnailWidget::placeholder(placeholderType);
        it = placeholders.insert(placeholderType, placeholder.isNull() ? QPixmap() : QPixmap::fromImage(placeholder));
    }
    return *it;
}

void TileThumbnails::request(const QString &path, const QString &type, const QSize &size, const QString &key,
                             const File *record)
{
    if (pending_.contains(key))
        return;
    pending_.insert(key);
    Job job{path, type, size, std::nullopt};
    if (record)
        job.online = FileDownloadRequest(record->attachmentPath, record->originalFileName);
    QPointer<TileThumbnails> self(this);
    fireAndForget(load(self, std::move(job), [self, key](QImage image) {
        if (!self)
            return;
        self->pending_.remove(key);
        // A failure is kept as a null picture until it is asked again.
        const bool ok = !image.isNull();
        const int cost = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
        self->cache_.insert(key, new QPixmap(QPixmap::fromImage(std::move(image))), int(cost));
        if (ok)
            self->failures_.remove(key);
        else
            self->failed(key);
        if (self->ready_)
            self->ready_();
    }));
}

void TileThumbnails::failed(const QString &key)
{
    const int count = ++failures_[key];
    const int wait = int(std::min<qint64>(qint64(kRetryMs) << std::min(count - 1, 16), kLongestRetryMs));
    clock_->schedule(wait, [self = QPointer<TileThumbnails>(this), key] {
        if (!self)
            return;
        // Dropped, so the next paint asks again.
        if (const QPixmap *picture = self->cache_.object(key); picture && picture->isNull())
            self->cache_.remove(key);
        if (self->ready_)
            self->ready_();
    });
}
