/*
 * Holds the questions with their ticks for a dialog and copies out the ticked ones; the ticks
 * themselves live only in `_state`, and copying leaves it unchanged.
 */
#include "app/studio/bookpage/reorderable_question_book_list.h"

void ReorderableQuestionBookList::set(std::vector<ReorderableQuestion> list)
{
    _state = std::move(list);
    emit changed();
}

void ReorderableQuestionBookList::toggle(const QString &questionId, bool value)
{
    for (ReorderableQuestion &entry : _state)
        if (entry.q.questionId == questionId) {
            entry.selected = value;
            // Without the library copy, selectedList() falls back to `entry.q`; unticking drops it
            // as well, while toggleAll() leaves it.
            entry.libraryQuestion.reset();
        }
    emit changed();
}

void ReorderableQuestionBookList::toggleAll(bool value)
{
    for (ReorderableQuestion &entry : _state)
        entry.selected = value;
    emit changed();
}

bool ReorderableQuestionBookList::anySelected() const
{
    for (const ReorderableQuestion &entry : _state)
        if (entry.selected)
            return true;
    return false;
}

std::vector<Question> ReorderableQuestionBookList::selectedList() const
{
    std::vector<Question> out;
    for (const ReorderableQuestion &entry : _state) {
        if (!entry.selected)
            continue;
        Question copy = entry.libraryQuestion ? *entry.libraryQuestion : entry.q;
        // Clears what the source carried, on the copy only.
        copy.score = 0;
        copy.isSelect = false;
        out.push_back(std::move(copy));
    }
    return out;
}
