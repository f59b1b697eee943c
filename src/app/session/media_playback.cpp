#include "app/session/media_playback.h"

#include "base/async.h"
#include "base/error_capture.h"

#include <QPromise>

#include <vlc/vlc.h>

#include <memory>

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
    // Every player waits for the one instance: its future is answered by the
    // worker that makes it.
    auto promise = std::make_shared<QPromise<libvlc_instance_t *>>();
    promise->start();
    slot() = promise->future();
    auto make = [promise] {
        try {
            const char *args[] = {"--no-video-title-show", "--quiet"};
            libvlc_instance_t *vlc = libvlc_new(int(sizeof(args) / sizeof(args[0])), args);
            if (!vlc) {
                const char *reason = libvlc_errmsg();
                ErrorCapture::report(QStringLiteral("libVLC could not start: ") + QString::fromUtf8(reason ? reason : "unknown"),
                                     QString());
            }
            promise->addResult(vlc);
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    };
    runOnWorker(std::move(make));
}

QFuture<libvlc_instance_t *> MediaPlayback::instance() { return slot(); }
