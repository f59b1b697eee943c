/*
 * Writes the repository query, a start time and a list of ids, as JSON.
 */
#include "net/records/book_request_bean.h"

#include "base/records/record_json.h"

Json BookRequestBean::toJson() const
{
    Json out = Json::object();
    out["since"] = RecordJson::text(since);
    out["uuids"] = RecordJson::textList(uuids);
    return out;
}
