#include "app/session/media_playback.h"

#include "base/error_capture.h"

#include <QtConcurrent>

#include <vlc/vlc.h>

namespace {
QFuture<libvlc_instance_t *> &slot()
{
    static QFuture<libvlc_instance_t *> future;
    return future;
}
} // namespace

void MediaPlayback::init()
{
    if (slot().isValid())
        return;
    slot() = QtConcurrent::run([]() -> libvlc_instance_t * {
        const char *args[] = {"--no-video-title-show", "--quiet"};
        libvlc_instance_t *vlc = libvlc_new(int(sizeof(args) / sizeof(args[0])), args);
        if (!vlc) {
            const char *reason = libvlc_errmsg();
            ErrorCapture::report(QStringLiteral("libVLC could not start: ") + QString::fromUtf8(reason ? reason : "unknown"),
                                 QString());
        }
        return vlc;
    });
}

QFuture<libvlc_instance_t *> MediaPlayback::instance() { return slot(); }
