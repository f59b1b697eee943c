#pragma once

#include "questions/answer.h"

#include <QString>
#include <QStringList>

#include <vector>

// One accepted text of a blank.
struct FillBlankValue {
    // The blank's id, "-" and a count unique within the blank.
    QString id;
    QString value;
    bool operator==(const FillBlankValue &) const = default;
};

// One blank: the number of its marker "((n))" in the text and its accepted
// texts (never none: a blank starts with one empty text).
struct FillBlankQuestionAnswer {
    QString id;
    int number = 1;
    std::vector<FillBlankValue> values;
};

// The blanks of the Fill-blank editor in list order, at most 10. The k-th
// stored answer belongs to the marker ((k)): the numbers are not stored.
class FillBlankQuestionAnswerList {
public:
    static constexpr int maxBlanks = 10;

    std::vector<FillBlankQuestionAnswer> blanks;

    // The stored answers numbered 1, 2, ... with value ids "<id>-0", "-1", ...
    static FillBlankQuestionAnswerList fromAnswers(const std::vector<Answer> *answers);

    int count() const { return int(blanks.size()); }
    bool canAdd() const { return count() < maxBlanks; }
    // The smallest number from 1 up that no blank has.
    int nextNumber() const;
    // Appends a blank with the next number and one empty text; the marker
    // " ((n))" to append to the text, or the empty text at the limit.
    QString add();
    // Appends an empty accepted text to the blank.
    void addValue(const QString &blankId);
    // Every change, an emptying one included.
    void updateValue(const QString &blankId, const QString &valueId, const QString &text);

    static QString marker(int number);

    // What a save stores: the answers, the text with its markers numbered
    // as the answers will be read back, and the problems that refuse it.
    struct Check {
        std::vector<Answer> answers;
        QString description;
        // Empty when the question may be stored.
        QStringList errors;
    };
    // A blank whose marker is in the text needs an accepted text; one with
    // texts needs its marker. A blank with neither is dropped, and the
    // markers of the blanks after it are renumbered in the text so that
    // answer k stays the blank ((k)) when the question is read back.
    Check check(const QString &description) const;
};
