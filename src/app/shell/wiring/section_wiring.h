#pragma once

#include "app/booklist/book_page_ports.h"
#include "books/book.h"

#include <memory>
#include <vector>

class NavigationLogic;
class QObject;
class SectionHost;

// The section and item pages' host, pointed at the global configuration
// (the loaded books, the open book and section, the section settings), at
// the book list's information dialog and at the window's navigation, which
// `owner` keeps (nothing is opened once it is gone). The shell hands it to
// every section and item page it makes.
std::shared_ptr<SectionHost> makeSectionHost(QObject *owner, NavigationLogic *navigation);

// The books the screens hold: the ones loaded for navigation and those of
// the book list's model. A finished upload marks its file in them.
std::vector<BookPtr> loadedBooksOfScreens();

// The book list's bookmark list, whose rows open their sections through the
// window's navigation (`owner` as above).
void installBookmarkList(QObject *owner, NavigationLogic *navigation, BookPagePorts &books);
