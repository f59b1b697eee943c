/*
 * Carries out the program's HTTP traffic as coroutines on Qt's network client. The JSON calls, raw
 * posts and downloads share one path: getHeaders builds the headers, send performs the exchange,
 * and process decodes, parses and masks the body, inline or on a worker thread, before the caller
 * judges the status. Uploads use send with their own client and headers. Cookie storage, login
 * renewal and hashing are replaceable hooks held in file-level variables, shared by all requests.
 */
#include "http/http_service.h"

#include "http/api_service.h"
#include "http/content_decoding.h"
#include "http/http_certificate_overrides.h"
#include "http/http_errors.h"
#include "http/log_masking.h"
#include "http/response_bean.h"
#include "util/file_util.h"
#include "util/format_util.h"
#include "util/loading_manager.h"
#include "util/path_safety.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent>

#include <memory>

Q_LOGGING_CATEGORY(lcHttp, "folvanex.http")

const QStringList HttpService::needNotLog = {QStringLiteral("logFolvaneOperation")};
// Entries are matched as substrings of the request URL; on a match, presigned URLs are taken out
// of the reply text before it is logged.
const QStringList HttpService::needToHide = {QStringLiteral("getUploadRepositoryContentUrl"),
                                             QStringLiteral("getDownloadRepositoryContentUrl")};
// Holds the URLs whose download is running, so that a second call for the same URL returns at
// once.
QStringList HttpService::downloadingUrls;

namespace {

// Backs the default cookie hooks; it lives only in memory and is lost when the program ends.
QString memoryCookie;

HttpService::CookieReader defaultCookieReader()
{
    // A copy: QCoro 0.8 moves from whatever co_return names, globals included.
    return []() -> QCoro::Task<QString> { co_return QString(memoryCookie); };
}

HttpService::CookieWriter defaultCookieWriter()
{
    return [](const QString &cookie) { memoryCookie = cookie; };
}

// Hashes on a pool thread, because reading a large file would block the event loop. An unreadable
// file gives an empty string, which upload treats as failure.
HttpService::Md5Provider defaultMd5Provider()
{
    return [](QString path) -> QCoro::Task<QString> {
        // Built outside the co_await: g++ 12 destroys class-type temporaries
        // made inside a co_await expression twice.
        auto digest = [path]() -> QString {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return {};
            QCryptographicHash hash(QCryptographicHash::Md5);
            // Reads from the device piece by piece, so the file is never held in memory whole.
            hash.addData(&file);
            return QString::fromLatin1(hash.result().toHex());
        };
        QFuture<QString> future = QtConcurrent::run(digest);
        co_return co_await future;
    };
}

// The cookie and MD5 hooks always hold a function, because their setters put the default back when
// given null. The last-call writer and the login renewer may be empty and must be tested before
// use.
HttpService::CookieReader cookieReader = defaultCookieReader();
HttpService::CookieWriter cookieWriter = defaultCookieWriter();
HttpService::LastApiCallWriter lastApiCallWriter;
HttpService::LoginRenewer loginRenewer;
HttpService::Md5Provider md5Provider = defaultMd5Provider();

void debugPrint(const QString &text) { qCDebug(lcHttp).noquote() << text; }

bool containsAny(const QString &url, const QStringList &entries)
{
    for (const QString &entry : entries)
        if (url.contains(entry))
            return true;
    return false;
}

// Header names are compared without regard to case and the first match wins. An absent header
// gives a null array, which differs from one that is present but empty.
QByteArray headerValue(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// The reply as it came off the wire; the body still in its content encoding.
struct RawReply {
    int status = 0;
    HttpHeaders headers;
    QList<QByteArray> body; // in the chunks it arrived in
};

qsizetype totalSize(const QList<QByteArray> &chunks)
{
    qsizetype size = 0;
    for (const QByteArray &chunk : chunks)
        size += chunk.size();
    return size;
}

// A single chunk is returned sharing its data; several are copied into a buffer reserved at full
// size, so it need not grow on the way.
QByteArray joined(QList<QByteArray> chunks)
{
    if (chunks.size() == 1)
        return chunks.first();
    QByteArray all;
    all.reserve(totalSize(chunks));
    for (QByteArray &chunk : chunks) {
        all.append(chunk);
        chunk = QByteArray();
    }
    return all;
}

bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    // Errors Qt raises for a complete reply with a 4xx or 5xx status: the
    // status and body are what the caller looks at.
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || error == QNetworkReply::ProtocolInvalidOperationError
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// Covers failures to reach the other side, which send throws as SocketException. Other transport
// errors, such as a failed TLS handshake or a connection closed early, become HttpException.
bool isSocketError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::TimeoutError:
        return true;
    default:
        return false;
    }
}

// Sends one request and waits for the whole reply. Transport failures are
// thrown; a reply with any HTTP status is returned.
// Callers build every argument in a named local first: g++ 12 destroys
// class-type temporaries made inside a co_await expression twice.
QCoro::Task<RawReply> send(QNetworkAccessManager *client, const char *verb, QString url, HttpHeaders headers,
                           QByteArray body, QIODevice *device = nullptr)
{
    // Refuses a URL before any network use unless it has a host and an http or https scheme; a
    // relative path fails here.
    const QUrl target(url);
    if (!target.isValid() || target.host().isEmpty()
        || (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https")))
        throw HttpException("Invalid URL: " + url.toStdString());
    QNetworkRequest request(target);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // The login cookie is set by hand; nothing is ever taken from or put into
    // a cookie store.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Redirects are not followed: a 302 comes back as an ordinary reply with that status, and the
    // headers set here go to no other host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Zero turns Qt's transfer timeout off, so a slow transfer is not aborted by it.
    request.setTransferTimeout(0);

    // The device is read while the request runs, so the caller must keep it open and alive until
    // send returns.
    QNetworkReply *reply = device ? client->sendCustomRequest(request, verb, device)
                                  : client->sendCustomRequest(request, verb, body);
    // The coroutine resumes from the reply's own finished signal; deleteLater keeps the reply from
    // being destroyed while it is still emitting.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> guard(reply, [](QNetworkReply *r) { r->deleteLater(); });
    // The body is taken as it arrives, chunk by chunk as the client hands
    // them over (usually without a copy); they are joined later, on the parse
    // worker for large replies. Touching a large body at once here would
    // stall the event loop.
    auto received = std::make_shared<QList<QByteArray>>();
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, received] { received->append(reply->readAll()); });
    co_await reply;

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // A 404 raises a Qt error but has a complete reply, so it is returned. A connection lost after
    // a 200 header also has a status, yet its error is not an HTTP status error, so it throws and
    // a partial body is never passed on.
    if (error != QNetworkReply::NoError && !(status.isValid() && isHttpStatusError(error))) {
        const std::string text = reply->errorString().toStdString();
        if (isSocketError(error))
            throw SocketException(text);
        throw HttpException(text);
    }
    if (!status.isValid())
        throw HttpException("No HTTP status in the reply");
    RawReply raw;
    raw.status = status.toInt();
    raw.headers = reply->rawHeaderPairs();
    // Picks up bytes that are still buffered once the last readyRead has been handled.
    received->append(reply->readAll());
    raw.body = std::move(*received);
    co_return raw;
}

// What the layer makes of a reply body: decoded from its content encoding
// and character set, parsed, and its log form with the secrets removed.
struct ProcessedBody {
    QByteArray bytes;
    Json json;
    // Stays false both when no parsing was asked for and when it failed; parseError holds the
    // reason in the second case.
    bool parsed = false;
    QString parseError;
    // Null means that decoding succeeded. When it is set, no other field has been filled.
    QString decodeError;
    QString loggedText;
    QString logEntry;
};

// Everything processBody needs, held by value so that the job can be moved to the worker thread
// without referring to the request's coroutine.
struct BodyJob {
    QList<QByteArray> body;
    QByteArray contentEncoding;
    QByteArray contentType;
    bool parse = false;
    bool wantLogText = false;
    bool hideUrls = false;
    // When set, the daily-log entry is built too: prefix + masked request +
    // "\n" + masked reply.
    QString logPrefix;
    QString requestBody;
    // Set by callers that want the decoded bytes themselves; otherwise they are dropped once
    // parsing and log text are done.
    bool keepBytes = false;
};

// Reads the charset parameter without quotes and in lower case: text/html; Charset="ISO-8859-1"
// gives iso-8859-1. Without the parameter the result is empty, which processBody takes as UTF-8.
QString charsetOf(const QByteArray &contentType)
{
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset="))
            return QString::fromLatin1(p.mid(8).trimmed()).remove(QLatin1Char('"')).toLower();
    }
    return {};
}

// Decoding and parsing failures are reported in the result instead of thrown, so a reply that is
// not valid JSON still yields its log text.
ProcessedBody processBody(BodyJob job)
{
    ProcessedBody out;
    try {
        out.bytes = ContentDecoding::decode(joined(std::move(job.body)), job.contentEncoding);
    } catch (const std::exception &e) {
        out.decodeError = QString::fromUtf8(e.what());
        return out;
    }
    job.body.clear();
    const QString charset = charsetOf(job.contentType);
    const bool utf8 = charset.isEmpty() || charset == QLatin1String("utf-8") || charset == QLatin1String("utf8");
    QString text;
    // For UTF-8 the parser reads the bytes directly, so the conversion to QString is skipped
    // unless a log needs it.
    const bool needText = job.wantLogText || !job.logPrefix.isNull() || !utf8;
    if (needText) {
        if (utf8) {
            text = QString::fromUtf8(out.bytes);
        } else if (charset == QLatin1String("us-ascii") || charset == QLatin1String("ascii")
                   || charset == QLatin1String("iso-8859-1") || charset == QLatin1String("latin1")) {
            text = QString::fromLatin1(out.bytes);
        } else {
            QStringDecoder decoder(charset.toLatin1().constData());
            // A charset that Qt does not know is read as UTF-8.
            text = decoder.isValid() ? QString(decoder.decode(out.bytes)) : QString::fromUtf8(out.bytes);
        }
    }
    if (job.parse) {
        try {
            if (utf8) {
                out.json = Json::parse(out.bytes.constBegin(), out.bytes.constEnd());
            } else {
                // The JSON parser expects UTF-8, so text in another charset is encoded again
                // first.
                const QByteArray utf8Bytes = text.toUtf8();
                out.json = Json::parse(utf8Bytes.constBegin(), utf8Bytes.constEnd());
            }
            out.parsed = true;
        } catch (const std::exception &e) {
            out.parseError = QString::fromUtf8(e.what());
        }
    }
    if (job.wantLogText || !job.logPrefix.isNull()) {
        QString logged = LogMasking::mask(text);
        if (job.hideUrls)
            logged = LogMasking::removePresignedUrls(logged);
        // The request body is masked here as well, which puts the cost of masking it on the worker
        // for large jobs.
        if (!job.logPrefix.isNull())
            out.logEntry = job.logPrefix + LogMasking::mask(job.requestBody) + QLatin1Char('\n') + logged;
        if (job.wantLogText)
            out.loggedText = std::move(logged);
    }
    if (!job.keepBytes)
        out.bytes = QByteArray();
    return out;
}

// Small bodies are handled where they arrive; large ones on the parse worker
// so that the event loop keeps running.
QCoro::Task<ProcessedBody> process(BodyJob job)
{
    // The request body counts too, since it may have to be masked for the log. The reply is
    // measured as received, before decompression.
    if (totalSize(job.body) <= HttpService::inlineDecodeLimit && job.requestBody.size() <= HttpService::inlineDecodeLimit)
        co_return processBody(std::move(job));
    // The result is handed over through a holder and moved out: QFuture's
    // result() would deep-copy a large JSON tree on the event loop.
    auto holder = std::make_shared<ProcessedBody>();
    auto work = [job = std::move(job), holder]() mutable { *holder = processBody(std::move(job)); };
    QFuture<void> future = QtConcurrent::run(HttpService::parsePool(), std::move(work));
    // The worker fills the holder before the future finishes, so reading it after this point needs
    // no lock.
    co_await future;
    co_return std::move(*holder);
}

// Leaves parsing, logging and keeping the bytes switched off; each caller turns on what it needs
// before calling process.
BodyJob jobFor(const RawReply &reply)
{
    BodyJob job;
    job.body = reply.body;
    job.contentEncoding = headerValue(reply.headers, "content-encoding");
    job.contentType = headerValue(reply.headers, "content-type");
    return job;
}

// Gives the exception's own text for the log, whereas the envelope returned to callers is built
// with getErrorMessage.
QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

Json nullEnvelope() { return ResponseBean().toJson(); }

// Shows the busy overlay for a scope and dismisses it exactly once.
class OverlayGuard {
public:
    explicit OverlayGuard(bool show) : _shown(show)
    {
        if (_shown)
            LoadingManager::show();
    }
    ~OverlayGuard() { dismiss(); }
    // The flag is cleared before dismissing, so an explicit call followed by the destructor takes
    // the overlay down once. A guard created with show false does nothing.
    void dismiss()
    {
        if (_shown) {
            _shown = false;
            LoadingManager::dismiss();
        }
    }
    // A copy would carry the flag along and dismiss the same overlay a second time.
    OverlayGuard(const OverlayGuard &) = delete;
    OverlayGuard &operator=(const OverlayGuard &) = delete;

private:
    bool _shown;
};

} // namespace

QByteArray HttpResponse::header(const QByteArray &name) const { return headerValue(headers, name); }

// A single thread means that large bodies are processed one after another, never in parallel. The
// pool is created on first use and kept until the program ends.
QThreadPool *HttpService::parsePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool();
        p->setMaxThreadCount(1);
        p->setObjectName(QStringLiteral("ListParse"));
        return p;
    }();
    return pool;
}

QNetworkAccessManager *HttpService::client()
{
    // If the client is destroyed elsewhere the pointer becomes null and the next call creates a
    // new one.
    static QPointer<QNetworkAccessManager> shared;
    if (!shared)
        shared = HttpCertificateOverrides::createHttpClient();
    return shared;
}

void HttpService::setCookieStore(CookieReader reader, CookieWriter writer)
{
    cookieReader = reader ? std::move(reader) : defaultCookieReader();
    cookieWriter = writer ? std::move(writer) : defaultCookieWriter();
}

void HttpService::setLastApiCallWriter(LastApiCallWriter writer) { lastApiCallWriter = std::move(writer); }
// Stores an empty value, which getHeaders leaves out of later requests.
void HttpService::clearLoginCookie() { cookieWriter(QString()); }

void HttpService::setLoginRenewer(LoginRenewer renewer) { loginRenewer = std::move(renewer); }
void HttpService::setMd5Provider(Md5Provider provider)
{
    md5Provider = provider ? std::move(provider) : defaultMd5Provider();
}

void HttpService::resetForTest()
{
    memoryCookie.clear();
    cookieReader = defaultCookieReader();
    cookieWriter = defaultCookieWriter();
    lastApiCallWriter = nullptr;
    loginRenewer = nullptr;
    md5Provider = defaultMd5Provider();
    downloadingUrls.clear();
}

// Compares scheme, host and effective port. Under https a URL without a port matches one that
// names 443, while the same host under http does not match.
bool HttpService::sameOrigin(const QString &url, const QString &serverUrl)
{
    const QUrl a(url);
    const QUrl b(serverUrl);
    if (!a.isValid() || !b.isValid() || a.host().isEmpty())
        return false;
    const QString scheme = a.scheme().toLower();
    if (scheme != b.scheme().toLower())
        return false;
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort) == b.port(defaultPort);
}

// The login cookie is added only if the caller asks for it and the URL has the origin of the
// configured server, so a download from a storage host goes out without it.
QCoro::Task<HttpHeaders> HttpService::getHeaders(QString url, bool cookie, bool noContentType)
{
    HttpHeaders headers;
    if (!noContentType)
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    if (cookie) {
        const QString server = co_await ApiService::getServerUrl();
        if (sameOrigin(url, server)) {
            const QString value = co_await cookieReader();
            if (!value.isEmpty())
                headers.append(qMakePair(QByteArray("Cookie"), QByteArray(value.toUtf8())));
        }
    }
    headers.append(qMakePair(QByteArray("Accept"), QByteArray("*/*")));
    // Naming the encodings here makes Qt leave the body compressed, so the list must stay within
    // what ContentDecoding can undo.
    headers.append(qMakePair(QByteArray("Accept-Encoding"), QByteArray("gzip, deflate, br")));
    headers.append(qMakePair(QByteArray("Connection"), QByteArray("keep-alive")));
    co_return headers;
}

// A 200 reply with a JSON object returns that object, and any other status returns an empty
// envelope without throwing. Exceptions become a failure envelope, or are thrown again when
// throwError is set.
QCoro::Task<Json> HttpService::httpPost(QString url, QString body, HttpPostOptions options)
{
    const bool logged = !containsAny(url, needNotLog);
    const bool hide = containsAny(url, needToHide);
    OverlayGuard overlay(options.loading);
    const QString requestTime = FormatUtil::getTimeFormat();
    std::exception_ptr error;
    try {
        // A login request goes out without the old cookie.
        const HttpHeaders headers = co_await getHeaders(url, !options.isLogin, false);
        const QByteArray payload = body.toUtf8();
        const RawReply reply = co_await send(client(), "POST", url, headers, payload);

        BodyJob job = jobFor(reply);
        job.parse = reply.status == 200;
        // Log text is produced for a failed status even if logging was not requested, because the
        // debug line below prints it.
        job.wantLogText = options.log || reply.status != 200;
        job.hideUrls = hide;
        if (logged) {
            job.logPrefix = QStringLiteral("POST:") + url + QLatin1Char('\t') + requestTime
                + QStringLiteral("\nResponse: ") + FormatUtil::getTimeFormat() + QLatin1Char('\n');
            job.requestBody = body;
        }
        ProcessedBody processed = co_await process(std::move(job));
        if (!processed.decodeError.isNull())
            throw HttpException(processed.decodeError.toStdString());
        // Written before the status and the JSON are checked, so error replies and malformed
        // bodies reach the log too.
        if (logged)
            FileUtil::writeString(processed.logEntry);

        if (reply.status != 200) {
            debugPrint(url + QLatin1Char(' ') + QString::number(reply.status) + QLatin1Char(' ') + processed.loggedText);
            co_return nullEnvelope();
        }
        if (options.isLogin) {
            const QByteArray setCookie = headerValue(reply.headers, "set-cookie");
            if (!setCookie.isNull()) {
                // Only the name=value part; attributes and any further cookie
                // (Qt joins repeated headers with line breaks) are dropped.
                QByteArray value = setCookie.split('\n').first();
                // A header "sid=abc; Path=/" is stored as "sid=abc", the form in which getHeaders
                // sends it back.
                const qsizetype semicolon = value.indexOf(';');
                if (semicolon >= 0)
                    value.truncate(semicolon);
                cookieWriter(QString::fromUtf8(value));
                if (lastApiCallWriter)
                    lastApiCallWriter(QDateTime::currentMSecsSinceEpoch());
            }
        }
        if (options.log) {
            debugPrint(url + QStringLiteral(" :\nrequest params\n ") + LogMasking::mask(body)
                       + QStringLiteral("\n\nrequest body\n ") + processed.loggedText);
        }
        if (!processed.parsed)
            throw FormatException(processed.parseError.toStdString());
        if (!processed.json.is_object())
            throw FormatException("The reply is not a JSON object");

        // Login requests are left out, so a login made during renewal cannot start another
        // renewal.
        if (!options.isLogin && options.repeat) {
            const auto code = processed.json.find("code");
            const auto message = processed.json.find("message");
            // The type tests come before the reads because get throws on a mismatched type. Both
            // the code 401 and the exact message must match; a 401 with other text is returned to
            // the caller as it is.
            const bool expired = code != processed.json.end() && code->is_number_integer() && code->get<qint64>() == 401
                && message != processed.json.end() && message->is_string()
                && message->get<std::string>() == "Not logged in";
            if (expired && loginRenewer) {
                const bool renewed = co_await loginRenewer();
                if (renewed) {
                    HttpPostOptions again;
                    // Ends the recursion after one retry: a second expiry reply is returned
                    // instead of renewing again.
                    again.repeat = false;
                    Json repeated = co_await httpPost(url, body, again);
                    overlay.dismiss();
                    co_return repeated;
                }
            }
        }
        overlay.dismiss();
        co_return std::move(processed.json);
    } catch (const std::exception &) {
        // Kept until after the handler so that the log entry is written and the overlay is gone
        // before the error is thrown again or turned into an envelope.
        error = std::current_exception();
    }
    if (logged) {
        FileUtil::writeString(QStringLiteral("POST Error:") + url + QLatin1Char('\t') + FormatUtil::getTimeFormat()
                              + QLatin1Char('\n') + errorText(error));
    }
    overlay.dismiss();
    if (options.throwError)
        std::rethrow_exception(error);
    co_return ResponseBean::failure(getErrorMessage(error)).toJson();
}

// Three outcomes: the parsed JSON of any type for status 200, nullopt for other statuses, and a
// failure envelope for an exception. Callers must tell that envelope from real data.
QCoro::Task<std::optional<Json>> HttpService::httpGet(QString url, HttpGetOptions options)
{
    OverlayGuard overlay(options.loading);
    try {
        const HttpHeaders headers = co_await getHeaders(url, true, true);
        const QByteArray none;
        const RawReply reply = co_await send(client(), "GET", url, headers, none);
        BodyJob job = jobFor(reply);
        job.parse = reply.status == 200;
        job.wantLogText = options.log || reply.status != 200;
        ProcessedBody processed = co_await process(std::move(job));
        if (!processed.decodeError.isNull())
            throw HttpException(processed.decodeError.toStdString());
        if (reply.status != 200) {
            debugPrint(QString::number(reply.status) + processed.loggedText);
            co_return std::nullopt;
        }
        if (options.log)
            debugPrint(url + QStringLiteral(" :  ") + processed.loggedText);
        if (!processed.parsed)
            throw FormatException(processed.parseError.toStdString());
        co_return std::move(processed.json);
    } catch (const std::exception &e) {
        co_return ResponseBean::failure(getErrorMessage(e)).toJson();
    }
}

// Returns every status with its decoded body and leaves judging it to the caller; transport and
// decoding errors are thrown.
QCoro::Task<HttpResponse> HttpService::httpPostResponse(QString url, QString body)
{
    const HttpHeaders headers = co_await getHeaders(url, true, false);
    const QByteArray payload = body.toUtf8();
    const RawReply reply = co_await send(client(), "POST", url, headers, payload);
    BodyJob job = jobFor(reply);
    job.keepBytes = true;
    ProcessedBody processed = co_await process(std::move(job));
    if (!processed.decodeError.isNull())
        throw HttpException(processed.decodeError.toStdString());
    HttpResponse response;
    response.statusCode = reply.status;
    // These are the headers as received, so Content-Encoding may name an encoding that has already
    // been removed from the body.
    response.headers = reply.headers;
    response.body = std::move(processed.bytes);
    co_return response;
}

// True means that the file is in place, either saved now or there before, in which case no request
// is made. False stands for a refused name, a running download of the same URL or a status other
// than 200; network and write errors are thrown.
QCoro::Task<bool> HttpService::download(QString url, QString folder, QString name)
{
    // Must come before the name is joined to the folder, since the result is used as a path.
    if (!PathSafety::isSafeName(name))
        co_return false;
    const QString target = folder + QLatin1Char('/') + name;
    if (QFileInfo::exists(target))
        co_return true;
    if (downloadingUrls.contains(url))
        co_return false;
    // Nothing suspends between the test above and this line, so two interleaved coroutines cannot
    // both register the same URL.
    downloadingUrls.append(url);
    std::exception_ptr error;
    bool saved = false;
    try {
        const HttpHeaders headers = co_await getHeaders(url, true, true);
        const QByteArray none;
        const RawReply reply = co_await send(client(), "GET", url, headers, none);
        if (reply.status == 200) {
            BodyJob job = jobFor(reply);
            job.keepBytes = true;
            ProcessedBody processed = co_await process(std::move(job));
            if (!processed.decodeError.isNull())
                throw HttpException(processed.decodeError.toStdString());
            QDir().mkpath(folder);
            // Written to a temporary file and renamed, so a failure never
            // leaves a partial file under the final name.
            QSaveFile file(target);
            // A short write counts as failure, and without a commit QSaveFile discards the
            // temporary file.
            if (!file.open(QIODevice::WriteOnly) || file.write(processed.bytes) != processed.bytes.size() || !file.commit())
                throw std::runtime_error("Cannot write " + target.toStdString() + ": " + file.errorString().toStdString());
            saved = true;
        }
    } catch (...) {
        error = std::current_exception();
    }
    // Runs after success and failure alike; an entry left behind would make later downloads of
    // this URL return false.
    downloadingUrls.removeAll(url);
    if (error)
        std::rethrow_exception(error);
    co_return saved;
}

// Succeeds only if the server answers 200 with an ETag equal to the file's MD5; every standard
// exception on the way becomes false.
QCoro::Task<bool> HttpService::upload(QString url, QString filePath)
{
    auto file = std::make_unique<QFile>(filePath);
    if (!QFileInfo(filePath).isFile() || !file->open(QIODevice::ReadOnly))
        co_return false;
    // Declared after the file, so the client and any reply it still owns are destroyed before the
    // file they read from.
    std::unique_ptr<QNetworkAccessManager> uploader(HttpCertificateOverrides::createHttpClient());
    try {
        // Built by hand instead of through getHeaders, so the login cookie is not sent to the
        // upload address.
        HttpHeaders headers;
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
        headers.append(qMakePair(QByteArray("Content-Length"), QByteArray(QByteArray::number(file->size()))));
        const QByteArray none;
        const RawReply reply = co_await send(uploader.get(), "PUT", url, headers, none, file.get());
        file->close();
        const QString md5 = co_await md5Provider(filePath);
        const QByteArray etag = headerValue(reply.headers, "etag").split(',').first().trimmed();
        // The ETag must be the lower-case hex digest in double quotes. An empty digest is rejected
        // first, so an unreadable file cannot match an ETag of two bare quotes.
        co_return reply.status == 200 && !md5.isEmpty() && etag == "\"" + md5.toLatin1() + "\"";
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("upload failed: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}
