/*
 * Reports and restores the position on a scale, which earns no points.
 */
#include "runner/answer_states/scale_question_exec_result.h"

#include <algorithm>
#include <cmath>

// Only a negative value counts as not given, so the starting value 1.0 satisfies a required
// question.
bool ScaleQuestionExecResult::filledInAnswer() const { return !required() || !(value < 0); }

UserAnswer ScaleQuestionExecResult::toUserAnswer() const
{
    UserAnswer answer = baseAnswer(0);
    QList<qint64> indexes;
    if (!skip) {
        // Clamped before the cast: a value off the scale never reaches it.
        const double shown = std::isfinite(value) ? std::clamp(value, minimum, maximum) : minimum;
        // The fraction is dropped, not rounded: 7.8 is reported as 7.
        indexes.append(qint64(std::trunc(shown)));
    }
    answer.indexes = indexes;
    return answer;
}

std::optional<Json> ScaleQuestionExecResult::extractValue() const { return Json(value); }

void ScaleQuestionExecResult::setValueFromSaved(const Json &saved)
{
    // An integer such as 5 is refused while 5.0 is taken; extractValue writes a double, so its own
    // values pass.
    if (!saved.is_number_float())
        throw SavedValueError("a scale value is not a real number");
    const double number = saved.get<double>();
    if (!std::isfinite(number) || number < minimum || number > maximum)
        throw SavedValueError("a scale value is off the scale");
    value = number;
}
