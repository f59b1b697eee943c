#pragma once

#include "model/question/result_list.h"

#include <QCoroTask>

// The server's summary of the questionnaire results of one published book; the record
// comes with the server call that delivers it.
class QuestionnaireResult;

// The latest questionnaire results of the signed-in account.
class QuestionnaireResultList : public ResultList<QuestionnaireResult> {
public:
    // Starts a reload at once (not awaited) unless `reloadNow` is false.
    explicit QuestionnaireResultList(std::vector<Entry> initial = {}, QObject *parent = nullptr, bool reloadNow = true);

    // The server's latest results ("/api/getLastQuestionnaireResult"); an empty list when it
    // does not answer with success.
    QCoro::Task<> reload();
};
