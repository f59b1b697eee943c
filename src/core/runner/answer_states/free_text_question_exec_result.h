/*
 * Holds one typed text as the answer to a question that is not marked right or wrong by its
 * content.
 */
#pragma once

#include "runner/answer_states/question_exec_result.h"

#include <QString>

class FreeTextQuestionExecResult : public QuestionResult {
public:
    using QuestionResult::QuestionResult;
    QString text;
    QuestionType kind() const override { return QuestionType::FreeText; }
    /* Any text is right, even an empty one, as long as there is a question. */
    bool correct() const override { return question.has_value(); }
    bool filledInAnswer() const override;
    UserAnswer toUserAnswer() const override;
    std::optional<Json> extractValue() const override;
    void setValueFromSaved(const Json &value) override;
};
