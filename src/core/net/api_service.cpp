#include "net/api_service.h"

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

Q_LOGGING_CATEGORY(lcApi, "folvanex.api", Log::categoryThreshold)

// Every co_await below takes named locals or trivial values as arguments:
// g++ 12 destroys class-type temporaries made inside a co_await expression
// twice.

namespace {

using TransferSupport::joinPath;


QString dump(const Json &json) { return fromStd(json.dump()); }

// A malformed reply object becomes a failure envelope.
ResponseBean envelopeOf(const Json &json)
{
    try {
        return ResponseBean::fromJson(json);
    } catch (const std::exception &e) {
        return ResponseBean::failure(QString::fromUtf8(e.what()));
    }
}

QCoro::Task<ResponseBean> postTo(QString url, QString body, HttpPostOptions options)
{
    const Json reply = co_await HttpService::httpPost(url, body, options);
    co_return envelopeOf(reply);
}

QCoro::Task<ResponseBean> post(const char *path, QString body, HttpPostOptions options = {})
{
    const QString base = co_await ApiService::getServerUrl();
    const QString url = base + QLatin1String(path);
    const Json reply = co_await HttpService::httpPost(url, body, options);
    co_return envelopeOf(reply);
}

// A POST in the given session (to its server, with its cookie), or in the
// program's when none is given.
QCoro::Task<ResponseBean> postIn(const char *path, QString body, std::optional<HttpSession> session)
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

QCoro::Task<ResponseBean> get(const char *path, HttpGetOptions options = {})
{
    const QString base = co_await ApiService::getServerUrl();
    const QString url = base + QLatin1String(path);
    const std::optional<Json> reply = co_await HttpService::httpGet(url, options);
    // No reply (a status other than 200) counts as an envelope without code
    // and message.
    co_return reply ? envelopeOf(*reply) : ResponseBean();
}

HttpPostOptions quiet()
{
    HttpPostOptions options;
    options.loading = false;
    return options;
}

HttpPostOptions console(bool loading = true)
{
    HttpPostOptions options;
    options.loading = loading;
    options.log = true;
    return options;
}

// The same options, sent in the session of `account` only.
HttpPostOptions forAccount(HttpPostOptions options, QString account)
{
    options.account = std::move(account);
    return options;
}

// The first record converted, on code 200; nothing otherwise or when the
// record is missing or malformed.
template <typename T>
std::optional<T> recordOf(const ResponseBean &bean)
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
std::optional<std::vector<T>> listOf(const ResponseBean &bean)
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
void errorToast(const ResponseBean &bean)
{
    const QString message = bean.messageText().trimmed();
    LoadingManager::showErrorSync(
        message.isEmpty() ? QCoreApplication::translate("ApiService", "The server did not accept the request. Nothing was changed.")
                          : bean.messageText());
}

// The pre-signed URL of the first record, when there is one. Read by the
// same key the log masks (LogMasking::presignedUrlKey).
std::optional<QString> firstUrl(const ResponseBean &bean)
{
    const Json *first = bean.firstRecord();
    if (!first)
        return std::nullopt;
    const auto it = first->find(toStd(LogMasking::presignedUrlKey));
    if (it == first->end() || !it->is_string())
        return std::nullopt;
    return fromStd(it->get<std::string>());
}

// The one step that asks for a pre-signed URL (no busy overlay), in the
// session of `account` only (none: of whoever is signed in, for content that
// is no account's copy of a book).
QCoro::Task<ApiService::ContentUrl> contentUrl(const char *endpoint, QString body, std::optional<QString> account)
{
    HttpPostOptions options = quiet();
    options.account = std::move(account);
    const QString base = co_await ApiService::getServerUrl();
    const QString url = base + QLatin1String(endpoint);
    const Json json = co_await HttpService::httpPost(url, body, options);
    const ResponseBean reply = envelopeOf(json);
    ApiService::ContentUrl out;
    out.granted = reply.ok();
    out.url = firstUrl(reply);
    out.reply = reply;
    co_return out;
}

// Language codes the IANA registry marks deprecated, by their preferred value.
QString preferredLanguage(const QString &code)
{
    static const QMap<QString, QString> replaced = {
        {QStringLiteral("iw"), QStringLiteral("he")}, {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    return replaced.value(code, code);
}

} // namespace

// ================================================================ singleton and seams

ApiService &ApiService::_getInstance()
{
    static ApiService *instance = new ApiService();
    return *instance;
}

ServerModel *ApiService::serverModel() { return ServerAddress::serverModel(); }
void ApiService::setDefaultServerUrl(const QString &url) { ServerAddress::setDefaultServerUrl(url); }
QString ApiService::defaultServerUrl() { return ServerAddress::defaultServerUrl(); }
void ApiService::setFeedbackUrl(const QString &url) { ServerAddress::setFeedbackUrl(url); }
QString ApiService::feedbackUrl() { return ServerAddress::feedbackUrl(); }

QCoro::Task<QString> ApiService::getServerUrl() { return ServerAddress::get(); }

// ================================================================ account

void ApiService::useSession(const HttpSession &session)
{
    // A login reply without a cookie leaves the stored one as it is.
    if (session.cookie)
        HttpService::storeLoginCookie(*session.cookie);
    serverModel()->setUrl(session.baseUrl);
}

namespace {
// The one shape of the three sign-ins: the reply's first record, with the
// session it opened held for the caller.
QCoro::Task<ApiService::SignInReply> signInHeld(QString baseUrl, const char *path, QString body,
                                                HttpPostOptions options, ResponseBean *envelope)
{
    std::optional<QString> cookie;
    options.isLogin = true;
    options.heldCookie = &cookie;
    const QString url = baseUrl + QLatin1String(path);
    const ResponseBean reply = co_await postTo(url, body, options);
    ApiService::SignInReply result;
    result.user = recordOf<UserBean>(reply);
    if (result.user)
        result.session = HttpSession{baseUrl, cookie};
    *envelope = reply;
    co_return result;
}

std::optional<UserBean> adopted(const ApiService::SignInReply &reply)
{
    if (reply.session)
        ApiService::useSession(*reply.session);
    return reply.user;
}
} // namespace

QCoro::Task<ApiService::SignInReply> ApiService::loginHeld(QString baseUrl, UserBean user, bool loading)
{
    const QDateTime start = QDateTime::currentDateTime();
    const QString body = dump(user.toJson());
    ResponseBean reply;
    const HttpPostOptions options = console(loading);
    SignInReply result = co_await signInHeld(baseUrl, "/api/login", body, options, &reply);
    if (result.user) {
        const QDateTime end = QDateTime::currentDateTime();
        Log::debug(lcApi(), QStringLiteral("login : ") + start.toString(Qt::ISODateWithMs) + QStringLiteral(" - ")
                            + end.toString(Qt::ISODateWithMs) + QStringLiteral(" cost ") + QString::number(start.msecsTo(end))
                            + QStringLiteral("ms"));
    } else if (!reply.ok()) {
        if (reply.message == QStringLiteral("may be deleted")) {
            if (const auto &removed = CoreHost::ports().userRemoved)
                removed(user, baseUrl);
        } else {
            errorToast(reply);
        }
    }
    co_return result;
}

QCoro::Task<std::optional<UserBean>> ApiService::login(QString baseUrl, UserBean user, bool loading)
{
    const SignInReply reply = co_await loginHeld(baseUrl, user, loading);
    co_return adopted(reply);
}

QCoro::Task<ApiService::SignInReply> ApiService::googleLoginHeld(QString baseUrl, UserBean user)
{
    const QString body = dump(user.toJson());
    ResponseBean reply;
    const HttpPostOptions options = quiet();
    SignInReply result = co_await signInHeld(baseUrl, "/api/googleLogin", body, options, &reply);
    co_return result;
}

QCoro::Task<std::optional<UserBean>> ApiService::googleLogin(QString baseUrl, UserBean user)
{
    const SignInReply reply = co_await googleLoginHeld(baseUrl, user);
    co_return adopted(reply);
}

QCoro::Task<ApiService::SignInReply> ApiService::invitationLoginHeld(QString baseUrl, Json invite)
{
    const QString body = dump(invite);
    ResponseBean reply;
    const HttpPostOptions options;
    SignInReply result = co_await signInHeld(baseUrl, "/api/acceptManagedUserWithLogin", body, options, &reply);
    if (!result.user && reply.code == 500)
        errorToast(reply);
    co_return result;
}

QCoro::Task<std::optional<UserBean>> ApiService::invitationLogin(QString baseUrl, Json invite)
{
    const SignInReply reply = co_await invitationLoginHeld(baseUrl, invite);
    co_return adopted(reply);
}

QCoro::Task<std::optional<UserBean>> ApiService::signUp(QString baseUrl, UserBean user)
{
    const QString url = baseUrl + QStringLiteral("/api/signup");
    const QString body = dump(user.toJson());
    const HttpPostOptions options;
    const ResponseBean reply = co_await postTo(url, body, options);
    auto record = recordOf<UserBean>(reply);
    if (!record)
        errorToast(reply);
    co_return record;
}

QCoro::Task<> ApiService::forgotPassword(QString baseUrl, QString userName)
{
    Log::debug(lcApi(), baseUrl);
    const QString language = preferredLanguage(
        RecordContext::languageCode().value_or(QLocale().name().section(QLatin1Char('_'), 0, 0)));
    Json json = Json::object();
    json["userName"] = toStd(userName);
    json["language"] = toStd(language);
    const QString url = baseUrl + QStringLiteral("/api/resetPassword");
    const QString body = dump(json);
    const HttpPostOptions options;
    co_await postTo(url, body, options);
}

QCoro::Task<std::optional<UserBean>> ApiService::verified(UserBean user, std::optional<HttpSession> session)
{
    const QString body = dump(user.toJson());
    const ResponseBean reply = co_await postIn("/api/verifyCode", body, session);
    auto record = recordOf<UserBean>(reply);
    if (!record && reply.code == 500)
        errorToast(reply);
    co_return record;
}

QCoro::Task<> ApiService::reVerified(std::optional<HttpSession> session)
{
    const QString body;
    co_await postIn("/api/resendVerifyCode", body, session);
}

QCoro::Task<bool> ApiService::logout()
{
    const QString base = co_await getServerUrl();
    const QString url = base + QStringLiteral("/api/logout");
    // No busy overlay: the sign-out does not wait for this answer, and the
    // sign-in dialog it opens must take the next account's input at once.
    // An overlay kept up until a slow server answered swallowed the next
    // Login click.
    HttpGetOptions options;
    options.loading = false;
    const std::optional<Json> reply = co_await HttpService::httpGet(url, options);
    co_return reply && reply->is_string() && reply->get<std::string>() == "success";
}

QCoro::Task<std::optional<UserBean>> ApiService::getUser()
{
    HttpGetOptions options;
    options.loading = false;
    options.log = true;
    const ResponseBean reply = co_await get("/api/getUser", options);
    co_return recordOf<UserBean>(reply);
}

QCoro::Task<std::optional<Organization>> ApiService::getOrganization()
{
    HttpGetOptions options;
    options.loading = false;
    const ResponseBean reply = co_await get("/api/getOrganization", options);
    co_return recordOf<Organization>(reply);
}

QCoro::Task<std::optional<UserBean>> ApiService::modifyUser(UserBean user, std::optional<HttpSession> session)
{
    const QString body = dump(user.toJson());
    const ResponseBean reply = co_await postIn("/api/modifyUser", body, session);
    co_return recordOf<UserBean>(reply);
}

QCoro::Task<std::optional<UserBean>> ApiService::deleteAccount(UserBean user)
{
    const QString body = dump(user.toJson());
    const ResponseBean reply = co_await post("/api/deleteUser", body);
    co_return recordOf<UserBean>(reply);
}

QCoro::Task<bool> ApiService::modifyProperty(QMap<QString, Json> playlists)
{
    Json map = Json::object();
    for (auto it = playlists.cbegin(); it != playlists.cend(); ++it)
        map[toStd(it.key())] = it.value();
    const std::optional<UserBean> user = RecordContext::signedInUser();
    Json json = Json::object();
    json["userName"] = user && user->userName ? Json(toStd(*user->userName)) : Json(nullptr);
    // The server keeps the play lists as one JSON text inside "property".
    json["property"] = Json{{"playlists", map.dump()}};
    const QString body = dump(json);
    const ResponseBean reply = co_await post("/api/modifyProperty", body, console());
    co_return reply.ok();
}

QCoro::Task<std::optional<QString>> ApiService::downloadBackground()
{
    HttpGetOptions options;
    options.loading = false;
    const ResponseBean reply = co_await get("/api/getWallpaper", options);
    // A failed reply may still carry an old or partial picture: never shown.
    if (!reply.ok())
        co_return std::nullopt;
    const Json *first = reply.firstRecord();
    if (!first)
        co_return std::nullopt;
    const auto image = first->find("image");
    if (image == first->end() || !image->is_string())
        co_return std::nullopt;
    co_return fromStd(image->get<std::string>());
}

QCoro::Task<> ApiService::uploadBackground(std::optional<QString> picturePath)
{
    QString error;
    const std::optional<Json> json = BackgroundFile(picturePath).toJson(&error);
    if (!json) {
        // An unreadable picture is never sent as an empty one.
        Log::debug(lcApi(), QStringLiteral("uploadBackground: ") + error);
        co_return;
    }
    const QString body = dump(*json);
    co_await post("/api/uploadWallpaper", body, console(false));
}

QCoro::Task<bool> ApiService::sendFeedBack(QString text, QString userAgent)
{
    Json json = Json::object();
    json["requestContext"] = Json{{"identity", Json{{"userAgent", toStd(userAgent)}}}};
    json["body"] = toStd(text);
    const QString url = feedbackUrl();
    const QString body = dump(json);
    const Json reply = co_await HttpService::httpPost(url, body, quiet());
    const auto status = reply.find("statusCode");
    co_return status != reply.end() && status->is_number_integer() && status->get<qint64>() == 200;
}

QCoro::Task<ResponseBean> ApiService::logFolvaneOperation(QString operationsJson)
{
    co_return co_await post("/api/logFolvaneOperation", operationsJson, quiet());
}

// ================================================================ workgroups

QCoro::Task<std::optional<std::vector<ManagedUserGroup>>> ApiService::getManagedUserGroups(bool users, bool joined,
                                                                                            bool books, bool loading,
                                                                                            std::shared_ptr<QString> failure)
{
    Json json = Json::object();
    json["orderBy"] = "state";
    json["orderRule"] = "asc";
    json["listUsers"] = users;
    json["listJoined"] = joined;
    json["listSharedBooks"] = books;
    const QString body = dump(json);
    HttpPostOptions options;
    options.loading = loading;
    // Read straight into the records (on the parse worker for a large
    // listing): an owner's listing can hold a hundred thousand members.
    auto listing = std::make_shared<WorkgroupListingReader>();
    options.bodyReader = [listing](const QByteArray &text) { return listing->read(text); };
    const ResponseBean reply = co_await post("/api/listWorkgroup", body, options);
    // The reason is written only for a listing that failed: a caller may
    // hand one reason to several listings, and a later one that succeeds
    // must not overwrite why an earlier one failed.
    std::optional<std::vector<ManagedUserGroup>> groups;
    if (!listing->hasGroups())
        groups = listOf<ManagedUserGroup>(reply);
    else if (reply.ok())
        groups = std::move(listing->groups());
    if (!groups && failure)
        *failure = failureText(reply);
    co_return groups;
}

QCoro::Task<ResponseBean> ApiService::addWorkgroup(ManagedUserGroup group)
{
    const QString body = dump(group.toJson());
    co_return co_await post("/api/createWorkgroupEx", body);
}

QCoro::Task<ResponseBean> ApiService::modifyWorkgroup(ManagedUserGroup group)
{
    const QString body = dump(group.toJson());
    const ResponseBean reply = co_await post("/api/modifyWorkgroup", body);
    if (!reply.ok())
        errorToast(reply);
    co_return reply;
}

QCoro::Task<ResponseBean> ApiService::deleteWorkgroup(ManagedUserGroup group)
{
    const QString body = dump(group.toJson());
    const ResponseBean reply = co_await post("/api/deleteWorkgroup", body);
    if (!reply.ok())
        errorToast(reply);
    co_return reply;
}

QCoro::Task<std::optional<ManagedUser>> ApiService::addManagedUser(ManagedUser member)
{
    const QString body = dump(member.toJson());
    const ResponseBean reply = co_await post("/api/addManagedUser", body);
    auto record = recordOf<ManagedUser>(reply);
    if (!record)
        errorToast(reply);
    co_return record;
}

QCoro::Task<std::optional<ManagedUser>> ApiService::modifyManagedUser(ManagedUser member)
{
    const QString body = dump(member.toJson());
    const ResponseBean reply = co_await post("/api/modifyManagedUser", body);
    auto record = recordOf<ManagedUser>(reply);
    if (!record)
        errorToast(reply);
    co_return record;
}

QCoro::Task<bool> ApiService::deleteManagedUser(ManagedUser member)
{
    const QString body = dump(member.toJson());
    const ResponseBean reply = co_await post("/api/deleteManagedUser", body);
    if (!reply.ok())
        errorToast(reply);
    co_return reply.ok();
}

QCoro::Task<std::optional<ManagedUser>> ApiService::approveManagedUserJoin(ManagedUser member)
{
    const QString body = dump(member.toJson());
    const ResponseBean reply = co_await post("/api/approveManagedUserJoin", body);
    auto record = recordOf<ManagedUser>(reply);
    if (!record)
        errorToast(reply);
    co_return record;
}

QCoro::Task<std::optional<ManagedUser>> ApiService::rejectManagedUserJoin(ManagedUser member)
{
    const QString body = dump(member.toJson());
    const ResponseBean reply = co_await post("/api/rejectManagedUserJoin", body);
    auto record = recordOf<ManagedUser>(reply);
    if (!record)
        errorToast(reply);
    co_return record;
}

QCoro::Task<bool> ApiService::acceptInvitation(QString invitationCode)
{
    const QString body = dump(Json{{"invitationCode", toStd(invitationCode)}});
    const ResponseBean reply = co_await post("/api/acceptManagedUser", body);
    if (!reply.ok())
        errorToast(reply);
    co_return reply.ok();
}

QCoro::Task<bool> ApiService::rejectInvitation(QString workgroupId)
{
    // The workgroup is named: with several invitations pending, declining
    // one must leave the others.
    const QString body = dump(Json{{"workgroupId", toStd(workgroupId)}});
    const ResponseBean reply = co_await post("/api/rejectManagedUser", body);
    if (!reply.ok())
        errorToast(reply);
    co_return reply.ok();
}

QCoro::Task<ResponseBean> ApiService::requestWorkgroupInvite(QString workgroupId)
{
    const QString body = dump(Json{{"workgroupId", toStd(workgroupId)}});
    const ResponseBean reply = co_await post("/api/requestReinvitation", body);
    if (!reply.ok())
        errorToast(reply);
    co_return reply;
}

QCoro::Task<bool> ApiService::joinWorkgroup(QString joinUrl)
{
    // A link to another host is never requested: it would learn that this
    // user follows it, and the request must not depend on the HTTP layer
    // holding the cookie back.
    // The pasted text only names a workgroup: what goes out is the server's
    // own join route with that id and name, so a link to any other route of
    // this server never travels with the sign-in cookie.
    const QString base = co_await getServerUrl();
    const std::optional<WorkgroupJoinLink::Parts> parts = WorkgroupJoinLink::parse(joinUrl, base);
    if (!parts) {
        LoadingManager::showErrorSync(QCoreApplication::translate("ApiService", "This is not a workgroup link."));
        co_return false;
    }
    if (!WorkgroupJoinLink::sameServer(joinUrl, base)) {
        LoadingManager::showErrorSync(
            QCoreApplication::translate("ApiService", "This link is not a workgroup link of the current server."));
        co_return false;
    }
    const HttpGetOptions options;
    const QString request = WorkgroupJoinLink::compose(base, parts->id, parts->name);
    const std::optional<Json> reply = co_await HttpService::httpGet(request, options);
    const ResponseBean bean = reply ? envelopeOf(*reply) : ResponseBean();
    if (!bean.ok())
        errorToast(bean);
    co_return bean.ok();
}

// ================================================================ sharing

QCoro::Task<SharingFetch> ApiService::getSharingBook(QString uuid)
{
    const QString body = dump(Json{{"uuid", toStd(uuid)}});
    const ResponseBean reply = co_await post("/api/getFolvaneSharing", body);
    SharingFetch out;
    if (!reply.ok())
        co_return out;
    const Json *first = reply.firstRecord();
    if (!first) {
        // A 200 without items: the book is shared with nobody.
        out.failed = false;
        co_return out;
    }
    QString error;
    out.book = SharingBook::fromJson(*first, &error);
    if (!out.book)
        qCWarning(lcApi) << "getFolvaneSharing: unreadable reply:" << error;
    out.failed = !out.book;
    co_return out;
}

QCoro::Task<ResponseBean> ApiService::setFolvaneSharing(SharingBook book, bool alert)
{
    Json form = book.toJson();
    const QString body = dump(form);
    const ResponseBean reply = co_await post("/api/setFolvaneSharing", body);
    if (!reply.ok() && alert)
        LoadingManager::showErrorSync(sharingRefusalText(reply));
    co_return reply;
}

QCoro::Task<ResponseBean> ApiService::setFolvaneSharingForm(Json form)
{
    const QString body = dump(form);
    const ResponseBean reply = co_await post("/api/setFolvaneSharing", body);
    if (!reply.ok())
        LoadingManager::showErrorSync(sharingRefusalText(reply));
    co_return reply;
}

QString ApiService::failureText(const ResponseBean &reply)
{
    const QString message = reply.messageText().trimmed();
    if (!message.isEmpty() && !reply.ok())
        return message;
    if (reply.code && !reply.ok())
        return QCoreApplication::translate("ApiService", "The server refused the request (code %1).").arg(*reply.code);
    if (reply.ok())
        return QCoreApplication::translate("ApiService", "The server's reply could not be read.");
    return QCoreApplication::translate("ApiService", "The server did not answer as expected.");
}

QString ApiService::sharingRefusalText(const ResponseBean &reply)
{
    // Every refusal is told, whatever its code: a share the user believes
    // made must never fail in silence.
    // A 400 carries the server's own words, which say more than any fixed
    // text: they come first, whatever the words are.
    const QString message = reply.messageText();
    if (reply.code == 400 && !message.trimmed().isEmpty())
        return message;
    if (message == QLatin1String("too many book sharings"))
        return QCoreApplication::translate("ApiService", "The maximum number of books that can be shared has been reached.");
    if (message == QLatin1String("insufficient disk space"))
        return QCoreApplication::translate("ApiService", "Workgroups's disk usage will exceed to the limit.");
    if (reply.code == 403)
        return QCoreApplication::translate("ApiService", "You may not share this book this way.");
    if (reply.code == 404)
        return QCoreApplication::translate("ApiService", "The book or someone it is shared with was not found.");
    return QCoreApplication::translate("ApiService", "The sharing could not be saved. Nothing was changed; please try again.");
}

namespace {

// The owner's sharing records, each read on its own: one record this
// program cannot read (a group without an id, a period that is not a time)
// is left out and named, and the others are listed. A failed reply is none.
std::optional<std::vector<SharingBook>> readSharingListing(const ResponseBean &bean, QStringList *skipped)
{
    if (!bean.ok())
        return std::nullopt;
    std::vector<SharingBook> list;
    if (!bean.response)
        return list;
    list.reserve(bean.response->size());
    for (const Json &element : *bean.response) {
        std::optional<SharingBook> book = element.is_object() ? SharingBook::fromJson(element) : std::nullopt;
        if (book) {
            list.push_back(std::move(*book));
            continue;
        }
        QString name;
        if (element.is_object()) {
            for (const char *key : {"title", "uuid"}) {
                const auto found = element.find(key);
                if (found != element.end() && found->is_string() && !found->get_ref<const std::string &>().empty()) {
                    name = fromStd(found->get<std::string>()).left(200);
                    break;
                }
            }
        }
        if (name.isEmpty())
            name = QCoreApplication::translate("ApiService", "a record without a name");
        skipped->append(name);
    }
    return list;
}

} // namespace

QCoro::Task<std::optional<std::vector<SharingBook>>> ApiService::getSharingBooks(std::shared_ptr<QStringList> skipped,
                                                                                 std::shared_ptr<QString> failure)
{
    const QString body = dump(Json{{"includeDeleted", false}, {"includeSharing", true}});
    const QString base = co_await ApiService::getServerUrl();
    const QString url = base + QLatin1String("/api/sortFolvane");
    Json reply = co_await HttpService::httpPost(url, body, {});
    // An owner's thousands of records are read into records on the parse
    // worker, off the event loop.
    struct Read {
        std::optional<std::vector<SharingBook>> list;
        QStringList skipped;
        QString failure;
    };
    auto read = [reply = std::move(reply)] {
        Read out;
        const ResponseBean envelope = envelopeOf(reply);
        out.list = readSharingListing(envelope, &out.skipped);
        if (!out.list)
            out.failure = failureText(envelope);
        return out;
    };
    Read out = co_await onWorker<Read>(std::move(read), WorkerPool::ListParse);
    if (skipped)
        *skipped = std::move(out.skipped);
    if (failure)
        *failure = std::move(out.failure);
    co_return std::move(out.list);
}

QCoro::Task<std::optional<std::vector<SharedGroups>>> ApiService::getGroups()
{
    HttpGetOptions options;
    options.loading = false;
    const ResponseBean reply = co_await get("/api/getSharingCandidateGroups", options);
    co_return listOf<SharedGroups>(reply);
}

QCoro::Task<std::vector<SharingUsers>> ApiService::getProfileImage(QStringList names)
{
    Json list = Json::array();
    for (const QString &name : names)
        list.push_back(toStd(name));
    const QString body = dump(Json{{"names", std::move(list)}});
    const ResponseBean reply = co_await post("/api/getSharingProfileImage", body);
    co_return listOf<SharingUsers>(reply).value_or(std::vector<SharingUsers>());
}

QCoro::Task<QStringList> ApiService::getSharingCandidates(QString text)
{
    Json json = Json::object();
    json["containsText"] = toStd(text);
    json["maxCandidates"] = maxSharingCandidates;
    const QString body = dump(json);
    const ResponseBean reply = co_await post("/api/getSharingCandidates", body);
    QStringList list;
    if (!reply.ok() || !reply.response)
        co_return list;
    for (const Json &element : *reply.response) {
        if (!element.is_string())
            co_return QStringList();
        // Only what was asked for is shown, however many come: a hostile
        // reply must not fill the suggestion popup with thousands of rows.
        if (list.size() < maxSharingCandidates)
            list << fromStd(element.get<std::string>());
    }
    co_return list;
}

QCoro::Task<std::optional<QString>> ApiService::getAccessCode()
{
    const ResponseBean reply = co_await get("/api/generateAccessCode");
    if (reply.ok() && reply.response && !reply.response->empty() && reply.response->front().is_string())
        co_return fromStd(reply.response->front().get<std::string>());
    errorToast(reply);
    co_return std::nullopt;
}

QCoro::Task<std::vector<AccessCodeBean>> ApiService::getAccessCodeList()
{
    const ResponseBean reply = co_await get("/api/listAccessCodes");
    auto list = listOf<AccessCodeBean>(reply);
    if (!list) {
        errorToast(reply);
        co_return std::vector<AccessCodeBean>();
    }
    co_return std::move(*list);
}

QCoro::Task<bool> ApiService::removeAccessCode(QString code)
{
    const QString body = dump(Json{{"code", toStd(code)}});
    const ResponseBean reply = co_await post("/api/removeAccessCode", body);
    if (!reply.ok())
        errorToast(reply);
    co_return reply.ok();
}

// ================================================================ messages

namespace {

// Reads a message list reply on the parse worker (HttpService runs a body
// reader there for a large body): the records are built from the "response"
// list as it is parsed, and the envelope goes on without the list.
template <class Record>
QCoro::Task<std::optional<std::vector<Record>>> messageList(const char *path, QString body, bool loading,
                                                            std::shared_ptr<QString> failure = nullptr)
{
    auto records = std::make_shared<std::optional<std::vector<Record>>>();
    HttpPostOptions options;
    options.loading = loading;
    options.bodyReader = [records](const QByteArray &bytes) -> Json {
        Json json = JsonText::parse(bytes);
        records->reset();
        if (!json.is_object())
            return json;
        const auto found = json.find("response");
        if (found == json.end() || !found->is_array())
            return json;
        std::vector<Record> list;
        list.reserve(found->size());
        for (const Json &element : *found)
            if (element.is_object())
                list.push_back(Record::fromJson(element));
        *records = std::move(list);
        *found = Json::array();
        return json;
    };
    const QString base = co_await ApiService::getServerUrl();
    const QString url = base + QLatin1String(path);
    const Json reply = co_await HttpService::httpPost(url, body, options);
    const ResponseBean envelope = envelopeOf(reply);
    if (!envelope.ok() || !*records) {
        if (failure)
            *failure = ApiService::failureText(envelope);
        co_return std::nullopt;
    }
    co_return std::move(*records);
}

} // namespace

QCoro::Task<std::optional<std::vector<ReceivedMessage>>> ApiService::getReceivedMessages(bool loading)
{
    const QString body = dump(Json{{"includeSender", true}, {"includeReceivers", true}});
    co_return co_await messageList<ReceivedMessage>("/api/getReceivedMessage", body, loading);
}

QCoro::Task<std::optional<std::vector<SentMessage>>> ApiService::getSentMessages(std::shared_ptr<QString> failure)
{
    const QString body = dump(Json{{"includeReceivers", true}});
    co_return co_await messageList<SentMessage>("/api/getSentMessage", body, true, std::move(failure));
}

QCoro::Task<QString> ApiService::sendMessage(QString title, QString content, QStringList receivers)
{
    Json json = Json::object();
    json["title"] = toStd(title);
    json["content"] = toStd(content);
    Json list = Json::array();
    for (const QString &receiver : receivers)
        list.push_back(toStd(receiver));
    json["receivers"] = list;
    const QString base = co_await getServerUrl();
    const QString url = base + QStringLiteral("/api/sendMessage");
    const QString body = dump(json);
    const HttpPostOptions options;
    const Json reply = co_await HttpService::httpPost(url, body, options);
    const auto bean = MessageResponseBean::fromJson(reply);
    if (!bean || !bean->isSuccess())
        throw std::runtime_error((bean && bean->message ? *bean->message : QString()).toStdString());
    co_return QString();
}

QCoro::Task<bool> ApiService::deleteSentMessage(QStringList messageIds)
{
    Json ids = Json::array();
    for (const QString &id : messageIds)
        ids.push_back(toStd(id));
    const QString body = dump(Json{{"messageIds", ids}});
    const ResponseBean reply = co_await post("/api/deleteSentMessage", body);
    if (!reply.ok())
        throw std::runtime_error(reply.messageText().toStdString());
    co_return true;
}

// ================================================================ question results

QCoro::Task<ResponseBean> ApiService::sendQuestionResult(Json result)
{
    const QString body = dump(result);
    co_return co_await post("/api/saveQAEXResult", body);
}

namespace {

// The result-summary request: both lists are asked for the same way.
QCoro::Task<ResponseBean> lastResults(const char *path)
{
    Json json = Json::object();
    json["includeBookCoverImage"] = true;
    json["refresh"] = true;
    json["number"] = 32;
    const QString body = dump(json);
    co_return co_await post(path, body);
}

template <typename T>
std::vector<T> resultsOf(const ResponseBean &reply)
{
    std::vector<T> list;
    if (!reply.ok() || !reply.response)
        return list;
    list.reserve(reply.response->size());
    for (const Json &element : *reply.response)
        list.push_back(T::fromJson(element));
    return list;
}

} // namespace

QCoro::Task<std::vector<ExamResult>> ApiService::getLastExaminationResult()
{
    const ResponseBean reply = co_await lastResults("/api/getLastExaminationResult");
    co_return resultsOf<ExamResult>(reply);
}

QCoro::Task<std::vector<QuestionnaireResult>> ApiService::getLastQuestionnaireResult()
{
    const ResponseBean reply = co_await lastResults("/api/getLastQuestionnaireResult");
    co_return resultsOf<QuestionnaireResult>(reply);
}

QString ApiService::resultFileName(const QString &bookName, const QString &extension)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    QString name;
    name.reserve(bookName.size());
    for (const QChar c : bookName)
        if (!forbidden.contains(c) && c.category() != QChar::Other_Control)
            name.append(c);
    // A name of dots and spaces alone would give a hidden file or none.
    bool blank = true;
    for (const QChar c : name)
        if (c != QLatin1Char('.') && !c.isSpace())
            blank = false;
    if (blank)
        name = QStringLiteral("Question Result");
    return name + extension;
}

QCoro::Task<std::pair<bool, QString>> ApiService::downloadQuestionBookResult(QString from, QString to, QString bookId,
                                                                            QString fileName, QString folder, bool csv)
{
    const QString extension = csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
    const bool hasExtension = fileName.endsWith(extension, Qt::CaseInsensitive);
    const QString base = hasExtension ? fileName.chopped(extension.size()) : fileName;
    const QString name = resultFileName(base, hasExtension ? fileName.right(extension.size()) : QString());
    if (!PathSafety::isSafeName(name))
        co_return std::make_pair(false, QStringLiteral("Invalid file name"));
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        co_return std::make_pair(false, QStringLiteral("The folder does not exist: ") + folder);
    Json json = Json::object();
    json["from"] = toStd(from);
    json["to"] = toStd(to);
    json["filename"] = toStd(name);
    json["bookId"] = toStd(bookId);
    json["includeDetails"] = true;
    const QString server = co_await getServerUrl();
    const QString url = server + (csv ? QStringLiteral("/api/downloadQAResultCSV") : QStringLiteral("/api/downloadQAResultXLSX"));
    const QString body = dump(json);
    const HttpResponse response = co_await HttpService::httpPostResponse(url, body);
    if (response.statusCode == 0)
        throw std::runtime_error("The server did not answer the result download");
    if (response.statusCode != 200)
        co_return std::make_pair(false, QString::fromUtf8(response.body));
    const QByteArray expected = csv ? QByteArray("text/csv")
                                    : QByteArray("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    if (response.header("content-type") != expected) {
        // Not the file: the body is the server's envelope.
        const std::optional<Json> reply = JsonText::tryParse(response.body);
        if (!reply || !reply->is_object())
            co_return std::make_pair(false, QStringLiteral("The reply is neither the file nor a JSON envelope"));
        co_return std::make_pair(false, envelopeOf(*reply).messageText());
    }
    // Written under a temporary name and renamed to the first free name: a
    // failure leaves no partial file, and an existing file is never replaced.
    const QString target = joinPath(folder, name);
    const QString saved = co_await FileUtil::saveWithBytes(response.body, target, true);
    if (saved.isEmpty())
        co_return std::make_pair(false, QStringLiteral("Cannot write ") + target);
    co_return std::make_pair(true, saved);
}

// ================================================================ repository

namespace {

// One listed item: its members and, apart, its book text (none when the
// member is absent or not a text).
struct ListedView {
    const Json &fields;
    std::optional<std::string_view> metadata;
    // The text is a string literal still to be unescaped.
    bool literal = false;
};

// Whether a book item is listed at the revision the index holds for it.
bool atKnownRevision(const Json &fields, const ApiService::KnownRevisions &known)
{
    if (known.isEmpty())
        return false;
    const auto metatype = fields.find("metatype");
    if (metatype != fields.end() && metatype->is_number_integer() && metatype->get<qint64>() == 2)
        return false;
    const auto uuid = fields.find("uuid");
    const auto revision = fields.find("baseRevision");
    if (uuid == fields.end() || !uuid->is_string() || revision == fields.end() || !revision->is_number_integer())
        return false;
    const auto held = known.constFind(fromStd(uuid->get_ref<const std::string &>()));
    return held != known.cend() && revision->get<qint64>() == *held;
}

template <class ItemAt>
std::vector<ResponseBookBean> parseListed(std::size_t count, ItemAt itemAt, const UserBean *user,
                                          const ApiService::KnownRevisions &known)
{
    std::vector<ResponseBookBean> list;
    list.reserve(count);
    // One malformed item is left out with a log line; the rest of the list
    // (and of the synchronisation) goes on. An item left out whose id can be
    // read stays in the list as its id alone, so the run knows it is still
    // listed and keeps the local copy.
    auto skip = [&](const Json &element, const QString &reason) {
        std::optional<QString> uuid;
        if (element.is_object()) {
            const auto id = element.find("uuid");
            if (id != element.end() && id->is_string())
                uuid = fromStd(id->get<std::string>());
        }
        Log::writeString(QStringLiteral("Repository item %1 skipped: %2")
                              .arg(uuid.value_or(QStringLiteral("without id")), reason));
        if (uuid)
            list.push_back(ResponseBookBean(false, uuid));
    };
    for (std::size_t i = 0; i < count; ++i) {
        const ListedView item = itemAt(i);
        const Json &element = item.fields;
        if (!element.is_object()) {
            skip(element, QStringLiteral("an item is not an object"));
            continue;
        }
        const auto permission = element.find("permission");
        if (permission == element.end() || !permission->is_number_integer()) {
            skip(element, QStringLiteral("an item has no integer \"permission\""));
            continue;
        }
        const bool noAccess = permission->is_number_unsigned() ? permission->get<std::uint64_t>() < 1
                                                               : permission->get<qint64>() < 1;
        if (noAccess)
            continue;
        const auto deleted = element.find("deleted");
        if (deleted == element.end() || !deleted->is_boolean()) {
            skip(element, QStringLiteral("an item has no boolean \"deleted\""));
            continue;
        }
        if (deleted->get<bool>()) {
            const auto uuid = element.find("uuid");
            const auto metatype = element.find("metatype");
            if (uuid == element.end() || !uuid->is_string()) {
                skip(element, QStringLiteral("a deleted item has no \"uuid\" text"));
                continue;
            }
            if (metatype != element.end() && !metatype->is_null()
                && !(metatype->is_number_integer() && !(metatype->is_number_unsigned() && metatype->get<std::uint64_t>() > INT_MAX)
                     && metatype->get<qint64>() >= INT_MIN && metatype->get<qint64>() <= INT_MAX)) {
                skip(element, QStringLiteral("a deleted item's \"metatype\" is not an integer"));
                continue;
            }
            ResponseBookBean bean(true, fromStd(uuid->get<std::string>()));
            if (metatype != element.end() && metatype->is_number_integer())
                bean.metatype = metatype->get<int>();
            list.push_back(std::move(bean));
            continue;
        }
        const bool readText = !atKnownRevision(element, known);
        std::optional<std::string_view> text = item.metadata;
        Json unescaped;
        if (readText && text && item.literal) {
            QString why;
            std::optional<Json> decoded = JsonText::tryParse(*text, &why);
            if (!decoded || !decoded->is_string()) {
                skip(element, QStringLiteral("\"metadata\" is not a readable text: ") + why);
                continue;
            }
            unescaped = std::move(*decoded);
            text = std::string_view(unescaped.get_ref<const std::string &>());
        }
        QString reason;
        auto bean = ResponseBookBean::fromJson(element, text, readText, user, &reason);
        if (!bean) {
            skip(element, reason);
            continue;
        }
        list.push_back(std::move(*bean));
    }
    return list;
}

} // namespace

std::optional<std::vector<ResponseBookBean>> ApiService::parseRepositoryItems(const Json &items, const UserBean *user,
                                                                              QString *error)
{
    if (!items.is_array()) {
        if (error)
            *error = QStringLiteral("\"response\" is not a list");
        return std::nullopt;
    }
    const auto itemAt = [&](std::size_t i) {
        const Json &element = items[i];
        std::optional<std::string_view> text;
        if (element.is_object())
            if (const auto metadata = element.find("metadata"); metadata != element.end() && metadata->is_string())
                text = std::string_view(metadata->get_ref<const std::string &>());
        return ListedView{element, text};
    };
    return parseListed(items.size(), itemAt, user, {});
}

std::vector<ResponseBookBean> ApiService::parseRepositoryItems(const std::vector<ListingReader::Item> &items,
                                                               const UserBean *user, const KnownRevisions &known)
{
    // The items' texts are read in ranges on several cores at once: building
    // the records of a first synchronisation (a few hundred MB of small
    // allocations, each a fresh page from the system at first) took seconds
    // on one. Each range keeps its items' order, and the ranges are joined
    // in order.
    constexpr std::size_t itemsPerRange = 32;
    const std::size_t ranges = std::min<std::size_t>(
        std::size_t(std::max(1, std::min(8, QThread::idealThreadCount()))), items.size() / itemsPerRange);
    const auto parseRange = [&](std::size_t from, std::size_t to) {
        const auto itemAt = [&](std::size_t i) {
            return ListedView{items[from + i].fields, items[from + i].metadata, true};
        };
        return parseListed(to - from, itemAt, user, known);
    };
    if (ranges <= 1)
        return parseRange(0, items.size());
    std::vector<std::pair<std::size_t, std::size_t>> bounds;
    for (std::size_t r = 0; r < ranges; ++r)
        bounds.emplace_back(items.size() * r / ranges, items.size() * (r + 1) / ranges);
    std::vector<QFuture<std::vector<ResponseBookBean>>> others;
    for (std::size_t r = 1; r < ranges; ++r)
        others.push_back(QtConcurrent::run(&WorkerPools::pool(WorkerPool::Shared), parseRange, bounds[r].first,
                                           bounds[r].second));
    std::vector<ResponseBookBean> list;
    try {
        list = parseRange(bounds[0].first, bounds[0].second);
    } catch (...) {
        // The other ranges read the items: they end before the items go.
        for (auto &other : others)
            other.waitForFinished();
        throw;
    }
    list.reserve(items.size());
    for (auto &other : others) {
        std::vector<ResponseBookBean> part = other.takeResult();
        std::move(part.begin(), part.end(), std::back_inserter(list));
    }
    return list;
}

namespace {

struct ParsedItems {
    std::optional<std::vector<ResponseBookBean>> items;
    QString error;
    bool offThread = false;
};

bool lastParseOffThread = false;

} // namespace

bool ApiService::lastListingParsedOffThread() { return lastParseOffThread; }

QCoro::Task<std::optional<std::vector<ResponseBookBean>>> ApiService::getAllBooksOptimized(BookRequestBean request,
                                                                                           QString account,
                                                                                           KnownRevisions known)
{
    try {
        const QString body = dump(request.toJson());
        // The items are read straight off the wire, their book texts kept
        // apart: a listing of thousands of shared books carries tens of MB of
        // them, most of which an unchanged synchronisation never reads.
        // Freed on the worker with the records built from it.
        auto listing = std::make_shared<ListingReader>();
        HttpPostOptions options;
        options.throwError = true;
        options.account = account;
        options.bodyReader = [listing](const QByteArray &text) { return listing->read(text); };
        const QString base = co_await getServerUrl();
        const QString url = base + QStringLiteral("/api/downloadRepositoryItem");
        Json reply = co_await HttpService::httpPost(url, body, options);
        const auto code = reply.find("code");
        auto response = reply.find("response");
        // A reply read by the general reader holds its list in the tree.
        const bool inTree = response != reply.end() && response->is_array();
        const bool hasList = inTree || listing->hasList();
        const std::size_t count = inTree ? response->size() : listing->items().size();
        Log::debug(lcApi(), QStringLiteral("Request: ") + body);
        Log::debug(lcApi(), QStringLiteral("Response count: ") + (hasList ? QString::number(count) : QStringLiteral("null")));
        const bool ok = code != reply.end() && code->is_number_integer() && code->get<qint64>() == 200;
        if (!ok || !hasList) {
            releaseOffLoop(std::move(listing));
            co_return std::nullopt;
        }
        Json items = inTree ? std::move(*response) : Json();
        std::optional<UserBean> user = RecordContext::signedInUser();
        const auto parse = [](const Json &tree, ListingReader &read, const UserBean *user,
                              const KnownRevisions &known) {
            ParsedItems out;
            if (tree.is_array())
                out.items = parseRepositoryItems(tree, user, &out.error);
            else
                out.items = parseRepositoryItems(read.items(), user, known);
            return out;
        };
        ParsedItems parsed;
        if (count <= inlineParseLimit) {
            parsed = parse(items, *listing, user ? &*user : nullptr, known);
        } else {
            // A large listing (a first synchronisation) is parsed on the one
            // worker, on copies of the list and the user.
            // The list is freed on the worker too.
            auto work = [items = std::move(items), listing = std::move(listing), user = std::move(user),
                         known = std::move(known), parse]() mutable {
                ParsedItems out = parse(items, *listing, user ? &*user : nullptr, known);
                out.offThread = WorkerPools::onWorkerThread();
                items = Json();
                listing.reset();
                return out;
            };
            parsed = co_await onWorker<ParsedItems>(std::move(work), WorkerPool::ListParse);
        }
        lastParseOffThread = parsed.offThread;
        if (!parsed.items)
            Log::debug(lcApi(), QStringLiteral("getAllBooksOptimized error: ") + parsed.error);
        co_return std::move(parsed.items);
    } catch (const std::exception &e) {
        Log::debug(lcApi(), QStringLiteral("getAllBooksOptimized error: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

namespace {

QString itemsBody(const std::vector<BookUploadRequest> &requests)
{
    ItemsWrapper wrapper;
    wrapper.items = requests;
    return fromStd(wrapper.toJson().dump());
}

// The body of a book upload is built on a worker: each request's summary
// reads the book's JSON back and sizes its folder, and the JSON of a book of
// thousands of items is megabytes of text; on the event loop that froze the
// window for a tenth of a second and more per change.
QCoro::Task<QString> itemsBodyOffThread(std::vector<BookUploadRequest> requests)
{
    auto body = [copies = std::move(requests)] { return itemsBody(copies); };
    co_return co_await onWorker<QString>(std::move(body), WorkerPool::ListParse);
}

} // namespace

QCoro::Task<bool> ApiService::uploadBook(BookUploadRequest request, QString account)
{
    std::vector<BookUploadRequest> one{std::move(request)};
    const QString body = co_await itemsBodyOffThread(std::move(one));
    const ResponseBean reply = co_await post("/api/uploadRepositoryItem", body, forAccount(quiet(), account));
    co_return reply.ok();
}

QCoro::Task<ResponseBean> ApiService::uploadBooks(std::vector<BookUploadRequest> requests, QString account)
{
    const QString body = co_await itemsBodyOffThread(std::move(requests));
    co_return co_await post("/api/uploadRepositoryItem", body, forAccount(console(false), account));
}

QCoro::Task<ResponseBean> ApiService::uploadBookReturnResponseBean(BookUploadRequest request, QString account)
{
    std::vector<BookUploadRequest> one{std::move(request)};
    const QString body = co_await itemsBodyOffThread(std::move(one));
    co_return co_await post("/api/uploadRepositoryItem", body, forAccount(quiet(), account));
}

QCoro::Task<ApiService::ContentUrl> ApiService::getUploadRepositoryContentUrl(FileUploadRequest request,
                                                                              QString account)
{
    co_return co_await contentUrl("/api/getUploadRepositoryContentUrl", dump(request.toJson()), account);
}

QCoro::Task<std::optional<QString>> ApiService::getDownloadRepositoryContentUrl(FileDownloadRequest request,
                                                                              QString account)
{
    const ContentUrl answer =
        co_await contentUrl("/api/getDownloadRepositoryContentUrl", dump(request.toJson()), account);
    if (!answer.granted)
        co_return std::nullopt;
    co_return answer.url;
}

QCoro::Task<QString> ApiService::getFileUrl(FileDownloadRequest request, QString account)
{
    // Whatever the code: the URL when the reply holds one.
    const ContentUrl answer =
        co_await contentUrl("/api/getDownloadRepositoryContentUrl", dump(request.toJson()), account);
    co_return answer.url.value_or(QString());
}

QCoro::Task<bool> ApiService::deleteFile(FileUploadRequest request, QString account)
{
    const QString body = dump(request.toJson());
    const ResponseBean reply = co_await post("/api/deleteRepositoryContent", body, forAccount(console(false), account));
    co_return reply.ok();
}

QCoro::Task<QMap<QString, QString>> ApiService::getFileMap(QString folderPath)
{
    const auto map = co_await getFileMapOrNone(std::move(folderPath));
    co_return map.value_or(QMap<QString, QString>());
}

QCoro::Task<std::optional<QMap<QString, QString>>> ApiService::getFileMapOrNone(QString folderPath)
{
    Json json = Json::object();
    json["filePath"] = toStd(folderPath);
    json["includeSubfolders"] = true;
    json["forOrganization"] = false;
    const QString body = dump(json);
    const ResponseBean reply = co_await post("/api/listRepositoryContents", body, quiet());
    if (!reply.ok() || !reply.response)
        co_return std::nullopt;
    QMap<QString, QString> map;
    for (const Json &element : *reply.response) {
        if (!element.is_object())
            co_return std::nullopt;
        const auto path = element.find("filePath");
        const auto etag = element.find("etag");
        if (path == element.end() || !path->is_string() || etag == element.end() || !etag->is_string())
            co_return std::nullopt;
        const QString key = fromStd(path->get<std::string>());
        if (!map.contains(key))
            map.insert(key, fromStd(etag->get<std::string>()));
    }
    co_return map;
}

QCoro::Task<> ApiService::updateBookCoverCache(QString bookId, QString path, QString name, QString account)
{
    Json json = Json::object();
    json["bookId"] = toStd(bookId);
    json["path"] = toStd(path);
    json["name"] = toStd(name);
    const QString body = dump(json);
    co_await post("/api/updateBookCoverImageCache", body, forAccount(quiet(), account));
}

QCoro::Task<ResponseBean> ApiService::deleteBookCoverCache(QString bookId, QString account)
{
    const QString body = dump(Json{{"bookId", toStd(bookId)}});
    co_return co_await post("/api/deleteBookCoverImageCache", body, forAccount(HttpPostOptions(), account));
}

namespace {

// Asks `endpoint` for the pre-signed URL of the request in `body` (no busy
// overlay); a refusal or a reply without a URL is logged after
// `failurePrefix` and gives none.
QCoro::Task<std::optional<QString>> presignedUrl(const char *endpoint, QString body, const char *failurePrefix,
                                                 std::optional<QString> account)
{
    const ApiService::ContentUrl answer = co_await contentUrl(endpoint, body, account);
    const std::optional<QString> url = answer.granted ? answer.url : std::nullopt;
    if (!url)
        Log::debug(lcApi(), QLatin1String(failurePrefix) + body + QStringLiteral(" : res = ")
                            + LogMasking::removePresignedUrls(dump(answer.reply.toJson())));
    co_return url;
}

// Asks for a pre-signed download URL and fetches it into folder/name; for
// `account` (none: the request touches no account's copy), both, and the
// writing of the file, only while it is signed in.
QCoro::Task<bool> downloadThrough(FileDownloadRequest request, QString folder, QString name, const char *failurePrefix,
                                  std::optional<QString> account)
{
    if (!PathSafety::isSafeName(name))
        co_return false;
    // An existing copy is never replaced, so it is not fetched again either.
    if (QFileInfo::exists(joinPath(folder, name)))
        co_return true;
    const QString body = dump(request.toJson());
    const std::optional<QString> url =
        co_await presignedUrl("/api/getDownloadRepositoryContentUrl", body, failurePrefix, account);
    const std::function<bool()> stillSignedIn = [account] { return !account || CurrentUser::isSignedIn(*account); };
    if (!url || !stillSignedIn())
        co_return false;
    const QString target = *url;
    co_return co_await HttpService::download(target, folder, name, stillSignedIn);
}

// Asks for a pre-signed upload URL and PUTs folder/name to it; for
// `account` (none: the request touches no account's copy), both only while
// it is signed in.
QCoro::Task<bool> uploadThrough(FileUploadRequest request, QString folder, QString name, const char *failurePrefix,
                                std::optional<QString> account)
{
    if (!PathSafety::isSafeName(name))
        co_return false;
    const QString body = dump(request.toJson());
    const std::optional<QString> url =
        co_await presignedUrl("/api/getUploadRepositoryContentUrl", body, failurePrefix, account);
    if (!url || (account && !CurrentUser::isSignedIn(*account)))
        co_return false;
    const QString target = *url;
    const QString file = joinPath(folder, name);
    co_return co_await HttpService::upload(target, file);
}

} // namespace

QCoro::Task<bool> ApiService::downloadMapViewFile(QString fileName, FileDownloadRequest request, QString folder,
                                                  QString account)
{
    co_return co_await downloadThrough(request, folder, fileName,
                                       "Failed to getDownloadRepositoryContentUrl for map view file image. req = ",
                                       account);
}

QCoro::Task<bool> ApiService::uploadMapViewFile(QString fileName, FileUploadRequest request, QString folder,
                                                QString account)
{
    co_return co_await uploadThrough(request, folder, fileName,
                                     "Failed to getUploadRepositoryContentUrl for map view file image. req = ",
                                     account);
}

QCoro::Task<bool> ApiService::downloadQuestionBookFile(QString fileName, FileDownloadRequest request, QString folder)
{
    co_return co_await downloadThrough(request, folder, fileName,
                                       "Failed to getDownloadRepositoryContentUrl for question/answer image. req = ",
                                       std::nullopt);
}

QCoro::Task<bool> ApiService::downloadQuestionBookCover(PublishedQuestionBook book, FileDownloadRequest request, QString folder)
{
    const QString name = book.coverFileName().value_or(QString());
    co_return co_await downloadThrough(request, folder, name,
                                       "Failed to getDownloadRepositoryContent for QuestionBook cover. req = ",
                                       std::nullopt);
}

QCoro::Task<bool> ApiService::uploadQuestionBookFile(QString fileName, FileUploadRequest request, QString folder)
{
    co_return co_await uploadThrough(request, folder, fileName,
                                     "Failed to getUploadRepositoryContentUrl for question/answer image. req = ",
                                     std::nullopt);
}

QCoro::Task<bool> ApiService::uploadQuestionBookCover(PublishedQuestionBook book, FileUploadRequest request, QString folder)
{
    const QString name = book.coverFileName().value_or(QString());
    const bool stored = co_await uploadThrough(request, folder, name,
                                               "Failed to getUploadRepositoryContentUrl for QuestionBook cover. req = ",
                                               std::nullopt);
    if (stored) {
        const QString id = book.id.value_or(QString());
        const QString path;
        // The account whose book row it is (question books are kept per
        // account, in its own folder).
        fireAndForget(updateBookCoverCache(id, path, name, book.userId.value_or(CurrentUser::id())));
    }
    co_return stored;
}
