/*
 * Connects an autoplay run to whichever navigator lives when a callback is called, so the ports
 * hold no window of their own.
 */
#include "app/shell/wiring/autoplay_wiring.h"

#include "app/kit/debounce_clock.h"
#include "app/kit/navigator.h"

AutoPlayPorts AutoPlayWiring::navigatorHost()
{
    AutoPlayPorts host;
    // The viewer is handed over here: if no navigator can take it, it is deleted from the event
    // loop.
    host.open = [](QWidget *viewer) {
        if (Navigator *nav = Navigator::instance())
            nav->push(viewer);
        else
            viewer->deleteLater();
    };
    host.close = [](QWidget *page) {
        if (!page || !Navigator::hasInstance())
            return;
        // Only the page itself, when it is on top: never what lies beneath.
        Navigator::instance()->popUntil([page](const Navigator::Route &route) { return route.widget != page; });
    };
    host.setFullScreen = [](bool on) -> QCoro::Task<> {
        if (Navigator::hasInstance()) {
            QWidget *window = Navigator::instance()->window();
            // Just the full-screen bit changes, so a maximized window is still maximized after
            // leaving.
            window->setWindowState(on ? (window->windowState() | Qt::WindowFullScreen)
                                      : (window->windowState() & ~Qt::WindowFullScreen));
        }
        co_return;
    };
    host.clock = DebounceClock::system();
    return host;
}
