#pragma once

#include "app/booklist/book_page_ports.h"

class PageOpener;
class QObject;
class SectionHost;

// Connects the search page, the PDF text index and the autoplay dialog to
// the pages that open them: the book list's search, the synchronisation's
// start of the index, the section page's autoplay, and the places a search
// result leads to.
void installSearchWiring(QObject *owner, PageOpener *opener, SectionHost &sections, BookPagePorts &books);
