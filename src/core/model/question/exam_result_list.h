#pragma once

#include "model/question/result_list.h"

#include <QCoroTask>

// The server's summary of the exam results of one published book; the record
// comes with the server call that delivers it.
class ExamResult;

// The latest exam results of the signed-in account.
class ExamResultList : public ResultList<ExamResult> {
public:
    // Starts a reload at once (not awaited) unless `reloadNow` is false.
    explicit ExamResultList(std::vector<Entry> initial = {}, QObject *parent = nullptr, bool reloadNow = true);

    // The server's latest results ("/api/getLastExaminationResult"); an empty list when it
    // does not answer with success.
    QCoro::Task<> reload();
};
