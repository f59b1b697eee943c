#pragma once

#include "app/aggregation/aggregation_tool_ports.h"

// The content aggregation tool's ports for the menu: the tool's client on
// its usual port, the installer's address, the browser, the program's
// version, the signed-in user, the writable books and the folder chooser.
AggregationToolPorts installAggregationTool();
