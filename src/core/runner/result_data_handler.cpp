#include "runner/result_data_handler.h"

#include "base/stack_trace.h"
#include "base/sp_util.h"

QCoro::Task<> ResultDataHandler::waitForInit()
{
    if (!_spUtil)
        _spUtil = co_await SPUtil::getInstance();
}

QCoro::Task<> ResultDataHandler::addData(ResultData data)
{
    co_await waitForInit();
    const Json json = data.toJson();
    const bool written = co_await _spUtil->setObject(data.id, json);
    if (!written)
        throw AppError(QStringLiteral("The paused answers could not be stored."));
}

QCoro::Task<std::optional<ResultData>> ResultDataHandler::getData(QString bookId)
{
    co_await waitForInit();
    std::optional<Json> json;
    try {
        json = _spUtil->getObject(bookId);
    } catch (const AppError &error) {
        throw PauseRecordError(error.what());
    }
    if (!json)
        co_return std::nullopt;
    ResultData data = ResultData::fromJson(*json);
    // A record kept under one book is never offered for another.
    if (data.id != bookId)
        throw PauseRecordError("the record belongs to another book");
    co_return data;
}

QCoro::Task<> ResultDataHandler::deleteData(QString bookId)
{
    co_await waitForInit();
    _spUtil->delete_(bookId);
}
