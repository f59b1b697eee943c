#pragma once

#include <QFuture>

struct libvlc_instance_t;

// The process-wide libVLC instance of the video and audio player. Start-up
// begins making it on a worker thread (loading VLC's plugins takes a while
// and must not hold up the first window); when libVLC cannot start, only
// playback is unavailable and the failure is logged.
class MediaPlayback {
public:
    static void init();
    // The instance once made; null when libVLC failed to start.
    static QFuture<libvlc_instance_t *> instance();
};
