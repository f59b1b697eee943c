#pragma once

#include "http/api_service.h"
#include "model/record_json.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

// The reload both result lists share: ask the server, keep the answer of the
// latest reload only, and turn a list that cannot be read into an empty list
// with its reason, so the screen can say what went wrong.
namespace ResultListReload {

template <typename Record, typename List, typename Fetch>
QCoro::Task<> run(List *list, quint64 &started, std::vector<std::shared_ptr<const Record>> &state, QString &lastError,
                  Fetch fetch)
{
    QPointer<List> self(list);
    const quint64 generation = ++started;
    std::vector<Record> records;
    QString error;
    try {
        records = co_await fetch();
    } catch (const RecordReadError &e) {
        error = QStringLiteral("The server's result list could not be read: ") + e.message();
    }
    if (!self || generation != started)
        co_return;
    std::vector<std::shared_ptr<const Record>> entries;
    entries.reserve(records.size());
    for (Record &record : records)
        entries.push_back(std::make_shared<const Record>(std::move(record)));
    state = std::move(entries);
    lastError = error;
    emit list->changed();
}

} // namespace ResultListReload
