#pragma once

#include "app/session/book_list_port.h"

#include <QPointer>

class QObject;

// Keeps the book list's model for the global configuration: made on demand as
// a child of `owner`, kept while the book list is shown, disposed when it goes.
class BookModelKeeper : public BookListPort {
public:
    explicit BookModelKeeper(QObject *owner) : _owner(owner) {}

    BookModel &book() override;
    bool hasBook() const override { return !_model.isNull(); }
    void disposeBook() override;
    void settingsApplied() override;

private:
    QObject *_owner;
    QPointer<BookModel> _model;
};
