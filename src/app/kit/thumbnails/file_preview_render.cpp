/*
 * Draws the beginning of a text or page into a square picture and stores it as a PNG. digestOf()
 * and storedPicture() yield a target name that depends on the content, and renderInto() draws that
 * target unless its file exists. Threads share one set of targets being drawn, so a second request
 * for the same one waits while other targets proceed. Office pages take the same path as web
 * pages, with a larger read limit.
 */
#include "app/kit/thumbnails/file_preview_render.h"
#include "base/workers/md5_queue_manager.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QWaitCondition>
#include <QPainter>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include <atomic>

namespace {

std::atomic<int> renders{0};

// A page as the rich-text engine reads it, allowed nothing but pictures
// written into the page itself: no file of the machine, no address.
class SandboxedDocument : public QTextDocument {
protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        // Refused here without calling the base class, whose version reads local files.
        if (type != QTextDocument::ImageResource || name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
            return QVariant();
        // Drops the five characters of "data:", so "data:image/png;base64,AAAA" splits at the
        // comma into the header "image/png;base64" and the payload "AAAA".
        const QString data = name.toString(QUrl::FullyEncoded).mid(5);
        const qsizetype comma = data.indexOf(QLatin1Char(','));
        if (comma < 0)
            return QVariant();
        const QString header = data.left(comma);
        const QByteArray payload = data.mid(comma + 1).toLatin1();
        const QByteArray bytes = header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)
            ? QByteArray::fromBase64(QByteArray::fromPercentEncoding(payload))
            : QByteArray::fromPercentEncoding(payload);
        QImage image;
        if (!image.loadFromData(bytes))
            return QVariant();
        return QVariant::fromValue(image);
    }
};

QImage paint(QTextDocument &document)
{
    const int side = FilePreviewRender::side;
    document.setDocumentMargin(12);
    // Lines wrap at the picture's width; what runs below its 320 pixels is cut off.
    document.setTextWidth(side);
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    document.drawContents(&painter, QRectF(0, 0, side, side));
    painter.end();
    ++renders;
    return image;
}

QFont previewFont()
{
    QFont font;
    font.setPixelSize(12);
    return font;
}

} // namespace

QImage FilePreviewRender::renderText(const QByteArray &bytes)
{
    QTextDocument document;
    document.setDefaultFont(previewFont());
    // Only the beginning is seen at the size of a tile.
    document.setPlainText(QString::fromUtf8(bytes.left(8 * 1024)));
    return paint(document);
}

QImage FilePreviewRender::renderHtml(const QByteArray &bytes)
{
    SandboxedDocument document;
    document.setDefaultFont(previewFont());
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    // A page can name a charset the decoder does not support; its bytes are then read as UTF-8.
    const QString html = decoder.isValid() ? QString(decoder.decode(bytes)) : QString::fromUtf8(bytes);
    document.setHtml(html);
    return paint(document);
}

QString FilePreviewRender::storedPicture(const QString &folder, const QString &digest, Kind kind)
{
    // The kind is part of the name because the same bytes look different drawn as text and as a
    // page.
    const char *name = kind == Kind::text ? ".text.png" : kind == Kind::html ? ".html.png" : ".office.png";
    return folder + QLatin1Char('/') + digest + QLatin1String(name);
}

std::optional<QString> FilePreviewRender::digestOf(const QString &path)
{
    try {
        return MD5QueueManager::_computeMD5Chunk(path);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool FilePreviewRender::renderInto(const QString &source, Kind kind, const QString &target)
{
    // One content is drawn once: a second request for it waits for the
    // first and then finds its picture.
    static QMutex mutex;
    static QWaitCondition finished;
    static QSet<QString> drawing;
    QMutexLocker lock(&mutex);
    // wakeAll() wakes the waiters of every target, so each one checks again whether its own is
    // still being drawn.
    while (drawing.contains(target))
        finished.wait(&mutex);
    // Checked after the wait and under the lock, so it finds a picture from an earlier run as well
    // as one just finished. If the first drawing failed there is no file, and this caller tries
    // itself.
    if (QFileInfo(target).isFile())
        return true;
    drawing.insert(target);
    // Drawing runs unlocked so that other contents can be drawn at the same time; the entry in the
    // set keeps this target reserved.
    lock.unlock();
    const bool done = draw(source, kind, target);
    lock.relock();
    drawing.remove(target);
    finished.wakeAll();
    return done;
}

bool FilePreviewRender::draw(const QString &source, Kind kind, const QString &target)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(kind == Kind::office ? maxPage : maxRead);
    const QImage image = kind == Kind::text ? renderText(bytes) : renderHtml(bytes);
    // Written whole or not at all: a half-written picture would be found
    // by its name and shown.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG"))
        return false;
    // Only the commit puts the file under its final name; the early return above leaves the target
    // as it was.
    return out.commit();
}

int FilePreviewRender::renderCount() { return renders.load(); }
