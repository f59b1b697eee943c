/*
 * Joins a tickable list with a search text and reports a change of either through one signal, so a
 * view needs to listen only here.
 */
#include "app/studio/library/reorderable_question_picker.h"

ReorderableQuestionPicker::ReorderableQuestionPicker(QObject *parent) : QObject(parent)
{
    connect(&_list, &ReorderableQuestionBookList::changed, this, &ReorderableQuestionPicker::changed);
}

void ReorderableQuestionPicker::setFilter(const QString &text)
{
    if (_filter == text)
        return;
    _filter = text;
    emit changed();
}

// The results are positions in the full list and hold only until it changes.
std::vector<int> ReorderableQuestionPicker::filteredRows() const
{
    std::vector<int> rows;
    const std::vector<ReorderableQuestion> &entries = _list.state();
    for (int i = 0; i < int(entries.size()); ++i) {
        const ReorderableQuestion &entry = entries[size_t(i)];
        if (_filter.isEmpty() || entry.selected
            || entry.q.description.value_or(QString()).contains(_filter, Qt::CaseSensitive))
            rows.push_back(i);
    }
    return rows;
}

void ReorderableQuestionPicker::toggle(const QString &questionId)
{
    if (busy())
        return;
    for (const ReorderableQuestion &entry : _list.state())
        if (entry.q.questionId == questionId) {
            // Returning straight after the change matters: the loop must not go on over a list
            // that was just modified.
            _list.toggle(questionId, !entry.selected);
            return;
        }
}
