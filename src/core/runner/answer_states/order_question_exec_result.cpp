/*
 * Judges, reports and restores the order the user gave to a question's answers. The question's own
 * answer list is the right order, and the user's arrangement is compared with it by id.
 */
#include "runner/answer_states/order_question_exec_result.h"

bool OrderQuestionExecResult::correct() const
{
    // Right when every answer stands at its place: an Order question
    // without answers asks nothing, and is answered right.
    const std::vector<Answer> &list = answers();
    // The size test also guards the loop below, which indexes resluts by positions of the answer
    // list.
    if (!question || resluts.size() < list.size())
        return false;
    for (size_t i = 0; i < list.size(); ++i)
        if (resluts[i].id != list[i].id)
            return false;
    return true;
}

UserAnswer OrderQuestionExecResult::toUserAnswer() const
{
    UserAnswer answer = baseAnswer(ownPoints());
    // Gives each answer's place in the user's order: for answers a, b, c arranged as c, a, b the
    // result is 1, 2, 0.
    QList<qint64> indexes;
    if (!skip) {
        for (const Answer &item : answers()) {
            for (size_t i = 0; i < resluts.size(); ++i) {
                if (resluts[i].id == item.id) {
                    indexes.append(qint64(i));
                    break;
                }
            }
        }
    }
    answer.indexes = indexes;
    return answer;
}

std::optional<Json> OrderQuestionExecResult::extractValue() const
{
    Json list = Json::array();
    for (const Answer &item : resluts)
        list.push_back(item.toJson());
    return list;
}

void OrderQuestionExecResult::setValueFromSaved(const Json &value)
{
    if (!value.is_array())
        throw SavedValueError("an order is not a list");
    std::vector<Answer> list;
    for (const Json &element : value) {
        try {
            // Whatever standard exception the reading throws becomes a SavedValueError, the one
            // type the base class promises, and resluts is still unchanged then.
            list.push_back(Answer::fromJson(element));
        } catch (const std::exception &error) {
            throw SavedValueError(std::string("an order item cannot be read: ") + error.what());
        }
    }
    resluts = std::move(list);
}
