/*
 * Counts as filled in with nothing selected when no answer is required.
 */
#include "runner/answer_states/selective_question_exec_result.h"

bool SelectiveQuestionExecResult::filledInAnswer() const { return !required() || anySelected(); }
