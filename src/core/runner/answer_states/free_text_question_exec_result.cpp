/*
 * Reports and restores a free text, which must be non-empty only when the question requires an
 * answer.
 */
#include "runner/answer_states/free_text_question_exec_result.h"

bool FreeTextQuestionExecResult::filledInAnswer() const { return !required() || !text.isEmpty(); }

UserAnswer FreeTextQuestionExecResult::toUserAnswer() const
{
    // Passes 0 and not ownPoints(), so a score set on the question does not reach the record.
    UserAnswer answer = baseAnswer(0);
    answer.values = skip ? QStringList() : QStringList{text};
    return answer;
}

std::optional<Json> FreeTextQuestionExecResult::extractValue() const { return Json(toStd(text)); }

void FreeTextQuestionExecResult::setValueFromSaved(const Json &value)
{
    if (!value.is_string())
        throw SavedValueError("a text answer is not a text");
    text = fromStd(value.get<std::string>());
}
