#pragma once

#include "aggregation/aggregation_tool_ports.h"

namespace AggregationWiring {

// The content aggregation tool's ports for the menu: the tool's client on its
// usual port, the installer on the product's web site, the program's own
// version, the browser, the signed-in user, the writable books read off the
// loop and the system folder chooser.
AggregationToolPorts ports();

} // namespace AggregationWiring
