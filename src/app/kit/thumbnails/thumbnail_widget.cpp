/*
 * Draws one file's picture, decoded off the UI thread for the size it is shown at. The constructor
 * finds the stored thumbnail or asks ThumbnailUtil for one; decode() then picks the file and
 * decodeAt() takes its picture from the shared cache or has a worker decode it. While the widget
 * is hidden, decode() only notes that work is due and showEvent() does it. _generation numbers the
 * decodes so that a late result cannot replace a newer one. Until a picture arrives, paintEvent()
 * draws the type's placeholder.
 */
#include "app/kit/thumbnails/thumbnail_widget.h"

#include "base/async.h"
#include "base/file_util.h"
#include "base/workers/worker_task.h"
#include "media/thumbnail_util.h"

#include <QCache>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

namespace {

// Shared with the other widgets and owned by ThumbnailUtil. decodeAt() charges an entry its size
// in KiB, at least 1: a 240 x 180 picture at 4 bytes a pixel is 172800 bytes and costs 168.
QCache<QString, QImage> &pictureCache() { return ThumbnailUtil::instance().decodedPictures(); }

// The file's length and modification time are part of the key, so a file rewritten under the same
// name misses the cache instead of showing its old picture. The pixel size keeps decodes for
// different boxes apart.
QString cacheKey(const QString &file, const QSize &size)
{
    const QFileInfo info(file);
    return file + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|')
           + QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|')
           + QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
}

// Decodes the picture no larger than the box (proportions kept, never
// enlarged); JPEGs are reduced while they are decoded, so a big photo is
// never held at full size.
QImage decodeFitting(const QString &file, const QSize &box)
{
    QImageReader reader(file);
    reader.setAutoTransform(true);
    QSize raw = reader.size();
    // A format that does not tell its size beforehand is decoded as it is, without scaling.
    if (raw.isValid() && box.isValid()) {
        // The reader reports and scales the size before it applies the turn stored in the file, so
        // the box is compared with the upright size and the result is turned back. A 4000 x 3000
        // photo to be turned, in a 300 x 300 box, is 3000 x 4000 upright and fits as 225 x 300;
        // the reader is told 300 x 225.
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        const QSize upright = turned ? raw.transposed() : raw;
        if (upright.width() > box.width() || upright.height() > box.height()) {
            // A very long picture can round down to nothing: 10000 x 10 in 160 x 120 gives 160 x
            // 0, which is raised to 160 x 1.
            const QSize fitted = upright.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
            reader.setScaledSize(turned ? fitted.transposed() : fitted);
        }
    }
    return reader.read();
}

} // namespace

ThumbnailWidget::ThumbnailWidget(QString path, std::optional<QString> md5, QWidget *parent)
    : QWidget(parent), _path(std::move(path))
{
    _type = FileUtil::getAttachmentType(_path).value_or(QString());
    _placeholder = placeholder(_type);
    if (md5)
        _thumbnailPath = ThumbnailUtil::thumbnailFile(*md5);
    // Without a digest the thumbnail's name is unknown, so it is asked for even if one is already
    // stored.
    const bool stored = _thumbnailPath && QFileInfo(*_thumbnailPath).isFile();
    if (!stored && QFileInfo(_path).isFile()) {
        _asked = true;
        fireAndForget(requestThumbnail());
    }
    // A widget under construction is not visible yet, so this only marks the decode as pending for
    // showEvent().
    decode();
}

ThumbnailWidget::~ThumbnailWidget()
{
    // Only a widget that called addFile() takes its path back.
    if (_asked)
        ThumbnailUtil::instance().dispose(_path);
}

QString ThumbnailWidget::placeholderAsset(const QString &type)
{
    static const QHash<QString, QString> assets = {
        {QStringLiteral("PDF"), QStringLiteral("image_section_pdf.png")},
        {QStringLiteral("Image"), QStringLiteral("image_section_image.png")},
        {QStringLiteral("Video"), QStringLiteral("image_section_video.png")},
        {QStringLiteral("Audio"), QStringLiteral("image_section_audio.png")},
        {QStringLiteral("Excel"), QStringLiteral("image_section_xls.png")},
        {QStringLiteral("Word"), QStringLiteral("image_section_doc.png")},
        {QStringLiteral("PPT"), QStringLiteral("image_section_ppt.png")},
        {QStringLiteral("Text"), QStringLiteral("image_section_txt.png")},
        {QStringLiteral("html"), QStringLiteral("image_section_web.png")},
    };
    const auto it = assets.constFind(type);
    if (it == assets.constEnd())
        return QString();
    return QStringLiteral(":/images/sections/") + *it;
}

QImage ThumbnailWidget::placeholder(const QString &type)
{
    // Types without an asset are kept too, as null images, so they are not looked up again. The
    // table has no lock: call this from one thread.
    static QHash<QString, QImage> decoded;
    const auto it = decoded.constFind(type);
    if (it != decoded.constEnd())
        return *it;
    const QString asset = placeholderAsset(type);
    QImage image;
    if (!asset.isEmpty()) {
        // Our own PNGs, read by the built-in PNG reader: a reader left to
        // find the format by content loads every image-format plugin of the
        // machine first, which held a list's first paint for tens of ms.
        QImageReader reader(asset, "png");
        reader.setAutoDetectImageFormat(false);
        image = reader.read();
    }
    decoded.insert(type, image);
    return image;
}



QCoro::Task<> ThumbnailWidget::requestThumbnail()
{
    QPointer<ThumbnailWidget> self(this);
    const std::optional<QString> name = co_await ThumbnailUtil::instance().addFile(_path);
    // Without a name the placeholder, or the picture already shown, stays.
    if (!self || !name)
        co_return;
    _thumbnailPath = ThumbnailUtil::thumbnailFile(*name);
    decode();
}

std::optional<QString> ThumbnailWidget::pictureFile() const
{
    if (_type == QLatin1String("Image"))
        return QFileInfo(_path).isFile() ? std::optional<QString>(_path) : std::nullopt;
    // Looked for on disk at each call, because the path can be known before the thumbnail has been
    // written.
    if (_thumbnailPath && QFileInfo(*_thumbnailPath).isFile())
        return _thumbnailPath;
    return std::nullopt;
}

QSize ThumbnailWidget::displayPixels() const
{
    // A widget without width or height is decoded for its size hint. The result is in device
    // pixels: 160 x 120 at a ratio of 1.5 gives 240 x 180.
    const QSize logical = size().isEmpty() ? sizeHint() : size();
    return (QSizeF(logical) * devicePixelRatioF()).toSize().expandedTo(QSize(1, 1));
}

void ThumbnailWidget::decode()
{
    // Decoded for the size it is shown at, so not before it is shown.
    if (!isVisible()) {
        _decodePending = true;
        return;
    }
    _decodePending = false;
    const std::optional<QString> file = pictureFile();
    if (!file)
        return;
    // The new number outdates any decode still running: if 1 is under way when 2 starts, the
    // result of 1 is not shown.
    fireAndForget(decodeAt(*file, displayPixels(), ++_generation));
}

// The arguments are taken by value because the coroutine outlives the call that started it.
QCoro::Task<> ThumbnailWidget::decodeAt(QString file, QSize size, quint64 generation)
{
    QPointer<ThumbnailWidget> self(this);
    const QString key = cacheKey(file, size);
    QImage image;
    if (const QImage *hit = pictureCache().object(key)) {
        // Copied, since the cache may drop its entry at any later insert; the copy shares the
        // pixels.
        image = *hit;
    } else {
        auto work = [file, size] { return decodeFitting(file, size); };
        image = co_await onWorker<QImage>(std::move(work), WorkerPool::PictureDecode);
        if (image.isNull())
            co_return;
        // The cache is the generator's: one that went while the picture was
        // decoded (the program ending) keeps nothing.
        if (ThumbnailUtil *generator = ThumbnailUtil::live())
            generator->decodedPictures().insert(key, new QImage(image),
                                                std::max<int>(1, int(image.sizeInBytes() / 1024)));
    }
    // Checked after the cache was filled, so a decode that comes too late for this widget can
    // still serve a later request.
    if (!self || generation != _generation)
        co_return;
    _picture = image;
    // The box asked for, not the picture's own size. A small picture is never enlarged by
    // decoding, and comparing with its size would decode it again at each resize.
    _decodedFor = size;
    update();
    emit pictureChanged();
}

void ThumbnailWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_decodePending)
        decode();
}

void ThumbnailWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Decoded again only when the picture would have to be enlarged, or
    // when it is far bigger than needed.
    const QSize wanted = displayPixels();
    // Decoded for 300 x 200, a widget of 310 x 200 decodes again, one of 200 x 150 just draws the
    // picture smaller, and one of 140 x 150 decodes again because 2 x 140 is below 300.
    if (isVisible() && _decodedFor.isValid()
        && (wanted.width() > _decodedFor.width() || wanted.height() > _decodedFor.height()
            || wanted.width() * 2 < _decodedFor.width() || wanted.height() * 2 < _decodedFor.height()))
        decode();
}

void ThumbnailWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!_picture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Small pictures are enlarged here, at drawing time: 100 x 50 in a 160 x 120 widget is
        // drawn as 160 x 80, 20 from the top.
        const QSize fitted = _picture.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.drawImage(target, _picture);
        return;
    }
    if (!_placeholder.isNull()) {
        // The placeholder keeps its own size. One wider than the widget gets a negative offset and
        // is cropped equally on both sides.
        const QSize own = _placeholder.deviceIndependentSize().toSize();
        painter.drawImage(QPoint((width() - own.width()) / 2, (height() - own.height()) / 2), _placeholder);
    }
}
