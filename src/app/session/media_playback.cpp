#include "app/session/media_playback.h"

#include "base/async.h"
#include "base/error_capture.h"
#include "base/log.h"

#include <QLoggingCategory>
#include <QPromise>

#include <vlc/vlc.h>

#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <memory>

namespace {
QFuture<libvlc_instance_t *> &slot()
{
    static QFuture<libvlc_instance_t *> future;
    return future;
}

// The player's messages and the sound system's: debug lines, off unless
// asked for (FOLVANEX_DEBUG, QT_LOGGING_RULES).
Q_LOGGING_CATEGORY(lcMedia, "folvanex.media", Log::categoryThreshold)

// alsa-lib writes each of its errors straight to the console, and VLC's
// sound output tries every device it knows whenever a player starts: on a
// machine without a sound card that is some hundred and fifty lines per
// clip. Its handler is the library's own, set once for the process; the
// lines go to the media category instead.
void alsaError(const char *file, int line, const char *function, int error, const char *format, ...)
{
    if (!lcMedia().isDebugEnabled())
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    qCDebug(lcMedia).noquote() << QStringLiteral("ALSA %1:%2 (%3) %4 [%5]")
                                      .arg(QString::fromUtf8(file ? file : ""))
                                      .arg(line)
                                      .arg(QString::fromUtf8(function ? function : ""), QString::fromUtf8(text))
                                      .arg(error);
}

void quietSoundSystem()
{
    // Loaded here (it stays loaded) so that VLC's sound output finds the
    // handler set; where there is no alsa-lib there is nothing to quiet.
    void *alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa)
        return;
    using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
    if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(&alsaError);
}

// VLC's own lines, also at debug level, whatever VLC thinks of them.
void vlcLine(void *, int level, const libvlc_log_t *, const char *format, va_list args)
{
    if (!lcMedia().isDebugEnabled())
        return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    qCDebug(lcMedia).noquote() << QStringLiteral("VLC(%1) %2").arg(level).arg(QString::fromUtf8(text));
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
            quietSoundSystem();
            const char *args[] = {"--no-video-title-show", "--quiet"};
            libvlc_instance_t *vlc = libvlc_new(int(sizeof(args) / sizeof(args[0])), args);
            if (vlc)
                libvlc_log_set(vlc, &vlcLine, nullptr);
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
