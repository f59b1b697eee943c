#pragma once

#include "app/aggregation/aggregation_tool_ports.h"

namespace AggregationWiring {

// The content aggregation tool's ports for the menu: the tool's client on its
// usual port, the installer on the product's web site and the program's own
// version; the rest keep their defaults (the browser, the signed-in user, the
// writable books read off the loop, the system folder chooser).
AggregationToolPorts ports();

} // namespace AggregationWiring
