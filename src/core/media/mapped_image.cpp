#include "media/mapped_image.h"

#include <QColorSpace>
#include <QImageIOHandler>
#include <QImageReader>

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

struct ImageMapping {
    void *address;
    size_t length;
};

void unmapImage(void *info)
{
    auto *mapping = static_cast<ImageMapping *>(info);
    munmap(mapping->address, mapping->length);
    delete mapping;
}

qsizetype mappedBytesPerLine(QSize size, QImage::Format format)
{
    const int bits = QImage::toPixelFormat(format).bitsPerPixel();
    // Lines aligned to 32 bits, as QImage aligns its own.
    return ((qsizetype(size.width()) * bits + 31) >> 5) << 2;
}

} // namespace

QImage MappedImage::create(QSize size, QImage::Format format)
{
    if (size.isEmpty() || format <= QImage::Format_Invalid || format >= QImage::NImageFormats)
        return {};
    const qsizetype perLine = mappedBytesPerLine(size, format);
    const qsizetype bytes = perLine * size.height();
    if (bytes < mappedBytes || perLine > std::numeric_limits<int>::max())
        return QImage(size, format);
    void *address = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        return {};
    return QImage(static_cast<uchar *>(address), size.width(), size.height(), perLine, format, unmapImage,
                  new ImageMapping{address, size_t(bytes)});
}

bool MappedImage::withinAllocationLimit(QSize size, QImage::Format format)
{
    if (size.isEmpty() || format <= QImage::Format_Invalid || format >= QImage::NImageFormats)
        return false;
    const int limitMiB = QImageReader::allocationLimit();
    if (limitMiB <= 0)
        return true;
    // Counted as the reader counts: whole MiB over the limit refuse.
    return ((mappedBytesPerLine(size, format) * size.height()) >> 20) <= limitMiB;
}

QImage MappedImage::read(QImageReader &reader)
{
    QImage image;
    QSize size = reader.size();
    const QImage::Format format = reader.imageFormat();
    // A picture decoded straight to a smaller size comes out at that size; one
    // the reader scales after decoding comes out of an image of its own.
    if (reader.scaledSize().isValid())
        size = reader.supportsOption(QImageIOHandler::ScaledSize) ? reader.scaledSize() : QSize();
    // The decoders check the reader's allocation limit only when they make
    // the image themselves: an image made here for them must keep to it too,
    // or a picture the limit refuses would be decoded all the same.
    if (size.isValid() && !reader.clipRect().isValid() && !reader.scaledClipRect().isValid()
        && withinAllocationLimit(size, format))
        image = create(size, format);
    if (!reader.read(&image))
        return {};
    return image;
}

QImage MappedImage::copyOf(const QImage &image)
{
    if (image.isNull())
        return {};
    QImage copy = create(image.size(), image.format());
    if (copy.isNull())
        return {};
    if (copy.bytesPerLine() == image.bytesPerLine()) {
        std::memcpy(copy.bits(), image.constBits(), size_t(image.sizeInBytes()));
    } else {
        const size_t line = size_t(std::min(copy.bytesPerLine(), image.bytesPerLine()));
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(copy.scanLine(y), image.constScanLine(y), line);
    }
    copy.setColorTable(image.colorTable());
    copy.setDevicePixelRatio(image.devicePixelRatio());
    copy.setColorSpace(image.colorSpace());
    return copy;
}

namespace {

qint64 decodeBytes(QSize size, QImage::Format format)
{
    const int bits = format > QImage::Format_Invalid && format < QImage::NImageFormats
        ? std::max(32, int(QImage::toPixelFormat(format).bitsPerPixel()))
        : 32;
    return qint64(size.width()) * size.height() * (bits / 8);
}

// The memory the decodes of the process hold at once, kept within the cap:
// a decode that would pass it waits until the others are done. No single
// decode asks for more than the cap, so every one gets its turn.
class DecodeBudget {
public:
    class Hold {
    public:
        Hold(DecodeBudget &budget, qint64 bytes) : _budget(budget), _bytes(bytes) { _budget.take(_bytes); }
        ~Hold() { _budget.give(_bytes); }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        DecodeBudget &_budget;
        qint64 _bytes;
    };

    static DecodeBudget &process()
    {
        static DecodeBudget budget;
        return budget;
    }

private:
    void take(qint64 bytes)
    {
        std::unique_lock lock(_mutex);
        const qint64 cap = DisplayPicture::capBytes();
        bytes = std::min(bytes, cap);
        _freed.wait(lock, [&] { return _inUse == 0 || _inUse + bytes <= cap; });
        _inUse += bytes;
    }
    void give(qint64 bytes)
    {
        {
            const std::lock_guard lock(_mutex);
            _inUse -= std::min(bytes, DisplayPicture::capBytes());
        }
        _freed.notify_all();
    }

    std::mutex _mutex;
    std::condition_variable _freed;
    qint64 _inUse = 0;
};

QSize fittedInto(QSize size, QSize box)
{
    if (box.isEmpty() || (size.width() <= box.width() && size.height() <= box.height()))
        return size;
    QSize target = size.scaled(box, Qt::KeepAspectRatio);
    return target.expandedTo(QSize(1, 1));
}

// The size that covers `box` with the proportions of `size`; at least 1 x 1.
QSize coveringBox(QSize size, QSize box)
{
    if (box.isEmpty() || size.isEmpty())
        return size;
    return size.scaled(box, Qt::KeepAspectRatioByExpanding).expandedTo(QSize(1, 1));
}

// The decoded picture brought to `target` (upright) in memory of its own.
QImage scaledToTarget(QImage image, QSize target)
{
    if (image.isNull())
        return {};
    if (image.size() == target)
        return image;
    return MappedImage::copyOf(image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// The middle of `image` with the proportions of `box`, scaled to `box`. The
// crop is taken before scaling, so a long thin picture never passes through
// an image far larger than the box on its way there.
QImage coverCropped(QImage image, QSize box)
{
    if (image.isNull() || image.size() == box)
        return image;
    const double scale = std::max(double(box.width()) / image.width(), double(box.height()) / image.height());
    const int w = std::clamp(int(std::lround(box.width() / scale)), 1, image.width());
    const int h = std::clamp(int(std::lround(box.height() / scale)), 1, image.height());
    const QRect middle((image.width() - w) / 2, (image.height() - h) / 2, w, h);
    if (middle.size() != image.size())
        image = image.copy(middle);
    return scaledToTarget(std::move(image), box);
}

// The decoded (upright) picture brought to the box as `fit` says.
QImage fitted(QImage image, QSize box, DisplayPicture::Fit fit, QSize target)
{
    if (fit == DisplayPicture::Fit::Cover)
        return coverCropped(std::move(image), box);
    return scaledToTarget(std::move(image), target);
}

} // namespace

qint64 DisplayPicture::capBytes()
{
    const int limitMiB = QImageReader::allocationLimit();
    // No limit set: the default one stands.
    return qint64(limitMiB > 0 ? limitMiB : 256) << 20;
}

DisplayPicture::Picture DisplayPicture::decode(const QString &path, QSize box, Fit fit)
{
    Picture picture;
    if (fit == Fit::Cover && box.isEmpty())
        return picture;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    const QImage::Format format = reader.imageFormat();
    if (!stored.isValid()) {
        // The file names no size up front: the reader decides, and its
        // allocation limit holds as it makes the image.
        QImage image;
        {
            const DecodeBudget::Hold hold(DecodeBudget::process(), capBytes());
            if (!reader.read(&image))
                return picture;
            picture.size = image.size();
            image = fitted(std::move(image), box, fit, fittedInto(picture.size, box));
        }
        picture.image = std::move(image);
        picture.outcome = picture.image.isNull() ? Outcome::Unreadable : Outcome::Shown;
        return picture;
    }
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    picture.size = turned ? stored.transposed() : stored;
    // The size to decode at: the fitted picture, or for a cover the picture
    // scaled to cover the box (cropped afterwards), never above its own size.
    QSize target = fittedInto(picture.size, box);
    if (fit == Fit::Cover) {
        const QSize covering = coveringBox(picture.size, box);
        target = covering.width() < picture.size.width() ? covering : picture.size;
    }
    const QSize storedTarget = turned ? target.transposed() : target;
    // Some decoders take a scaled size but decode the whole picture first
    // (PNG does): only those known to scale while they decode count.
    const QByteArray kind = reader.format().toLower();
    const bool scaledDecode = reader.supportsOption(QImageIOHandler::ScaledSize)
        && (kind == "jpeg" || kind == "jpg" || kind == "svg" || kind == "svgz");
    // What the decode holds at its largest: the target for a decoder that
    // scales as it reads, the whole picture for one that does not.
    const qint64 holds = decodeBytes(scaledDecode ? target : stored, format);
    if (holds > capBytes()) {
        picture.outcome = Outcome::TooLarge;
        return picture;
    }
    QImage image;
    {
        const DecodeBudget::Hold hold(DecodeBudget::process(), holds);
        if (scaledDecode && storedTarget != stored)
            reader.setScaledSize(storedTarget);
        image = MappedImage::read(reader);
        image = fitted(std::move(image), box, fit, target);
    }
    picture.image = std::move(image);
    picture.outcome = picture.image.isNull() ? Outcome::Unreadable : Outcome::Shown;
    return picture;
}
