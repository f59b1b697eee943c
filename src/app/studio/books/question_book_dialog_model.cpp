/*
 * Maps the filtered positions of a picker's list to the rows of a view. Only the positions are
 * kept here; texts and ticks are read from the picker on each request. The picker's change signal
 * leads to refresh(), which either repaints the rows or resets the model.
 */
#include "app/studio/books/question_book_dialog_model.h"

#include "app/studio/library/reorderable_question_picker.h"

QuestionBookDialogModel::QuestionBookDialogModel(ReorderableQuestionPicker &logic, QObject *parent)
    : QAbstractListModel(parent), _logic(&logic)
{
    connect(&logic, &ReorderableQuestionPicker::changed, this, &QuestionBookDialogModel::refresh);
    refresh();
}

int QuestionBookDialogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant QuestionBookDialogModel::data(const QModelIndex &index, int role) const
{
    if (!_logic || index.row() < 0 || index.row() >= int(_rows.size()))
        return {};
    const std::vector<ReorderableQuestion> &entries = _logic->list().state();
    // A row is an index into the full list: with shown positions 0, 1 and 4, row 2 reads entry 4.
    const int at = _rows[size_t(index.row())];
    // The list can be shorter than the positions kept from the last refresh, so a stale one gives
    // an empty value.
    if (at >= int(entries.size()))
        return {};
    const ReorderableQuestion &entry = entries[size_t(at)];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return entry.q.description.value_or(QString());
    case QuestionIdRole:
        return entry.q.questionId.value_or(QString());
    case TypeRole:
        return entry.q.type.value_or(QString());
    case SelectedRole:
        return entry.selected;
    default:
        return {};
    }
}

void QuestionBookDialogModel::refresh()
{
    std::vector<int> rows = _logic ? _logic->filteredRows() : std::vector<int>{};
    // Avoiding a reset here lets the view keep its current row and scroll position when a tick is
    // flipped.
    if (rows == _rows) {
        // The same rows: only ticks changed.
        if (!_rows.empty())
            emit dataChanged(index(0), index(int(_rows.size()) - 1));
        return;
    }
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}
