#include "model/question/exam_result_list.h"

#include "util/async.h"

ExamResultList::ExamResultList(std::vector<Entry> initial, QObject *parent, bool reloadNow) : ResultList(std::move(initial), parent)
{
    if (reloadNow)
        fireAndForget(reload());
}

QCoro::Task<> ExamResultList::reload()
{
    // The client does not fetch result summaries yet: the list is the empty
    // one a refusal by the server gives.
    publish({});
    co_return;
}
