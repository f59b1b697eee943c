#pragma once

#include "questions/question_result.h"
#include "studio/result_list.h"

#include <QCoroTask>
#include <QString>

// The latest exam results of the signed-in account.
class ExamResultList : public ResultList<ExamResult> {
public:
    // Starts a reload at once (not awaited) unless `reloadNow` is false.
    explicit ExamResultList(std::vector<Entry> initial = {}, QObject *parent = nullptr, bool reloadNow = true);

    // The server's latest results (ApiService::getLastExaminationResult); an
    // empty list when it does not answer with success or answers with a list
    // that cannot be read (lastError says why). A reload started later wins.
    QCoro::Task<> reload();
    // Why the last reload could not read the server's list; empty after one
    // that could.
    const QString &lastError() const { return _lastError; }

private:
    QString _lastError;
    quint64 _started = 0;
};
