/*
 * Connects HttpService to the local stores: the cookie text is read from and written to
 * SQLIteService, the time of the last API call is saved there, and MD5 digests come from
 * MD5QueueManager.
 */
#include "net/http_service.h"

#include "books/store/sqlite_service.h"
#include "base/async.h"
#include "base/workers/md5_queue_manager.h"

#include <QCoroFuture>

void HttpService::useBookStore()
{
    setCookieStore(
        []() -> QCoro::Task<QString> { co_return co_await SQLIteService::getInstance().getCoordinatorAccessToken(); },
        // Not awaited: the stores run in the background in the order issued.
        [](const QString &cookie) { fireAndForget(SQLIteService::getInstance().setCoordinatorAccessToken(cookie)); });
    setLastApiCallWriter([](qint64 ms) { fireAndForget(SQLIteService::getInstance().setCoordinatorLastAPICall(ms)); });
    // The path is taken by value, so the coroutine keeps its own copy while the digest is pending.
    setMd5Provider([](QString path) -> QCoro::Task<QString> {
        QFuture<QString> digest = MD5QueueManager::instance().addTask(path);
        co_return co_await digest;
    });
}
