/*
 * Wraps a libVLC media player for a Qt event loop. Player events arrive in onEvent() on libVLC's
 * threads and are queued to handle(), which updates the cached state and emits the signals. Video
 * takes another path: setupFormat() sizes one shared buffer, lockFrame() and unlockFrame() bracket
 * each write to it, and displayFrame() copies the result into the image that frame() returns. The
 * mutex guards the buffer, its dimensions and that image, while the playing state, time and length
 * are touched on the event loop alone. A null _player means released or never created, and the
 * operations check for it first.
 */
#include "app/viewer/media/vlc_player.h"

#include <QFile>
#include <QMetaObject>

#include <vlc/vlc.h>

#include <algorithm>
#include <cstring>

namespace {
std::atomic<int> released{0};

// Used for both attaching and detaching, so each registration has its matching removal.
constexpr libvlc_event_e watched[] = {
    libvlc_MediaPlayerPlaying,        libvlc_MediaPlayerPaused,      libvlc_MediaPlayerStopped,
    libvlc_MediaPlayerEndReached,     libvlc_MediaPlayerEncounteredError, libvlc_MediaPlayerTimeChanged,
    libvlc_MediaPlayerLengthChanged,  libvlc_MediaPlayerESAdded,
};
// Frames bigger than this are scaled down by libVLC before they reach us.
constexpr unsigned maxFrameWidth = 1920;
constexpr unsigned maxFrameHeight = 1080;
} // namespace

// Without an instance, or when libVLC cannot create a player, _player stays null and the object
// behaves as if already released.
VlcPlayer::VlcPlayer(libvlc_instance_t *vlc, QObject *parent) : QObject(parent), _vlc(vlc)
{
    if (_vlc)
        _player = libvlc_media_player_new(_vlc);
    if (_player) {
        attach();
        libvlc_video_set_format_callbacks(_player, &VlcPlayer::setupFormat, nullptr);
        libvlc_video_set_callbacks(_player, &VlcPlayer::lockFrame, &VlcPlayer::unlockFrame, &VlcPlayer::displayFrame,
                                   this);
    }
}

VlcPlayer::~VlcPlayer() { release(); }

int VlcPlayer::releasedCount() { return released.load(); }

void VlcPlayer::attach()
{
    libvlc_event_manager_t *events = libvlc_media_player_event_manager(_player);
    for (libvlc_event_e type : watched)
        libvlc_event_attach(events, type, &VlcPlayer::onEvent, this);
}

void VlcPlayer::release()
{
    if (!_player)
        return;
    // Cleared before anything else, so a nested call returns at once and events already queued are
    // dropped by handle().
    libvlc_media_player_t *player = _player;
    _player = nullptr;
    // Detaching waits for a callback under way; stopping waits for VLC's
    // threads, so no callback touches this object afterwards.
    libvlc_event_manager_t *events = libvlc_media_player_event_manager(player);
    for (libvlc_event_e type : watched)
        libvlc_event_detach(events, type, &VlcPlayer::onEvent, this);
    libvlc_media_player_stop(player);
    libvlc_media_player_release(player);
    ++released;
    // The Stopped event can no longer get through, so listeners are told here that playback is
    // over.
    if (_playing) {
        _playing = false;
        emit playingChanged(false);
    }
}

bool VlcPlayer::open(const QString &path, bool autoStart, bool muted)
{
    if (!_player)
        return false;
    libvlc_media_t *media = libvlc_media_new_path(_vlc, QFile::encodeName(path).constData());
    if (!media)
        return false;
    // Options belong to the media and have to be set before playback starts.
    if (muted)
        libvlc_media_add_option(media, ":no-audio");
    libvlc_media_player_set_media(_player, media);
    // The player holds its own reference to the media, so ours can go.
    libvlc_media_release(media);
    // A true result means playback was started, not that the file can be decoded; later trouble
    // arrives as errorOccurred.
    if (autoStart)
        return libvlc_media_player_play(_player) == 0;
    return true;
}

void VlcPlayer::play()
{
    if (_player)
        libvlc_media_player_play(_player);
}

void VlcPlayer::pause()
{
    // Sets the paused state instead of toggling it, so a repeated call cannot resume playback.
    if (_player)
        libvlc_media_player_set_pause(_player, 1);
}

void VlcPlayer::togglePause()
{
    if (!_player)
        return;
    // After the end the media has to be started again from its beginning.
    if (libvlc_media_player_get_state(_player) == libvlc_Ended) {
        libvlc_media_player_stop(_player);
        libvlc_media_player_play(_player);
        return;
    }
    // _playing follows events handled on the loop, so it may trail libVLC by a moment.
    _playing ? pause() : play();
}

void VlcPlayer::setVolume(int percent)
{
    if (_player)
        libvlc_audio_set_volume(_player, percent);
}

void VlcPlayer::seek(qint64 milliseconds)
{
    if (_player)
        libvlc_media_player_set_time(_player, milliseconds);
}

bool VlcPlayer::hasVideoTrack() const { return _player && libvlc_video_get_track_count(_player) > 0; }

QImage VlcPlayer::frame() const
{
    // The returned image shares its pixels with _frame but is not altered later, because
    // displayFrame() assigns a new copy instead of painting into the old one.
    std::lock_guard lock(_frameMutex);
    return _frame;
}

// ---- on VLC's threads ----

void VlcPlayer::onEvent(const libvlc_event_t *event, void *opaque)
{
    auto *self = static_cast<VlcPlayer *>(opaque);
    // The event is valid only during this callback, so the type and value are copied out for the
    // queued call.
    const int type = event->type;
    qint64 value = 0;
    if (type == libvlc_MediaPlayerTimeChanged)
        value = event->u.media_player_time_changed.new_time;
    else if (type == libvlc_MediaPlayerLengthChanged)
        value = event->u.media_player_length_changed.new_length;
    // Queued to the object's thread; dropped if the object is gone by then.
    QMetaObject::invokeMethod(self, [self, type, value] { self->handle(type, value); }, Qt::QueuedConnection);
}

unsigned VlcPlayer::setupFormat(void **opaque, char *chroma, unsigned *width, unsigned *height, unsigned *pitches,
                                unsigned *lines)
{
    // Here opaque points to the pointer registered with the video callbacks, hence the extra
    // dereference. Returning 0 refuses the format; 1 is the number of picture buffers.
    auto *self = static_cast<VlcPlayer *>(*opaque);
    if (*width == 0 || *height == 0)
        return 0;
    // One factor for both sides keeps the proportions: 3840x2160 gives 2 and becomes 1920x1080,
    // while 640x480 stays as it is because the factor is never below 1. A 10000x1 picture would
    // shrink to height 0, so each side is held at 1 or more.
    const double shrink = std::max({1.0, double(*width) / maxFrameWidth, double(*height) / maxFrameHeight});
    const unsigned w = std::max(1u, unsigned(*width / shrink));
    const unsigned h = std::max(1u, unsigned(*height / shrink));
    std::memcpy(chroma, "RV32", 4);
    *width = w;
    *height = h;
    // Converters write whole blocks: rows and lines rounded up, with room to
    // spare at the end.
    const unsigned pitch = (w * 4 + 63) / 64 * 64;
    // For 1920x1080 the pitch is 7680 bytes and the rows become 1088, so the buffer holds 7680 *
    // 1088 + 4096 = 8359936 bytes.
    const unsigned rows = (h + 31) / 32 * 32;
    pitches[0] = pitch;
    lines[0] = rows;
    std::lock_guard lock(self->_frameMutex);
    self->_width = w;
    self->_height = h;
    self->_pitch = pitch;
    self->_buffer.assign(size_t(pitch) * rows + 4096, 0);
    return 1;
}

// Returns with the mutex held; unlockFrame() releases it once the picture is written. Until then
// frame() waits, so it cannot see a half-written picture.
void *VlcPlayer::lockFrame(void *opaque, void **planes)
{
    auto *self = static_cast<VlcPlayer *>(opaque);
    self->_frameMutex.lock();
    planes[0] = self->_buffer.data();
    return nullptr;
}

void VlcPlayer::unlockFrame(void *opaque, void *, void *const *)
{
    static_cast<VlcPlayer *>(opaque)->_frameMutex.unlock();
}

void VlcPlayer::displayFrame(void *opaque, void *)
{
    auto *self = static_cast<VlcPlayer *>(opaque);
    {
        // libVLC has called unlockFrame() by now; the mutex is not recursive, so locking it again
        // would otherwise hang.
        std::lock_guard lock(self->_frameMutex);
        const QImage view(self->_buffer.data(), int(self->_width), int(self->_height), int(self->_pitch),
                          QImage::Format_RGB32);
        // The view only wraps _buffer, which the next frame overwrites, so a deep copy is needed.
        self->_frame = view.copy();
    }
    // One notice at a time: frames arriving faster than the loop paints
    // are simply replaced.
    if (!self->_framePosted.exchange(true))
        QMetaObject::invokeMethod(
            self,
            [self] {
                // Reset before the signal, so a frame arriving while listeners run posts a new
                // notice instead of going unseen.
                self->_framePosted = false;
                emit self->frameReady();
            },
            Qt::QueuedConnection);
}

// ---- on the event loop ----

void VlcPlayer::handle(int type, qint64 value)
{
    if (!_player)
        return;
    switch (type) {
    case libvlc_MediaPlayerPlaying:
        // Repeated events of the same kind do not repeat the signal.
        if (!_playing) {
            _playing = true;
            emit playingChanged(true);
        }
        break;
    case libvlc_MediaPlayerPaused:
    case libvlc_MediaPlayerStopped:
        if (_playing) {
            _playing = false;
            emit playingChanged(false);
        }
        break;
    case libvlc_MediaPlayerESAdded:
        _hadStream = true;
        break;
    case libvlc_MediaPlayerEndReached:
        // The state changes before completed or errorOccurred goes out, so their listeners already
        // find isPlaying() false.
        _playing = false;
        emit playingChanged(false);
        // A file libVLC could read nothing from "ends" without a single
        // stream: that is a file it cannot play.
        if (_hadStream)
            emit completed();
        else
            emit errorOccurred();
        break;
    case libvlc_MediaPlayerEncounteredError:
        emit errorOccurred();
        break;
    case libvlc_MediaPlayerTimeChanged:
        // Stored before the signal, so a listener calling time() gets the new value.
        _time = value;
        emit timeChanged(value);
        break;
    case libvlc_MediaPlayerLengthChanged:
        _length = value;
        emit lengthChanged(value);
        break;
    default:
        break;
    }
}
