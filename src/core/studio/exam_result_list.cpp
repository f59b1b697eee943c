/*
 * Fetches the latest exam results and hands them to the base list, which stores them and emits
 * changed().
 */
#include "studio/exam_result_list.h"

#include "net/api_service.h"
#include "studio/result_list_reload.h"
#include "base/async.h"

#include <QPointer>

ExamResultList::ExamResultList(std::vector<Entry> initial, QObject *parent, bool reloadNow)
    : ResultList(std::move(initial), parent)
{
    if (reloadNow)
        fireAndForget(reload());
}

QCoro::Task<> ExamResultList::reload()
{
    QPointer<ExamResultList> self(this);
    const quint64 generation = ++_started;
    const auto request = [] { return ApiService::_getInstance().getLastExaminationResult(); };
    auto fetched = co_await ResultListReload::fetch<ExamResult>(request);
    // The list may be gone, or a later reload begun, once the await returns; either way this
    // result is dropped.
    if (!self || generation != self->_started)
        co_return;
    // Set before publish, so a handler of changed() reads the error that belongs to this list.
    self->_lastError = fetched.error;
    self->publish(std::move(fetched.entries));
}
