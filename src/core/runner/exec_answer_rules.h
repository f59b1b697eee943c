#pragma once

#include "questions/answer.h"
#include "questions/question.h"
#include "runner/answer_states/pair.h"
#include "runner/answer_states/point_answer.h"

#include <QString>

#include <optional>
#include <vector>

// The input rules of the Order, Connect and Fill-blank answer pages, kept
// apart from their widgets.

// The items of an Order question in the user's present order.
class OrderAnswerList {
public:
    explicit OrderAnswerList(std::vector<Answer> entries = {});

    const std::vector<Answer> &entries() const { return _entries; }
    int count() const { return int(_entries.size()); }

    // A drop reported as a list view reports it: `newIndex` is the place
    // counted with the dragged row still in the list, so a row moved down
    // lands one before the reported place. The same rule as the Order
    // editor's rows.
    void reorder(int oldIndex, int newIndex);
    // One place up or down (the keyboard's move); false at an end.
    bool moveUp(int index);
    bool moveDown(int index);

    // Every entry, in order, as a new answer with its id and value only. An
    // entry without a value stays: dropping it would make the question
    // impossible to answer right.
    std::vector<Answer> toAnswerList() const;

private:
    std::vector<Answer> _entries;
};

// The links of one Connect question and the items picked on its board. An
// item takes part in at most one link: a new link replaces the links of
// both of its ends.
class ConnectLinks {
public:
    ConnectLinks(std::vector<PointAnswer> left, std::vector<PointAnswer> right);

    const std::vector<PointAnswer> &left() const { return _left; }
    const std::vector<PointAnswer> &right() const { return _right; }
    const std::vector<Pair> &pairs() const { return _pairs; }
    const std::optional<QString> &selectedLeft() const { return _selectedLeft; }
    const std::optional<QString> &selectedRight() const { return _selectedRight; }

    // Links kept by a paused run. A link that names a key of neither column
    // is dropped; the rest are made again in their order, so an item named
    // twice keeps only its latest link.
    void restore(const std::vector<Pair> &saved);

    // A tap on the left item `key`: with a right item picked the two are
    // linked and both picks cleared (true); otherwise the left pick becomes
    // `key`. A key of no left item changes nothing.
    bool tapLeft(const QString &key);
    // The mirror image for a right item.
    bool tapRight(const QString &key);
    // A drag from one item to an item of the other column: the two are
    // linked, whatever was picked, and both picks cleared (true). Two keys
    // that are not one left and one right item change nothing.
    bool join(const QString &from, const QString &to);

    bool linked(const QString &key) const;
    bool isLeft(const QString &key) const;
    bool isRight(const QString &key) const;

    // "1", "2", ... for the left column.
    static QString leftLabel(int position);
    // "A" to "Z", then "AA", "AB", ...: every position has a label, so a
    // question with more pairs than letters still shows each one.
    static QString rightLabel(int position);

private:
    void link(const QString &leftKey, const QString &rightKey);

    std::vector<PointAnswer> _left;
    std::vector<PointAnswer> _right;
    std::vector<Pair> _pairs;
    std::optional<QString> _selectedLeft;
    std::optional<QString> _selectedRight;
};

// One piece of a Fill-blank description.
struct FillBlankPart {
    // The piece has the form of a marker: it begins with "((" and ends with
    // "))".
    bool isBlank = false;
    // The piece, trimmed.
    QString text;
    // For a marker: the answer whose marker ((n)) the piece contains.
    std::optional<QString> answerId;
    // The piece is shown as the input of its answer: a marker that is exactly
    // ((n)) of its answer and the first piece of that answer. Any other piece
    // (a marker naming no answer, such as ((0)), ((-1)) or ((99999999999)),
    // "(((1)))" or a repeat) is shown as text.
    bool field = false;
    bool operator==(const FillBlankPart &) const = default;
};

namespace FillBlankParts {

// The description cut where the question's own split puts the first
// occurrence of each marker ((k)) on a line of its own; every line, an
// empty one too, is a part.
std::vector<FillBlankPart> getParts(const Question &question);

} // namespace FillBlankParts
