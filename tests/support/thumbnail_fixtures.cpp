#include "support/thumbnail_fixtures.h"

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
#include <QtEndian>

namespace ThumbnailFixtures {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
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
        if (page > 0)
            writer.newPage();
        const qreal side = std::min(points.width(), points.height()) / 4;
        painter.fillRect(QRectF(points.width() / 2 - side / 2, points.height() / 2 - side / 2, side, side), ink);
        if (!text.isEmpty()) {
            painter.setPen(Qt::black);
            QFont font = painter.font();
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
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray("\x00\x00", 2);
    tiff += QByteArray("\x00\x00\x00\x00", 4);          // no next IFD
    QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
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
    if (orientation > 0)
        bytes.insert(2, exifOrientation(orientation));
    return bytes;
}

void writeJpeg(const QString &path, const QSize &size, const QColor &ink, int orientation)
{
    writeBytes(path, jpegBytes(size, ink, orientation));
}

namespace {
void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}
void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}
QByteArray chunk(const char *fourcc, const QByteArray &data)
{
    QByteArray out(fourcc, 4);
    put32(out, quint32(data.size()));
    out += data;
    if (data.size() % 2)
        out += char(0);
    return out;
}
QByteArray list(const char *type, const QByteArray &data)
{
    return chunk("LIST", QByteArray(type, 4) + data);
}
} // namespace

void writeMjpegAvi(const QString &path, const QSize &size, const QColor &colour, int frames)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    const quint32 w = quint32(size.width());
    const quint32 h = quint32(size.height());

    QByteArray avih;
    put32(avih, 100000);                 // microseconds per frame
    put32(avih, quint32(jpeg.size() * 10));
    put32(avih, 0);
    put32(avih, 0x10);                   // has an index
    put32(avih, quint32(frames));
    put32(avih, 0);
    put32(avih, 1);                      // one stream
    put32(avih, quint32(jpeg.size() + 8));
    put32(avih, w);
    put32(avih, h);
    for (int i = 0; i < 4; ++i)
        put32(avih, 0);

    QByteArray strh("vidsMJPG", 8);
    put32(strh, 0);
    put16(strh, 0);
    put16(strh, 0);
    put32(strh, 0);
    put32(strh, 1);                      // scale
    put32(strh, 10);                     // rate: 10 frames a second
    put32(strh, 0);
    put32(strh, quint32(frames));
    put32(strh, quint32(jpeg.size() + 8));
    put32(strh, 0xffffffff);
    put32(strh, 0);
    put16(strh, 0);
    put16(strh, 0);
    put16(strh, quint16(w));
    put16(strh, quint16(h));

    QByteArray strf;
    put32(strf, 40);
    put32(strf, w);
    put32(strf, h);
    put16(strf, 1);
    put16(strf, 24);
    strf += QByteArray("MJPG", 4);
    put32(strf, w * h * 3);
    for (int i = 0; i < 4; ++i)
        put32(strf, 0);

    const QByteArray hdrl = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    QByteArray movi;
    QByteArray idx1;
    for (int i = 0; i < frames; ++i) {
        const quint32 offset = quint32(4 + movi.size());
        movi += chunk("00dc", jpeg);
        idx1 += QByteArray("00dc", 4);
        put32(idx1, 0x10);
        put32(idx1, offset);
        put32(idx1, quint32(jpeg.size()));
    }
    const QByteArray body = QByteArray("AVI ", 4) + hdrl + list("movi", movi) + chunk("idx1", idx1);
    writeBytes(path, chunk("RIFF", body));
}

QColor centreColour(const QByteArray &jpeg)
{
    const QImage image = QImage::fromData(jpeg);
    if (image.isNull())
        return {};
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
