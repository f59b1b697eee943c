#include "sync/sync_server_calls.h"

#include "bean/user_bean.h"
#include "http/api_service.h"
#include "http/http_service.h"
#include "model/record_context.h"

#include <QCoroFuture>
#include <QDebug>
#include <QtConcurrent>

namespace {

QCoro::Task<Json> post(QString path, Json body, bool log = false)
{
    HttpPostOptions options;
    options.loading = false;
    options.log = log;
    const QString url = co_await ApiService::getServerUrl() + path;
    co_return co_await HttpService::httpPost(url, QString::fromStdString(body.dump()), options);
}

std::vector<ResponseBookBean> parseItems(const Json &list, const std::optional<UserBean> &user)
{
    std::vector<ResponseBookBean> out;
    for (const Json &element : list) {
        if (!element.is_object() || !element.contains("permission") || !element["permission"].is_number_integer()
            || !element.contains("deleted") || !element["deleted"].is_boolean())
            throw std::runtime_error("malformed repository item");
        if (element["permission"].get<qint64>() < 1)
            continue;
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

QCoro::Task<std::optional<std::vector<ResponseBookBean>>> getAllBooks(BookRequestBean request)
{
    try {
        HttpPostOptions options;
        options.throwError = true;
        options.loading = false;
        const QString url = co_await ApiService::getServerUrl() + QStringLiteral("/api/downloadRepositoryItem");
        const Json reply = co_await HttpService::httpPost(url, QString::fromStdString(request.toJson().dump()), options);
        if (!reply.is_object() || !reply.contains("code") || reply["code"] != 200 || !reply.contains("response")
            || !reply["response"].is_array())
            co_return std::nullopt;
        const Json list = reply["response"];
        const std::optional<UserBean> user = RecordContext::signedInUser();
        if (list.size() <= 30)
            co_return parseItems(list, user);
        // Long listings are read off the event loop.
        auto items = co_await QtConcurrent::run([list, user] { return parseItems(list, user); });
        co_return items;
    } catch (const std::exception &e) {
        qDebug() << "getAllBooksOptimized error:" << e.what();
        co_return std::nullopt;
    }
}

QCoro::Task<ResponseBean> uploadBooks(std::vector<BookUploadRequest> requests)
{
    ItemsWrapper wrapper;
    wrapper.items = std::move(requests);
    co_return envelope(co_await post(QStringLiteral("/api/uploadRepositoryItem"), wrapper.toJson(), true));
}

QCoro::Task<QString> getFileUrl(FileDownloadRequest request)
{
    co_return firstUrl(envelope(co_await post(QStringLiteral("/api/getDownloadRepositoryContentUrl"), request.toJson())));
}

QCoro::Task<bool> deleteFile(FileUploadRequest request)
{
    co_return envelope(co_await post(QStringLiteral("/api/deleteRepositoryContent"), request.toJson(), true)).ok();
}

QCoro::Task<bool> downloadMapViewFile(QString fileName, FileDownloadRequest request, QString folder)
{
    const ResponseBean reply = envelope(co_await post(QStringLiteral("/api/getDownloadRepositoryContentUrl"), request.toJson()));
    const QString url = firstUrl(reply);
    if (!reply.ok() || url.isEmpty())
        co_return false;
    co_return co_await HttpService::download(url, folder, fileName);
}

QCoro::Task<bool> uploadMapViewFile(QString fileName, FileUploadRequest request, QString folder)
{
    const ResponseBean reply = envelope(co_await post(QStringLiteral("/api/getUploadRepositoryContentUrl"), request.toJson()));
    const QString url = firstUrl(reply);
    if (!reply.ok() || url.isEmpty())
        co_return false;
    co_return co_await HttpService::upload(url, folder + QLatin1Char('/') + fileName);
}

} // namespace SyncServerCalls
