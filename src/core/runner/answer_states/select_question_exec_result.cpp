#include "runner/answer_states/select_question_exec_result.h"

bool SelectQuestionExecResult::correct() const
{
    // Every selected answer must be a right one; an empty selection answers
    // nothing and earns nothing.
    if (!question || !anySelected())
        return false;
    for (const Answer &answer : answers()) {
        const auto it = resluts.constFind(answer.id);
        if (it == resluts.constEnd())
            return false;
        if (*it && !answer.correct.value_or(false))
            return false;
    }
    return true;
}

bool SelectQuestionExecResult::filledInAnswer() const { return anySelected() && entryForEveryAnswer(); }
