#pragma once

#include "questions/answer.h"
#include "questions/question.h"
#include "questions/question_type.h"
#include "runner/question_book_result.h"
#include "runner/random_pick.h"
#include "runner/answer_states/saved_value_error.h"
#include "base/json.h"

#include <memory>
#include <optional>
#include <vector>

// The answer state of one question in a run. The answer pages write the
// user's answer into it; it tells whether that answer is right, whether it
// counts as given, what it adds to the result record, and what a pause
// keeps of it.
class QuestionResult {
public:
    explicit QuestionResult(Question question);
    virtual ~QuestionResult() = default;

    QString questionId;
    bool skip = false;
    std::optional<Question> question;

    virtual QuestionType kind() const = 0;
    // Never true without a question.
    virtual bool correct() const = 0;
    virtual bool filledInAnswer() const = 0;
    virtual UserAnswer toUserAnswer() const = 0;

    // What a pause keeps of the answer; none for nothing.
    virtual std::optional<Json> extractValue() const = 0;
    // Puts a kept value back. Throws SavedValueError, changing nothing, when
    // the value does not fit.
    virtual void setValueFromSaved(const Json &value) = 0;

    // The answers of the question in its order (empty without a question).
    const std::vector<Answer> &answers() const;
    bool required() const;

    // The state a new run starts with for the question; none for a type
    // string that names no answerable type.
    static std::shared_ptr<QuestionResult> create(const Question &question, const RandomPick &random);

protected:
    // id, questionId, type, skip; correct() and the question's points unless
    // skipped.
    UserAnswer baseAnswer(qint64 points) const;
    qint64 ownPoints() const;
};

using QuestionResultPtr = std::shared_ptr<QuestionResult>;
