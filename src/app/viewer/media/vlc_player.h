#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>
#include <vector>

struct libvlc_instance_t;
struct libvlc_media_player_t;
struct libvlc_event_t;

// One libVLC media player, owned by the event loop's thread.
//
// libVLC calls back on its own threads; every event is handed to this
// object's thread before anything reacts to it, so the signals below always
// arrive on the event loop. Video frames are decoded into a picture that the
// page paints (this works offscreen and on any window system).
//
// release() gives the player back to libVLC exactly once, whoever asks first
// (an error, the page closing, the destructor); every later call, and every
// other operation after it, does nothing.
class VlcPlayer : public QObject {
    Q_OBJECT
public:
    explicit VlcPlayer(libvlc_instance_t *vlc, QObject *parent = nullptr);
    ~VlcPlayer() override;

    // Opens the file; starts playing when asked. False when libVLC cannot
    // even make the media (the file is then not playable).
    bool open(const QString &path, bool autoStart, bool muted = false);
    void play();
    void pause();
    void togglePause();
    void setVolume(int percent);
    void seek(qint64 milliseconds);

    bool isPlaying() const { return _playing; }
    qint64 time() const { return _time; }
    qint64 length() const { return _length; }
    // Whether the media has a picture (known once playback has begun).
    bool hasVideoTrack() const;
    // The last frame shown; null before the first one (and for audio).
    QImage frame() const;

    void release();
    bool isReleased() const { return _player == nullptr; }
    // How many players were given back to libVLC in this process (tests
    // check that an error and a close give back one).
    static int releasedCount();

signals:
    void playingChanged(bool playing);
    // Playback reached the end.
    void completed();
    // libVLC reported an error, or the file ended without a single audio or
    // video stream.
    void errorOccurred();
    void timeChanged(qint64 milliseconds);
    void lengthChanged(qint64 milliseconds);
    void frameReady();

private:
    static void onEvent(const libvlc_event_t *event, void *opaque);
    static unsigned setupFormat(void **opaque, char *chroma, unsigned *width, unsigned *height, unsigned *pitches,
                                unsigned *lines);
    static void *lockFrame(void *opaque, void **planes);
    static void unlockFrame(void *opaque, void *picture, void *const *planes);
    static void displayFrame(void *opaque, void *picture);
    void handle(int type, qint64 value);
    void attach();

    libvlc_instance_t *_vlc;
    libvlc_media_player_t *_player = nullptr;
    bool _playing = false;
    bool _hadStream = false;
    qint64 _time = 0;
    qint64 _length = 0;

    // Shared with VLC's video thread.
    mutable std::mutex _frameMutex;
    std::vector<uchar> _buffer;
    unsigned _width = 0;
    unsigned _height = 0;
    unsigned _pitch = 0;
    QImage _frame;
    std::atomic<bool> _framePosted{false};
};
