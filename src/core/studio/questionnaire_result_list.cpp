/*
 * Fetches the latest questionnaire results and passes them to the base list for storing and
 * notifying.
 */
#include "studio/questionnaire_result_list.h"

#include "net/api_service.h"
#include "studio/result_list_reload.h"
#include "base/async.h"

#include <QPointer>

QuestionnaireResultList::QuestionnaireResultList(std::vector<Entry> initial, QObject *parent, bool reloadNow)
    : ResultList(std::move(initial), parent)
{
    if (reloadNow)
        fireAndForget(reload());
}

QCoro::Task<> QuestionnaireResultList::reload()
{
    QPointer<QuestionnaireResultList> self(this);
    const quint64 generation = ++_started;
    const auto request = [] { return ApiService::_getInstance().getLastQuestionnaireResult(); };
    auto fetched = co_await ResultListReload::fetch<QuestionnaireResult>(request);
    // `self` is tested first because _started lives in the list, which may have been destroyed
    // during the await. A differing number means a later reload has taken over.
    if (!self || generation != self->_started)
        co_return;
    // Stored ahead of publish so that lastError() already matches the new list when changed() is
    // emitted.
    self->_lastError = fetched.error;
    self->publish(std::move(fetched.entries));
}
