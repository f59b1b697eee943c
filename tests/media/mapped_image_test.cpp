#include "media/mapped_image.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

#include <zlib.h>

namespace {

// The range ("start-end") of the mapping of the process that starts exactly
// at `address`, or nothing (a heap block never starts one: its pixels follow
// the block's header).
QByteArray mappingAt(const void *address)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray start = QByteArray::number(quintptr(address), 16);
    for (const QByteArray &line : maps.readAll().split('\n'))
        if (line.startsWith(start + '-'))
            return line.left(line.indexOf(' '));
    return QByteArray();
}

bool mappingStartsAt(const void *address)
{
    return !mappingAt(address).isEmpty();
}

// Whether the bytes [address, address + bytes) lie inside one mapping of the
// process. The kernel may merge a fresh anonymous mapping with a neighbour of
// the same kind, so a picture's mapping need not start a line of its own.
bool mapped(const void *address, qsizetype bytes)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const quintptr from = quintptr(address);
    const quintptr to = from + quintptr(bytes);
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        if (dash <= 0 || space <= dash)
            continue;
        bool ok = false;
        const quintptr lo = line.left(dash).toULongLong(&ok, 16);
        const quintptr hi = line.mid(dash + 1, space - dash - 1).toULongLong(&ok, 16);
        if (ok && lo <= from && to <= hi)
            return true;
    }
    return false;
}

QImage gradient(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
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
    const void *address = nullptr;
    qsizetype bytes = 0;
    {
        QImage image = MappedImage::create(QSize(1280, 720), QImage::Format_RGB32);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(1280, 720));
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        address = image.constBits();
        bytes = image.sizeInBytes();
        EXPECT_TRUE(mapped(address, bytes));
        image.fill(Qt::red);
        const QImage copy = image;
        image = QImage();
        // A copy keeps the pixels.
        EXPECT_TRUE(mapped(address, bytes));
        EXPECT_EQ(copy.pixel(1279, 719), qRgb(255, 0, 0));
    }
    // The last copy took the mapping with it.
    EXPECT_FALSE(mapped(address, bytes));

    // Small pictures come from the heap; empty ones are none.
    const QImage small = MappedImage::create(QSize(100, 100), QImage::Format_RGB32);
    EXPECT_EQ(small.size(), QSize(100, 100));
    EXPECT_FALSE(mappingStartsAt(small.constBits()));
    EXPECT_TRUE(MappedImage::create(QSize(0, 10), QImage::Format_RGB32).isNull());
}

TEST(MappedImage, PicturesAreDecodedIntoTheirMappingWithThePixelsAReaderGives)
{
    const QImage original = gradient(QSize(700, 500));
    QImage withAlpha = original.convertToFormat(QImage::Format_ARGB32);
    withAlpha.setPixel(3, 4, qRgba(10, 20, 30, 40));
    const struct {
        const char *format;
        QImage image;
    } cases[] = {{"png", original}, {"png", withAlpha}, {"jpg", original}};
    for (const auto &c : cases) {
        const QByteArray bytes = encoded(c.image, c.format);
        QBuffer expectedSource;
        expectedSource.setData(bytes);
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
    scaled.setScaledSize(QSize(70, 50));
    EXPECT_EQ(MappedImage::read(scaled).size(), QSize(70, 50));
    QBuffer junk;
    junk.setData(QByteArray(4096, 'x'));
    QImageReader broken(&junk);
    EXPECT_TRUE(MappedImage::read(broken).isNull());
}

namespace {
// The reader's allocation limit for the duration of a test.
struct AllocationLimit {
    explicit AllocationLimit(int mib) : before(QImageReader::allocationLimit()) { QImageReader::setAllocationLimit(mib); }
    ~AllocationLimit() { QImageReader::setAllocationLimit(before); }
    int before;
};
} // namespace

TEST(MappedImage, APictureOverTheReadersAllocationLimitIsRefusedAsTheReaderWould)
{
    // 1000 x 1000 pixels of 32 bits: about 4 MiB, over a limit of 1 MiB.
    const QByteArray bytes = encoded(gradient(QSize(1000, 1000)), "png");
    const AllocationLimit limit(1);
    QBuffer plainSource;
    plainSource.setData(bytes);
    ASSERT_TRUE(QImageReader(&plainSource).read().isNull());
    QBuffer source;
    source.setData(bytes);
    QImageReader reader(&source);
    EXPECT_TRUE(MappedImage::read(reader).isNull());

    // Read at a size the decoder makes itself, within the limit.
    QBuffer jpeg;
    jpeg.setData(encoded(gradient(QSize(1000, 1000)), "jpg"));
    QImageReader scaled(&jpeg);
    scaled.setScaledSize(QSize(250, 250));
    EXPECT_EQ(MappedImage::read(scaled).size(), QSize(250, 250));
}

namespace {

QString writePictureFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return path;
}

QString savePicture(const QTemporaryDir &dir, const QString &name, QSize size,
             QImageIOHandler::Transformation turn = QImageIOHandler::TransformationNone)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x30, 0x80, 0xc0));
    QPainter(&image).fillRect(QRect(QPoint(0, 0), size / 2), Qt::yellow);
    const QString path = dir.filePath(name);
    QImageWriter writer(path);
    writer.setTransformation(turn);
    EXPECT_TRUE(writer.write(image)) << qPrintable(writer.errorString());
    return path;
}

QByteArray svgDrawing(int side)
{
    const QByteArray n = QByteArray::number(side);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + n + "\" height=\"" + n + "\"><rect width=\"" + n
        + "\" height=\"" + n + "\" fill=\"#3080c0\"/><circle cx=\"" + QByteArray::number(side / 2) + "\" cy=\""
        + QByteArray::number(side / 2) + "\" r=\"" + QByteArray::number(side / 3) + "\" fill=\"yellow\"/></svg>";
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    char length[4];
    qToBigEndian(quint32(data.size()), length);
    const QByteArray body = type + data;
    char crc[4];
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))), crc);
    return QByteArray(length, 4) + body + QByteArray(crc, 4);
}

// A PNG whose header claims w x h pixels, followed by far too little
// picture data.
QByteArray pngClaiming(quint32 w, quint32 h)
{
    char dims[8];
    qToBigEndian(w, dims);
    qToBigEndian(h, dims + 4);
    const QByteArray ihdr = QByteArray(dims, 8) + QByteArray("\x08\x06\x00\x00\x00", 5);
    // A little picture data, so that the header reads to its end.
    const QByteArray data = qCompress(QByteArray(64, '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", data)
        + pngChunk("IEND", QByteArray());
}

} // namespace

TEST(DisplayPicture, DecodesNoLargerThanTheBoxAndNeverEnlarges)
{
    using O = DisplayPicture::Outcome;
    QTemporaryDir dir;
    const struct {
        QString path;
        QSize box;
        QSize own;
        QSize decoded;
    } cases[] = {
        // Scaled as it is decoded: a 14000 x 14000 drawing costs the box.
        {writePictureFile(dir, QStringLiteral("huge.svg"), svgDrawing(14000)), {800, 600}, {14000, 14000}, {600, 600}},
        {savePicture(dir, QStringLiteral("photo.jpg"), {1600, 1200}), {400, 400}, {1600, 1200}, {400, 300}},
        // Turned by its orientation tag: the upright picture fits the box.
        {savePicture(dir, QStringLiteral("turned.jpg"), {400, 200}, QImageIOHandler::TransformationRotate90), {100, 100},
         {200, 400}, {50, 100}},
        // Decoded whole, then scaled down.
        {savePicture(dir, QStringLiteral("wide.png"), {1000, 500}), {400, 400}, {1000, 500}, {400, 200}},
        {savePicture(dir, QStringLiteral("small.png"), {100, 50}), {800, 600}, {100, 50}, {100, 50}},
    };
    for (const auto &c : cases) {
        const DisplayPicture::Picture picture = DisplayPicture::decode(c.path, c.box);
        EXPECT_EQ(picture.outcome, O::Shown) << qPrintable(c.path);
        EXPECT_EQ(picture.size, c.own) << qPrintable(c.path);
        EXPECT_EQ(picture.image.size(), c.decoded) << qPrintable(c.path);
    }
    // The turned picture is upright: its yellow quarter, top-left as
    // stored, is top-right once turned a quarter clockwise.
    const QImage turned = DisplayPicture::decode(dir.filePath(QStringLiteral("turned.jpg")), {100, 100}).image;
    EXPECT_GT(qRed(turned.pixel(40, 10)), 200);
    EXPECT_LT(qRed(turned.pixel(10, 90)), 100);
}

TEST(DisplayPicture, APictureDecodedWholeOverTheCapIsRefusedWithItsSize)
{
    using O = DisplayPicture::Outcome;
    QTemporaryDir dir;
    // 14000 x 14000 of 32 bits is about 750 MiB: no box makes a decoder
    // without scaling hold less.
    const DisplayPicture::Picture huge =
        DisplayPicture::decode(writePictureFile(dir, QStringLiteral("huge.png"), pngClaiming(14000, 14000)), {800, 600});
    EXPECT_EQ(huge.outcome, O::TooLarge);
    EXPECT_EQ(huge.size, QSize(14000, 14000));
    EXPECT_TRUE(huge.image.isNull());

    // Under the cap it is decoded (here: its data is cut short, so it is
    // not shown, but not refused for its size).
    const qint64 side = 4000; // 4000 x 4000 x 4 = 61 MiB
    ASSERT_LT(side * side * 4, DisplayPicture::capBytes());
    const DisplayPicture::Picture cut =
        DisplayPicture::decode(writePictureFile(dir, QStringLiteral("cut.png"), pngClaiming(side, side)), {800, 600});
    EXPECT_NE(cut.outcome, O::TooLarge);
    EXPECT_EQ(cut.size, QSize(side, side));
    EXPECT_EQ(DisplayPicture::decode(writePictureFile(dir, QStringLiteral("junk.png"), "no picture"), {800, 600}).outcome,
              O::Unreadable);
    EXPECT_EQ(DisplayPicture::decode(dir.filePath(QStringLiteral("missing.png")), {800, 600}).outcome, O::Unreadable);
}

TEST(DisplayPicture, ACoverFillsItsBoxExactlyCroppedAboutTheMiddle)
{
    using O = DisplayPicture::Outcome;
    using F = DisplayPicture::Fit;
    QTemporaryDir dir;
    const struct {
        QString path;
        QSize box;
        QSize own;
    } cases[] = {
        // Scaled as it is decoded, then cropped to the box.
        {writePictureFile(dir, QStringLiteral("huge.svg"), svgDrawing(14000)), {800, 600}, {14000, 14000}},
        {savePicture(dir, QStringLiteral("photo.jpg"), {1600, 1200}), {400, 400}, {1600, 1200}},
        {savePicture(dir, QStringLiteral("turned.jpg"), {400, 200}, QImageIOHandler::TransformationRotate90), {100, 100},
         {200, 400}},
        // Decoded whole; a small one is enlarged to cover the box.
        {savePicture(dir, QStringLiteral("wide.png"), {1000, 500}), {400, 400}, {1000, 500}},
        {savePicture(dir, QStringLiteral("small.png"), {100, 50}), {400, 400}, {100, 50}},
        // Long and thin: covering the box at its proportions would be an
        // image of 400000 x 200 pixels; cropped first, it never is.
        {savePicture(dir, QStringLiteral("thin.png"), {4000, 2}), {200, 200}, {4000, 2}},
    };
    for (const auto &c : cases) {
        const DisplayPicture::Picture picture = DisplayPicture::decode(c.path, c.box, F::Cover);
        EXPECT_EQ(picture.outcome, O::Shown) << qPrintable(c.path);
        EXPECT_EQ(picture.size, c.own) << qPrintable(c.path);
        EXPECT_EQ(picture.image.size(), c.box) << qPrintable(c.path);
    }
    // The middle of the photo: its 1200 x 1200 centre scaled by a third, so
    // the yellow top-left quarter (800 x 600) ends at 200 x 200.
    const QImage photo = DisplayPicture::decode(dir.filePath(QStringLiteral("photo.jpg")), {400, 400}, F::Cover).image;
    EXPECT_GT(qRed(photo.pixel(100, 100)), 200);
    EXPECT_LT(qRed(photo.pixel(300, 300)), 100);
    EXPECT_LT(qRed(photo.pixel(250, 100)), 100);

    // The cap holds for covers as for the viewer; an empty box is no cover.
    const DisplayPicture::Picture huge = DisplayPicture::decode(
        writePictureFile(dir, QStringLiteral("claims.png"), pngClaiming(14000, 14000)), {200, 150}, F::Cover);
    EXPECT_EQ(huge.outcome, O::TooLarge);
    EXPECT_EQ(huge.size, QSize(14000, 14000));
    EXPECT_EQ(DisplayPicture::decode(dir.filePath(QStringLiteral("wide.png")), {0, 0}, F::Cover).outcome,
              O::Unreadable);
}
