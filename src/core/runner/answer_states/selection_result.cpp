/*
 * Answers questions about a selection by walking the question's answers, so positions follow their
 * order. The selection queries count a missing entry as not selected, while the completeness
 * checks fail on it. extractValue and setValueFromSaved carry the map into saved JSON and back.
 */
#include "runner/answer_states/selection_result.h"

QList<qint64> SelectionResult::selectedIndexes() const
{
    QList<qint64> indexes;
    const std::vector<Answer> &list = answers();
    for (size_t i = 0; i < list.size(); ++i)
        if (resluts.value(list[i].id, false))
            indexes.append(qint64(i));
    return indexes;
}

bool SelectionResult::anySelected() const
{
    for (const Answer &answer : answers())
        if (resluts.value(answer.id, false))
            return true;
    return false;
}

// True for a question without answers, so a caller that needs a pick must also ask anySelected.
bool SelectionResult::entryForEveryAnswer() const
{
    for (const Answer &answer : answers())
        if (!resluts.contains(answer.id))
            return false;
    return true;
}

bool SelectionResult::exactlyTheCorrectOnes() const
{
    // Without this guard the loop would call an empty list right.
    if (!question || answers().empty())
        return false;
    for (const Answer &answer : answers()) {
        const auto it = resluts.constFind(answer.id);
        if (it == resluts.constEnd() || *it != answer.correct.value_or(false))
            return false;
    }
    return true;
}

UserAnswer SelectionResult::toUserAnswer() const
{
    UserAnswer answer = baseAnswer(ownPoints());
    // A skipped question gives an empty list, not an absent one.
    answer.indexes = skip ? QList<qint64>() : selectedIndexes();
    return answer;
}

std::optional<Json> SelectionResult::extractValue() const
{
    Json json = Json::object();
    // In the question's order, so that the same answer is stored the same way.
    for (const Answer &answer : answers()) {
        const auto it = resluts.constFind(answer.id);
        if (it != resluts.constEnd())
            json[toStd(answer.id)] = *it;
    }
    // Entries whose ids the question does not have are kept as well.
    for (auto it = resluts.constBegin(); it != resluts.constEnd(); ++it)
        if (!json.contains(toStd(it.key())))
            json[toStd(it.key())] = it.value();
    return json;
}

void SelectionResult::setValueFromSaved(const Json &value)
{
    if (!value.is_object())
        throw SavedValueError("a selection is not an object");
    // Filled apart from resluts, so that a throw halfway leaves the old selection whole.
    QHash<QString, bool> map;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!it.value().is_boolean())
            throw SavedValueError("a selection entry is not true or false");
        map.insert(fromStd(it.key()), it.value().get<bool>());
    }
    resluts = std::move(map);
}
