#pragma once

#include "questions/question_result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <vector>

class QuestionsHomeLogic;

// What the results tab shows and does: one row per result summary the
// server returned (exams and questionnaires apart, in the server's order),
// the refresh button, and the download button of a row.
class QuestionResultsTabLogic {
public:
    // What a row shows. A value the server left out shows as "-".
    struct Row {
        // The whole id, revision included: the download asks for it.
        QString bookId;
        QString bookName;
        QString revision;
        QString count;
        // Exams only.
        QString average;
        // The decoded cover; empty when the row shows a built-in cover.
        QByteArray coverBytes;
        // The built-in cover's resource, chosen as for the book's tile.
        QString defaultCover;
    };

    explicit QuestionResultsTabLogic(QuestionsHomeLogic &home);

    // Opens the result download dialog for a book (tests replace it).
    std::function<QCoro::Task<>(QString bookId, QString bookName)> openDownload;

    static Row rowOf(const ExamResult &result);
    static Row rowOf(const QuestionnaireResult &result);
    std::vector<Row> examRows() const;
    std::vector<Row> questionnaireRows() const;
    // Why the last reload could not read a list (a malformed reply); empty
    // when it could.
    QString examError() const;
    QString questionnaireError() const;

    // The refresh button: both lists are asked for again (not awaited); each
    // shows its answer when it comes.
    void refresh();
    // The download button of a row.
    QCoro::Task<> download(QString bookId, QString bookName);

private:
    QuestionsHomeLogic &_home;
};
