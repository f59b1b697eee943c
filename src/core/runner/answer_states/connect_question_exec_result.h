/*
 * Holds the two columns of a Connect question, which QuestionResult::create fills, and the drawn
 * links by which the answer is judged.
 */
#pragma once

#include "runner/answer_states/pair.h"
#include "runner/answer_states/point_answer.h"
#include "runner/answer_states/question_exec_result.h"

#include <vector>

class ConnectQuestionExecResult : public QuestionResult {
public:
    using QuestionResult::QuestionResult;
    std::vector<PointAnswer> leftAnswers;
    std::vector<PointAnswer> rightAnswers;
    /* Starts empty. The order has meaning: toUserAnswer reports positions in this list, and a
       pause keeps it. */
    std::vector<Pair> pairs;
    QuestionType kind() const override { return QuestionType::Connect; }
    bool correct() const override;
    bool filledInAnswer() const override;
    UserAnswer toUserAnswer() const override;
    std::optional<Json> extractValue() const override;
    void setValueFromSaved(const Json &value) override;
};
