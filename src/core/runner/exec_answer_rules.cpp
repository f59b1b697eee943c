/*
 * Turns user input into state for three kinds of question. A moved entry goes through the editor's
 * row rule, which yields the new order of the entries. Taps, drags and restored pairs all end in
 * one private link step, which keeps an item in at most one pair. A description is cut into
 * pieces, and marker pieces are matched to answers by number, with the ids already given a field
 * remembered so that none gets two.
 */
#include "runner/exec_answer_rules.h"

#include "studio/editors/text_answer_list.h"
#include "runner/answer_states/pair.h"
#include "runner/answer_states/point_answer.h"

#include <algorithm>

// ---------------------------------------------------------------- order

OrderAnswerList::OrderAnswerList(std::vector<Answer> entries) : _entries(std::move(entries)) {}

void OrderAnswerList::reorder(int oldIndex, int newIndex)
{
    // The editor's rows carry the rule; they stand here for the entries by
    // their positions, which are unique even when ids are not.
    TextAnswerList rows;
    for (int i = 0; i < count(); ++i)
        rows.rows.push_back(TextAnswerRow{QString::number(i), QString(), i + 1, false});
    // After the move the row ids, read in order, are the old positions: for A, B, C and a move
    // from 0 to 2 they read 1, 0, 2, which gives B, A, C.
    rows.reorder(oldIndex, newIndex);
    std::vector<Answer> moved;
    moved.reserve(_entries.size());
    for (const TextAnswerRow &row : rows.rows)
        moved.push_back(_entries[size_t(row.id.toInt())]);
    _entries = std::move(moved);
}

bool OrderAnswerList::moveUp(int index)
{
    if (index <= 0 || index >= count())
        return false;
    // Moving up needs no extra place, since taking the row out does not shift the rows above it.
    reorder(index, index - 1);
    return true;
}

bool OrderAnswerList::moveDown(int index)
{
    if (index < 0 || index + 1 >= count())
        return false;
    // Below the next row: the place after it, counted with this row in.
    reorder(index, index + 2);
    return true;
}

std::vector<Answer> OrderAnswerList::toAnswerList() const
{
    std::vector<Answer> answers;
    answers.reserve(_entries.size());
    for (const Answer &entry : _entries) {
        Answer answer;
        answer.id = entry.id;
        answer.value = entry.value;
        answers.push_back(std::move(answer));
    }
    return answers;
}

// ---------------------------------------------------------------- connect

ConnectLinks::ConnectLinks(std::vector<PointAnswer> left, std::vector<PointAnswer> right)
    : _left(std::move(left)), _right(std::move(right))
{
}

bool ConnectLinks::isLeft(const QString &key) const
{
    return std::any_of(_left.begin(), _left.end(), [&](const PointAnswer &item) { return item.key == key; });
}

bool ConnectLinks::isRight(const QString &key) const
{
    return std::any_of(_right.begin(), _right.end(), [&](const PointAnswer &item) { return item.key == key; });
}

bool ConnectLinks::linked(const QString &key) const
{
    return std::any_of(_pairs.begin(), _pairs.end(),
                       [&](const Pair &pair) { return pair.leftKey == key || pair.rightKey == key; });
}

void ConnectLinks::restore(const std::vector<Pair> &saved)
{
    _pairs.clear();
    _selectedLeft.reset();
    _selectedRight.reset();
    // Saved pairs a-1 and b-1 leave only b-1, since the second link removes the first.
    for (const Pair &pair : saved)
        if (isLeft(pair.leftKey) && isRight(pair.rightKey))
            link(pair.leftKey, pair.rightKey);
}

void ConnectLinks::link(const QString &leftKey, const QString &rightKey)
{
    // Both ends are freed before the new pair goes in: with a-1 and b-2 present, linking a to 2
    // removes both and leaves a-2 alone.
    std::erase_if(_pairs, [&](const Pair &pair) { return pair.leftKey == leftKey || pair.rightKey == rightKey; });
    _pairs.push_back(Pair{rightKey, leftKey});
}

bool ConnectLinks::tapLeft(const QString &key)
{
    if (!isLeft(key))
        return false;
    // At most one of the two picks is set at any time: a pick is stored only while the other
    // column has none.
    if (!_selectedRight) {
        _selectedLeft = key;
        return false;
    }
    link(key, *_selectedRight);
    _selectedLeft.reset();
    _selectedRight.reset();
    return true;
}

bool ConnectLinks::join(const QString &from, const QString &to)
{
    // The direction is worked out first, so that link gets the left key first whichever way the
    // drag went.
    const bool fromLeft = isLeft(from) && isRight(to);
    if (!fromLeft && !(isRight(from) && isLeft(to)))
        return false;
    link(fromLeft ? from : to, fromLeft ? to : from);
    _selectedLeft.reset();
    _selectedRight.reset();
    return true;
}

bool ConnectLinks::tapRight(const QString &key)
{
    if (!isRight(key))
        return false;
    if (!_selectedLeft) {
        _selectedRight = key;
        return false;
    }
    link(*_selectedLeft, key);
    _selectedLeft.reset();
    _selectedRight.reset();
    return true;
}

QString ConnectLinks::leftLabel(int position) { return QString::number(position + 1); }

QString ConnectLinks::rightLabel(int position)
{
    if (position < 0)
        return QString();
    QString label;
    // Letters are found from the last to the first, with n counted from 1 because there is no zero
    // digit. Position 27 gives n = 28: 27 % 26 is 1, so B, then n = 27 / 26 = 1 puts A in front,
    // which makes AB.
    for (int n = position + 1; n > 0; n = (n - 1) / 26)
        label.prepend(QChar(u'A' + (n - 1) % 26));
    return label;
}

// ---------------------------------------------------------------- fill blank

namespace FillBlankParts {

namespace {
QString marker(qsizetype n) { return QStringLiteral("((") + QString::number(n) + QStringLiteral("))"); }
} // namespace

std::vector<FillBlankPart> getParts(const Question &question)
{
    const std::vector<Answer> noAnswers;
    const std::vector<Answer> &answers = question.answers ? *question.answers : noAnswers;
    std::vector<FillBlankPart> parts;
    std::vector<QString> given;
    QStringList pieces = question.getFillBlankDescription();
    parts.reserve(size_t(pieces.size()));
    for (QString &piece : pieces) {
        FillBlankPart part;
        // Trimmed in place: a long description is not copied once more.
        part.text = std::move(piece).trimmed();
        part.isBlank = part.text.startsWith(QLatin1String("((")) && part.text.endsWith(QLatin1String("))"));
        if (part.isBlank) {
            for (size_t i = 0; i < answers.size(); ++i) {
                // Markers count from 1, so answers[0] belongs to ((1)).
                const QString own = marker(qsizetype(i) + 1);
                if (!part.text.contains(own))
                    continue;
                part.answerId = answers[i].id;
                const bool first = std::find(given.begin(), given.end(), answers[i].id) == given.end();
                // For (((1))) the marker is contained but not equal, so the piece keeps the
                // answer's id and is still shown as text.
                part.field = part.text == own && first;
                if (part.field)
                    given.push_back(answers[i].id);
                break;
            }
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

} // namespace FillBlankParts
