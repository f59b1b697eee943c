#pragma once

#include "base/core_ports.h"

#include <functional>

class Navigator;

namespace CoreWiring {

// What the core asks of the program, answered from the global configuration
// while one exists: the signed-in user and the id the store acts for, the
// platform text, the locale's language, the server URL holder, a refused
// account's sign-out, the renewal of an expired session, and the books each
// load read. An app test that runs a global configuration hands these to its
// own core.
CorePorts session();

// The program's: the session's ports above, and the stored server URL, the
// books the screens hold (a finished upload marks its file there), the PDF
// text index, and the note that the sign-in will not be remembered, shown
// over the window's pages (`navigator`, null before the window exists: the
// note then goes to the console).
CorePorts program(std::function<Navigator *()> navigator);

} // namespace CoreWiring
