/*
 * Holds the user's arrangement of an Order question's answers, kept apart from the question's own
 * list.
 */
#pragma once

#include "runner/answer_states/question_exec_result.h"

#include <vector>

class OrderQuestionExecResult : public QuestionResult {
public:
    using QuestionResult::QuestionResult;
    // Full copies of the answers, shuffled by QuestionResult::create; the position in the list is
    // the answer given.
    std::vector<Answer> resluts;
    QuestionType kind() const override { return QuestionType::Order; }
    bool correct() const override;
    // The Order page never asks; an order is always given.
    bool filledInAnswer() const override { return true; }
    UserAnswer toUserAnswer() const override;
    std::optional<Json> extractValue() const override;
    void setValueFromSaved(const Json &value) override;
};
