#pragma once

#include "base/json.h"
#include "runner/answer_states/question_exec_result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <vector>

// A pause record that cannot be read or does not fit its book.
class PauseRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The pause record of a run: where it stood, how long it had lasted and the
// kept answers, stored under the book id.
class ResultData {
public:
    // The longest run a record may claim: a paused run that says it lasted
    // longer is not believed.
    static constexpr qint64 maxDurationMs = qint64(366) * 24 * 60 * 60 * 1000;

    QString id;
    qint64 durationMs = 0;
    qint64 version = 0;
    int index = 0;
    // Question id -> kept value, in the run's order.
    std::vector<std::pair<QString, Json>> results;
    QStringList skipped;

    // From a running model's parts; questions in `order`.
    static ResultData fromQuestionBook(const QString &bookId, int currentIndex,
                                       const std::vector<std::pair<QString, QuestionResultPtr>> &results,
                                       const QDateTime &startTime, qint64 revisionId,
                                       const QDateTime &now = QDateTime::currentDateTime());

    // {"id", "duration", "version", "index", "results", "skipped"}.
    Json toJson() const;
    // Throws PauseRecordError for a key of the wrong kind or a duration
    // that is negative or beyond maxDurationMs.
    static ResultData fromJson(const Json &json);

    const Json *valueFor(const QString &questionId) const;
};
