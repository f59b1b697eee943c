/*
 * The answer state of a SelPic question; QuestionResult::create gives each answer an unselected
 * entry.
 */
#pragma once

#include "runner/answer_states/selection_result.h"

class SelPicQuestionExecResult : public SelectionResult {
public:
    using SelectionResult::SelectionResult;
    QuestionType kind() const override { return QuestionType::SelPic; }
    bool correct() const override;
    bool filledInAnswer() const override;
};
