#pragma once

// What the requests of ApiService share, whichever of the API's groups they
// belong to (the class is implemented in one file per group: api_service.cpp
// and api_service_<group>.cpp): how a request is posted and its envelope read,
// the options of a quiet, logged or one account's request, and the reading of
// records and pre-signed URLs from a reply. Included by those files only (it
// includes no part of ApiService itself: the files of the class include it).
//
// Every co_await below takes named locals or trivial values as arguments:
// g++ 12 destroys class-type temporaries made inside a co_await expression
// twice.

#include "net/http_service.h"
#include "net/records/response_bean.h"
#include "base/json.h"

#include "net/records/background_file.h"
#include "net/records/message_response_bean.h"
#include "net/records/workgroup_join_link.h"
#include "net/server_address.h"
#include "net/workgroup_listing_reader.h"
#include "base/log_masking.h"
#include "net/transfer_support.h"
#include "account/current_user.h"
#include "account/record_context.h"
#include "base/core_ports.h"
#include "base/records/record_json.h"
#include "base/async.h"
#include "base/file_util.h"
#include "base/log.h"
#include "base/loading_manager.h"
#include "base/path_safety.h"
#include "base/workers/worker_task.h"

#include <QCoroFuture>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>

#include <algorithm>
#include <climits>
#include <iterator>
#include <cstdint>
#include <stdexcept>

Q_DECLARE_LOGGING_CATEGORY(lcApi)

namespace ApiServiceRequests {

using TransferSupport::joinPath;


inline QString dump(const Json &json) { return fromStd(json.dump()); }

// A malformed reply object becomes a failure envelope.
inline ResponseBean envelopeOf(const Json &json)
{
    try {
        return ResponseBean::fromJson(json);
    } catch (const std::exception &e) {
        return ResponseBean::failure(QString::fromUtf8(e.what()));
    }
}

inline QCoro::Task<ResponseBean> postTo(QString url, QString body, HttpPostOptions options)
{
    const Json reply = co_await HttpService::httpPost(url, body, options);
    co_return envelopeOf(reply);
}

inline QCoro::Task<ResponseBean> post(const char *path, QString body, HttpPostOptions options = {})
{
    const QString base = co_await ServerAddress::get();
    const QString url = base + QLatin1String(path);
    const Json reply = co_await HttpService::httpPost(url, body, options);
    co_return envelopeOf(reply);
}

// A POST in the given session (to its server, with its cookie), or in the
// program's when none is given.
inline QCoro::Task<ResponseBean> postIn(const char *path, QString body, std::optional<HttpSession> session)
{
    if (!session) {
        const ResponseBean reply = co_await post(path, body);
        co_return reply;
    }
    const QString url = session->baseUrl + QLatin1String(path);
    HttpPostOptions options;
    options.session = session;
    const Json reply = co_await HttpService::httpPost(url, body, options);
    co_return envelopeOf(reply);
}

inline QCoro::Task<ResponseBean> get(const char *path, HttpGetOptions options = {})
{
    const QString base = co_await ServerAddress::get();
    const QString url = base + QLatin1String(path);
    const std::optional<Json> reply = co_await HttpService::httpGet(url, options);
    // No reply (a status other than 200) counts as an envelope without code
    // and message.
    co_return reply ? envelopeOf(*reply) : ResponseBean();
}

inline HttpPostOptions quiet()
{
    HttpPostOptions options;
    options.loading = false;
    return options;
}

inline HttpPostOptions console(bool loading = true)
{
    HttpPostOptions options;
    options.loading = loading;
    options.log = true;
    return options;
}

// The same options, sent in the session of `account` only.
inline HttpPostOptions forAccount(HttpPostOptions options, QString account)
{
    options.account = std::move(account);
    return options;
}

// The first record converted, on code 200; nothing otherwise or when the
// record is missing or malformed.
template <typename T>
inline std::optional<T> recordOf(const ResponseBean &bean)
{
    if (!bean.ok())
        return std::nullopt;
    const Json *first = bean.firstRecord();
    if (!first)
        return std::nullopt;
    return T::fromJson(*first);
}

// Each element converted, on code 200 (an absent list is empty); nothing
// otherwise or when an element is malformed.
template <typename T>
inline std::optional<std::vector<T>> listOf(const ResponseBean &bean)
{
    if (!bean.ok())
        return std::nullopt;
    std::vector<T> list;
    if (!bean.response)
        return list;
    list.reserve(bean.response->size());
    for (const Json &element : *bean.response) {
        if (!element.is_object())
            return std::nullopt;
        auto record = T::fromJson(element);
        if (!record)
            return std::nullopt;
        list.push_back(std::move(*record));
    }
    return list;
}

// A refusal is told with the server's words; a reply without any (a status
// other than 200, no reply at all) still gets a message, never a blank toast.
inline void errorToast(const ResponseBean &bean)
{
    const QString message = bean.messageText().trimmed();
    LoadingManager::showErrorSync(
        message.isEmpty() ? QCoreApplication::translate("ApiService", "The server did not accept the request. Nothing was changed.")
                          : bean.messageText());
}

// The pre-signed URL of the first record, when there is one. Read by the
// same key the log masks (LogMasking::presignedUrlKey).
inline std::optional<QString> firstUrl(const ResponseBean &bean)
{
    const Json *first = bean.firstRecord();
    if (!first)
        return std::nullopt;
    const auto it = first->find(toStd(LogMasking::presignedUrlKey));
    if (it == first->end() || !it->is_string())
        return std::nullopt;
    return fromStd(it->get<std::string>());
}

// Language codes the IANA registry marks deprecated, by their preferred value.
inline QString preferredLanguage(const QString &code)
{
    static const QMap<QString, QString> replaced = {
        {QStringLiteral("iw"), QStringLiteral("he")}, {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    return replaced.value(code, code);
}

} // namespace ApiServiceRequests
