#pragma once

#include "questions/answer.h"

#include <QString>

#include <vector>

// One picture candidate of the Picture-select editor.
struct SelectPicQuestionAnswer {
    QString id;
    // A picture picked since the editor opened: its name in the questions'
    // temporary folder; empty otherwise.
    QString tempImagePath;
    // A stored picture: its name in the question's folder.
    QString imageFileName;
    QString imageUpdateTime;
    // The name of the file as the user picked it.
    QString originalFileName;
    QString text;
    int order = 0;
    bool correct = false;
    bool operator==(const SelectPicQuestionAnswer &) const = default;
};

// The picture candidates in their stored order, at most 10; a new question
// starts with none.
class SelectPicQuestionAnswerList {
public:
    static constexpr int maxRows = 10;

    std::vector<SelectPicQuestionAnswer> rows;

    static SelectPicQuestionAnswerList fromAnswers(const std::vector<Answer> *answers);

    int count() const { return int(rows.size()); }
    bool canAdd() const { return count() < maxRows; }
    // A row for a picture copied into the temporary folder as `tempName`;
    // nothing at the limit. The new row's id, or the empty text.
    QString add(const QString &id, const QString &tempName, const QString &originalFileName);
    // The caption as typed, an empty one included.
    void edit(const QString &id, const QString &text);
    void setCorrect(const QString &id, bool correct);
    void remove(const QString &id);
};
