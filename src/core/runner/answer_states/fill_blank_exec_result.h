/*
 * Holds the typed texts of a fill-in question, from which correctness, completeness and the pause
 * value are worked out.
 */
#pragma once

#include "runner/answer_states/question_exec_result.h"

#include <QHash>
#include <QString>

class FillBlankExecResult : public QuestionResult {
public:
    using QuestionResult::QuestionResult;
    /* Text by answer id; empty at the start, and a missing id means an untouched blank. */
    QHash<QString, QString> resluts;
    QuestionType kind() const override { return QuestionType::FillBlank; }
    bool correct() const override;
    bool filledInAnswer() const override;
    UserAnswer toUserAnswer() const override;
    std::optional<Json> extractValue() const override;
    void setValueFromSaved(const Json &value) override;
};
