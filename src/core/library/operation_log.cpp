#include "library/operation_log.h"

#include "account/current_user.h"
#include "base/json.h"
#include "books/store/sqlite_service.h"
#include "net/api_service.h"

QString OperationLog::operationTime(const QDateTime &local)
{
    // Not converted to UTC: the server reads the local clock time.
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QLatin1Char('Z');
}

QCoro::Task<> OperationLog::record(QString targetId, QString targetName, bool open)
{
    const Operation operation(open ? QStringLiteral("OPEN") : QStringLiteral("CLOSE"),
                              operationTime(QDateTime::currentDateTime()), targetId, targetName);
    co_await SQLIteService::getInstance().logOperation(operation);
    co_await upload();
}

QCoro::Task<> OperationLog::upload()
{
    // Entries go only with the login of the account they were recorded
    // under; the store lists the signed-in account's alone.
    const std::optional<QString> user = CurrentUser::signedInId();
    if (!user)
        co_return;
    const OperationListing listing = co_await SQLIteService::getInstance().listLogOperation();
    if (listing.operations.isEmpty())
        co_return;
    Json operations = Json::array();
    for (const Operation &operation : listing.operations)
        operations.push_back(operation.toJson());
    const Json body{{"operations", operations}};
    const ResponseBean reply =
        co_await ApiService::_getInstance().logFolvaneOperation(QString::fromStdString(body.dump()));
    // The account may have changed while the request was on its way; the
    // rows are deleted by id, so only what this request carried goes.
    if (reply.code == 200)
        co_await SQLIteService::getInstance().deleteOperationIds(listing.ids);
}
