#pragma once

#include "base/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One question's contribution to the result of a run.
class UserAnswer {
public:
    UserAnswer() = default;
    // A skipped answer is never correct and earns nothing, whatever it is
    // given.
    UserAnswer(bool correct, QString questionId, QString questionType, qint64 score, bool skip);

    QString id;
    QString questionId;
    QString questionType;
    bool skip = false;
    bool correct = false;
    qint64 score = 0;
    std::optional<QList<qint64>> indexes;
    std::optional<QStringList> values;

    // "id", "questionId", "questionType", "skip", "correct", "score", then
    // "values" and "indexes" when set.
    Json toJson() const;
};

// Where the run took place.
class UserEnvironment {
public:
    QString platform = QStringLiteral("Windows");
    QString OSVer;
    QString folvaneVer;

    // This machine's OS version text and "Folvane X <version>.<build>".
    static UserEnvironment current(const QString &version, const QString &buildNumber);
    Json toJson() const;
};

// The record of one finished run of a question book, as the server receives
// it (inside the result request) and the result file keeps it.
class QuestionBookResult {
public:
    QuestionBookResult() = default;
    // A new record with its own id; the times in the form of timeText.
    QuestionBookResult(QString bookId, QString endTime, qint64 revisionId, QString startTime, QString userId,
                       UserEnvironment environment);

    QString id;
    QString bookId;
    qint64 revisionId = 0;
    QString userId;
    QString startTime;
    QString endTime;
    qint64 score = 0;
    qint64 perfectScore = 0;
    std::vector<UserAnswer> answers;
    UserEnvironment environment;

    Json toJson() const;
    // Compact JSON, non-ASCII characters written as themselves.
    QString toJsonString() const;
    // The same text as UTF-8 bytes.
    QByteArray toJsonBytes() const;

    // The time in UTC as 2025-03-04T05:06:07.123Z (the microseconds, never
    // kept by QDateTime, are not written).
    static QString timeText(const QDateTime &time);
};
