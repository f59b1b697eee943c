#pragma once

struct BookPageDialogs;
class Navigator;

// What the book list reaches of sharing: the quick share dialog and the QR
// scanner.
void installSharePageHooks(Navigator *navigator, BookPageDialogs &books);
