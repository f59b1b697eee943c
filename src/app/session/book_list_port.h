#pragma once

class BookModel;

// The book list's model as the global configuration hands it out (getBook,
// hasBook, disposeBook). The book list keeps it (BookModelKeeper): the session
// knows no feature, and the shell installs the keeper when it builds the main
// page.
class BookListPort {
public:
    virtual ~BookListPort() = default;

    // The kept model; a new one when none is kept or the kept one was
    // disposed.
    virtual BookModel &book() = 0;
    virtual bool hasBook() const = 0;
    // The book list went away: its model is disposed and forgotten.
    virtual void disposeBook() = 0;
    // The stored settings were applied: a kept model is drawn again with the
    // stored order and size.
    virtual void settingsApplied() = 0;
    // The workgroup tabs' order or hidden set was saved: a kept model shows
    // the tabs, and the books of the selected one, as they are now.
    virtual void tabsChanged() = 0;
};
