/*
 * The answer state of a Point question, whose entries QuestionResult::create starts as unselected.
 */
#pragma once

#include "runner/answer_states/selection_result.h"

class PointQuestionExecResult : public SelectionResult {
public:
    using SelectionResult::SelectionResult;
    QuestionType kind() const override { return QuestionType::Point; }
    bool correct() const override;
    bool filledInAnswer() const override;
};
