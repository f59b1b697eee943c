/*
 * Fills the list from the server through the shared reload, at construction without waiting or
 * later when awaited; this object's members hold the generation count, entries and error.
 */
#include "model/question/questionnaire_result_list.h"

#include "model/question/result_list_reload.h"
#include "util/async.h"

QuestionnaireResultList::QuestionnaireResultList(std::vector<Entry> initial, QObject *parent, bool reloadNow)
    : QObject(parent), _state(std::move(initial))
{
    if (reloadNow)
        fireAndForget(reload());
}

QCoro::Task<> QuestionnaireResultList::reload()
{
    co_await ResultListReload::run<QuestionnaireResult>(this, _started, _state, _lastError, [] {
        return ApiService::_getInstance().getLastQuestionnaireResult();
    });
}
