/*
 * Connects the section pages to the map view through hooks. Both player hooks first have
 * MapViewLogic prepare the player, then build a page that learns from canShow whether that worked.
 * As a page of its own the player is prepared asynchronously; inside the section page this happens
 * in one go, because that hook returns the widget itself.
 */
#include "app/shell/wiring/map_view_wiring.h"

#include "app/kit/navigator.h"
#include "app/kit/page_close_watch.h"
#include "app/mapview/map_config_page.h"
#include "app/mapview/map_view_logic.h"
#include "app/mapview/map_view_page.h"
#include "app/sections/section_host.h"
#include "app/sections/section_model.h"
#include "app/sections/section_page.h"

#include <QPointer>

namespace {
QCoro::Task<> openPlayer(BookPtr book, SectionPorts::SectionOpener opener)
{
    // The opener is passed without moving it, since the page needs it after the wait.
    const bool ready = co_await MapViewLogic::initPlayer(book, opener, MapViewFrom::Default);
    // The navigator may have gone during the wait; then no page is pushed.
    if (!Navigator::hasInstance())
        co_return;
    MapViewPorts hooks;
    hooks.openSection = std::move(opener);
    hooks.canShow = ready;
    QWidget *page = Navigator::instance()->pushBuilt([&]() -> QWidget * { return new MapViewPage(std::move(hooks)); },
                                                     QStringLiteral("/mapView"));
    QPointer<QObject> guard(page);
    co_await untilDestroyed(guard);
}
} // namespace

void installMapViewHooks(SectionHost &sections)
{
    auto &hooks = sections.sectionDialogs;
    hooks.mapViewEditor = [](BookPtr book, SectionPorts::SectionOpener opener) {
        return MapViewConfigPage::open(std::move(book), std::move(opener));
    };
    hooks.mapViewPlayer = [](BookPtr book, SectionPorts::SectionOpener opener) {
        return openPlayer(std::move(book), std::move(opener));
    };
    hooks.showsMapView = [](QString bookId) {
        MapViewState *state = MapViewState::live();
        return state && state->containsBookId(bookId);
    };
    hooks.mapViewInPage = [](BookPtr book, SectionPorts::SectionOpener opener, std::function<void()> showGrid,
                             QWidget *parent) -> QWidget * {
        MapViewPorts player;
        // Runs before the opener is moved out below; in the other order it would get a moved-from
        // one.
        player.canShow = MapViewLogic::initPlayerNow(book, opener, MapViewFrom::Book);
        player.openSection = std::move(opener);
        player.showGrid = std::move(showGrid);
        return new MapViewPage(std::move(player), parent);
    };
}
