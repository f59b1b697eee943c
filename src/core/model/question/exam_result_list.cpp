/*
 * Fills the list from the server through the shared ResultListReload, which is handed this
 * object's start counter, list and error text.
 */
#include "model/question/exam_result_list.h"

#include "model/question/result_list_reload.h"
#include "util/async.h"

ExamResultList::ExamResultList(std::vector<Entry> initial, QObject *parent, bool reloadNow)
    : QObject(parent), _state(std::move(initial))
{
    // A constructor cannot await, so the reload is started and left to run.
    if (reloadNow)
        fireAndForget(reload());
}

QCoro::Task<> ExamResultList::reload()
{
    co_await ResultListReload::run<ExamResult>(this, _started, _state, _lastError, [] {
        return ApiService::_getInstance().getLastExaminationResult();
    });
}
