/*
 * Holds a real number between fixed bounds as the answer to a question that has no wrong answer.
 */
#pragma once

#include "runner/answer_states/question_exec_result.h"

class ScaleQuestionExecResult : public QuestionResult {
public:
    using QuestionResult::QuestionResult;
    static constexpr double minimum = 1.0;
    static constexpr double maximum = 10.0;
    // Starts at the minimum, so an untouched scale is reported as 1.
    double value = 1.0;
    QuestionType kind() const override { return QuestionType::Scale; }
    // The value plays no part; only a missing question makes this false.
    bool correct() const override { return question.has_value(); }
    bool filledInAnswer() const override;
    UserAnswer toUserAnswer() const override;
    std::optional<Json> extractValue() const override;
    // Only a real number on the scale (1 .. 10) is taken.
    void setValueFromSaved(const Json &value) override;
};
