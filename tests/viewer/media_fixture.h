#pragma once

#include "app/viewer/media/vlc_viewer_page.h"

#include <QPromise>

#include <vlc/vlc.h>

#include <iterator>

// Video and audio pages in tests play through one headless libVLC: no
// window, no sound. While a HeadlessPlayers lives, new pages use it.
class HeadlessPlayers {
public:
    HeadlessPlayers() : _source(headless) { _vlc = vlc(); }
    HeadlessPlayers(const HeadlessPlayers &) = delete;
    HeadlessPlayers &operator=(const HeadlessPlayers &) = delete;

    bool ready() const { return _vlc != nullptr; }

private:
    // One for the whole test program: libVLC is slow to start.
    static libvlc_instance_t *vlc()
    {
        static libvlc_instance_t *made = [] {
            const char *args[] = {"--aout=adummy", "--vout=vdummy", "--no-xlib", "--quiet"};
            return libvlc_new(int(std::size(args)), args);
        }();
        return made;
    }
    static QFuture<libvlc_instance_t *> headless()
    {
        QPromise<libvlc_instance_t *> promise;
        promise.start();
        promise.addResult(vlc());
        promise.finish();
        return promise.future();
    }

    VlcInstanceSource _source;
    libvlc_instance_t *_vlc = nullptr;
};
