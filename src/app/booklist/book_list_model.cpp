/*
 * Presents the page model's entries as a flat list of rows and keeps an id-to-row table for
 * finding a tile by its id. Entries are read from the page model on demand; its changed signal
 * runs reload(), which repaints, renumbers or rebuilds the table, and tileChanged repaints one
 * row.
 */
#include "app/booklist/book_list_model.h"

#include "app/booklist/book_model.h"

BookListModel::BookListModel(BookModel &model, QObject *parent) : QAbstractListModel(parent), _model(&model)
{
    connect(&model, &BookModel::changed, this, &BookListModel::reload);
    connect(&model, &BookModel::tileChanged, this, &BookListModel::redrawTile);
    reload();
}

int BookListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !_model)
        return 0;
    return int(_model->books.size());
}

// Returns null for a row outside the list or once the page model is gone; data() relies on this
// for invalid indexes, whose row is -1.
BookWrapperPtr BookListModel::entryAt(int row) const
{
    if (!_model || row < 0 || row >= int(_model->books.size()))
        return nullptr;
    return _model->books[size_t(row)];
}

QVariant BookListModel::data(const QModelIndex &index, int role) const
{
    const BookWrapperPtr entry = entryAt(index.row());
    if (!entry)
        return {};
    switch (role) {
    case IdRole:
        return entryIdOf(*entry);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (entry->isQuestionBook()) {
            const auto &book = static_cast<const QuestionBookWrapper &>(*entry).book;
            return book ? book->title() : QString();
        } else {
            const auto &book = static_cast<const NormalBookWrapper &>(*entry).book;
            return book ? book->title() : QString();
        }
    default:
        return {};
    }
}

int BookListModel::rowOf(const QString &id) const { return _rows.value(id, -1); }

void BookListModel::reload()
{
    // The same entries in the same order (a mode or selection change): the
    // rows repaint and the view keeps its place.
    if (_model && int(_model->books.size()) == _rows.size()) {
        // With A, B stored as 0, 1, the list A, B only repaints, while B, A or A, C fails here and
        // goes on to a reset.
        bool same = true;
        for (size_t i = 0; same && i < _model->books.size(); ++i)
            same = _model->books[i] && _rows.value(entryIdOf(*_model->books[i]), -1) == int(i);
        if (same) {
            repaintAll();
            return;
        }
    }
    beginResetModel();
    // The same entries in another order (a new sort): their rows are
    // renumbered in place; a new table for 20,000 rows is fresh memory on
    // every sort.
    bool renumbered = _model && int(_model->books.size()) == _rows.size();
    // Going from A, B to B, A finds both ids and swaps their numbers. With A, C the lookup of C
    // fails, and the half-changed table is rebuilt below.
    for (size_t i = 0; renumbered && i < _model->books.size(); ++i) {
        const auto it = _model->books[i] ? _rows.find(entryIdOf(*_model->books[i])) : _rows.end();
        renumbered = it != _rows.end();
        if (renumbered)
            *it = int(i);
    }
    if (!renumbered) {
        _rows.clear();
        if (_model) {
            _rows.reserve(int(_model->books.size()));
            for (size_t i = 0; i < _model->books.size(); ++i)
                if (_model->books[i])
                    _rows.insert(entryIdOf(*_model->books[i]), int(i));
        }
    }
    endResetModel();
}

void BookListModel::redrawTile(const QString &id)
{
    const int row = rowOf(id);
    // The table can hold a row from before the latest change, so the row is checked against the
    // present size too.
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row), index(row));
}

void BookListModel::repaintAll()
{
    // An empty list has no last row to name.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}
