#include "net/http_service.h"
#include "base/workers/md5_queue_manager.h"

#include "net/content_decoding.h"
#include "net/http_certificate_overrides.h"
#include "net/http_errors.h"
#include "base/error_text.h"
#include "net/large_buffer.h"
#include "base/log_masking.h"
#include "net/reply_watchdog.h"
#include "net/server_address.h"
#include "net/records/response_bean.h"
#include "account/current_user.h"
#include "base/core_ports.h"
#include "base/file_util.h"
#include "base/log.h"
#include "base/format_util.h"
#include "base/loading_manager.h"
#include "base/path_safety.h"
#include "base/workers/worker_task.h"

#include <algorithm>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroTimer>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <memory>

Q_LOGGING_CATEGORY(lcHttp, "folvanex.http", Log::categoryThreshold)

const QStringList HttpService::needNotLog = {QStringLiteral("logFolvaneOperation")};
const QStringList HttpService::needToHide = {QStringLiteral("getUploadRepositoryContentUrl"),
                                             QStringLiteral("getDownloadRepositoryContentUrl")};

namespace {

HttpService::Md5Provider defaultMd5Provider()
{
    return [](QString path) -> QCoro::Task<QString> {
        // Built outside the co_await: g++ 12 destroys class-type temporaries
        // made inside a co_await expression twice.
        auto digest = [path]() -> QString {
            try {
                return MD5QueueManager::_computeMD5Chunk(path);
            } catch (const std::exception &) {
                return {};
            }
        };
        co_return co_await onWorker<QString>(std::move(digest));
    };
}

} // namespace

struct HttpService::State {
    // The cookie store of a program that gives none: this object's memory.
    QString memoryCookie;
    CookieReader cookieReader;
    CookieWriter cookieWriter;
    // The login cookie of this run once this run has set it: what the last
    // sign-in answered, or none after a sign-out. Requests take it from here,
    // so the first request after a sign-in carries that sign-in's cookie
    // whatever the pace of the store behind the writer, which keeps it for
    // the next start only. Until this run sets one, the stored cookie is read.
    std::optional<QString> heldCookie;
    // The account signed in when the cookie was last cleared, until a login
    // cookie is kept again.
    std::optional<QString> endedAccount;
    LastApiCallWriter lastApiCallWriter;
    Md5Provider md5Provider = defaultMd5Provider();
    qint64 replySizeLimit = ContentDecoding::defaultMaxDecodedSize;
    std::chrono::milliseconds idleTimeout = HttpService::defaultReceiveTimeout;
    // URLs being fetched by download(); a list is replaced, never emptied in
    // place, so a clear leaves running downloads their own.
    std::shared_ptr<QStringList> downloadingUrls = std::make_shared<QStringList>();

    // The sign-in that renews an expired session of an account, while one
    // runs. Replies of that account that find the session expired together
    // share it: a burst of them must not turn into a burst of sign-ins,
    // which the server counts as password guessing. A reply of another
    // account never waits on it (it renews nothing of that account).
    struct Renewal {
        QString accountId;
        std::shared_ptr<QPromise<bool>> promise;
    };
    std::optional<Renewal> runningRenewal;

    // Makes `cookie` the login cookie: held for the requests from now on,
    // handed to the store for the next start.
    void keepLoginCookie(const QString &cookie)
    {
        heldCookie = cookie;
        endedAccount.reset();
        cookieWriter(cookie);
        if (lastApiCallWriter)
            lastApiCallWriter(QDateTime::currentMSecsSinceEpoch());
    }

    // The client of this service's uploads, made at the first upload and
    // kept while the service lives: one client reuses its connections and
    // its one network thread for every upload, where a client per upload
    // started a thread and a connection for each file. Uploads carry no
    // cookie and the client keeps none, so sharing it lets nothing of one
    // account reach another's upload. It is apart from the JSON client, so
    // long uploads never hold up the requests of the screens.
    std::unique_ptr<QNetworkAccessManager> uploadClient;
    // The thread the service was made in: a client serves only the thread
    // it was made in.
    QThread *const home = QThread::currentThread();

    // The upload client for the calling thread: the shared one in the
    // service's thread, else a client of the call's own, held in `own`.
    QNetworkAccessManager *uploader(std::unique_ptr<QNetworkAccessManager> &own)
    {
        if (QThread::currentThread() != home) {
            own.reset(HttpCertificateOverrides::createHttpClient());
            return own.get();
        }
        if (!uploadClient)
            uploadClient.reset(HttpCertificateOverrides::createHttpClient());
        return uploadClient.get();
    }

    void useMemoryCookieStore()
    {
        // The reader and writer run while this state lives: a request holds
        // its state until it ends.
        cookieReader = [this]() -> QCoro::Task<QString> { co_return QString(memoryCookie); };
        cookieWriter = [this](const QString &cookie) { memoryCookie = cookie; };
    }
};

namespace {

using HttpState = HttpService::State;

// The silent re-login of `accountId`, the signed-in account whose request
// found its session expired, through the core's renewLogin port. True only
// when that account has a new session.
QCoro::Task<bool> renewLogin(std::shared_ptr<HttpState> state, QString accountId)
{
    if (state->runningRenewal && state->runningRenewal->accountId == accountId) {
        QFuture<bool> shared = state->runningRenewal->promise->future();
        co_return co_await shared;
    }
    const auto renewer = CoreHost::ports().renewLogin;
    if (!renewer || state->endedAccount == accountId)
        co_return false;
    auto promise = std::make_shared<QPromise<bool>>();
    state->runningRenewal = HttpState::Renewal{accountId, promise};
    promise->start();
    bool renewed = false;
    try {
        renewed = co_await renewer(accountId);
    } catch (...) {
        renewed = false;
    }
    // A renewal of another account may have started meanwhile: it stays.
    if (state->runningRenewal && state->runningRenewal->promise == promise)
        state->runningRenewal.reset();
    promise->addResult(renewed);
    promise->finish();
    co_return renewed;
}

QCoro::Task<QString> currentCookie(std::shared_ptr<HttpState> state)
{
    if (state->heldCookie)
        co_return QString(*state->heldCookie);
    const QString stored = co_await state->cookieReader();
    co_return stored;
}

QString sentCookie(const HttpHeaders &headers)
{
    for (const auto &header : headers)
        if (header.first == "Cookie")
            return QString::fromUtf8(header.second);
    return QString();
}

bool containsAny(const QString &url, const QStringList &entries)
{
    for (const QString &entry : entries)
        if (url.contains(entry))
            return true;
    return false;
}

QByteArray headerValue(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// The reply as it came off the wire, its body decoded from its content
// encoding (or streamed to a file).
struct RawReply {
    int status = 0;
    HttpHeaders headers;
    QList<QByteArray> body; // in pieces of about a mebibyte
};

qsizetype totalSize(const QList<QByteArray> &chunks)
{
    qsizetype size = 0;
    for (const QByteArray &chunk : chunks)
        size += chunk.size();
    return size;
}

QByteArray joined(QList<QByteArray> chunks)
{
    if (chunks.size() == 1)
        return chunks.first();
    // Room for a reader that reads a few bytes past the end (a body reader
    // then parses the body where it lies instead of copying it).
    QByteArray all = LargeBuffer::reserved(totalSize(chunks) + HttpService::bodyPadding);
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

// Where the body of a reply goes.
struct ReceiveOptions {
    // Largest decoded body kept in memory; negative for none.
    qint64 limit = -1;
    // When set, a body with status 200 is decoded straight into this file
    // (opened here) and not bounded; other bodies still go to memory.
    QSaveFile *file = nullptr;
};

// What arrives, decoded as it comes.
struct ReceiveState {
    std::unique_ptr<ContentDecoder> decoder;
    QList<QByteArray> chunks;
    QByteArray current;
    QString error;       // a body refused or undecodable
    QString fileError;   // the target file could not be written
    bool toFile = false; // the body goes to the target file
    void keep(const char *data, qsizetype size)
    {
        // Pieces of about a mebibyte: no growing buffer is copied over and
        // over, so a body costs its own size, not twice that.
        constexpr qsizetype piece = 1024 * 1024;
        while (size > 0) {
            if (current.capacity() == 0)
                current.reserve(piece);
            const qsizetype n = qMin(size, piece - current.size());
            current.append(data, n);
            data += n;
            size -= n;
            if (current.size() >= piece)
                chunks.append(std::exchange(current, QByteArray()));
        }
    }
    QList<QByteArray> takeBody()
    {
        if (!current.isEmpty())
            chunks.append(std::exchange(current, QByteArray()));
        return std::exchange(chunks, {});
    }
};

// Sends one request and waits for the whole reply. Transport failures are
// thrown; a reply with any HTTP status is returned. The body is decoded as
// it arrives and refused (the request aborted) once it passes the limit, so
// a reply never costs more memory than the limit.
// Callers build every argument in a named local first: g++ 12 destroys
// class-type temporaries made inside a co_await expression twice.
QCoro::Task<RawReply> send(QNetworkAccessManager *client, const char *verb, QString url, HttpHeaders headers,
                           QByteArray body, QIODevice *device, ReceiveOptions receive)
{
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
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Silence is watched by our own watchdog, which says what happened.
    request.setTransferTimeout(0);

    QNetworkReply *reply = device ? client->sendCustomRequest(request, verb, device)
                                  : client->sendCustomRequest(request, verb, body);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> guard(reply, [](QNetworkReply *r) { r->deleteLater(); });
    const std::chrono::milliseconds timeout = HttpService::receiveTimeout();
    const std::shared_ptr<bool> silent = ReplyWatchdog::watch(reply, timeout);
    auto state = std::make_shared<ReceiveState>();
    // Takes what has arrived: a plain body whole, an encoded one a slice at
    // a time (a slice of a compressed body can expand a thousandfold, and
    // the event loop must keep running). True when more is waiting.
    auto take = [reply, state, receive]() -> bool {
        if (!state->error.isNull() || !state->fileError.isNull()) {
            reply->readAll();
            return false;
        }
        try {
            if (!state->decoder) {
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                QSaveFile *file = status == 200 ? receive.file : nullptr;
                state->toFile = file != nullptr;
                ContentDecoder::Sink sink;
                if (file) {
                    if (!file->open(QIODevice::WriteOnly)) {
                        state->fileError = QStringLiteral("Cannot write ") + file->fileName() + QStringLiteral(": ")
                            + file->errorString();
                        reply->abort();
                        return false;
                    }
                    sink = [file](const char *data, qsizetype size) {
                        if (file->write(data, size) != size)
                            throw FileSystemException(QStringLiteral("Cannot write"), file->fileName());
                    };
                } else {
                    sink = [raw = state.get()](const char *data, qsizetype size) { raw->keep(data, size); };
                }
                state->decoder = std::make_unique<ContentDecoder>(reply->rawHeader("content-encoding"),
                                                                  file ? -1 : receive.limit, std::move(sink));
            }
            if (state->decoder->isIdentity() && !state->toFile) {
                // Taken a piece at a time and kept as read. While the loop
                // was busy the client may have gathered tens of megabytes
                // into one announcement; copying them out in one go held the
                // loop for a fifth of a second.
                const qint64 waiting = reply->bytesAvailable();
                if (waiting <= 0)
                    return false;
                const QByteArray data = reply->read(std::min<qint64>(waiting, HttpService::plainReadPiece));
                state->decoder->count(data.size());
                if (!data.isEmpty())
                    state->chunks.append(data);
                return reply->bytesAvailable() > 0;
            }
            constexpr qint64 slice = 16 * 1024;
            const QByteArray data = reply->read(slice);
            state->decoder->feed(data);
            return reply->bytesAvailable() > 0;
        } catch (const FileSystemException &e) {
            state->fileError = e.message();
            reply->abort();
        } catch (const std::exception &e) {
            state->error = QString::fromUtf8(e.what());
            state->chunks.clear();
            state->current = QByteArray();
            reply->abort();
        }
        return false;
    };
    auto *next = new QTimer(reply);
    next->setSingleShot(true);
    next->setInterval(0);
    const auto step = [take, next] {
        if (take())
            next->start();
    };
    QObject::connect(next, &QTimer::timeout, reply, step);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, step);
    co_await reply;

    if (*silent)
        throw HttpException(ReplyWatchdog::message(timeout).toStdString());
    if (!state->fileError.isNull())
        throw std::runtime_error(state->fileError.toStdString());
    if (!state->error.isNull())
        throw HttpException(state->error.toStdString());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError && !(status.isValid() && isHttpStatusError(error))) {
        const std::string text = reply->errorString().toStdString();
        if (isSocketError(error))
            throw SocketException(text);
        throw HttpException(text);
    }
    if (!status.isValid())
        throw HttpException("No HTTP status in the reply");
    next->stop();
    while (take())
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!state->fileError.isNull())
        throw std::runtime_error(state->fileError.toStdString());
    if (!state->error.isNull())
        throw HttpException(state->error.toStdString());
    try {
        state->decoder->finish();
    } catch (const std::exception &e) {
        throw HttpException(e.what());
    }
    RawReply raw;
    raw.status = status.toInt();
    raw.headers = reply->rawHeaderPairs();
    raw.body = state->takeBody();
    co_return raw;
}

// What the layer makes of a reply body: its character set decoded, parsed,
// and its log form with the secrets removed.
struct ProcessedBody {
    QByteArray bytes;
    Json json;
    bool parsed = false;
    QString parseError;
    QString loggedText;
    QString logEntry;
};

struct BodyJob {
    QList<QByteArray> body;
    QByteArray contentType;
    bool parse = false;
    bool wantLogText = false;
    bool hideUrls = false;
    // When set, the daily-log entry is built too: prefix + masked request +
    // "\n" + masked reply.
    QString logPrefix;
    QString requestBody;
    bool keepBytes = false;
    std::function<Json(const QByteArray &)> reader;
};

QString charsetOf(const QByteArray &contentType)
{
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset="))
            return QString::fromLatin1(p.mid(8).trimmed()).remove(QLatin1Char('"')).toLower();
    }
    return {};
}

QString decodeText(const QByteArray &bytes, const QString &charset)
{
    if (charset.isEmpty() || charset == QLatin1String("utf-8") || charset == QLatin1String("utf8"))
        return QString::fromUtf8(bytes);
    if (charset == QLatin1String("us-ascii") || charset == QLatin1String("ascii")
        || charset == QLatin1String("iso-8859-1") || charset == QLatin1String("latin1"))
        return QString::fromLatin1(bytes);
    QStringDecoder decoder(charset.toLatin1().constData());
    return decoder.isValid() ? QString(decoder.decode(bytes)) : QString::fromUtf8(bytes);
}

// The log form of a body: only its head is kept (then its total size), and
// the head is masked. Cutting before masking is safe: a secret value cut
// short is removed to the end of the text.
QString loggedForm(const QString &head, qsizetype totalSize, bool hideUrls)
{
    QString logged = LogMasking::mask(head);
    if (hideUrls)
        logged = LogMasking::removePresignedUrls(logged);
    if (totalSize > head.size())
        logged += Log::truncationNote(totalSize);
    return logged;
}

ProcessedBody processBody(BodyJob job)
{
    ProcessedBody out;
    out.bytes = joined(std::move(job.body));
    job.body.clear();
    const QString charset = charsetOf(job.contentType);
    const bool utf8 = charset.isEmpty() || charset == QLatin1String("utf-8") || charset == QLatin1String("utf8");
    if (job.parse) {
        try {
            if (job.reader)
                out.json = utf8 ? job.reader(out.bytes) : job.reader(decodeText(out.bytes, charset).toUtf8());
            else
                out.json = utf8 ? JsonText::parse(out.bytes) : JsonText::parse(decodeText(out.bytes, charset).toUtf8());
            out.parsed = true;
        } catch (const std::exception &e) {
            out.parseError = QString::fromUtf8(e.what());
        }
    }
    if (job.wantLogText || !job.logPrefix.isNull()) {
        const qsizetype keep = Log::maxLoggedBodyLength;
        const QString head = decodeText(out.bytes.left(keep), charset).left(keep);
        QString logged = loggedForm(head, out.bytes.size(), job.hideUrls);
        if (!job.logPrefix.isNull()) {
            const QString request = loggedForm(job.requestBody.left(keep), job.requestBody.size(), false);
            out.logEntry = job.logPrefix + request + QLatin1Char('\n') + logged;
        }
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
    if (totalSize(job.body) <= HttpService::inlineDecodeLimit && job.requestBody.size() <= HttpService::inlineDecodeLimit)
        co_return processBody(std::move(job));
    auto work = [job = std::move(job)]() mutable { return processBody(std::move(job)); };
    co_return co_await onWorker<ProcessedBody>(std::move(work), WorkerPool::ListParse);
}

BodyJob jobFor(const RawReply &reply)
{
    BodyJob job;
    job.body = reply.body;
    job.contentType = headerValue(reply.headers, "content-type");
    return job;
}

ReceiveOptions jsonReply()
{
    ReceiveOptions options;
    options.limit = HttpService::maxReplySize();
    return options;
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
    void dismiss()
    {
        if (_shown) {
            _shown = false;
            LoadingManager::dismiss();
        }
    }
    OverlayGuard(const OverlayGuard &) = delete;
    OverlayGuard &operator=(const OverlayGuard &) = delete;

private:
    bool _shown;
};

} // namespace

QByteArray HttpResponse::header(const QByteArray &name) const { return headerValue(headers, name); }

QNetworkAccessManager *HttpService::client()
{
    static QPointer<QNetworkAccessManager> shared;
    if (!shared)
        shared = HttpCertificateOverrides::createHttpClient();
    return shared;
}

HttpService::HttpService() : m_state(std::make_shared<State>()) { m_state->useMemoryCookieStore(); }

HttpService::~HttpService() = default;

QStringList HttpService::downloadingUrls() { return *state()->downloadingUrls; }

void HttpService::clearDownloadingUrls() { state()->downloadingUrls = std::make_shared<QStringList>(); }

const std::shared_ptr<HttpService::State> &HttpService::state()
{
    HttpService *http = requireLive("HttpService");
    return http->m_state;
}

void HttpService::setCookieStore(CookieReader reader, CookieWriter writer)
{
    State &s = *state();
    if (reader && writer) {
        s.cookieReader = std::move(reader);
        s.cookieWriter = std::move(writer);
    } else {
        s.useMemoryCookieStore();
    }
    s.heldCookie.reset();
}

void HttpService::setLastApiCallWriter(LastApiCallWriter writer) { state()->lastApiCallWriter = std::move(writer); }

void HttpService::clearLoginCookie()
{
    State &s = *state();
    s.heldCookie = QString();
    s.endedAccount = CurrentUser::signedInId();
    s.cookieWriter(QString());
}

bool HttpService::sessionEndedFor(const QString &userId) { return state()->endedAccount == userId; }

void HttpService::storeLoginCookie(const QString &cookie) { state()->keepLoginCookie(cookie); }

void HttpService::setMd5Provider(Md5Provider provider)
{
    state()->md5Provider = provider ? std::move(provider) : defaultMd5Provider();
}

void HttpService::setMaxReplySize(qint64 bytes) { state()->replySizeLimit = bytes; }
qint64 HttpService::maxReplySize() { return state()->replySizeLimit; }
void HttpService::setReceiveTimeout(std::chrono::milliseconds timeout) { state()->idleTimeout = timeout; }
std::chrono::milliseconds HttpService::receiveTimeout() { return state()->idleTimeout; }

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

QCoro::Task<HttpHeaders> HttpService::getHeaders(QString url, bool cookie, bool noContentType,
                                                std::optional<HttpSession> session)
{
    HttpHeaders headers;
    if (!noContentType)
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    if (cookie && session) {
        if (session->cookie && !session->cookie->isEmpty() && sameOrigin(url, session->baseUrl))
            headers.append(qMakePair(QByteArray("Cookie"), QByteArray(session->cookie->toUtf8())));
    } else if (cookie) {
        const std::shared_ptr<State> current = state();
        const QString server = co_await ServerAddress::get();
        if (sameOrigin(url, server)) {
            const QString value = co_await currentCookie(current);
            if (!value.isEmpty())
                headers.append(qMakePair(QByteArray("Cookie"), QByteArray(value.toUtf8())));
        }
    }
    headers.append(qMakePair(QByteArray("Accept"), QByteArray("*/*")));
    headers.append(qMakePair(QByteArray("Accept-Encoding"), QByteArray("gzip, deflate, br")));
    headers.append(qMakePair(QByteArray("Connection"), QByteArray("keep-alive")));
    co_return headers;
}

QCoro::Task<Json> HttpService::httpPost(QString url, QString body, HttpPostOptions options)
{
    const bool logged = !containsAny(url, needNotLog);
    const bool hide = containsAny(url, needToHide);
    OverlayGuard overlay(options.loading);
    const QString requestTime = FormatUtil::getTimeFormat();
    std::exception_ptr error;
    try {
        // The program this request started in (a test's core may be gone by
        // the time it ends).
        const std::shared_ptr<State> http = state();
        const std::optional<HttpSession> session = options.session;
        const std::optional<QString> sender = CurrentUser::signedInId();
        const HttpHeaders headers = co_await getHeaders(url, !options.isLogin, false, session);
        // Checked once the cookie is taken, with nothing awaited before the
        // request goes: a sign-in changes the cookie and the signed-in
        // account in one step, so the request goes in its own account's
        // session or not at all.
        // Nor without a session: after a sign-out the account may still be
        // the one named until the next sign-in, but its cookie is gone.
        if (!session && options.account
            && (!CurrentUser::isSignedIn(*options.account)
                || std::none_of(headers.begin(), headers.end(), [](const auto &h) { return h.first == "Cookie"; })))
            throw HttpException("not sent: another account is signed in");
        const QByteArray payload = body.toUtf8();
        const ReceiveOptions receive = jsonReply();
        const RawReply reply = co_await send(client(), "POST", url, headers, payload, nullptr, receive);

        BodyJob job = jobFor(reply);
        job.parse = reply.status == 200;
        job.reader = options.bodyReader;
        job.wantLogText = options.log || reply.status != 200;
        job.hideUrls = hide;
        if (logged) {
            job.logPrefix = QStringLiteral("POST:") + url + QLatin1Char('\t') + requestTime
                + QStringLiteral("\nResponse: ") + FormatUtil::getTimeFormat() + QLatin1Char('\n');
            job.requestBody = body;
        }
        ProcessedBody processed = co_await process(std::move(job));
        if (logged)
            Log::writeString(processed.logEntry);

        if (reply.status != 200) {
            Log::debug(lcHttp(), url + QLatin1Char(' ') + QString::number(reply.status) + QLatin1Char(' ') + processed.loggedText);
            co_return nullEnvelope();
        }
        if (options.isLogin) {
            const QByteArray setCookie = headerValue(reply.headers, "set-cookie");
            if (!setCookie.isNull()) {
                // Only the name=value part; attributes and any further cookie
                // (Qt joins repeated headers with line breaks) are dropped.
                QByteArray value = setCookie.split('\n').first();
                const qsizetype semicolon = value.indexOf(';');
                if (semicolon >= 0)
                    value.truncate(semicolon);
                if (options.heldCookie)
                    *options.heldCookie = QString::fromUtf8(value);
                else
                    http->keepLoginCookie(QString::fromUtf8(value));
            }
        }
        if (options.log && lcHttp().isDebugEnabled()) {
            // The request's head only, as the daily log keeps it: masking a
            // book upload of megabytes held up the event loop.
            const qsizetype keep = Log::maxLoggedBodyLength;
            Log::debug(lcHttp(), url + QStringLiteral(" :\nrequest params\n ") + loggedForm(body.left(keep), body.size(), false)
                                 + QStringLiteral("\n\nrequest body\n ") + processed.loggedText);
        }
        if (!processed.parsed)
            throw FormatException(processed.parseError.toStdString());
        if (!processed.json.is_object())
            throw FormatException("The reply is not a JSON object");

        if (!options.isLogin && options.repeat && !options.session) {
            const auto code = processed.json.find("code");
            const auto message = processed.json.find("message");
            const bool expired = code != processed.json.end() && code->is_number_integer() && code->get<qint64>() == 401
                && message != processed.json.end() && message->is_string()
                && message->get<std::string>() == "Not logged in";
            if (expired && sender && CurrentUser::signedInId() == sender) {
                // Sent in a session that has since been renewed: it is sent
                // again in the new one, not renewed once more. A reply for an
                // account that signed out meanwhile renews nothing at all.
                const QString current = co_await currentCookie(http);
                bool renewed = !current.isEmpty() && current != sentCookie(headers);
                if (!renewed)
                    renewed = co_await renewLogin(http, *sender);
                if (renewed && CurrentUser::signedInId() == sender) {
                    HttpPostOptions again;
                    again.repeat = false;
                    again.account = options.account;
                    again.bodyReader = options.bodyReader;
                    Json repeated = co_await httpPost(url, body, again);
                    overlay.dismiss();
                    co_return repeated;
                }
            }
        }
        overlay.dismiss();
        co_return std::move(processed.json);
    } catch (const std::exception &) {
        error = std::current_exception();
    }
    if (logged) {
        Log::writeString(QStringLiteral("POST Error:") + url + QLatin1Char('\t') + FormatUtil::getTimeFormat()
                          + QLatin1Char('\n') + exceptionText(error, QStringLiteral("Unknown error")));
    }
    overlay.dismiss();
    if (options.throwError)
        std::rethrow_exception(error);
    co_return ResponseBean::failure(getErrorMessage(error)).toJson();
}

QCoro::Task<std::optional<Json>> HttpService::httpGet(QString url, HttpGetOptions options)
{
    OverlayGuard overlay(options.loading);
    try {
        const HttpHeaders headers = co_await getHeaders(url, true, true);
        const QByteArray none;
        const ReceiveOptions receive = jsonReply();
        const RawReply reply = co_await send(client(), "GET", url, headers, none, nullptr, receive);
        BodyJob job = jobFor(reply);
        job.parse = reply.status == 200;
        job.wantLogText = options.log || reply.status != 200;
        ProcessedBody processed = co_await process(std::move(job));
        if (reply.status != 200) {
            Log::debug(lcHttp(), QString::number(reply.status) + processed.loggedText);
            co_return std::nullopt;
        }
        if (options.log)
            Log::debug(lcHttp(), url + QStringLiteral(" :  ") + processed.loggedText);
        if (!processed.parsed)
            throw FormatException(processed.parseError.toStdString());
        co_return std::move(processed.json);
    } catch (const std::exception &e) {
        co_return ResponseBean::failure(getErrorMessage(e)).toJson();
    }
}

QCoro::Task<HttpResponse> HttpService::httpPostResponse(QString url, QString body)
{
    const HttpHeaders headers = co_await getHeaders(url, true, false);
    const QByteArray payload = body.toUtf8();
    const ReceiveOptions receive = jsonReply();
    const RawReply reply = co_await send(client(), "POST", url, headers, payload, nullptr, receive);
    BodyJob job = jobFor(reply);
    job.keepBytes = true;
    ProcessedBody processed = co_await process(std::move(job));
    HttpResponse response;
    response.statusCode = reply.status;
    response.headers = reply.headers;
    response.body = std::move(processed.bytes);
    co_return response;
}

QCoro::Task<bool> HttpService::download(QString url, QString folder, QString name)
{
    // Written whenever fetched.
    const std::function<bool()> always;
    co_return co_await download(std::move(url), std::move(folder), std::move(name), always);
}

QCoro::Task<bool> HttpService::download(QString url, QString folder, QString name, std::function<bool()> mayWrite)
{
    if (!PathSafety::isSafeName(name))
        co_return false;
    const QString target = folder + QLatin1Char('/') + name;
    if (QFileInfo::exists(target))
        co_return true;
    // The list this download joins is the one it leaves, whatever clears or
    // restarts happen while it runs.
    const std::shared_ptr<QStringList> downloading = state()->downloadingUrls;
    if (downloading->contains(url))
        co_return false;
    downloading->append(url);
    std::exception_ptr error;
    bool saved = false;
    try {
        const HttpHeaders headers = co_await getHeaders(url, true, true);
        const QByteArray none;
        QDir().mkpath(folder);
        // Streamed, decoded, into a temporary file renamed on success, so a
        // failure never leaves a partial file under the final name and a
        // large file never sits in memory.
        QSaveFile file(target);
        ReceiveOptions receive = jsonReply();
        receive.file = &file;
        const RawReply reply = co_await send(client(), "GET", url, headers, none, nullptr, receive);
        if (reply.status == 200 && mayWrite && !mayWrite()) {
            // Fetched for a copy that is not where it would go any more: the
            // temporary file goes, whatever is under the final name stays.
            file.cancelWriting();
        } else if (reply.status == 200) {
            if (!file.isOpen() && !file.open(QIODevice::WriteOnly)) // an empty body is an empty file
                throw std::runtime_error("Cannot write " + target.toStdString() + ": " + file.errorString().toStdString());
            if (!file.commit())
                throw std::runtime_error("Cannot write " + target.toStdString() + ": " + file.errorString().toStdString());
            saved = true;
        }
    } catch (...) {
        error = std::current_exception();
    }
    downloading->removeAll(url);
    if (error)
        std::rethrow_exception(error);
    co_return saved;
}

QCoro::Task<bool> HttpService::upload(QString url, QString filePath)
{
    const std::optional<QString> md5 = co_await uploadVerified(std::move(url), std::move(filePath));
    co_return md5.has_value();
}

QCoro::Task<std::optional<QString>> HttpService::uploadVerified(QString url, QString filePath)
{
    auto file = std::make_unique<QFile>(filePath);
    if (!QFileInfo(filePath).isFile() || !file->open(QIODevice::ReadOnly))
        co_return std::nullopt;
    // The service's state (and with it the shared client, whose reply this
    // upload waits on) is held until the upload has ended.
    const std::shared_ptr<State> service = state();
    std::unique_ptr<QNetworkAccessManager> own;
    QNetworkAccessManager *uploader = service->uploader(own);
    try {
        HttpHeaders headers;
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
        headers.append(qMakePair(QByteArray("Content-Length"), QByteArray(QByteArray::number(file->size()))));
        const QByteArray none;
        const ReceiveOptions receive = jsonReply();
        const RawReply reply = co_await send(uploader, "PUT", url, headers, none, file.get(), receive);
        file->close();
        const Md5Provider digest = service->md5Provider;
        const QString md5 = co_await digest(filePath);
        const QByteArray etag = headerValue(reply.headers, "etag").split(',').first().trimmed();
        if (reply.status == 200 && !md5.isEmpty() && etag == "\"" + md5.toLatin1() + "\"")
            co_return md5;
        co_return std::nullopt;
    } catch (const std::exception &e) {
        Log::debug(lcHttp(), QStringLiteral("upload failed: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}
