/*
 * Builds and edits the rows behind a text-candidate editor and turns them back into answers.
 * fromAnswers pads a short list with empty rows, the editing methods find their row by id, and
 * toAnswerList leaves out rows whose text is empty, so padding never reaches the result. Position
 * in the vector is the order that counts: reorder and moveBy shift rows without touching their
 * order field.
 */
#include "studio/editors/text_answer_list.h"

#include "base/format_util.h"

#include <algorithm>

TextAnswerList TextAnswerList::fromAnswers(const std::vector<Answer> *answers)
{
    TextAnswerList list;
    if (answers) {
        for (const Answer &answer : *answers) {
            TextAnswerRow row;
            row.id = answer.id;
            row.text = answer.value.value_or(QString());
            row.order = list.count() + 1;
            row.correct = answer.correct.value_or(false);
            list.rows.push_back(std::move(row));
        }
    }
    // Two stored answers gain rows with order 3 and 4. A list already longer than startRows is
    // kept whole, even past maxRows; add then refuses.
    while (list.count() < startRows) {
        TextAnswerRow row;
        row.id = UuidUtil::newV4UuidString();
        row.order = list.count() + 1;
        list.rows.push_back(std::move(row));
    }
    return list;
}

QString TextAnswerList::add()
{
    if (!canAdd())
        return {};
    TextAnswerRow row;
    row.id = UuidUtil::newV4UuidString();
    // Can repeat after a removal: with rows 1 to 4, removing 2 and adding gives a second 4.
    // Identify rows by id, not by this.
    row.order = count() + 1;
    rows.push_back(row);
    return row.id;
}

void TextAnswerList::edit(const QString &id, const QString &text)
{
    for (TextAnswerRow &row : rows)
        if (row.id == id)
            row.text = text;
}

void TextAnswerList::setCorrect(const QString &id, bool correct)
{
    for (TextAnswerRow &row : rows)
        if (row.id == id)
            row.correct = correct;
}

void TextAnswerList::remove(const QString &id)
{
    std::erase_if(rows, [&](const TextAnswerRow &row) { return row.id == id; });
}

void TextAnswerList::toggle(bool value, bool exclusive, const QString &id)
{
    // With `exclusive`, an id that matches no row still clears every mark.
    for (TextAnswerRow &row : rows) {
        if (row.id == id)
            row.correct = value;
        else if (exclusive)
            row.correct = false;
    }
}

void TextAnswerList::reset(bool exclusive)
{
    if (!exclusive)
        return;
    bool seen = false;
    for (TextAnswerRow &row : rows) {
        if (seen)
            row.correct = false;
        else if (row.correct)
            seen = true;
    }
}

void TextAnswerList::reorder(int oldIndex, int newIndex)
{
    if (oldIndex < 0 || oldIndex >= count())
        return;
    // Erasing the dragged row moves those after it up by one. Dragging A in A B C D to index 2
    // inserts at 1, giving B A C D.
    if (oldIndex < newIndex)
        --newIndex;
    // Bounded by the size after the erase: with four rows, 3 appends at the end.
    newIndex = std::clamp(newIndex, 0, count() - 1);
    TextAnswerRow moved = rows[size_t(oldIndex)];
    rows.erase(rows.begin() + oldIndex);
    rows.insert(rows.begin() + newIndex, std::move(moved));
}

bool TextAnswerList::moveBy(const QString &id, int step)
{
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const TextAnswerRow &row) { return row.id == id; });
    if (it == rows.end() || step == 0)
        return false;
    const int from = int(it - rows.begin());
    // Only the sign of step counts: -3 also moves one place.
    const int to = from + (step < 0 ? -1 : 1);
    if (to < 0 || to >= count())
        return false;
    std::swap(rows[size_t(from)], rows[size_t(to)]);
    return true;
}

std::vector<Answer> TextAnswerList::toAnswerList(bool withCorrect) const
{
    std::vector<Answer> answers;
    for (const TextAnswerRow &row : rows) {
        if (row.text.isEmpty())
            continue;
        Answer answer;
        answer.id = row.id;
        answer.value = row.text;
        if (withCorrect)
            answer.correct = row.correct;
        answers.push_back(std::move(answer));
    }
    return answers;
}

// The pointer aims into rows, so adding, removing or moving rows can invalidate it; null when no
// row has the id.
const TextAnswerRow *TextAnswerList::find(const QString &id) const
{
    for (const TextAnswerRow &row : rows)
        if (row.id == id)
            return &row;
    return nullptr;
}
