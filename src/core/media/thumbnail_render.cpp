/*
 * Turns PDF pages, pictures and videos into JPEG thumbnails that fit maxSide on both sides. Each
 * source is first brought to a QImage; a null image stands for failure and ends as nullopt. Pages
 * and pictures are encoded in memory, video frames through a temporary file. For video, the
 * calling thread sleeps on a FrameGrab while VLC's threads fill it through callbacks, so the
 * player has to be stopped before the FrameGrab goes out of scope.
 */
#include "media/thumbnail_render.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPdfDocument>
#include <QTemporaryFile>

#include <vlc/vlc.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

int ThumbnailRender::videoTimeoutMs = 10000;

QSizeF ThumbnailRender::fitPdfPage(const QSizeF &points)
{
    const qreal w = points.width();
    const qreal h = points.height();
    if (w <= maxSide && h <= maxSide)
        return points;
    // The longer side decides. An A4 page of 595 x 842 points gives s = 1.684 and about 353.3 x
    // 500; pdfFirstPage does the rounding.
    const qreal s = std::max(w / maxSide, h / maxSide);
    return QSizeF(w / s, h / s);
}

QSize ThumbnailRender::fitPicture(const QSize &pixels)
{
    const int w = pixels.width();
    const int h = pixels.height();
    if (w <= maxSide && h <= maxSide)
        return pixels;
    // 4000 x 3000 gives s = 8 and 500 x 375. The cast truncates, so 10000 x 10 would end at height
    // 0 without the floor of 1.
    const double s = std::max(double(w) / maxSide, double(h) / maxSide);
    return QSize(std::max(1, int(w / s)), std::max(1, int(h / s)));
}

std::optional<QByteArray> ThumbnailRender::encodeJpeg(const QImage &image, int quality)
{
    // Lets pdfThumbnail pass its page on unchecked, as pdfFirstPage reports its failures by a null
    // image.
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    // JPEG has no alpha: whatever is transparent must already sit on a
    // background, or it comes out black.
    const QImage opaque = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image;
    if (!writer.write(opaque))
        return std::nullopt;
    return bytes;
}

// ---------------------------------------------------------------- PDF

QImage ThumbnailRender::pdfFirstPage(const QString &path)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1)
        return {};
    const QSizeF points = document.pagePointSize(0);
    if (points.width() <= 0 || points.height() <= 0)
        return {};
    const QSizeF fitted = fitPdfPage(points);
    // One point becomes one pixel unless the page was shrunk. The floor of 1 matters for slivers:
    // 1 x 2000 points fits to 0.25 x 500, which rounds to width 0.
    const QSize pixels(std::max(1, qRound(fitted.width())), std::max(1, qRound(fitted.height())));
    // The renderer leaves everything the page does not paint transparent;
    // a JPEG would turn that black. Pages are paper: put them on white.
    const QImage rendered = document.render(0, pixels);
    document.close();
    if (rendered.isNull())
        return {};
    QImage page(pixels, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(0, 0, rendered);
    painter.end();
    return page;
}

std::optional<QByteArray> ThumbnailRender::pdfThumbnail(const QString &path)
{
    return encodeJpeg(pdfFirstPage(path), pdfQuality);
}

// ---------------------------------------------------------------- pictures

QImage ThumbnailRender::pictureAtThumbnailSize(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // This is the stored size, before the orientation tag is applied, and setScaledSize counts in
    // the same frame. As fitPicture treats both sides alike, a 4000 x 3000 photo tagged as turned
    // is decoded at 500 x 375 and comes out 375 x 500.
    const QSize raw = reader.size();
    if (raw.isValid()) {
        const QSize target = fitPicture(raw);
        if (target != raw)
            reader.setScaledSize(target);
        return reader.read();
    }
    // A format that cannot tell its size before decoding.
    const QImage full = reader.read();
    if (full.isNull())
        return {};
    // Here the picture is already decoded and upright, so its own size is the one to fit.
    const QSize target = fitPicture(full.size());
    return target == full.size() ? full : full.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::optional<QByteArray> ThumbnailRender::imageThumbnail(const QString &path)
{
    const QImage picture = pictureAtThumbnailSize(path);
    if (picture.isNull())
        return std::nullopt;
    // Drawing over white blends half-transparent pixels too, and leaves encodeJpeg no alpha to
    // drop.
    if (picture.hasAlphaChannel()) {
        QImage flat(picture.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, picture);
        painter.end();
        return encodeJpeg(flat, imageQuality);
    }
    return encodeJpeg(picture, imageQuality);
}

// ---------------------------------------------------------------- video

namespace {

// One libVLC instance for every frame grab, made on first use. Headless: no
// window, no sound.
libvlc_instance_t *vlcInstance()
{
    static std::once_flag once;
    static libvlc_instance_t *instance = nullptr;
    // Workers arriving together wait for one creation. If it fails, the null stays for the life of
    // the process and grabFirstFrame returns a null image each time.
    std::call_once(once, [] {
        const char *const args[] = {"--quiet", "--no-xlib", "--aout=adummy", "--no-audio",
                                    "--no-video-title-show", "--no-sub-autodetect-file", "--no-stats"};
        instance = libvlc_new(int(sizeof(args) / sizeof(args[0])), args);
    });
    return instance;
}

// What VLC's threads and the waiting worker share while one frame is caught.
struct FrameGrab {
    // Borrowed from grabFirstFrame, which releases it only after the player has stopped.
    libvlc_media_t *media = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    // VLC draws into this memory again and again; `frame` holds a separate copy.
    std::vector<uchar> buffer;
    unsigned width = 0;
    unsigned height = 0;
    unsigned pitch = 0;
    bool formatSet = false;
    bool frameShown = false;
    bool failed = false;
    QImage frame;
};

// VLC calls this before the first picture to agree on the output. The chosen size and layout go
// back through the pointers; the result is the number of picture buffers, with 0 refusing the
// video.
unsigned setupFormat(void **opaque, char *chroma, unsigned *width, unsigned *height, unsigned *pitches,
                     unsigned *lines)
{
    auto *grab = static_cast<FrameGrab *>(*opaque);
    std::lock_guard lock(grab->mutex);
    if (*width == 0 || *height == 0)
        return 0;
    // The sizes given here are the decoder's buffer, rounded up to whole
    // blocks (640 x 360 arrives as 640 x 384); the track knows the picture
    // that is shown, with its pixel shape.
    double shownW = *width;
    double shownH = *height;
    libvlc_media_track_t **tracks = nullptr;
    const unsigned count = grab->media ? libvlc_media_tracks_get(grab->media, &tracks) : 0;
    // The first video track with a known size wins; without one, the size VLC passed in stands.
    for (unsigned i = 0; i < count; ++i) {
        const libvlc_media_track_t *track = tracks[i];
        if (track->i_type != libvlc_track_video || !track->video || !track->video->i_width
            || !track->video->i_height)
            continue;
        shownW = track->video->i_width;
        shownH = track->video->i_height;
        // Pixels need not be square: 720 x 576 with a ratio of 16:15 is shown as 768 x 576.
        if (track->video->i_sar_num && track->video->i_sar_den)
            shownW = shownW * track->video->i_sar_num / track->video->i_sar_den;
        break;
    }
    if (tracks)
        libvlc_media_tracks_release(tracks, count);
    // Asked of the decoder directly at thumbnail size: fitted inside
    // 500 x 500, proportions kept.
    const double s = std::max({1.0, shownW / ThumbnailRender::maxSide, shownH / ThumbnailRender::maxSide});
    const unsigned w = std::max(1u, unsigned(shownW / s));
    const unsigned h = std::max(1u, unsigned(shownH / s));
    std::memcpy(chroma, "RV32", 4);
    *width = w;
    *height = h;
    // VLC's converters work in whole blocks and may write past the last
    // pixel of a row or the last row: give them aligned room.
    const unsigned pitch = (w * 4 + 63) / 64 * 64;
    // A picture of 500 x 281 gets a pitch of 2048 bytes (2000 rounded up to a multiple of 64) and
    // 288 rows.
    const unsigned rows = (h + 31) / 32 * 32;
    pitches[0] = pitch;
    lines[0] = rows;
    grab->width = w;
    grab->height = h;
    grab->pitch = pitch;
    // This may move the memory, which is why lockFrame asks for data() anew for each picture.
    grab->buffer.assign(size_t(pitch) * rows + 4096, 0);
    grab->formatSet = true;
    return 1;
}

// Nothing to free: the buffer belongs to the FrameGrab.
void cleanupFormat(void *) {}

void *lockFrame(void *opaque, void **planes)
{
    auto *grab = static_cast<FrameGrab *>(opaque);
    // Stays locked until unlockFrame, so nobody reads a half-drawn picture. The null returned is
    // the picture's id, which the other callbacks ignore because there is just one buffer.
    grab->mutex.lock();
    planes[0] = grab->buffer.data();
    return nullptr;
}

void unlockFrame(void *opaque, void *, void *const *)
{
    static_cast<FrameGrab *>(opaque)->mutex.unlock();
}

// Takes the mutex itself, so it relies on unlockFrame having released it first.
void displayFrame(void *opaque, void *)
{
    auto *grab = static_cast<FrameGrab *>(opaque);
    {
        std::lock_guard lock(grab->mutex);
        // Only the first picture is kept; playback runs on until grabFirstFrame stops it.
        if (grab->frameShown)
            return;
        const QImage view(grab->buffer.data(), int(grab->width), int(grab->height), int(grab->pitch),
                          QImage::Format_RGB32);
        // `view` merely wraps the buffer, which the next picture overwrites, so the pixels are
        // copied while the lock is held.
        grab->frame = view.copy();
        grab->frameShown = true;
    }
    grab->changed.notify_all();
}

// Serves both the error and the end of the video: either way the waiting thread need not sit out
// the timeout.
void playbackStopped(const libvlc_event_t *, void *opaque)
{
    auto *grab = static_cast<FrameGrab *>(opaque);
    {
        std::lock_guard lock(grab->mutex);
        grab->failed = true;
    }
    grab->changed.notify_all();
}

QImage grabFirstFrame(const QString &path)
{
    libvlc_instance_t *vlc = vlcInstance();
    if (!vlc)
        return {};
    libvlc_media_t *media = libvlc_media_new_path(vlc, QFile::encodeName(path).constData());
    if (!media)
        return {};
    libvlc_media_add_option(media, ":no-audio");
    libvlc_media_add_option(media, ":no-spu");
    libvlc_media_add_option(media, ":avcodec-hw=none");
    libvlc_media_player_t *player = libvlc_media_player_new_from_media(media);
    if (!player) {
        // The player holds its own reference to the media, so this function's reference is
        // released separately, here and at the end.
        libvlc_media_release(media);
        return {};
    }

    FrameGrab grab;
    grab.media = media;
    libvlc_video_set_format_callbacks(player, setupFormat, cleanupFormat);
    // `&grab` is the pointer that setupFormat finds behind its `opaque`. The callbacks must be in
    // place before playback starts.
    libvlc_video_set_callbacks(player, lockFrame, unlockFrame, displayFrame, &grab);
    libvlc_event_manager_t *events = libvlc_media_player_event_manager(player);
    libvlc_event_attach(events, libvlc_MediaPlayerEncounteredError, playbackStopped, &grab);
    libvlc_event_attach(events, libvlc_MediaPlayerEndReached, playbackStopped, &grab);

    QImage frame;
    if (libvlc_media_player_play(player) == 0) {
        // The lock ends with this block, before the stop below: stop waits for VLC's threads, and
        // one blocked in lockFrame on this mutex would never finish.
        std::unique_lock lock(grab.mutex);
        // Waiting releases the mutex so the callbacks can work. The condition is tested first, so
        // a frame that arrived earlier is not missed; on a timeout `frame` stays null.
        grab.changed.wait_for(lock, std::chrono::milliseconds(ThumbnailRender::videoTimeoutMs),
                              [&] { return grab.frameShown || grab.failed; });
        // Tested instead of `failed`, so a very short clip that has already ended still yields its
        // frame.
        if (grab.frameShown)
            frame = grab.frame;
    }
    // Stop waits for VLC's threads, so no callback runs after this.
    libvlc_media_player_stop(player);
    libvlc_event_detach(events, libvlc_MediaPlayerEncounteredError, playbackStopped, &grab);
    libvlc_event_detach(events, libvlc_MediaPlayerEndReached, playbackStopped, &grab);
    libvlc_media_player_release(player);
    libvlc_media_release(media);
    return frame;
}

} // namespace

std::optional<QByteArray> ThumbnailRender::videoThumbnail(const QString &path, const QString &tempFolder)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    const QImage frame = grabFirstFrame(path);
    if (frame.isNull())
        return std::nullopt;
    // A file of this request alone: two videos called "clip.mp4" in
    // different folders must never overwrite each other's frame.
    const QString folder = QDir(tempFolder).filePath(QStringLiteral("tempThumb"));
    if (!QDir().mkpath(folder))
        return std::nullopt;
    // The X's are replaced by a unique part, and the file is deleted when this object goes out of
    // scope, on the early returns too.
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral("frame-XXXXXX.jpg")));
    if (!file.open())
        return std::nullopt;
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(videoQuality);
    // Writing leaves the position at the end of the file, so without the seek readAll would return
    // nothing.
    if (!writer.write(frame) || !file.flush() || !file.seek(0))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}
