#include "media/mapped_image.h"

#include <QImageReader>

#include <sys/mman.h>

#include <limits>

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

QImage MappedImage::read(QImageReader &reader)
{
    QImage image;
    const QSize size = reader.size();
    const QImage::Format format = reader.imageFormat();
    // A picture scaled or clipped while read comes out at another size.
    if (size.isValid() && format != QImage::Format_Invalid && !reader.scaledSize().isValid()
        && !reader.clipRect().isValid() && !reader.scaledClipRect().isValid())
        image = create(size, format);
    if (!reader.read(&image))
        return {};
    return image;
}
