/*
 * A selection question whose answer can be right with only some of the correct answers picked.
 */
#pragma once

#include "runner/answer_states/selection_result.h"

class SelectQuestionExecResult : public SelectionResult {
public:
    using SelectionResult::SelectionResult;
    QuestionType kind() const override { return QuestionType::Select; }
    bool correct() const override;
    bool filledInAnswer() const override;
};
