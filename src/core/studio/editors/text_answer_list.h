#pragma once

#include "questions/answer.h"

#include <QString>

#include <vector>

// One candidate of the Select and Selective editors, or one item of the
// Order editor: a text and a mark (Select: a right answer; Selective: chosen
// at the start of a run; Order: unused).
struct TextAnswerRow {
    QString id;
    QString text;
    // 1-based place when the row was made; never renumbered, never stored.
    int order = 0;
    bool correct = false;
    bool operator==(const TextAnswerRow &) const = default;
};

// The rows of a text-candidate editor in their stored order. Every change
// replaces the row by id; rows keep their ids, so stored answers keep theirs.
class TextAnswerList {
public:
    static constexpr int maxRows = 10;
    // A new question gets this many empty rows; a stored one is padded to it.
    static constexpr int startRows = 4;

    std::vector<TextAnswerRow> rows;

    // `startRows` empty rows, or the answers (text from value, mark from
    // correct) followed by empty rows up to `startRows`.
    static TextAnswerList fromAnswers(const std::vector<Answer> *answers);

    int count() const { return int(rows.size()); }
    bool canAdd() const { return count() < maxRows; }
    // Appends an empty row with a new id and order count + 1; nothing at
    // the limit. The new row's id, or the empty text.
    QString add();
    // The text as typed, an empty one included: an emptied row is dropped
    // by toAnswerList rather than stored with its old text.
    void edit(const QString &id, const QString &text);
    void setCorrect(const QString &id, bool correct);
    void remove(const QString &id);
    // The row gets `value`; with `exclusive` every other row is unmarked.
    void toggle(bool value, bool exclusive, const QString &id);
    // With `exclusive`, keeps the first marked row and unmarks the later
    // ones; without it, changes nothing.
    void reset(bool exclusive);
    // A drag from `oldIndex` dropped before the row now at `newIndex` (the
    // view's index, counted with the dragged row still in place): moving
    // down therefore lands one less than the reported index.
    void reorder(int oldIndex, int newIndex);
    // The keyboard's move: the row of `id` changes places with its
    // neighbour above (step < 0) or below (step > 0). False when there is
    // no such row or neighbour (the first row moved up, the last down).
    bool moveBy(const QString &id, int step);
    // One answer per row with text, in row order; `withCorrect` stores the
    // mark (Select, Selective), without it only id and value (Order).
    std::vector<Answer> toAnswerList(bool withCorrect) const;

    const TextAnswerRow *find(const QString &id) const;
};
