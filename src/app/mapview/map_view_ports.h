#pragma once

#include "app/mapview/map_view_state.h"
#include <QPointer>
#include <QWidget>
#include <functional>

// What a map view page reaches outside itself, handed in by whoever opens it.
struct MapViewPorts {
    // Opens a tapped section; the model's own opener when empty.
    SectionOpener openSection;
    // Inside the section page: show its grid instead of the player.
    std::function<void()> showGrid;
    // The preparation found a map view it can show. When it did not
    // (the picture is missing), the page says so and offers its leave
    // buttons: a kiosk that cannot be seen must not lock anyone in.
    bool canShow = true;
};
