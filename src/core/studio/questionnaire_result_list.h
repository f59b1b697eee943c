#pragma once

#include "questions/question_result.h"
#include "studio/result_list.h"

#include <QCoroTask>
#include <QString>

// The latest questionnaire results of the signed-in account.
class QuestionnaireResultList : public ResultList<QuestionnaireResult> {
public:
    // Starts a reload at once (not awaited) unless `reloadNow` is false.
    explicit QuestionnaireResultList(std::vector<Entry> initial = {}, QObject *parent = nullptr, bool reloadNow = true);

    // The server's latest results (ApiService::getLastQuestionnaireResult);
    // as ExamResultList::reload.
    QCoro::Task<> reload();
    // Why the last reload could not read the server's list; empty after one
    // that could.
    const QString &lastError() const { return _lastError; }

private:
    QString _lastError;
    quint64 _started = 0;
};
