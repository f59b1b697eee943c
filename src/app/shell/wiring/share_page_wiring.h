#pragma once

struct BookPagePorts;
class Navigator;

// What the book list reaches of sharing: the quick share dialog and the QR
// scanner.
void installSharePageHooks(Navigator *navigator, BookPagePorts &books);

#include <functional>

class QWidget;

// The sharing page with a model of its own, made anew each time it opens.
QWidget *makeSharePage(std::function<void()> openMenu, QWidget *parent);
