#include "model/question/questionnaire_result_list.h"

#include "util/async.h"

QuestionnaireResultList::QuestionnaireResultList(std::vector<Entry> initial, QObject *parent, bool reloadNow)
    : QObject(parent), _state(std::move(initial))
{
    if (reloadNow)
        fireAndForget(reload());
}

QCoro::Task<> QuestionnaireResultList::reload()
{
    // The result summaries are not fetched yet: the list is the empty one
    // the server's refusal would give.
    _state.clear();
    emit changed();
    co_return;
}
