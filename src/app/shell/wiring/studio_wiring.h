#pragma once

#include "app/session/studio_ports.h"

class StateScope;

namespace StudioWiring {

// What the studio's pages over the window's root scope reach outside the
// studio: the question book page and the preview run's start page, pushed on
// the window's navigator, and the question editors, shown as dialogs over it.
StudioPorts ports(StateScope &scope);

} // namespace StudioWiring
