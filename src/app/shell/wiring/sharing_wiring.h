#pragma once

#include "sharing/share_page_ports.h"
#include "sharing/sharing_ports.h"

namespace SharingWiring {

// Every server member through the program's server client, the user from
// the core's signed-in user.
SharingPorts server();
// The sharing page's listing through the program's server client, and the
// local books from the stores.
SharePagePorts sharePage();

} // namespace SharingWiring
