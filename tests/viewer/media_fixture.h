#pragma once

#include "app/viewer/media/vlc_viewer_page.h"

#include <QPromise>

#include <vlc/vlc.h>

#include <iterator>

// Video and audio pages in tests play through one headless libVLC: no
// window, no sound. While a HeadlessPlayers lives, new pages use it.
class HeadlessPlayers {
public:
    HeadlessPlayers() : _saved(VlcViewerPage::instanceSource())
    {
        static libvlc_instance_t *vlc = [] {
            const char *args[] = {"--aout=adummy", "--vout=vdummy", "--no-xlib", "--quiet"};
            return libvlc_new(int(std::size(args)), args);
        }();
        _vlc = vlc;
        VlcViewerPage::instanceSource() = [] {
            QPromise<libvlc_instance_t *> promise;
            promise.start();
            promise.addResult(vlc);
            promise.finish();
            return promise.future();
        };
    }
    ~HeadlessPlayers() { VlcViewerPage::instanceSource() = _saved; }
    HeadlessPlayers(const HeadlessPlayers &) = delete;
    HeadlessPlayers &operator=(const HeadlessPlayers &) = delete;

    bool ready() const { return _vlc != nullptr; }

private:
    VlcViewerPage::InstanceSource _saved;
    libvlc_instance_t *_vlc = nullptr;
};
