/*
 * Builds small media and document files in memory and returns each as a byte array. Pictures are
 * painted on a QImage and then compressed by `encode`. The WAV and AVI writers assemble their
 * bytes by hand as nested RIFF chunks, so an inner chunk has to be complete before the outer one
 * can state its size. The PDF comes from QPdfWriter and the Word document from QuaZip, and both
 * have to be finished before their buffer holds a whole file. The functions share no state.
 */
#include "server/demo_media.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QtEndian>

#include <quazip.h>
#include <quazipfile.h>

#include <cmath>

namespace {

// The gradient runs corner to corner, from the colour lightened to the colour darkened. The
// caption is a tenth of the height but at least 12 pixels: a height of 360 gives 36, a height of
// 100 gives 12.
QImage drawing(int width, int height, const QColor &colour, const QString &caption)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, colour.lighter(150));
    gradient.setColorAt(1, colour.darker(150));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(qMax(12, height / 10));
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, caption);
    painter.end();
    return image;
}

// A quality of -1 leaves the choice to Qt's image writer, as the PNG callers do.
QByteArray encode(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// The lowest byte goes first whatever the host's byte order: 22050, which is 0x5622, becomes 22 56
// 00 00.
void putLe32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void putLe16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

// A RIFF chunk: four-character code, little-endian size, data, padding to
// an even length.
QByteArray chunk(const char *fourcc, const QByteArray &data)
{
    // Exactly four characters are copied, so `fourcc` must hold at least four; "fmt " needs its
    // trailing space.
    QByteArray out(fourcc, 4);
    // The size leaves out the eight header bytes and the padding: five bytes of data take 14 bytes
    // here and state a size of 5.
    putLe32(out, quint32(data.size()));
    out += data;
    if (data.size() % 2)
        out.append('\0');
    return out;
}

// A LIST is a chunk whose data begins with a four-character type, so its size counts those too: 20
// bytes of content give a size of 24.
QByteArray list(const char *type, const QByteArray &data) { return chunk("LIST", QByteArray(type, 4) + data); }

} // namespace

namespace DemoMedia {

// Text is not carried over to another page, so each entry has to fit its rectangle. An empty list
// still gives one blank page, because the painter starts on a first page by itself.
QByteArray pdf(const QString &title, const QStringList &pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("folvanex-server demo"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Positions below count in these dots: at 96 to the inch, the margin of 60 is 0.625 inch. This
    // comes before the painter starts, as `page` is read from its viewport.
    writer.setResolution(96);
    QPainter painter(&writer);
    const QRect page = painter.viewport();
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        // The painter keeps the font of the step before, so size and weight are both set again for
        // each heading and each body.
        QFont heading = painter.font();
        heading.setPixelSize(28);
        heading.setBold(true);
        painter.setFont(heading);
        painter.setPen(QColor(0x1f, 0x4e, 0x79));
        painter.drawText(QRect(60, 60, page.width() - 120, 60), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("%1 (%2/%3)").arg(title).arg(i + 1).arg(pages.size()));
        QFont body = painter.font();
        body.setPixelSize(16);
        body.setBold(false);
        painter.setFont(body);
        painter.setPen(Qt::black);
        painter.drawText(QRect(60, 140, page.width() - 120, page.height() - 200), Qt::AlignLeft | Qt::TextWordWrap,
                         pages[i]);
    }
    // Ending the painter completes the PDF in the buffer, so it has to happen before `bytes` is
    // returned.
    painter.end();
    return bytes;
}

QByteArray picture(int width, int height, const QColor &colour, const QString &caption)
{
    return encode(drawing(width, height, colour, caption), "PNG");
}

// Each layer covers the one before, so the order of drawing matters: the streets cross over the
// river, and the spots lie on top of both.
QByteArray townMap(int width, int height, const std::vector<std::pair<QString, QPointF>> &places)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0xEE, 0xEA, 0xE0));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A river across the lower part.
    QPainterPath river;
    river.moveTo(0, height * 0.72);
    river.cubicTo(width * 0.3, height * 0.6, width * 0.6, height * 0.9, width, height * 0.75);
    p.setPen(QPen(QColor(0xA9, 0xD3, 0xE0), height * 0.08, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(river);
    // Parks and blocks between the streets.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 3; ++j) {
            // At 800 by 600 the first block spans 24 to 160 across and the second starts at 180,
            // which leaves 20 pixels for a street.
            const QRectF block(width * (0.03 + i * 0.195), height * (0.05 + j * 0.2), width * 0.17, height * 0.16);
            // Parks fall on diagonals, five of the fifteen blocks: column 0 row 0, columns 1, 2
            // and 3 with rows 2, 1 and 0, and column 4 row 2.
            p.setBrush((i + j) % 3 == 0 ? QColor(0xC8, 0xE0, 0xB4) : QColor(0xDA, 0xD2, 0xC4));
            p.drawRoundedRect(block, 6, 6);
        }
    p.setPen(QPen(Qt::white, 8));
    // The offset of 0.015 puts the street in the gap between two columns: at 800 wide the first is
    // drawn at 168, between 160 and 180.
    for (int i = 1; i < 5; ++i)
        p.drawLine(QPointF(width * (0.015 + i * 0.195), 0), QPointF(width * (0.015 + i * 0.195), height));
    for (int j = 1; j < 4; ++j)
        p.drawLine(QPointF(0, height * (0.035 + j * 0.2)), QPointF(width, height * (0.035 + j * 0.2)));
    QFont font = p.font();
    font.setPixelSize(std::max(12, height / 30));
    font.setBold(true);
    p.setFont(font);
    for (const auto &[name, at] : places) {
        const QPointF centre(at.x() * width, at.y() * height);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xD3, 0x2F, 0x2F));
        p.drawEllipse(centre, 9, 9);
        p.setPen(QColor(0x33, 0x33, 0x33));
        // The label starts 12 pixels below the centre to clear the spot's radius of 9.
        p.drawText(QRectF(centre.x() - 150, centre.y() + 12, 300, font.pixelSize() * 1.6), Qt::AlignHCenter, name);
    }
    p.end();
    return encode(image, "PNG");
}

QByteArray jpeg(int width, int height, const QColor &colour, const QString &caption)
{
    return encode(drawing(width, height, colour, caption), "JPG", 85);
}

// One second gives 44100 bytes of samples and a file of 44144. Zero seconds skips the loop, and
// with it the division by `seconds`, and leaves an empty data chunk.
QByteArray wav(double seconds)
{
    const int rate = 22050;
    const int samples = int(seconds * rate);
    QByteArray data;
    data.reserve(samples * 2);
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        // This is multiplied by `t` once more in the sine, so the pitch heard climbs twice as fast
        // as the value here: from 440 Hz to 880 Hz at the end.
        const double frequency = 440.0 + 220.0 * t / seconds;
        // A short fade at both ends keeps the start and end free of clicks.
        const double envelope = qMin(1.0, qMin(t, seconds - t) * 20.0);
        // The conversion goes through qint16 because turning a negative floating-point value
        // straight into an unsigned type is undefined. The peak of 12000 stays well below the
        // 16-bit limit of 32767.
        putLe16(data, quint16(qint16(std::sin(2 * M_PI * frequency * t) * 12000 * envelope)));
    }
    QByteArray format;
    putLe16(format, 1); // PCM
    putLe16(format, 1); // mono
    putLe32(format, rate);
    putLe32(format, rate * 2); // bytes per second
    putLe16(format, 2); // block align
    putLe16(format, 16); // bits per sample
    return chunk("RIFF", QByteArray("WAVE") + chunk("fmt ", format) + chunk("data", data));
}

QByteArray avi(int width, int height, int frames, int fps)
{
    QList<QByteArray> jpegs;
    for (int i = 0; i < frames; ++i) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(0x20, 0x30, 0x50));
        QPainter painter(&image);
        // The bar travels from the left edge until it touches the right one: at 320 wide with five
        // frames, x is 0, 64, 128, 192 and 256, and the bar is 64 wide. The qMax avoids dividing
        // by zero for a single frame.
        const int x = (width - width / 5) * i / qMax(1, frames - 1);
        painter.fillRect(QRect(x, height / 3, width / 5, height / 3), QColor(0xf0, 0xa0, 0x30));
        painter.setPen(Qt::white);
        painter.drawText(image.rect().adjusted(4, 4, -4, -4), Qt::AlignBottom | Qt::AlignRight,
                         QStringLiteral("%1").arg(i + 1));
        painter.end();
        jpegs << encode(image, "JPG", 80);
    }

    return mjpegAvi(width, height, jpegs, fps);
}

// The JPEGs are not decoded, so `width` and `height` must be their real size; they only go into
// the headers. `fps` must not be zero, as the frame time is divided by it.
QByteArray mjpegAvi(int width, int height, const QList<QByteArray> &jpegs, int fps)
{
    const int frames = int(jpegs.size());
    quint32 largest = 0;
    for (const QByteArray &frame : jpegs)
        largest = qMax<quint32>(largest, quint32(frame.size()));

    QByteArray avih;
    // Whole microseconds, the remainder dropped: 30 frames per second gives 33333. The stream
    // header holds the exact rate, as rate over scale.
    putLe32(avih, quint32(1000000 / fps)); // microseconds per frame
    putLe32(avih, largest * quint32(fps)); // max bytes per second
    putLe32(avih, 0); // padding granularity
    putLe32(avih, 0x10); // AVIF_HASINDEX
    putLe32(avih, quint32(frames));
    putLe32(avih, 0); // initial frames
    putLe32(avih, 1); // streams
    putLe32(avih, largest); // suggested buffer size
    putLe32(avih, quint32(width));
    putLe32(avih, quint32(height));
    for (int i = 0; i < 4; ++i)
        putLe32(avih, 0);

    QByteArray strh("vidsMJPG", 8);
    putLe32(strh, 0); // flags
    putLe16(strh, 0); // priority
    putLe16(strh, 0); // language
    putLe32(strh, 0); // initial frames
    putLe32(strh, 1); // scale
    putLe32(strh, quint32(fps)); // rate
    putLe32(strh, 0); // start
    putLe32(strh, quint32(frames)); // length
    putLe32(strh, largest); // suggested buffer size
    putLe32(strh, 0xFFFFFFFF); // quality
    putLe32(strh, 0); // sample size
    putLe16(strh, 0);
    putLe16(strh, 0);
    putLe16(strh, quint16(width));
    putLe16(strh, quint16(height));

    QByteArray strf; // BITMAPINFOHEADER
    putLe32(strf, 40);
    putLe32(strf, quint32(width));
    putLe32(strf, quint32(height));
    putLe16(strf, 1); // planes
    putLe16(strf, 24); // bits per pixel
    strf += QByteArray("MJPG", 4);
    // The size of one frame uncompressed, at three bytes per pixel.
    putLe32(strf, quint32(width * height * 3));
    for (int i = 0; i < 4; ++i)
        putLe32(strf, 0);

    const QByteArray hdrl = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    QByteArray movi;
    QByteArray index;
    quint32 offset = 4; // from the "movi" type code
    for (const QByteArray &frame : std::as_const(jpegs)) {
        const QByteArray data = chunk("00dc", frame);
        index += QByteArray("00dc", 4);
        putLe32(index, 0x10); // key frame
        putLe32(index, offset);
        putLe32(index, quint32(frame.size()));
        movi += data;
        // The offset moves by the whole chunk, header and padding included, while the index states
        // the bare frame size. A first frame of 1001 bytes is listed at 4 with size 1001, and the
        // next one starts at 4 + 1010 = 1014.
        offset += quint32(data.size());
    }
    return chunk("RIFF", QByteArray("AVI ") + hdrl + list("movi", movi) + chunk("idx1", index));
}

// Returns an empty array when the archive or one of its entries cannot be opened.
QByteArray docx(const QStringList &paragraphs)
{
    auto escape = [](const QString &text) { return text.toHtmlEscaped().toUtf8(); };
    QByteArray body;
    // Escaping keeps characters such as < and & from breaking the XML, and the preserve attribute
    // keeps spaces at the ends of a paragraph.
    for (const QString &paragraph : paragraphs)
        body += "<w:p><w:r><w:t xml:space=\"preserve\">" + escape(paragraph) + "</w:t></w:r></w:p>";
    // The relationship leads a reader to word/document.xml and the content types say what it is,
    // so that name must stay the same in all three places.
    const QList<QPair<QString, QByteArray>> parts = {
        {QStringLiteral("[Content_Types].xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/word/document.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
         "</Types>"},
        {QStringLiteral("_rels/.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"word/document.xml\"/></Relationships>"},
        {QStringLiteral("word/document.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
             + body + "</w:body></w:document>"},
    };
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdCreate))
        return {};
    for (const auto &[name, content] : parts) {
        QuaZipFile entry(&zip);
        if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
            return {};
        entry.write(content);
        entry.close();
    }
    // Closing writes the zip's central directory, without which the bytes are no readable archive.
    zip.close();
    return bytes;
}

} // namespace DemoMedia
