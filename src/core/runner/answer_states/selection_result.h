#pragma once

#include "runner/answer_states/question_exec_result.h"

#include <QHash>
#include <QList>
#include <QString>

// Kinds whose typed state is a map answer id -> selected.
class SelectionResult : public QuestionResult {
public:
    using QuestionResult::QuestionResult;
    QHash<QString, bool> resluts;

    // Positions (question order) of the selected answers.
    QList<qint64> selectedIndexes() const;
    bool anySelected() const;
    bool entryForEveryAnswer() const;
    // Every answer has an entry equal to its correct flag.
    bool exactlyTheCorrectOnes() const;

    std::optional<Json> extractValue() const override;
    void setValueFromSaved(const Json &value) override;
    UserAnswer toUserAnswer() const override;
};
