/*
 * Holds the edit rows in one vector and reports appends, moves and new points through signals,
 * with moved() ahead of changed() so that a listener can shift a row before it compares the whole
 * list.
 */
#include "app/studio/bookpage/question_book_page_list.h"

namespace QuestionBookPageState {

void ReorderableQuestionBookList::append(ReorderableQuestion entry)
{
    _state.push_back(std::move(entry));
    emit changed();
}

void ReorderableQuestionBookList::reorder(int oldIndex, int newIndex)
{
    const int count = int(_state.size());
    if (oldIndex < 0 || oldIndex >= count || newIndex < 0 || newIndex >= count || oldIndex == newIndex)
        return;
    ReorderableQuestion entry = std::move(_state[size_t(oldIndex)]);
    _state.erase(_state.begin() + oldIndex);
    // `newIndex` is the final position: with A B C D, moving 0 to 2 leaves B C D, then gives B C A
    // D.
    _state.insert(_state.begin() + newIndex, std::move(entry));
    for (int i = 0; i < count; ++i)
        _state[size_t(i)].index = i;
    emit moved(oldIndex, newIndex);
    emit changed();
}

void ReorderableQuestionBookList::updateScore(const QString &questionId, qint64 points)
{
    for (ReorderableQuestion &entry : _state)
        if (entry.q.questionId == questionId)
            entry.score = points;
    emit changed();
}

} // namespace QuestionBookPageState
