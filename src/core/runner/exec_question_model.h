#pragma once

#include "questions/published_question_book.h"
#include "questions/question.h"
#include "questions/question_book.h"
#include "runner/question_book_result.h"
#include "runner/result_data.h"
#include "runner/answer_states/question_exec_result.h"
#include "runner/random_pick.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The answer states of a run by question id, in book order.
class ExecResults {
public:
    QuestionResultPtr find(const QString &questionId) const;
    void put(const QString &questionId, QuestionResultPtr state);
    void clear();
    bool empty() const { return _entries.empty(); }
    size_t size() const { return _entries.size(); }
    const std::vector<std::pair<QString, QuestionResultPtr>> &entries() const { return _entries; }

private:
    std::vector<std::pair<QString, QuestionResultPtr>> _entries;
    QHash<QString, size_t> _positions;
};

// One run of a question book: the book, the current question, the answer
// state of every question, the start and end, and the result record built
// at the end. A copy shares the collections of the model it was made from,
// so a change made through any copy is seen by all; only the plain fields
// (index, times) are the copy's own.
class ExecQuestionModel {
public:
    // A run of a published book.
    ExecQuestionModel(PublishedQuestionBookPtr book, RandomPick random);
    // A preview of an own book.
    static ExecQuestionModel preview(QuestionBookPtr book, RandomPick random);
    // Nothing at all (holders before the first run).
    static ExecQuestionModel mock();

    bool isPublished = false;
    QuestionBookPtr questionBook;
    PublishedQuestionBookPtr publishedQuestionBook;
    QString bookId;
    // -1 once the run is finished.
    int currentIndex = 0;
    std::shared_ptr<const std::vector<Question>> questions;
    std::shared_ptr<ExecResults> results;
    std::shared_ptr<QHash<QString, QSizeF>> pinQuestionImageSizeMap;
    QDateTime startTime;
    std::optional<QDateTime> endTime;
    bool isExam = false;

    ExecQuestionModel copy() const { return *this; }

    // A fresh answer state for every question; a Point question's picture
    // size is read from the file's header.
    QCoro::Task<bool> initQuestions();
    // The same on the calling stack.
    void initQuestionsNow();

    int questionCount() const { return questions ? int(questions->size()) : 0; }
    // The question at currentIndex; null once finished.
    const Question *currentQuestion() const;
    QuestionResultPtr currentResult() const;
    QuestionResultPtr resultFor(const Question &question) const;

    qint64 currentQuestionScore() const;
    qint64 getScore(const QString &questionId) const;
    QString bookTitle() const;
    bool showResult() const;
    bool limitToOneResponse() const;
    qint64 totalScore() const;
    // Whole minutes from start to end (the end is set to now when missing).
    qint64 exectime();
    // The book's folder, where each question's files lie under its id.
    QString baseDirPath() const;
    // The published book's revision; -1 for a preview.
    qint64 revisionId() const;

    // Moves past the current question: to the next one, or to the end
    // (index -1, end time now).
    void advance(const QDateTime &now = QDateTime::currentDateTime());

    // Puts a pause record back: the time already spent, the question to go
    // on with, the kept answers and skips. A record of another revision or
    // book, an index outside the book or a duration beyond belief gives a
    // fresh start instead (nothing is changed and false is returned). A kept
    // value that does not fit its question loses that answer only.
    bool restore(const ResultData &data, const QDateTime &now = QDateTime::currentDateTime());

    // The pause record of the run as it stands.
    ResultData pauseRecord(const QDateTime &now = QDateTime::currentDateTime()) const;

    // The result record, built once and kept (every copy sees the same).
    // `userId`: the signed-in user's, "-1" for nobody.
    const QuestionBookResult &getQuestionBookResult(const QString &userId, const UserEnvironment &environment);

private:
    ExecQuestionModel() = default;
    const QuestionScores &scoreTable() const;

    RandomPick _random;
    std::shared_ptr<QHash<QString, qint64>> _scores;
    std::shared_ptr<std::optional<QuestionBookResult>> _questionBookResult;
};

using ExecQuestionModelPtr = std::shared_ptr<ExecQuestionModel>;
