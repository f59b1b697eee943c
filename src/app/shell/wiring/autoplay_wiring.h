#pragma once

#include "app/viewer/autoplay/auto_play_ports.h"

namespace AutoPlayWiring {

// An autoplay run's way to the window: the live navigator and its window, on
// the event loop's clock.
AutoPlayPorts navigatorHost();

} // namespace AutoPlayWiring
