/*
 * Carries out the account side of the server API: signing in and out, sign-up, verification,
 * profile, background picture, feedback and operation log. Most calls build a JSON body, await a
 * request helper and reduce the reply to its first record, a flag or nothing. Sign-in has two
 * stages: the held variants return the user with the session just opened, and the plain variants
 * then pass it to useSession, which stores the cookie and switches the server address. A caller of
 * a held variant must do that second stage itself.
 */
#include "net/api_service.h"
#include "net/api_service_requests.h"

Q_LOGGING_CATEGORY(lcApi, "folvanex.api", Log::categoryThreshold)

using namespace ApiServiceRequests;

// ================================================================ singleton and seams

ApiService &ApiService::_getInstance()
{
    // Built on the first call and not deleted here, so no destructor runs at exit and code that
    // runs late in shutdown can still reach it.
    static ApiService *instance = new ApiService();
    return *instance;
}

// The address state lives in ServerAddress; these functions only forward to it, so a change made
// through either is seen by both.
ServerModel *ApiService::serverModel() { return ServerAddress::serverModel(); }
void ApiService::setDefaultServerUrl(const QString &url) { ServerAddress::setDefaultServerUrl(url); }
QString ApiService::defaultServerUrl() { return ServerAddress::defaultServerUrl(); }
void ApiService::setFeedbackUrl(const QString &url) { ServerAddress::setFeedbackUrl(url); }
QString ApiService::feedbackUrl() { return ServerAddress::feedbackUrl(); }

// Not a coroutine itself: it hands on the task of ServerAddress for the caller to await.
QCoro::Task<QString> ApiService::getServerUrl() { return ServerAddress::get(); }

// ================================================================ account

void ApiService::useSession(const HttpSession &session)
{
    // A login reply without a cookie leaves the stored one as it is.
    if (session.cookie)
        HttpService::storeLoginCookie(*session.cookie);
    // There is no co_await between storing the cookie and setting the address, so this function
    // does not suspend with the new cookie beside the old address.
    serverModel()->setUrl(session.baseUrl);
}

namespace {
// The one shape of the three sign-ins: the reply's first record, with the
// session it opened held for the caller.
QCoro::Task<ApiService::SignInReply> signInHeld(QString baseUrl, const char *path, QString body,
                                                HttpPostOptions options, ResponseBean *envelope)
{
    // Lives in this coroutine's frame, so the pointer in the options stays valid while the request
    // is awaited. The path and envelope pointers are not owned either: the callers pass a literal
    // and the address of a local, and both outlast the awaited call.
    std::optional<QString> cookie;
    options.isLogin = true;
    options.heldCookie = &cookie;
    const QString url = baseUrl + QLatin1String(path);
    const ResponseBean reply = co_await postTo(url, body, options);
    ApiService::SignInReply result;
    result.user = recordOf<UserBean>(reply);
    // A session is returned only along with a user; a cookie that came with a reply lacking a user
    // record is dropped. The cookie may be none even on success, and useSession then keeps the
    // stored one.
    if (result.user)
        result.session = HttpSession{baseUrl, cookie};
    *envelope = reply;
    co_return result;
}

// The second stage of the plain sign-ins. A failed sign-in has no session, so the stored cookie
// and server address stay untouched and none is returned.
std::optional<UserBean> adopted(const ApiService::SignInReply &reply)
{
    if (reply.session)
        ApiService::useSession(*reply.session);
    return reply.user;
}
} // namespace

// Ends in one of three ways: a user with a session, a failed reply that goes to the removal hook
// or an error toast, or a successful reply without a user record, which gives an empty result and
// no message from here.
QCoro::Task<ApiService::SignInReply> ApiService::loginHeld(QString baseUrl, UserBean user, bool loading)
{
    const QDateTime start = QDateTime::currentDateTime();
    const QString body = dump(user.toJson());
    ResponseBean reply;
    const HttpPostOptions options = console(loading);
    SignInReply result = co_await signInHeld(baseUrl, "/api/login", body, options, &reply);
    if (result.user) {
        // The measured span covers encoding the body as well as the request, and is logged just
        // for sign-ins that gave a user.
        const QDateTime end = QDateTime::currentDateTime();
        Log::debug(lcApi(), QStringLiteral("login : ") + start.toString(Qt::ISODateWithMs) + QStringLiteral(" - ")
                            + end.toString(Qt::ISODateWithMs) + QStringLiteral(" cost ") + QString::number(start.msecsTo(end))
                            + QStringLiteral("ms"));
    } else if (!reply.ok()) {
        // The server's message text is the signal here, compared exactly; any other wording takes
        // the toast branch. When no userRemoved hook is set, nothing is shown for this case.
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

// Shows no toast on failure and drops the envelope, so the caller sees an empty result without a
// reason and must tell the user itself.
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
    // Only code 500 brings up a toast; on other failures the empty result is the sole sign, so
    // callers must check it.
    if (!result.user && reply.code == 500)
        errorToast(reply);
    co_return result;
}

QCoro::Task<std::optional<UserBean>> ApiService::invitationLogin(QString baseUrl, Json invite)
{
    const SignInReply reply = co_await invitationLoginHeld(baseUrl, invite);
    co_return adopted(reply);
}

// Does not open a session: no cookie is held and useSession is not called, so the current server
// address stays. The toast appears whenever no user record came back, even if the reply itself
// reports success.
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

// The reply is discarded, so the caller learns that the request ended but not whether the server
// accepted it.
QCoro::Task<> ApiService::forgotPassword(QString baseUrl, QString userName)
{
    Log::debug(lcApi(), baseUrl);
    // The language set in the record context comes first; otherwise the part of the default
    // locale's name before the underscore is taken, so "de_AT" gives "de". The choice then goes
    // through preferredLanguage.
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

// The optional session is handed on to postIn, which lets a caller holding a session it has not
// adopted pass it along. A missing record brings a toast only with code 500.
QCoro::Task<std::optional<UserBean>> ApiService::verified(UserBean user, std::optional<HttpSession> session)
{
    const QString body = dump(user.toJson());
    const ResponseBean reply = co_await postIn("/api/verifyCode", body, session);
    auto record = recordOf<UserBean>(reply);
    if (!record && reply.code == 500)
        errorToast(reply);
    co_return record;
}

// Posts an empty body and ignores the reply, so a failed resend is not reported to the caller.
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
    // The expected answer is a bare JSON string, not an envelope, hence httpGet is used directly.
    // No reply, an object or any other text gives false. The stored cookie and address are not
    // cleared here.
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

// Shows no toast of its own; none is how the caller learns that no updated record came back.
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

// The map is encoded twice: an entry a with the value [1] first becomes the text {"a":[1]}, and
// that text is then the string value of "playlists". A reader must parse it a second time.
QCoro::Task<bool> ApiService::modifyProperty(QMap<QString, Json> playlists)
{
    Json map = Json::object();
    for (auto it = playlists.cbegin(); it != playlists.cend(); ++it)
        map[toStd(it.key())] = it.value();
    const std::optional<UserBean> user = RecordContext::signedInUser();
    Json json = Json::object();
    // With nobody signed in, or a user without a name, null is written and the request is still
    // sent; the return value then rests on the server's answer.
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
    // Points into reply, so it may be used only while reply is alive; the text is copied out
    // before the coroutine ends.
    const Json *first = reply.firstRecord();
    if (!first)
        co_return std::nullopt;
    // A missing "image", a null or any value that is not text counts as no picture.
    const auto image = first->find("image");
    if (image == first->end() || !image->is_string())
        co_return std::nullopt;
    co_return fromStd(image->get<std::string>());
}

// Returns nothing in either case: a picture that could not be read is just logged, and the
// server's reply is not looked at.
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
    // The example address is no address: nothing is sent to it.
    if (!ServerAddress::feedbackUrlSet()) {
        Log::warning(QStringLiteral("Feedback not sent: no feedback address is set"));
        co_return false;
    }
    const QString url = feedbackUrl();
    const QString body = dump(json);
    const Json reply = co_await HttpService::httpPost(url, body, quiet());
    // Success is read from the "statusCode" inside the JSON body, which must be the integer 200;
    // the text "200" or a body without that key gives false.
    const auto status = reply.find("statusCode");
    co_return status != reply.end() && status->is_number_integer() && status->get<qint64>() == 200;
}

// Expects text that is already JSON and posts it unchanged. The whole envelope goes back, so
// judging success is left to the caller.
QCoro::Task<ResponseBean> ApiService::logFolvaneOperation(QString operationsJson)
{
    co_return co_await post("/api/logFolvaneOperation", operationsJson, quiet());
}
