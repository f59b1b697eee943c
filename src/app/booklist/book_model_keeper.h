#pragma once

#include "app/booklist/book_list_core_ports.h"
#include "app/session/book_list_port.h"

#include <QPointer>

class QObject;

// Keeps the book list's model for the global configuration: made on demand as
// a child of `owner`, kept while the book list is shown, disposed when it goes.
class BookModelKeeper : public BookListPort {
public:
    explicit BookModelKeeper(QObject *owner, BookListCorePorts services)
        : _owner(owner), _services(std::move(services))
    {
    }

    BookModel &book() override;
    bool hasBook() const override { return !_model.isNull(); }
    void disposeBook() override;
    void settingsApplied() override;
    void tabsChanged() override;

private:
    QObject *_owner;
    // Handed to every model it makes.
    BookListCorePorts _services;
    QPointer<BookModel> _model;
};
