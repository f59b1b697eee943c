#pragma once

#include "questions/question.h"

#include <QObject>
#include <QString>

#include <vector>

// The question book page's own edit list: the rows of edit mode, with the
// order and the points as the user has them so far. Nothing here is stored;
// the page writes the book only when the user confirms.
namespace QuestionBookPageState {

// One row of the edit list.
struct ReorderableQuestion {
    Question q;
    // The row's position, from 0; renumbered after every move.
    int index = 0;
    // The points as typed so far.
    qint64 score = 0;
};

// Every change publishes the whole list again (changed()); a move also says
// which row went where (moved()), so a view keeps the fields being typed in.
class ReorderableQuestionBookList : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::vector<ReorderableQuestion> &state() const { return _state; }

    // Empties the list without telling anyone (the page refills it at once).
    void clear() { _state.clear(); }
    // Adds a row at the end and publishes the list.
    void append(ReorderableQuestion entry);
    // Moves the row at `oldIndex` to `newIndex` (both positions in the list
    // as it is), renumbers every row and publishes. Out-of-range positions
    // change nothing.
    void reorder(int oldIndex, int newIndex);
    // The row of that question gets these points; the others stay as they are.
    void updateScore(const QString &questionId, qint64 points);

signals:
    void changed();
    void moved(int from, int to);

private:
    std::vector<ReorderableQuestion> _state;
};

} // namespace QuestionBookPageState
