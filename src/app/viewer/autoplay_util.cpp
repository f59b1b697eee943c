/*
 * Plays a list as a chain of viewers, one for each entry. A step takes the entry at the list's
 * index, moves the index on, closes the viewer before it and opens a new FileViewer, whose
 * autoPlayEntryDone signal starts the next step. The steps reach the window through one shared
 * Host, which by default works on the Navigator.
 */
#include "app/viewer/autoplay_util.h"

#include "app/kit/debounce_clock.h"
#include "app/kit/navigator.h"
#include "app/viewer/file_viewer.h"
#include "util/async.h"

namespace {
AutoPlayUtil::Host defaultHost()
{
    AutoPlayUtil::Host host;
    host.open = [](QWidget *viewer) { Navigator::instance()->push(viewer); };
    host.close = [](QWidget *page) {
        // The predicate fails only for the page itself, so popping stops at once when another
        // route is on top.
        if (!page || !Navigator::hasInstance())
            return;
        // Only the page itself, when it is on top: never what lies beneath.
        Navigator::instance()->popUntil([page](const Navigator::Route &route) { return route.widget != page; });
    };
    host.setFullScreen = [](bool on) -> QCoro::Task<> {
        if (Navigator::hasInstance()) {
            QWidget *window = Navigator::instance()->window();
            // Only the full-screen bit changes, so a maximized window is maximized again
            // afterwards.
            window->setWindowState(on ? (window->windowState() | Qt::WindowFullScreen)
                                      : (window->windowState() & ~Qt::WindowFullScreen));
        }
        co_return;
    };
    host.clock = DebounceClock::system();
    return host;
}
} // namespace

AutoPlayUtil::Host &AutoPlayUtil::host()
{
    // Built on the first call and shared from then on; as a reference is returned, a changed port
    // takes effect for later steps.
    static Host h = defaultHost();
    return h;
}

void AutoPlayUtil::resetHostForTesting() { host() = defaultHost(); }

QCoro::Task<> AutoPlayUtil::queuePlaylistForVideo(AutoPlayListPtr list, QPointer<QWidget> context, bool first)
{
    if (!list)
        co_return;
    // The step advances a clone, so the caller's list keeps its index and can start another run.
    co_await handleNavigation(list->clone(), context, first);
}

QCoro::Task<> AutoPlayUtil::handleNavigation(AutoPlayListPtr list, QPointer<QWidget> context, bool first)
{
    if (list->items.empty())
        co_return;
    Host &h = host();
    // With three entries, index 3 means the run is through: it ends here, or starts over at 0 when
    // it repeats.
    if (list->index >= int(list->items.size())) {
        if (!list->repeat) {
            if (h.setFullScreen)
                co_await h.setFullScreen(false);
            if (context && h.close)
                h.close(context);
            co_return;
        }
        list->index = 0;
    }
    const AutoPlayObjectPtr entry = list->items[std::size_t(list->index)];
    const FileOrWebSection item = entry->viewerItem();
    // Moved on before the viewer gets the list: FileViewer finds its own entry at index - 1.
    ++list->index;
    if (first) {
        if (h.setFullScreen)
            co_await h.setFullScreen(true);
        // The dialog was closed meanwhile: nothing to play over.
        if (!context)
            co_return;
    } else {
        // The run was ended (its viewer closed) before this step came due.
        if (!context)
            co_return;
        if (h.close)
            h.close(context);
    }
    FileViewer::Options options;
    options.fullScreen = list->fullScreen;
    options.clock = h.clock;
    options.autoPlayList = list;
    options.firstOfRun = first;
    auto *viewer = new FileViewer({item}, 0, options);
    QPointer<QWidget> guard(viewer);
    // Queued: the viewer is closed by the next step, never inside its own
    // signal.
    QObject::connect(
        viewer, &FileViewer::autoPlayEntryDone, viewer,
        [list, guard] { fireAndForget(queuePlaylistForVideo(list, guard, false)); }, Qt::QueuedConnection);
    // A close request ends the run: the viewer goes, and a step still queued finds its context
    // null.
    QObject::connect(viewer, &FileViewer::closeRequested, viewer, [guard] {
        if (guard && host().close)
            host().close(guard);
    });
    if (h.open)
        h.open(viewer);
}
