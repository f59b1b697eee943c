/*
 * Turns repository requests into POSTs and their replies into plain results the caller can test: a
 * list, a reply bean, a URL or a bool. Everything but the listing goes through post() and then
 * envelope(), so a reply that is not an object becomes a failed bean. File transfers take two
 * steps: a POST that yields a URL, then HttpService moves the file to or from it. The listing has
 * its own path because its caller must tell a failure (none) from an empty list.
 */
#include "sync/sync_server_calls.h"

#include "bean/user_bean.h"
#include "http/api_service.h"
#include "http/http_service.h"
#include "model/record_context.h"

#include <QCoroFuture>
#include <QDebug>
#include <QtConcurrent>

namespace {

// The parameters are taken by value because the coroutine suspends at the awaits below; references
// could outlive the caller's temporaries.
QCoro::Task<Json> post(QString path, Json body, bool log = false)
{
    HttpPostOptions options;
    options.loading = false;
    options.log = log;
    const QString base = co_await ApiService::getServerUrl();
    const QString url = base + path;
    const QString text = QString::fromStdString(body.dump());
    Json reply = co_await HttpService::httpPost(url, text, options);
    co_return reply;
}

// Works on its arguments alone, so it can run on a worker thread. One malformed element throws and
// gives up the whole list: a partly read listing would look complete to the caller.
std::vector<ResponseBookBean> parseItems(const Json &list, const std::optional<UserBean> &user)
{
    std::vector<ResponseBookBean> out;
    for (const Json &element : list) {
        if (!element.is_object() || !element.contains("permission") || !element["permission"].is_number_integer()
            || !element.contains("deleted") || !element["deleted"].is_boolean())
            throw std::runtime_error("malformed repository item");
        // This test comes before the deleted one, so a deleted item with permission 0 is dropped
        // as well and is not reported as a deletion.
        if (element["permission"].get<qint64>() < 1)
            continue;
        // A deleted item needs no other fields: it carries its uuid, if there is one, and its
        // metatype, and skips the full reading that would reject it for missing data.
        if (element["deleted"].get<bool>()) {
            ResponseBookBean item(true, element.contains("uuid") && element["uuid"].is_string()
                                            ? std::optional<QString>(QString::fromStdString(element["uuid"].get<std::string>()))
                                            : std::nullopt);
            if (element.contains("metatype") && element["metatype"].is_number_integer())
                item.metatype = element["metatype"].get<int>();
            out.push_back(std::move(item));
            continue;
        }
        QString error;
        auto item = ResponseBookBean::fromJson(element, user ? &*user : nullptr, &error);
        if (!item)
            throw std::runtime_error(("unreadable repository item: " + error).toStdString());
        out.push_back(std::move(*item));
    }
    return out;
}

ResponseBean envelope(const Json &json)
{
    return json.is_object() ? ResponseBean::fromJson(json) : ResponseBean::failure(QStringLiteral("no reply"));
}

// An empty string stands for every way the URL can be absent: no response list, an empty one, a
// first element that is not an object, or a url that is not a string.
QString firstUrl(const ResponseBean &reply)
{
    if (!reply.response || reply.response->empty())
        return {};
    const Json &first = reply.response->front();
    if (!first.is_object() || !first.contains("url") || !first["url"].is_string())
        return {};
    return QString::fromStdString(first["url"].get<std::string>());
}

} // namespace

namespace SyncServerCalls {

// No failure leaves as an exception: a code other than 200, a response that is not an array and
// anything thrown on the way all end as nullopt. A valid reply without items gives an empty vector
// instead.
QCoro::Task<std::optional<std::vector<ResponseBookBean>>> getAllBooks(BookRequestBean request)
{
    try {
        HttpPostOptions options;
        options.throwError = true;
        options.loading = false;
        const QString base = co_await ApiService::getServerUrl();
        const QString url = base + QStringLiteral("/api/downloadRepositoryItem");
        const QString text = QString::fromStdString(request.toJson().dump());
        const Json reply = co_await HttpService::httpPost(url, text, options);
        if (!reply.is_object() || !reply.contains("code") || reply["code"] != 200 || !reply.contains("response")
            || !reply["response"].is_array())
            co_return std::nullopt;
        const Json list = reply["response"];
        // Read here as a copy, before any worker starts, so that all items are parsed for the same
        // user even if the account changes meanwhile.
        const std::optional<UserBean> user = RecordContext::signedInUser();
        // A list of 30 items is parsed right here; one of 31 goes to the thread pool. An exception
        // from parseItems reaches the catch below either way, since awaiting the future rethrows
        // it.
        if (list.size() <= 30) {
            std::vector<ResponseBookBean> items = parseItems(list, user);
            co_return std::optional<std::vector<ResponseBookBean>>(std::move(items));
        }
        // Long listings are read off the event loop. (The future is held in
        // a local: g++ 12 mishandles temporaries inside a co_await.)
        auto worker = [list, user] { return parseItems(list, user); };
        QFuture<std::vector<ResponseBookBean>> future = QtConcurrent::run(worker);
        std::vector<ResponseBookBean> items = co_await future;
        co_return std::optional<std::vector<ResponseBookBean>>(std::move(items));
    } catch (const std::exception &e) {
        qDebug() << "getAllBooksOptimized error:" << e.what();
        co_return std::nullopt;
    }
}

QCoro::Task<ResponseBean> uploadBooks(std::vector<BookUploadRequest> requests)
{
    ItemsWrapper wrapper;
    wrapper.items = std::move(requests);
    const QString path = QStringLiteral("/api/uploadRepositoryItem");
    const Json body = wrapper.toJson();
    const Json reply = co_await post(path, body, true);
    co_return envelope(reply);
}

QCoro::Task<QString> getFileUrl(FileDownloadRequest request)
{
    const QString path = QStringLiteral("/api/getDownloadRepositoryContentUrl");
    const Json body = request.toJson();
    const Json reply = co_await post(path, body);
    co_return firstUrl(envelope(reply));
}

QCoro::Task<bool> deleteFile(FileUploadRequest request)
{
    const QString path = QStringLiteral("/api/deleteRepositoryContent");
    const Json body = request.toJson();
    const Json reply = co_await post(path, body, true);
    co_return envelope(reply).ok();
}

QCoro::Task<bool> downloadMapViewFile(QString fileName, FileDownloadRequest request, QString folder)
{
    const QString path = QStringLiteral("/api/getDownloadRepositoryContentUrl");
    const Json body = request.toJson();
    const Json raw = co_await post(path, body);
    const ResponseBean reply = envelope(raw);
    const QString url = firstUrl(reply);
    // Both tests are needed: a successful reply may lack a URL, and a URL in a failed reply is not
    // used.
    if (!reply.ok() || url.isEmpty())
        co_return false;
    const bool saved = co_await HttpService::download(url, folder, fileName);
    co_return saved;
}

QCoro::Task<bool> uploadMapViewFile(QString fileName, FileUploadRequest request, QString folder)
{
    const QString path = QStringLiteral("/api/getUploadRepositoryContentUrl");
    const Json body = request.toJson();
    const Json raw = co_await post(path, body);
    const ResponseBean reply = envelope(raw);
    const QString url = firstUrl(reply);
    if (!reply.ok() || url.isEmpty())
        co_return false;
    // The file is read from the folder under the same name that downloadMapViewFile saves to.
    const QString source = folder + QLatin1Char('/') + fileName;
    const bool stored = co_await HttpService::upload(url, source);
    co_return stored;
}

} // namespace SyncServerCalls
