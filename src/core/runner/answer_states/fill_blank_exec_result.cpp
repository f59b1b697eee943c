/*
 * Judges, reports and restores the texts typed into the blanks of a question. The texts are looked
 * up by answer id, while the question's answers give the order and the accepted values.
 */
#include "runner/answer_states/fill_blank_exec_result.h"

bool FillBlankExecResult::correct() const
{
    // Every blank must hold an accepted text; without blanks nothing can be
    // wrong.
    const std::vector<Answer> &list = answers();
    if (!question)
        return false;
    for (const Answer &answer : list) {
        const auto it = resluts.constFind(answer.id);
        // A blank without an entry, or an answer without a list of accepted values, makes the
        // whole question wrong.
        if (it == resluts.constEnd() || !answer.values || !answer.values->contains(*it))
            return false;
    }
    return true;
}

bool FillBlankExecResult::filledInAnswer() const
{
    for (const Answer &answer : answers()) {
        const auto it = resluts.constFind(answer.id);
        // Only an empty text counts as missing; a single space is enough to count as filled in.
        if (it == resluts.constEnd() || it->isEmpty())
            return false;
    }
    return true;
}

UserAnswer FillBlankExecResult::toUserAnswer() const
{
    UserAnswer answer = baseAnswer(ownPoints());
    // An unfilled blank adds an empty text, so that position i in the list belongs to answer i; a
    // skipped question gives an empty list.
    QStringList values;
    if (!skip)
        for (const Answer &item : answers())
            values.append(resluts.value(item.id));
    answer.values = values;
    return answer;
}

std::optional<Json> FillBlankExecResult::extractValue() const
{
    Json json = Json::object();
    for (const Answer &answer : answers()) {
        const auto it = resluts.constFind(answer.id);
        if (it != resluts.constEnd())
            json[toStd(answer.id)] = toStd(*it);
    }
    // Entries whose id belongs to no answer of the question are kept too, so a pause loses none of
    // the texts.
    for (auto it = resluts.constBegin(); it != resluts.constEnd(); ++it)
        if (!json.contains(toStd(it.key())))
            json[toStd(it.key())] = toStd(it.value());
    return json;
}

void FillBlankExecResult::setValueFromSaved(const Json &value)
{
    if (!value.is_object())
        throw SavedValueError("blanks are not an object");
    // Filled apart from resluts, so an unfit entry throws with the earlier texts still in place. A
    // stored number 12 becomes the text "12".
    QHash<QString, QString> map;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const Json &entry = it.value();
        // An edited store may hold a number; its text form is what was typed.
        if (entry.is_string())
            map.insert(fromStd(it.key()), fromStd(entry.get<std::string>()));
        else if (entry.is_number())
            map.insert(fromStd(it.key()), fromStd(entry.dump()));
        else
            throw SavedValueError("a blank is neither a text nor a number");
    }
    resluts = std::move(map);
}
