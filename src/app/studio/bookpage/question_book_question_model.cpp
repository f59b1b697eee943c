/*
 * Presents either the book's questions or the edit rows as one flat list, and turns changes of
 * them into a fitting model signal. `_edit` and `_ids` are a snapshot of what views were last
 * told: refresh() takes it anew inside a reset, listMoved() updates it with a row move, and
 * listChanged() compares it with the live list to choose between a repaint and a reset. data()
 * reads the live objects, so it checks the row against both.
 */
#include "app/studio/bookpage/question_book_question_model.h"

#include "app/studio/bookpage/question_book_page_logic.h"

QuestionBookQuestionModel::QuestionBookQuestionModel(QuestionBookPageLogic &logic, QObject *parent)
    : QAbstractListModel(parent), _logic(&logic)
{
    connect(&logic, &QuestionBookPageLogic::changed, this, &QuestionBookQuestionModel::refresh);
    connect(&logic.editList(), &QuestionBookPageState::ReorderableQuestionBookList::changed, this,
            &QuestionBookQuestionModel::listChanged);
    connect(&logic.editList(), &QuestionBookPageState::ReorderableQuestionBookList::moved, this,
            &QuestionBookQuestionModel::listMoved);
    refresh();
}

QStringList QuestionBookQuestionModel::currentIds() const
{
    QStringList ids;
    if (!_logic)
        return ids;
    if (!_logic->viewMode()) {
        for (const auto &entry : _logic->editList().state())
            ids << entry.q.questionId.value_or(QString());
    } else if (const QuestionBookPtr book = _logic->book()) {
        for (const Question &question : book->questions.value_or(std::vector<Question>{}))
            ids << question.questionId.value_or(QString());
    }
    return ids;
}

int QuestionBookQuestionModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_ids.size());
}

QVariant QuestionBookQuestionModel::data(const QModelIndex &index, int role) const
{
    if (!_logic || index.row() < 0 || index.row() >= int(_ids.size()))
        return {};
    const size_t row = size_t(index.row());
    const Question *question = nullptr;
    qint64 points = 0;
    if (_edit) {
        const auto &entries = _logic->editList().state();
        // The list may be shorter than the snapshot for a moment, as when it is cleared and
        // refilled before the next reset.
        if (row >= entries.size())
            return {};
        question = &entries[row].q;
        points = entries[row].score;
    } else {
        const QuestionBookPtr book = _logic->book();
        if (!book || !book->questions || row >= book->questions->size())
            return {};
        question = &(*book->questions)[row];
        points = QuestionBookPageLogic::pointsOf(*book, *question);
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return question->description.value_or(QString());
    case QuestionIdRole:
        return question->questionId.value_or(QString());
    case TypeRole:
        return question->type.value_or(QString());
    case PositionRole:
        return index.row() + 1;
    case PointsRole:
        return points;
    case ShowsPointsRole:
        return question->isTypeExam();
    default:
        return {};
    }
}

void QuestionBookQuestionModel::refresh()
{
    beginResetModel();
    _edit = _logic && !_logic->viewMode();
    _ids = currentIds();
    endResetModel();
}

void QuestionBookQuestionModel::listChanged()
{
    if (!_edit)
        return;
    const QStringList ids = currentIds();
    // Equal ids in equal order mean that only points or positions changed; a reset here would
    // close the open points fields and lose the cursor.
    if (ids != _ids) {
        refresh();
        return;
    }
    if (!_ids.isEmpty())
        emit dataChanged(index(0), index(int(_ids.size()) - 1));
}

void QuestionBookQuestionModel::listMoved(int from, int to)
{
    if (!_edit || from < 0 || from >= int(_ids.size()) || to < 0 || to >= int(_ids.size()))
        return;
    // Qt counts the destination before the moved row leaves its place.
    const int destination = to > from ? to + 1 : to;
    // Moving row 0 to 2 passes 3, the place before old row 3; moving 2 to 0 passes 0. Qt refuses a
    // move that would leave the row in place, and the reset then brings the rows in line.
    if (!beginMoveRows({}, from, from, {}, destination)) {
        refresh();
        return;
    }
    // Done before changed() follows, so listChanged() finds the ids equal and just repaints the
    // new position badges.
    _ids.move(from, to);
    endMoveRows();
}
