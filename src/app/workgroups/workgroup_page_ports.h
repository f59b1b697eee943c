#pragma once

#include "app/workgroups/workgroup_card_ports.h"

#include <functional>

// What the workgroup page asks of the program besides the model's ports.
struct WorkgroupPagePorts {
    // Whether the signed-in user's server is a dedicated one (neither the
    // public nor the development server): no add or join, no Owned list.
    std::function<bool()> dedicatedServer;
    WorkgroupCardPorts card;
};
