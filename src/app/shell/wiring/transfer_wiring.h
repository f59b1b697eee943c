#pragma once

#include "app/booklist/book_page_ports.h"

class SectionHost;

// Points the book list's import (in the book page's dialogs), the section
// page's section import and export (through the section pages' host) at the
// archive screens and operations.
void installTransfer(SectionHost &sections, BookPagePorts &books);
