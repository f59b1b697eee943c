#pragma once

#include "questions/answer.h"
#include "questions/question.h"
#include "questions/question_type.h"
#include "runner/question_book_result.h"
#include "base/json.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// The random source of a run: a whole number drawn uniformly from
// 0 .. upper (inclusive). Handed in by whoever starts the run, so that
// shuffles can be replayed in tests.
using RandomPick = std::function<int(int upper)>;

// A pause record's value that does not fit the answer state it is meant for.
class SavedValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One item of a Connect column: "l_<answer id>" on the left, "r_<answer id>"
// on the right.
struct PointAnswer {
    QString key;
    QString text;
    int index = 0;
    bool operator==(const PointAnswer &) const = default;
};

// A link the user drew between a left and a right item.
struct Pair {
    QString rightKey;
    QString leftKey;
    bool operator==(const Pair &) const = default;

    // {"rightKey", "leftKey"}; reading needs both as texts (SavedValueError).
    Json toJson() const;
    static Pair fromJson(const Json &json);
};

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

class SelectQuestionExecResult : public SelectionResult {
public:
    using SelectionResult::SelectionResult;
    QuestionType kind() const override { return QuestionType::Select; }
    bool correct() const override;
    bool filledInAnswer() const override;
};

class SelPicQuestionExecResult : public SelectionResult {
public:
    using SelectionResult::SelectionResult;
    QuestionType kind() const override { return QuestionType::SelPic; }
    bool correct() const override;
    bool filledInAnswer() const override;
};

class PointQuestionExecResult : public SelectionResult {
public:
    using SelectionResult::SelectionResult;
    QuestionType kind() const override { return QuestionType::Point; }
    bool correct() const override;
    bool filledInAnswer() const override;
};

class SelectiveQuestionExecResult : public SelectionResult {
public:
    using SelectionResult::SelectionResult;
    QuestionType kind() const override { return QuestionType::Selective; }
    bool correct() const override { return question.has_value(); }
    bool filledInAnswer() const override;
};

class OrderQuestionExecResult : public QuestionResult {
public:
    using QuestionResult::QuestionResult;
    std::vector<Answer> resluts;
    QuestionType kind() const override { return QuestionType::Order; }
    bool correct() const override;
    // The Order page never asks; an order is always given.
    bool filledInAnswer() const override { return true; }
    UserAnswer toUserAnswer() const override;
    std::optional<Json> extractValue() const override;
    void setValueFromSaved(const Json &value) override;
};

class ConnectQuestionExecResult : public QuestionResult {
public:
    using QuestionResult::QuestionResult;
    std::vector<PointAnswer> leftAnswers;
    std::vector<PointAnswer> rightAnswers;
    std::vector<Pair> pairs;
    QuestionType kind() const override { return QuestionType::Connect; }
    bool correct() const override;
    bool filledInAnswer() const override;
    UserAnswer toUserAnswer() const override;
    std::optional<Json> extractValue() const override;
    void setValueFromSaved(const Json &value) override;
};

class FillBlankExecResult : public QuestionResult {
public:
    using QuestionResult::QuestionResult;
    QHash<QString, QString> resluts;
    QuestionType kind() const override { return QuestionType::FillBlank; }
    bool correct() const override;
    bool filledInAnswer() const override;
    UserAnswer toUserAnswer() const override;
    std::optional<Json> extractValue() const override;
    void setValueFromSaved(const Json &value) override;
};

class FreeTextQuestionExecResult : public QuestionResult {
public:
    using QuestionResult::QuestionResult;
    QString text;
    QuestionType kind() const override { return QuestionType::FreeText; }
    bool correct() const override { return question.has_value(); }
    bool filledInAnswer() const override;
    UserAnswer toUserAnswer() const override;
    std::optional<Json> extractValue() const override;
    void setValueFromSaved(const Json &value) override;
};

class ScaleQuestionExecResult : public QuestionResult {
public:
    using QuestionResult::QuestionResult;
    static constexpr double minimum = 1.0;
    static constexpr double maximum = 10.0;
    double value = 1.0;
    QuestionType kind() const override { return QuestionType::Scale; }
    bool correct() const override { return question.has_value(); }
    bool filledInAnswer() const override;
    UserAnswer toUserAnswer() const override;
    std::optional<Json> extractValue() const override;
    // Only a real number on the scale (1 .. 10) is taken.
    void setValueFromSaved(const Json &value) override;
};

// Fisher-Yates over the whole list with the run's random source.
template <class T>
void shuffleWith(std::vector<T> &items, const RandomPick &random)
{
    for (int i = int(items.size()) - 1; i >= 1; --i) {
        const int j = random(i);
        if (j < 0 || j > i)
            continue;
        std::swap(items[size_t(i)], items[size_t(j)]);
    }
}
