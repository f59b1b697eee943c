#pragma once

#include "app/viewer/autoplay/auto_play_ports.h"
#include "books/auto_play_list.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>

class DebounceClock;

// Moves an autoplay run from one entry to the next: each entry opens in a
// viewer of its own that carries the run's play list and reports when the
// entry is done (a picture's time is up, a video or a video link ended);
// the next step then replaces that viewer with the next entry's.
class AutoPlayUtil {
public:
    // One step on a clone of `list`. `context` is the dialog for the first
    // step, afterwards the viewer of the entry just done.
    static QCoro::Task<> queuePlaylistForVideo(AutoPlayListPtr list, QPointer<QWidget> context, bool first,
                                               AutoPlayPorts host);
    static QCoro::Task<> handleNavigation(AutoPlayListPtr list, QPointer<QWidget> context, bool first, AutoPlayPorts host);
};
