#pragma once

#include "app/booklist/book_list_core_ports.h"

namespace BookListWiring {

// The core's operations behind the book list: the published question books
// of the store, the program's folder picker, the archive writer with its busy
// overlay, and the quick share sent to the server as it is.
BookListCorePorts corePorts();

} // namespace BookListWiring
