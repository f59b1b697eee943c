/*
 * Checks where the memory of pictures comes from: large ones get a mapping of their own, which
 * lasts as long as the last copy of the image, and small ones use the heap. The tests read the
 * process's mapping list under /proc, so they depend on Linux. Decoding must give the same pixels
 * as a plain QImageReader.
 */
#include "media/mapped_image.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace {

// Whether a mapping of the process starts exactly at `address` (a heap
// block never does: its pixels follow the block's header).
bool mappingStartsAt(const void *address)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    // A line starts with the range in hex, such as 7f12a0000000-7f12a0384000. The dash added below
    // keeps an address from matching as the mere beginning of a longer one.
    const QByteArray start = QByteArray::number(quintptr(address), 16);
    for (const QByteArray &line : maps.readAll().split('\n'))
        if (line.startsWith(start + '-'))
            return true;
    return false;
}

QImage gradient(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // Neighbouring pixels differ, so shifted rows or swapped colours show up: pixel (300, 10) is
    // (44, 10, 54).
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 100);
    return bytes;
}

} // namespace

TEST(MappedImage, LargePicturesHaveAMappingOfTheirOwnThatGoesWithTheLastCopy)
{
    // Kept outside the block to be looked up once both images are gone; it is only compared, never
    // read through.
    const void *address = nullptr;
    {
        QImage image = MappedImage::create(QSize(1280, 720), QImage::Format_RGB32);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(1280, 720));
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        address = image.constBits();
        EXPECT_TRUE(mappingStartsAt(address));
        // Filled while there is one owner; after the copy, writing would detach the image into
        // other memory.
        image.fill(Qt::red);
        const QImage copy = image;
        image = QImage();
        // A copy keeps the pixels.
        EXPECT_TRUE(mappingStartsAt(address));
        EXPECT_EQ(copy.pixel(1279, 719), qRgb(255, 0, 0));
    }
    EXPECT_FALSE(mappingStartsAt(address));

    // Small pictures come from the heap; empty ones are none.
    const QImage small = MappedImage::create(QSize(100, 100), QImage::Format_RGB32);
    // These take 100 x 100 x 4 = 40,000 bytes, while the 700 x 500 pictures of the next test take
    // 1,400,000 and must have a mapping.
    EXPECT_EQ(small.size(), QSize(100, 100));
    EXPECT_FALSE(mappingStartsAt(small.constBits()));
    EXPECT_TRUE(MappedImage::create(QSize(0, 10), QImage::Format_RGB32).isNull());
}

TEST(MappedImage, PicturesAreDecodedIntoTheirMappingWithThePixelsAReaderGives)
{
    const QImage original = gradient(QSize(700, 500));
    QImage withAlpha = original.convertToFormat(QImage::Format_ARGB32);
    // One translucent pixel makes lost or altered alpha visible in the comparison.
    withAlpha.setPixel(3, 4, qRgba(10, 20, 30, 40));
    const struct {
        const char *format;
        QImage image;
    } cases[] = {{"png", original}, {"png", withAlpha}, {"jpg", original}};
    for (const auto &c : cases) {
        const QByteArray bytes = encoded(c.image, c.format);
        QBuffer expectedSource;
        expectedSource.setData(bytes);
        // Decoded from the same bytes and not taken from the original, because JPEG loses detail.
        const QImage expected = QImageReader(&expectedSource).read();
        ASSERT_FALSE(expected.isNull()) << c.format;

        QBuffer source;
        source.setData(bytes);
        QImageReader reader(&source);
        const QImage decoded = MappedImage::read(reader);
        EXPECT_EQ(decoded, expected) << c.format;
        EXPECT_TRUE(mappingStartsAt(decoded.constBits())) << c.format;
    }

    // A picture read at another size than its own, and bytes that are no
    // picture.
    QBuffer source;
    source.setData(encoded(original, "png"));
    QImageReader scaled(&source);
    // The result must follow the size set on the reader, not the 700 x 500 of the file.
    scaled.setScaledSize(QSize(70, 50));
    EXPECT_EQ(MappedImage::read(scaled).size(), QSize(70, 50));
    QBuffer junk;
    junk.setData(QByteArray(4096, 'x'));
    QImageReader broken(&junk);
    EXPECT_TRUE(MappedImage::read(broken).isNull());
}
