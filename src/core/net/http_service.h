#pragma once

#include "base/json.h"
#include "base/live_instance.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// A login session of its own: the server it was opened on and its cookie
// (none when the login reply set none). A sign-in that has not ended signed
// in (the account must still verify or change its password) keeps its
// session here, apart from the signed-in account's, so that neither
// account's requests ever run in the other's session.
struct HttpSession {
    QString baseUrl;
    std::optional<QString> cookie;
};

struct HttpPostOptions {
    // A login: no Cookie header; on status 200 the reply's cookie becomes the
    // login cookie; never renewed.
    bool isLogin = false;
    // With isLogin: the reply's cookie is not stored but put here (left as
    // it is when the reply sets none); the caller decides whose session it
    // becomes.
    std::optional<QString> *heldCookie = nullptr;
    // The request runs in this session instead of the signed-in one: its
    // cookie goes along (to its own server only), and an expired login is
    // not renewed, since the renewal signs the signed-in account in.
    std::optional<HttpSession> session;
    // The account the request is sent for: it goes out only in that
    // account's session. When another account (or nobody) is signed in by
    // the time its login cookie is taken, nothing is sent and the request
    // fails. None: whoever is signed in then (requests that touch no
    // account's copy of a book).
    std::optional<QString> account;
    // The busy overlay is shown for the whole request.
    bool loading = true;
    // The request and reply are also printed to the debug console.
    bool log = false;
    // A reply {code 401, "Not logged in"} renews the login and repeats the
    // request once.
    bool repeat = true;
    // Exceptions reach the caller instead of becoming an envelope.
    bool throwError = false;
    // Reads the body of a reply with status 200 (its JSON text, in UTF-8)
    // into the object the request returns, where the default reader would
    // build the whole tree; it runs on the parse worker for a large body and
    // throws JsonParseError for a text that is not JSON. A repeat after a
    // renewed login reads its reply with it too. The body's buffer holds
    // bodyPadding spare bytes beyond its end when it was joined from pieces.
    std::function<Json(const QByteArray &)> bodyReader;
};

struct HttpGetOptions {
    bool loading = true;
    bool log = false;
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// A raw HTTP reply, its body already decoded from the content encoding.
struct HttpResponse {
    int statusCode = 0;
    HttpHeaders headers;
    QByteArray body;
    // The first value of a header, by case-insensitive name.
    QByteArray header(const QByteArray &name) const;
};

// The one place through which the program talks JSON to the account and
// repository server. The operations are static; what they keep for the
// program (the login cookie of this run, the stores behind it, the limits)
// belongs to the one live HttpService, which the program's CoreServices owns
// (a test's own core owns a fresh one). A request keeps the state of the
// HttpService it started under until it ends. The silent re-login of an
// expired session is the core's renewLogin port.
class HttpService : public LiveInstance<HttpService> {
public:
    HttpService();
    ~HttpService();

    // A POST whose URL contains an entry is never written to the daily log.
    static const QStringList needNotLog;
    // For a POST whose URL contains an entry, the pre-signed URLs are removed
    // from the reply before it is logged.
    static const QStringList needToHide;

    // POSTs `body` (JSON text, sent unchanged in UTF-8) to `url` and gives the
    // decoded reply object. Always completes with an object (a failure
    // envelope when the request failed) unless options.throwError is set.
    static QCoro::Task<Json> httpPost(QString url, QString body, HttpPostOptions options = {});
    // GETs `url`: the decoded reply (any JSON value), nothing for a status
    // other than 200, or the failure envelope when the request failed.
    static QCoro::Task<std::optional<Json>> httpGet(QString url, HttpGetOptions options = {});
    // The raw reply of a POST (for replies that are files). No overlay, no
    // log; exceptions reach the caller.
    static QCoro::Task<HttpResponse> httpPostResponse(QString url, QString body);

    // The request headers, in order. The Cookie header is added only when
    // asked for and when `url` has the scheme, host and port of the server
    // (of `session` and with its cookie, when one is given).
    static QCoro::Task<HttpHeaders> getHeaders(QString url, bool cookie, bool noContentType,
                                               std::optional<HttpSession> session = std::nullopt);
    // Whether `url` is on the same origin (scheme, host, port) as `serverUrl`.
    static bool sameOrigin(const QString &url, const QString &serverUrl);

    // Single-shot GET into folder + "/" + name. True when saved, or when the
    // file exists already (it is never replaced); false for another status,
    // an unsafe name, or when the URL is being fetched already. Connection
    // and file errors are thrown after the URL is released.
    static QCoro::Task<bool> download(QString url, QString folder, QString name);
    // The same, but the fetched file takes its final name only when
    // `mayWrite` says so once the transfer has ended (nothing is awaited
    // between the two): a file fetched for one account's copy is dropped
    // when that copy is no longer where it would go. False then.
    static QCoro::Task<bool> download(QString url, QString folder, QString name, std::function<bool()> mayWrite);
    // PUT of a file to a pre-signed URL; true only with status 200 and an
    // ETag equal to the file's quoted lower-case MD5.
    static QCoro::Task<bool> upload(QString url, QString filePath);
    // The same PUT; the MD5 the server's ETag confirmed, none when it failed.
    static QCoro::Task<std::optional<QString>> uploadVerified(QString url, QString filePath);
    // URLs being fetched by download(), and their list emptied (a change of
    // the signed-in user; downloads already running keep their URL guarded
    // until they end, as the list they release from is the one they joined).
    static QStringList downloadingUrls();
    static void clearDownloadingUrls();

    // ---- what the program fills in; without it the defaults below ----
    // The stored login cookie ("" when none), read while this run has set
    // none (default: this object's memory).
    using CookieReader = std::function<QCoro::Task<QString>()>;
    // Keeps a cookie for the next start (default: this object's memory).
    using CookieWriter = std::function<void(const QString &cookie)>;
    // Milliseconds since the epoch of the last successful sign-in.
    using LastApiCallWriter = std::function<void(qint64 msSinceEpoch)>;
    // Lower-case hexadecimal MD5 of a file's content.
    using Md5Provider = std::function<QCoro::Task<QString>(QString path)>;
    static void setCookieStore(CookieReader reader, CookieWriter writer);
    // Forgets the login cookie, so the next request carries none.
    static void clearLoginCookie();
    // Whether `userId` was the signed-in account when the login cookie was
    // last cleared, with no login cookie kept since: its session has ended
    // (a sign-out under way, whose account is still shown until it has
    // finished), so it is not renewed.
    static bool sessionEndedFor(const QString &userId);
    // Makes `cookie` the login cookie of the program's session, with the
    // time of the sign-in (what a login reply does unless its cookie is held).
    // Requests carry it from this moment; the store behind the writer only
    // keeps it for the next start.
    static void storeLoginCookie(const QString &cookie);
    static void setLastApiCallWriter(LastApiCallWriter writer);
    static void setMd5Provider(Md5Provider provider);
    // Fills the stores from the book store: the login cookie in secure
    // storage, the last-API-call row and digests through the MD5 queue (the
    // stored server URL is the program's storedServerUrl port). Called once
    // at start-up.
    static void useBookStore();

    // Replies larger than this are decoded, masked and parsed on the one
    // list-parse worker (WorkerPool::ListParse), so a big first
    // synchronisation does not freeze the window.
    static constexpr qsizetype inlineDecodeLimit = 256 * 1024;
    // The most of a plain reply body taken off the client in one turn of the
    // event loop: what arrived while the loop was busy is copied out in
    // pieces, not in one stretch of tens of megabytes.
    static constexpr qint64 plainReadPiece = 1024 * 1024;
    // Spare bytes allocated beyond the end of a body joined from pieces.
    static constexpr qsizetype bodyPadding = 64;

    // Largest decoded body of a JSON reply (ContentDecoding's default unless
    // set); a larger one fails the request as soon as it passes the limit.
    // File downloads are not bounded by it.
    static void setMaxReplySize(qint64 bytes);
    static qint64 maxReplySize();
    // A request that receives nothing for this long (no headers, no body
    // bytes) fails with an error that says so. A setting: tests shorten it.
    static constexpr std::chrono::milliseconds defaultReceiveTimeout{60000};
    static void setReceiveTimeout(std::chrono::milliseconds timeout);
    static std::chrono::milliseconds receiveTimeout();

    // The shared client of the JSON requests.
    static QNetworkAccessManager *client();

    // What one HttpService keeps (defined with the operations).
    struct State;

private:
    // The live HttpService's state; a program that has none is not set up.
    static const std::shared_ptr<State> &state();

    std::shared_ptr<State> m_state;
};
