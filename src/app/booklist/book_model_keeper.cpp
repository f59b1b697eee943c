/*
 * Hands out one live model at a time, made when asked for and replaced once the last is disposed
 * or deleted.
 */
#include "app/booklist/book_model_keeper.h"

#include "app/booklist/book_logic.h"
#include "app/booklist/book_model.h"

BookModel &BookModelKeeper::book()
{
    if (!_model || !_model->alive) {
        // The raw pointer is released because the owner, as its QObject parent, deletes the model.
        _model = makeBookModel(_owner).release();
        _model->logic().services = _services;
    }
    return *_model;
}

void BookModelKeeper::disposeBook()
{
    if (!_model)
        return;
    BookModel *model = _model;
    // Cleared first, so a book() call during dispose() makes a new model.
    _model = nullptr;
    model->dispose();
    model->deleteLater();
}

void BookModelKeeper::settingsApplied()
{
    if (_model)
        _model->refresh();
}

void BookModelKeeper::tabsChanged()
{
    if (_model && _model->alive)
        _model->logic().showBooks();
}
