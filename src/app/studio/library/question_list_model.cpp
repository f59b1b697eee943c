/*
 * Maps view rows to positions in the question list and answers a view's questions from the list
 * itself. refresh() asks the callback for the shown positions and compares them, with each
 * question's id and text, to what it saw last time; the outcome decides between a repaint and a
 * reset. It has to run after each change of the list or the filter, since the stored positions go
 * stale.
 */
#include "app/studio/library/question_list_model.h"

#include "studio/question_list.h"

QuestionListModel::QuestionListModel(QuestionList &list, std::function<std::vector<int>()> rows, QObject *parent)
    : QAbstractListModel(parent), _list(&list), _rowsOf(std::move(rows))
{
    // Calls the rows callback during construction, so the callback must be ready to use by then.
    refresh();
}

int QuestionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

const Question *QuestionListModel::questionAt(int row) const
{
    if (!_list || row < 0 || row >= int(_rows.size()))
        return nullptr;
    const std::vector<Question> &questions = _list->state();
    const int at = _rows[size_t(row)];
    // The list may have shrunk since the last refresh(), so a stale position gives null instead of
    // reading past the end.
    return at < int(questions.size()) ? &questions[size_t(at)] : nullptr;
}

QVariant QuestionListModel::data(const QModelIndex &index, int role) const
{
    const Question *question = questionAt(index.row());
    if (!question)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return question->description.value_or(QString());
    case QuestionIdRole:
        return question->questionId.value_or(QString());
    case TypeRole:
        return question->type.value_or(QString());
    case SelectedRole:
        return question->isSelect;
    default:
        return {};
    }
}

void QuestionListModel::refresh()
{
    // Once the list is destroyed the callback is not called, and the model empties.
    std::vector<int> rows = _list ? _rowsOf() : std::vector<int>{};
    // Identity and text: a changed text may change a card's height, which
    // only a reset lays out again.
    std::vector<std::pair<QString, QString>> ids;
    ids.reserve(rows.size());
    if (_list)
        for (int row : rows) {
            const Question &question = _list->state()[size_t(row)];
            ids.emplace_back(question.questionId.value_or(QString()), question.description.value_or(QString()));
        }
    // Positions count too: when a filtered-out question before a shown one is removed, the shown
    // one may move from 5 to 4 with its id and text unchanged.
    if (ids == _ids && rows == _rows) {
        // The same questions with the same texts: only marks changed.
        if (!_rows.empty())
            emit dataChanged(index(0), index(int(_rows.size()) - 1));
        return;
    }
    beginResetModel();
    _rows = std::move(rows);
    _ids = std::move(ids);
    endResetModel();
}
