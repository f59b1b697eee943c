/*
 * Generates PDF, JPEG and AVI samples with a known colour in the middle, and measures that colour
 * in an encoded image. The JPEG and AVI writers encode in memory and pass the bytes to one shared
 * file writer, while the PDF writer draws straight to its path. Each file-writing path creates the
 * parent folder first. The drawn block and the measured area are both centred, so a test can
 * compare the ink it chose with the average it reads back.
 */
#include "support/thumbnail_fixtures.h"

#include "server/demo_media.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace ThumbnailFixtures {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed assertion leaves only this function, so the caller carries on after it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void writePdf(const QString &path, const QSizeF &points, const QColor &ink, const QString &text, int pages)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(points, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        // The writer already starts on a first page, so a new one is begun only from the second
        // round on.
        if (page > 0)
            writer.newPage();
        const qreal side = std::min(points.width(), points.height()) / 4;
        painter.fillRect(QRectF(points.width() / 2 - side / 2, points.height() / 2 - side / 2, side, side), ink);
        if (!text.isEmpty()) {
            painter.setPen(Qt::black);
            QFont font = painter.font();
            // The text scales with the shorter side but stays at 12 or more: 300 points give 25,
            // while 100 would give 8 and is raised to 12.
            font.setPixelSize(int(std::max<qreal>(12, std::min(points.width(), points.height()) / 12)));
            painter.setFont(font);
            const qreal margin = points.width() / 12;
            painter.drawText(QRectF(margin, margin, points.width() - 2 * margin, points.height() / 3),
                             Qt::TextWordWrap, text);
        }
    }
    painter.end();
}

namespace {
QByteArray exifOrientation(int orientation)
{
    // APP1 "Exif", big-endian TIFF header, one IFD with one SHORT entry.
    QByteArray tiff;
    tiff += QByteArray("MM\x00\x2a", 4);
    tiff += QByteArray("\x00\x00\x00\x08", 4);
    tiff += QByteArray("\x00\x01", 2);                  // one entry
    tiff += QByteArray("\x01\x12\x00\x03", 4);          // Orientation, SHORT
    tiff += QByteArray("\x00\x00\x00\x01", 4);          // count 1
    // A SHORT fills the first two bytes of the four-byte value field, high byte first; the two
    // zero bytes after it are padding.
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray("\x00\x00", 2);
    tiff += QByteArray("\x00\x00\x00\x00", 4);          // no next IFD
    QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    // The segment length counts its own two bytes but not the marker: 6 bytes of Exif header and
    // 26 of TIFF make 32, so 34 is stored.
    const int length = int(payload.size()) + 2;
    segment += char((length >> 8) & 0xff);
    segment += char(length & 0xff);
    segment += payload;
    return segment;
}
} // namespace

QByteArray jpegBytes(const QSize &size, const QColor &ink, int orientation, int quality)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient ramp(0, 0, size.width(), size.height());
    ramp.setColorAt(0, QColor(30, 90, 160));
    ramp.setColorAt(1, QColor(240, 220, 120));
    painter.fillRect(image.rect(), ramp);
    painter.fillRect(QRect(size.width() / 4, size.height() / 4, size.width() / 2, size.height() / 2), ink);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    // Offset 2 is just behind the start-of-image marker. The pixels stay unrotated; only the tag
    // asks for a turn, and 0 adds no tag.
    if (orientation > 0)
        bytes.insert(2, exifOrientation(orientation));
    return bytes;
}

void writeJpeg(const QString &path, const QSize &size, const QColor &ink, int orientation)
{
    writeBytes(path, jpegBytes(size, ink, orientation));
}

void writeMjpegAvi(const QString &path, const QSize &size, const QColor &colour, int frames)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    writeBytes(path, DemoMedia::mjpegAvi(size.width(), size.height(), QList<QByteArray>(frames, jpeg), 10));
}

QColor centreColour(const QByteArray &jpeg)
{
    const QImage image = QImage::fromData(jpeg);
    if (image.isNull())
        return {};
    // Samples the middle quarter of each side, well inside the JPEG block: at 80 by 40 the ink
    // spans x 20 to 59, the sample 30 to 49. The minimum of one pixel keeps the divisor above zero
    // for tiny images.
    const QRect centre(image.width() * 3 / 8, image.height() * 3 / 8, std::max(1, image.width() / 4),
                       std::max(1, image.height() / 4));
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = centre.top(); y <= centre.bottom(); ++y)
        for (int x = centre.left(); x <= centre.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
            ++n;
        }
    return QColor(int(r / n), int(g / n), int(b / n));
}

} // namespace ThumbnailFixtures
