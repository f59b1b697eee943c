/*
 * Presents the book list positions chosen by a callback as rows of a grid. refresh() asks for the
 * positions, looks up each cover on disk and keeps both, so data() answers without touching files.
 * Other values are read from the book list on request. The constructor fills the rows once but
 * connects no signal, so the owner has to arrange later refreshes.
 */
#include "app/studio/books/question_book_grid_model.h"

#include "app/kit/thumbnails/default_cover.h"
#include "studio/question_book_list.h"

#include <QFileInfo>

QuestionBookGridModel::QuestionBookGridModel(QuestionBookList &list, std::function<std::vector<int>()> rows,
                                             QObject *parent)
    : QAbstractListModel(parent), _list(&list), _rowsOf(std::move(rows))
{
    refresh();
}

int QuestionBookGridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

// The result points into the list's own storage, so it must not be kept across a change of the
// list. Null stands for a row outside the shown ones or a position the list no longer has.
const QuestionBook *QuestionBookGridModel::bookAt(int row) const
{
    if (!_list || row < 0 || row >= int(_rows.size()))
        return nullptr;
    const std::vector<QuestionBook> &books = _list->state();
    const int at = _rows[size_t(row)];
    return at < int(books.size()) ? &books[size_t(at)] : nullptr;
}

QString QuestionBookGridModel::coverPathOf(const QuestionBook &book)
{
    if (book.hasCover()) {
        const QString path = book.cover();
        // A book may name a cover whose file is missing; it then falls through to the built-in
        // picture.
        if (!path.isEmpty() && QFileInfo(path).isFile())
            return path;
    }
    return defaultCoverResource(book.defaultCover);
}

int QuestionBookGridModel::publishedStateOf(const QuestionBook &book)
{
    if (!book.published)
        return 0;
    // The times are compared for equality, not order: any difference between them gives 2.
    return book.updateTime == book.publishedTime ? 1 : 2;
}

QVariant QuestionBookGridModel::data(const QModelIndex &index, int role) const
{
    const QuestionBook *book = bookAt(index.row());
    if (!book)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return book->title.value_or(QString());
    case IdRole:
        return book->id.value_or(QString());
    case TypeRole:
        return book->type ? QVariant(*book->type) : QVariant();
    case CoverPathRole:
        // Indexed by the shown row, not by the position in the book list; refresh() keeps this
        // vector as long as the rows.
        return _covers[size_t(index.row())];
    case CoverVersionRole:
        return book->coverUpdateTime.value_or(QString());
    case PublishedRole:
        return publishedStateOf(*book);
    case SelectedRole:
        return book->isSelect;
    case TimeRole:
        return book->strTime();
    case QuestionCountRole:
        return book->questions ? int(book->questions->size()) : 0;
    default:
        return {};
    }
}

void QuestionBookGridModel::refresh()
{
    std::vector<int> rows = _list ? _rowsOf() : std::vector<int>{};
    std::vector<QString> keys;
    std::vector<QString> covers;
    keys.reserve(rows.size());
    covers.reserve(rows.size());
    if (_list)
        for (int row : rows) {
            // There is no range check here: the callback must return positions valid in the list's
            // current state.
            const QuestionBook &book = _list->state()[size_t(row)];
            keys.push_back(book.id.value_or(QString()));
            covers.push_back(coverPathOf(book));
        }
    // Positions alone would miss a book replaced by another at the same place: rows 0 and 1 stay
    // equal while the ids go from a, b to a, c, and that needs a reset.
    if (keys == _keys && rows == _rows) {
        // The covers are taken over in this case too, since a cover file can appear or vanish
        // while the books stay the same.
        _covers = std::move(covers);
        if (!_rows.empty())
            emit dataChanged(index(0), index(int(_rows.size()) - 1));
        return;
    }
    beginResetModel();
    _rows = std::move(rows);
    _keys = std::move(keys);
    _covers = std::move(covers);
    endResetModel();
}
