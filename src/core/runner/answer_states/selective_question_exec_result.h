/*
 * A selection question with no wrong choice: any state is correct as long as the question is set.
 */
#pragma once

#include "runner/answer_states/selection_result.h"

class SelectiveQuestionExecResult : public SelectionResult {
public:
    using SelectionResult::SelectionResult;
    QuestionType kind() const override { return QuestionType::Selective; }
    bool correct() const override { return question.has_value(); }
    bool filledInAnswer() const override;
};
