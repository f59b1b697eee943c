#pragma once

#include "questions/answer.h"

#include <QString>

#include <vector>

// One pair of the Connect editor: a left text and the right text that
// belongs to it.
struct ConnectQuestionAnswer {
    QString id;
    QString left;
    QString right;
    bool operator==(const ConnectQuestionAnswer &) const = default;
};

// The pairs of the Connect editor in their stored order: 2 to start with, at
// most 10 (a run letters the right items A to J).
class ConnectQuestionAnswerList {
public:
    static constexpr int maxPairs = 10;
    static constexpr int startPairs = 2;

    std::vector<ConnectQuestionAnswer> pairs;

    // The stored pairs followed by empty ones up to `startPairs`.
    static ConnectQuestionAnswerList fromAnswers(const std::vector<Answer> *answers);

    int count() const { return int(pairs.size()); }
    bool canAdd() const { return count() < maxPairs; }
    // Appends an empty pair; nothing at the limit. Its id or the empty text.
    QString add();
    void edit(const QString &id, const QString &left, const QString &right);
    void remove(const QString &id);
    // The pairs whose two sides are both filled (blanks count as text).
    std::vector<Answer> toAnswerList() const;
};
