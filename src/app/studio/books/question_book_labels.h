#pragma once

#include <QString>

// The texts a question book's tile and the header dialog's preview show
// under the title, in the active language.
class QuestionBookLabels {
public:
    // "Time: 30 Min  Question: 5".
    static QString detailLine(const QString &time, int questionCount);
    // "EXAMINATION" for an exam, "QUESTIONNAIRE" for any other type.
    static QString typeLabel(const QString &type);
};
