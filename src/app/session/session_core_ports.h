#pragma once

#include "base/core_ports.h"

// What the core asks of the program, answered from the global configuration
// while one exists (the signed-in user and the id the store acts for, the
// platform text, the locale's language, the server URL holder, a refused
// account's sign-out, the renewal of an expired session). The shell adds its
// own ports to these when it makes the program's CoreServices; an app test
// that runs a global configuration hands these to its own.
namespace SessionCorePorts {
CorePorts make();
}
