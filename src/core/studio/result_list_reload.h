#pragma once

#include "account/current_user.h"
#include "base/records/record_json.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <vector>

// What both result lists do with the server's answer: a list that cannot be
// read becomes an empty list with its reason, so the screen can say what
// went wrong instead of showing half a list. The server answers for the
// account whose session the request ran in: an answer that arrives after
// another account signed in is that other account's no longer, and becomes
// an empty list too, so nobody sees another account's summaries.
namespace ResultListReload {

template <typename Record>
struct Fetched {
    std::vector<std::shared_ptr<const Record>> entries;
    QString error;
};

template <typename Record, typename Fetch>
QCoro::Task<Fetched<Record>> fetch(Fetch request)
{
    Fetched<Record> out;
    const std::optional<QString> account = CurrentUser::signedInId();
    std::vector<Record> records;
    try {
        QCoro::Task<std::vector<Record>> pending = request();
        records = co_await std::move(pending);
    } catch (const RecordReadError &e) {
        out.error = QStringLiteral("The server's result list could not be read: ") + e.message();
    } catch (const std::exception &e) {
        out.error = QStringLiteral("The server's result list could not be fetched: ") + QString::fromUtf8(e.what());
    }
    if (CurrentUser::signedInId() != account)
        co_return out;
    out.entries.reserve(records.size());
    for (Record &record : records)
        out.entries.push_back(std::make_shared<const Record>(std::move(record)));
    co_return out;
}

} // namespace ResultListReload
