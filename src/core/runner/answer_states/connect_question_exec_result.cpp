/*
 * Judges, reports and restores the links drawn for a Connect question. A link is right when it
 * joins the right and left key made from the same answer id, so the shuffled display order plays
 * no part.
 */
#include "runner/answer_states/connect_question_exec_result.h"

#include "runner/answer_states/answer_keys.h"

bool ConnectQuestionExecResult::correct() const
{
    // Every answer needs its pair; a Connect question without answers needs
    // none and is answered right.
    const std::vector<Answer> &list = answers();
    if (!question)
        return false;
    // Keys are compared whole: with the ids "1" and "11", "l_11" is not "l_1".
    for (const Answer &answer : list) {
        const Pair wanted{answer_states::rightKey(answer.id), answer_states::leftKey(answer.id)};
        if (std::find(pairs.begin(), pairs.end(), wanted) == pairs.end())
            return false;
    }
    return true;
}

// Only the number of links counts, not whether they are right; no answers and no links count as
// filled in.
bool ConnectQuestionExecResult::filledInAnswer() const { return pairs.size() == answers().size(); }

UserAnswer ConnectQuestionExecResult::toUserAnswer() const
{
    UserAnswer answer = baseAnswer(ownPoints());
    // Gives, for each answer in question order, the position of the first link that holds its
    // right key. With answers a, b and links drawn for b, then a, the result is 1, 0; an answer
    // without a link adds nothing.
    QList<qint64> indexes;
    if (!skip) {
        for (const Answer &item : answers()) {
            const QString key = answer_states::rightKey(item.id);
            for (size_t i = 0; i < pairs.size(); ++i) {
                if (pairs[i].rightKey == key) {
                    indexes.append(qint64(i));
                    break;
                }
            }
        }
    }
    answer.indexes = indexes;
    return answer;
}

std::optional<Json> ConnectQuestionExecResult::extractValue() const
{
    Json list = Json::array();
    for (const Pair &pair : pairs)
        list.push_back(pair.toJson());
    return list;
}

void ConnectQuestionExecResult::setValueFromSaved(const Json &value)
{
    if (!value.is_array())
        throw SavedValueError("links are not a list");
    // Read into a local list first, so a bad element throws before pairs is touched.
    std::vector<Pair> list;
    for (const Json &element : value)
        list.push_back(Pair::fromJson(element));
    pairs = std::move(list);
}
