/*
 * Talks HTTP to the Content Aggregation Tool on this computer's loopback address. Requests take
 * one of two ways: send() uses the network manager, while sendChecked() drives a plain socket and
 * writes nothing until the owner of the connection is known to be the current user; sendJob()
 * picks between them by whether the job carries a token. Both hand back a Reply whose failure text
 * is empty only for a complete answer with status 200. The public calls test that text first, then
 * decode the body, parse it (large ones on a worker) and check that the answer concerns the user
 * who was asked about.
 */
#include "net/aggregation/aggregation_tool_service.h"

#include "account/record_context.h"
#include "account/user_bean.h"
#include "base/workers/worker_task.h"
#include "books/store/sqlite_service.h"
#include "net/api_service.h"
#include "platform/loopback_owner.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QHostAddress>
#include <QTcpSocket>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <QCoroNetworkReply>
#include <QCoroTimer>

namespace {

// Replies up to this size are read on the event loop; larger ones on a
// worker (a list of a thousand jobs is megabytes of JSON).
constexpr qsizetype toolInlineParseLimit = 256 * 1024;

// Versions the tool reports that are accepted by name.
const QStringList toolAcceptedByName = {QStringLiteral("1.0.1876.0")};
// Compared with the third dotted part of the tool's version once the major versions agree:
// 1.0.1900.0 passes by its 1900, while 1.0.1800.0 passes only if the program has that very
// version.
constexpr int toolLeastBuild = 1876;


// Finds the charset parameter whatever its case and strips quotes, so `text/plain;
// Charset="utf-8"` gives utf-8. Empty when the content type names none, which both callers treat
// as a case of its own.
QByteArray toolCharsetOf(const QString &contentType)
{
    for (const QString &part : contentType.split(QLatin1Char(';'))) {
        const QString p = part.trimmed();
        if (p.startsWith(QLatin1String("charset="), Qt::CaseInsensitive))
            return p.mid(8).remove(QLatin1Char('"')).trimmed().toLatin1();
    }
    return {};
}

// The reply's text: by the charset it names, UTF-8 for JSON without one,
// Latin-1 otherwise.
QString toolDecodeText(const QByteArray &body, const QString &contentType)
{
    const QByteArray charset = toolCharsetOf(contentType);
    if (charset.isEmpty()) {
        if (contentType.contains(QLatin1String("json"), Qt::CaseInsensitive))
            return QString::fromUtf8(body);
        return QString::fromLatin1(body);
    }
    // A charset name the decoder does not know leaves it invalid; Latin-1 then takes over, since
    // it maps every byte to a character and cannot fail.
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return QString::fromLatin1(body);
    return decoder.decode(body);
}

// The body as UTF-8 JSON text.
QByteArray toolJsonBytes(QByteArray body, const QString &contentType)
{
    // Unlike toolDecodeText, a missing charset means UTF-8 here whatever the content type says,
    // because the caller expects JSON. UTF-8 bodies are passed on as they are, which spares a
    // large reply a decode and a second encode.
    const QByteArray charset = toolCharsetOf(contentType).toLower();
    if (charset.isEmpty() || charset == "utf-8" || charset == "utf8")
        return body;
    return toolDecodeText(body, contentType).toUtf8();
}

QByteArray toolBodyOf(const Json &json) { return QByteArray::fromStdString(json.dump()); }

// Letting go of a large reply's pieces (or joining them) is megabytes of
// memory handed back to the system or copied: done on a worker, so that a
// reply refused at the cap or a long job list does not hold the loop.
void toolDropOffLoop(QList<QByteArray> chunks)
{
    // The list is moved into the task, so callers give up their pieces with std::exchange and keep
    // an empty list that is still usable.
    WorkerPools::start(WorkerPool::Shared, [gone = std::move(chunks)]() mutable { gone.clear(); });
}

// Reads a JSON reply into T with `read`, on a worker when it is large.
template <typename T, typename Read>
QCoro::Task<std::optional<T>> toolReadJson(QByteArray bytes, Read read)
{
    // Taken before the bytes move into the work below.
    const bool small = bytes.size() <= toolInlineParseLimit;
    // Owns the bytes and its own copy of `read`, because it may run on a worker while this
    // coroutine is suspended. Text that is no JSON and JSON that `read` refuses both end as an
    // empty optional, so callers cannot tell the two apart.
    auto work = [bytes = std::move(bytes), read]() -> std::optional<T> {
        std::optional<Json> json = JsonText::tryParse(bytes);
        if (!json)
            return std::nullopt;
        return read(*json);
    };
    if (small)
        co_return work();
    std::optional<T> result = co_await onWorker<std::optional<T>>(std::move(work), WorkerPool::ListParse);
    co_return result;
}

// Sets the failure text alone and leaves the value as it was constructed; toolSucceeded does the
// reverse. The text must not be empty, since an empty failure is how success is told in this code.
template <typename T>
ToolResult<T> toolFailed(QString why)
{
    ToolResult<T> r;
    r.failure = std::move(why);
    return r;
}

template <typename T>
ToolResult<T> toolSucceeded(T value)
{
    ToolResult<T> r;
    r.value = std::move(value);
    return r;
}

QString toolUnreadable() { return QCoreApplication::translate("AggregationToolService", "The Content Aggregation Tool sent an answer that cannot be read."); }

} // namespace

AggregationToolService::AggregationToolService() : AggregationToolService(Options{}) {}

// Fills each owner lookup the caller left unset with the LoopbackOwner one. The later code calls
// all three without testing them, so none may stay empty after this.
AggregationToolService::AggregationToolService(Options options) : _options(std::move(options))
{
    if (!_options.listenerOwners)
        _options.listenerOwners = LoopbackOwner::listenerUids;
    if (!_options.currentUid)
        _options.currentUid = LoopbackOwner::currentUid;
    if (!_options.connectionOwner)
        _options.connectionOwner = LoopbackOwner::connectionPeerUid;
}

QString AggregationToolService::notOursText()
{
    return QCoreApplication::translate("AggregationToolService", "The program on the Content Aggregation Tool's port does not run under your account, so your "
               "sign-in was not sent to it.");
}

// One token of either kind is enough to send the job by way of sendChecked().
bool AggregationToolService::carriesSecret(const SyncConfig &config)
{
    return !config.accessToken.isEmpty() || !config.refreshToken.isEmpty();
}

AggregationToolService::~AggregationToolService() = default;

// The numeric address needs no name lookup, and send() compares the parsed host with this same
// text, so the two must change together.
QString AggregationToolService::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(_options.port);
}

QString AggregationToolService::notRunningText()
{
    return QCoreApplication::translate("AggregationToolService", "The Content Aggregation Tool is not running on this computer.");
}

// Created on first use and kept for the service's lifetime. A QNetworkAccessManager belongs to the
// thread that made it, so calls that reach send() must come from one thread.
QNetworkAccessManager *AggregationToolService::client()
{
    if (!_client) {
        _client = std::make_unique<QNetworkAccessManager>();
        // Straight to the loopback address: a proxy would see the password.
        _client->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }
    return _client.get();
}

// Does not look at who listens on the port, so a body with a token or password must go through
// sendChecked() instead. The answer is gathered in pieces by the signal handlers while this
// coroutine waits, then judged and joined after the wait.
QCoro::Task<AggregationToolService::Reply> AggregationToolService::send(QByteArray verb, QString path,
                                                                        std::optional<QByteArray> body)
{
    Reply out;
    // The path is joined as plain text, so the host is checked after parsing: a path beginning
    // with "@" would turn the address before it into user info and name another host.
    const QUrl url(baseUrl() + path);
    if (!url.isValid() || url.host() != QLatin1String("127.0.0.1")) {
        out.failure = QCoreApplication::translate("AggregationToolService", "The Content Aggregation Tool's address is not valid.");
        co_return out;
    }
    QNetworkRequest request(url);
    // A redirect is not followed; its 3xx status then fails the test for 200 below. Cookies are
    // neither sent nor stored, so no request depends on an earlier one.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // A compressed reply would be unpacked past the cap before we see it.
    request.setRawHeader("Accept-Encoding", "identity");
    if (body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain; charset=utf-8"));
    // This limit runs out when no bytes move for that long. A tool that keeps trickling data would
    // never meet it, which is why the deadline timer below bounds the whole exchange as well.
    request.setTransferTimeout(int(_options.timeout.count()));

    QNetworkReply *reply = body ? client()->sendCustomRequest(request, verb, *body)
                                : client()->sendCustomRequest(request, verb);
    // The coroutine can be resumed from inside one of the reply's own signals, where deleting the
    // reply directly would pull it away from under its caller; deleteLater waits for the event
    // loop.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> guard(reply, [](QNetworkReply *r) { r->deleteLater(); });
    // Kept small so that a large reply waits in the socket, not in memory.
    reply->setReadBufferSize(256 * 1024);

    struct State {
        QList<QByteArray> chunks;
        qint64 received = 0;
        bool tooLarge = false;
        bool timedOut = false;
    };
    // Shared between the handlers and this coroutine, so it stays valid whichever of them is let
    // go first.
    auto state = std::make_shared<State>();
    const qint64 cap = _options.replyCap;
    // Refuses by the stated length as soon as the headers arrive, before the body is gathered. A
    // reply that states no length is caught by the running count in the next handler.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, state, cap] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap) {
            // Set before abort(), which finishes the reply and may resume the coroutine at once;
            // the code after the wait needs the flag to tell this from a timeout.
            state->tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, cap] {
        if (state->tooLarge)
            return;
        // Must empty the buffer each time: with the read buffer limited, a reply that is not
        // drained stops arriving and would run into the deadline.
        const QByteArray data = reply->readAll();
        state->received += data.size();
        if (state->received > cap) {
            state->tooLarge = true;
            toolDropOffLoop(std::exchange(state->chunks, {}));
            reply->abort();
            return;
        }
        state->chunks.append(data);
    });
    // A child of the reply, so it goes away with it and cannot fire for an exchange that is over.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, state] {
        state->timedOut = true;
        reply->abort();
    });
    deadline->start(_options.timeout);

    co_await reply;

    // Tested first because our own abort() also shows as a cancelled operation, which the next
    // test would report as a missing answer.
    if (state->tooLarge) {
        out.failure = QCoreApplication::translate("AggregationToolService", "The Content Aggregation Tool sent an answer that is too large.");
        co_return out;
    }
    if (state->timedOut || reply->error() == QNetworkReply::OperationCanceledError
        || reply->error() == QNetworkReply::TimeoutError) {
        out.failure = QCoreApplication::translate("AggregationToolService", "The Content Aggregation Tool did not answer in time.");
        co_return out;
    }
    // No status means that no HTTP answer came at all, for example because nothing accepted the
    // connection, so the tool counts as not running.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        out.failure = notRunningText();
        co_return out;
    }
    out.status = status.toInt();
    // Picks up what arrived without being taken by the readyRead handler. It counts towards the
    // same cap, so the last piece cannot carry the body past it.
    if (reply->bytesAvailable() > 0) {
        const QByteArray rest = reply->readAll();
        state->received += rest.size();
        if (state->received > cap) {
            out.failure = QCoreApplication::translate("AggregationToolService", "The Content Aggregation Tool sent an answer that is too large.");
            co_return out;
        }
        state->chunks.append(rest);
    }
    // Comes before the test of reply->error(), because Qt reports statuses such as 404 or 500 as
    // errors too and they would otherwise be called a cut-off answer.
    if (out.status != 200) {
        out.failure = QCoreApplication::translate("AggregationToolService", "The Content Aggregation Tool refused the request (status %1).").arg(out.status);
        co_return out;
    }
    // A reply that ended before its stated length (the tool closed the
    // connection mid-way) is no answer, even when what came reads well.
    if (reply->error() != QNetworkReply::NoError) {
        toolDropOffLoop(std::exchange(state->chunks, {}));
        out.failure = QCoreApplication::translate("AggregationToolService", "The Content Aggregation Tool's answer was cut short.");
        co_return out;
    }
    // A single piece is handed over without copying. No pieces at all fall into the next branch
    // and give an empty body, which is still a success here.
    if (state->chunks.size() == 1) {
        out.body = std::move(state->chunks.front());
    } else if (state->received <= toolInlineParseLimit) {
        out.body.reserve(state->received);
        for (const QByteArray &chunk : std::as_const(state->chunks))
            out.body.append(chunk);
    } else {
        // Takes the pieces out of the shared state, so the worker alone holds them while it joins
        // them. The size is captured separately because the body is reserved in one go.
        auto join = [chunks = std::exchange(state->chunks, {}), size = state->received]() mutable {
            QByteArray body;
            body.reserve(size);
            for (const QByteArray &chunk : std::as_const(chunks))
                body.append(chunk);
            chunks.clear();
            return body;
        };
        out.body = co_await onWorker<QByteArray>(std::move(join), WorkerPool::ListParse);
    }
    state->chunks.clear();
    // Still readable after the wait for the worker, since the guard keeps the reply until this
    // coroutine ends.
    out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    co_return out;
}

// Reads `config` completely before the first co_await, so the reference is not needed once the
// coroutine is suspended.
QCoro::Task<AggregationToolService::Reply> AggregationToolService::sendJob(QByteArray verb, QString path,
                                                                           const SyncConfig &config)
{
    QByteArray body = toolBodyOf(config.toJson());
    if (carriesSecret(config)) {
        Reply reply = co_await sendChecked(std::move(verb), std::move(path), std::move(body));
        co_return reply;
    }
    Reply reply = co_await send(std::move(verb), std::move(path), std::move(body));
    co_return reply;
}

namespace {

// Reading one HTTP/1.1 reply off a connection that we close after it.
struct ToolWireReply {
    // Holds everything received so far, head included; bodyStart is an index into it and means
    // something only once headed is set.
    QByteArray buffer;
    bool headed = false;
    int status = 0;
    QString contentType;
    // Empty when the head states no length, which differs from a stated 0: without length or
    // chunks the body ends with the connection, with 0 it is complete at once.
    std::optional<qint64> length;
    bool chunked = false;
    qsizetype bodyStart = 0;
    QByteArray body;
    // At most one outcome is acted on, in the order tooLarge, bad, complete. While none is set,
    // more bytes are needed.
    bool complete = false;
    bool bad = false;
    bool tooLarge = false;
};

// Limits how much may arrive without the blank line that ends the head. It is tested only while
// that line is missing.
constexpr qsizetype toolWireHeadCap = 64 * 1024;

// Reads the chunks from `from`; true once the last (empty) chunk is read.
bool toolWireUnchunk(const QByteArray &data, qsizetype from, QByteArray &out, bool &bad)
{
    // Each call starts over from the first chunk, so what an earlier, incomplete pass wrote must
    // go or it would be doubled. A false result with `bad` unset just means that more bytes are
    // needed.
    out.clear();
    qsizetype at = from;
    for (;;) {
        const qsizetype lineEnd = data.indexOf("\r\n", at);
        if (lineEnd < 0)
            return false;
        QByteArray sizeText = data.mid(at, lineEnd - at);
        // A chunk's size line may carry an extension after a semicolon: "1a;x=y" is cut to "1a"
        // and read as hexadecimal, giving 26 bytes.
        const qsizetype ext = sizeText.indexOf(';');
        if (ext >= 0)
            sizeText.truncate(ext);
        bool ok = false;
        const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0) {
            bad = true;
            return false;
        }
        const qsizetype dataStart = lineEnd + 2;
        // The search starts at the size line's own line break, so a last chunk without trailers,
        // "0" followed by two line breaks, is found too.
        if (size == 0) // the last chunk, then (trailers and) an empty line
            return data.indexOf("\r\n\r\n", lineEnd) >= 0;
        if (data.size() < dataStart + size + 2)
            return false;
        out.append(data.constData() + dataStart, size);
        // Steps over the data and its line break. For "5", break, "hello", break, the data starts
        // at 3 and the next size line at 3 + 5 + 2 = 10.
        at = dataStart + size + 2;
    }
}

// Called after each addition to the buffer. The head is parsed once, then each call only asks
// whether the body is whole. A reply with neither length nor chunks never completes here; the
// socket's disconnect handler finishes it.
void toolWireTake(ToolWireReply &r, qint64 cap)
{
    if (!r.headed) {
        const qsizetype end = r.buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (r.buffer.size() > toolWireHeadCap)
                r.bad = true;
            return;
        }
        // Splitting at the line feed leaves a carriage return on the lines, which trimmed()
        // removes. "HTTP/1.1 200 OK" then splits into three parts, the second being the status;
        // `ok` stays false for any other protocol name.
        const QList<QByteArray> lines = r.buffer.left(end).split('\n');
        const QList<QByteArray> statusLine = lines.front().trimmed().split(' ');
        bool ok = false;
        if (statusLine.size() >= 2 && statusLine[0].startsWith("HTTP/1."))
            r.status = statusLine[1].toInt(&ok);
        if (!ok) {
            r.bad = true;
            return;
        }
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                const qint64 n = value.toLongLong(&ok);
                // A repeated length is accepted only when it agrees with the first, as otherwise
                // the end of the body would be ambiguous.
                if (!ok || n < 0 || (r.length && *r.length != n)) {
                    r.bad = true;
                    return;
                }
                r.length = n;
            } else if (name == "transfer-encoding") {
                r.chunked = value.toLower().contains("chunked");
            } else if (name == "content-type") {
                r.contentType = QString::fromLatin1(value);
            }
        }
        // Set only after all header lines were accepted. The body begins 4 bytes on, past the two
        // line breaks that end the head.
        r.headed = true;
        r.bodyStart = end + 4;
        // A stated length does not count when the body is chunked, so it is not held against the
        // cap then.
        if (r.length && !r.chunked && *r.length > cap) {
            r.tooLarge = true;
            return;
        }
    }
    // Counts raw bytes, which for a chunked body include the size lines; hence the allowance of an
    // eighth plus 1024. With a cap of 8000 the buffer may hold 8000 + 1000 + 1024 = 10024 bytes,
    // and the unpacked body is still held to 8000 below.
    const qint64 received = r.buffer.size() - r.bodyStart;
    if (received > cap + (r.chunked ? cap / 8 + 1024 : 0)) {
        r.tooLarge = true;
        return;
    }
    if (r.chunked) {
        r.complete = toolWireUnchunk(r.buffer, r.bodyStart, r.body, r.bad);
        if (r.body.size() > cap)
            r.tooLarge = true;
    } else if (r.length && received >= *r.length) {
        // Bytes past the stated length are no part of this reply, and the
        // connection is closed after it.
        r.body = r.buffer.mid(r.bodyStart, *r.length);
        r.complete = true;
    }
}

} // namespace

// Connects first, asks who owns the other end, and writes the request only if that is the current
// user. The handlers record how the exchange ended in the shared state, and the coroutine sleeps
// on one timer that is either the deadline or the signal that the end is known.
QCoro::Task<AggregationToolService::Reply> AggregationToolService::sendChecked(QByteArray verb, QString path,
                                                                               QByteArray body)
{
    Reply out;
    const quint16 port = _options.port;
    // Let go of on the loop: the exchange ends inside a signal of a timer
    // the socket owns.
    std::unique_ptr<QTcpSocket, void (*)(QTcpSocket *)> socket(new QTcpSocket, [](QTcpSocket *t) {
        // Disconnected first, so that abort() cannot call the handlers while the socket is being
        // let go.
        t->disconnect();
        t->abort();
        t->deleteLater();
    });
    // Straight to the loopback address: a proxy would see the secret.
    socket->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    socket->setReadBufferSize(256 * 1024);

    enum class End { Pending, Answered, NotOurs, Refused, Cut, TooLarge, Bad, TimedOut };
    struct State {
        End end = End::Pending;
        bool connected = false;
        ToolWireReply reply;
    };
    auto state = std::make_shared<State>();
    // The deadline, which the end of the exchange, one way or another,
    // brings forward to the next turn of the loop.
    auto *finish = new QTimer(socket.get());
    finish->setSingleShot(true);
    QTcpSocket *s = socket.get();
    // The first outcome wins. It is recorded before abort(), because abort() can raise the
    // disconnected signal, whose handler calls this again and must find the state already settled.
    auto end = [state, finish, s](End how) {
        if (state->end != End::Pending)
            return;
        state->end = how;
        s->abort();
        finish->start(0);
    };

    // "Connection: close" makes the end of the connection a valid end of the body for a reply
    // without a length. The Content-Length counts the bytes of the encoded body, not its
    // characters.
    QByteArray request = verb + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                         + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
                         + QByteArray::number(body.size())
                         + "\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n";
    // Shared by pointer so that the handler can blank the very buffer it sends; its by-value
    // captures are constant.
    auto pending = std::make_shared<QByteArray>(std::move(request));
    pending->append(body);
    body.fill(' ');
    const auto options = _options;
    QObject::connect(s, &QTcpSocket::connected, s, [s, state, pending, options, end] {
        // Lets a later error be told apart: before this point it means that nothing accepted the
        // connection, after it that the answer broke off.
        state->connected = true;
        // Who took this connection: only then does the secret go out on it.
        const std::optional<uint> owner = options.connectionOwner(options.port, s->localPort());
        // An owner that cannot be determined is treated like another user's, and the request is
        // blanked unsent.
        if (!owner || *owner != options.currentUid()) {
            pending->fill(' ');
            end(End::NotOurs);
            return;
        }
        s->write(*pending);
        pending->fill(' ');
    });
    const qint64 cap = _options.replyCap;
    QObject::connect(s, &QTcpSocket::readyRead, s, [s, state, cap, end] {
        if (state->end != End::Pending)
            return;
        // Gathers the whole reply in one buffer, as toolWireTake looks at it from the start of the
        // body each time.
        state->reply.buffer.append(s->readAll());
        toolWireTake(state->reply, cap);
        if (state->reply.tooLarge)
            end(End::TooLarge);
        else if (state->reply.bad)
            end(End::Bad);
        else if (state->reply.complete)
            end(End::Answered);
    });
    QObject::connect(s, &QTcpSocket::disconnected, s, [state, end] {
        ToolWireReply &r = state->reply;
        // A reply without length or chunks ends with the connection.
        if (r.headed && !r.length && !r.chunked) {
            r.body = r.buffer.mid(r.bodyStart);
            r.complete = true;
            end(End::Answered);
            return;
        }
        end(End::Cut);
    });
    QObject::connect(s, &QTcpSocket::errorOccurred, s, [state, end](QAbstractSocket::SocketError error) {
        // A close by the tool is told by the disconnect that follows.
        if (error == QAbstractSocket::RemoteHostClosedError)
            return;
        end(state->connected ? End::Cut : End::Refused);
    });
    // Started before connecting: an end reported during connectToHost() restarts the timer at
    // zero, and starting the deadline after that would undo it.
    finish->start(_options.timeout);
    s->connectToHost(QHostAddress(QHostAddress::LocalHost), port);

    co_await finish;

    // A deadline that ran out has left the state Pending, which the switch reports as no answer in
    // time.
    ToolWireReply &r = state->reply;
    switch (state->end) {
    case End::NotOurs:
        out.failure = notOursText();
        co_return out;
    case End::Refused:
        out.failure = notRunningText();
        co_return out;
    case End::TooLarge:
        out.failure = QCoreApplication::translate("AggregationToolService", "The Content Aggregation Tool sent an answer that is too large.");
        co_return out;
    case End::TimedOut:
    case End::Pending:
        out.failure = QCoreApplication::translate("AggregationToolService", "The Content Aggregation Tool did not answer in time.");
        co_return out;
    case End::Bad:
        out.failure = toolUnreadable();
        co_return out;
    case End::Cut:
        // A refusal whose body broke off is still a refusal: the status is known, so it is
        // reported below instead of a cut-off answer.
        if (r.headed && r.status != 200)
            break;
        out.failure = QCoreApplication::translate("AggregationToolService", "The Content Aggregation Tool's answer was cut short.");
        co_return out;
    case End::Answered:
        break;
    }
    out.status = r.status;
    if (out.status != 200) {
        out.failure = QCoreApplication::translate("AggregationToolService", "The Content Aggregation Tool refused the request (status %1).").arg(out.status);
        co_return out;
    }
    out.body = std::move(r.body);
    out.contentType = r.contentType;
    co_return out;
}

// A successful result holds true and nothing else; a tool that is absent or refuses is told by the
// failure text, never by a value of false.
QCoro::Task<ToolResult<bool>> AggregationToolService::isServerRunning()
{
    const Reply reply = co_await send("GET", QStringLiteral("/api/ping"), std::nullopt);
    if (!reply.failure.isEmpty())
        co_return toolFailed<bool>(reply.failure);
    co_return toolSucceeded(true);
}

// Takes the answer as plain text, not JSON. An empty text is passed on as a success, and
// isCompatible() then turns it down.
QCoro::Task<ToolResult<QString>> AggregationToolService::getServerVersion()
{
    const Reply reply = co_await send("GET", QStringLiteral("/api/version"), std::nullopt);
    if (!reply.failure.isEmpty())
        co_return toolFailed<QString>(reply.failure);
    // Used for the version test only; a long text is no version.
    const QString text = toolDecodeText(reply.body, reply.contentType).trimmed();
    if (text.size() > 64)
        co_return toolFailed<QString>(toolUnreadable());
    co_return toolSucceeded(text);
}

// Fails only when the version could not be fetched; a version that does not fit is a success with
// the value false.
QCoro::Task<ToolResult<bool>> AggregationToolService::isServerVersionCompatible(QString programVersion)
{
    const ToolResult<QString> version = co_await getServerVersion();
    if (!version)
        co_return toolFailed<bool>(version.failure);
    co_return toolSucceeded(isCompatible(programVersion, *version.value));
}

// Returns the job as the tool reports it after saving, which callers should use in place of the
// one they sent. An answer for another user id is treated as unreadable.
QCoro::Task<ToolResult<SyncConfig>> AggregationToolService::saveConfig(SyncConfig config)
{
    Reply reply = co_await sendJob("POST", QStringLiteral("/api/config"), config);
    if (!reply.failure.isEmpty())
        co_return toolFailed<SyncConfig>(reply.failure);
    QByteArray bytes = toolJsonBytes(std::move(reply.body), reply.contentType);
    std::optional<SyncConfig> stored = co_await toolReadJson<SyncConfig>(std::move(bytes), &SyncConfig::fromJson);
    if (!stored || stored->userid != config.userid)
        co_return toolFailed<SyncConfig>(toolUnreadable());
    co_return toolSucceeded(std::move(*stored));
}

// The job travels in the body of the DELETE request. The answer's body is not looked at: status
// 200 is enough.
QCoro::Task<ToolResult<bool>> AggregationToolService::deleteConfig(SyncConfig config)
{
    const Reply reply = co_await sendJob("DELETE", QStringLiteral("/api/config"), config);
    if (!reply.failure.isEmpty())
        co_return toolFailed<bool>(reply.failure);
    co_return toolSucceeded(true);
}

QCoro::Task<ToolResult<std::vector<SyncConfig>>> AggregationToolService::getConfigs(QString userId)
{
    using Jobs = std::vector<SyncConfig>;
    // Encoded so that an id stays one part of the path: "a/b" becomes "a%2Fb" and cannot name a
    // different resource.
    const QString path = QStringLiteral("/api/config/") + QString::fromLatin1(QUrl::toPercentEncoding(userId));
    Reply reply = co_await send("GET", path, std::nullopt);
    if (!reply.failure.isEmpty())
        co_return toolFailed<Jobs>(reply.failure);
    QByteArray bytes = toolJsonBytes(std::move(reply.body), reply.contentType);
    // Holds its own copy of the user id, since it may run on a worker.
    auto read = [userId](const Json &json) -> std::optional<Jobs> {
        std::optional<Jobs> jobs = SyncConfig::listFromJson(json);
        if (!jobs)
            return std::nullopt;
        // Another user's jobs are not the user's to see or change.
        std::erase_if(*jobs, [&userId](const SyncConfig &job) { return job.userid != userId; });
        // Every answer and every tap is matched to its job by id: a second
        // job under an id already listed would take the first one's answers
        // (and its taps the first one's folders), so only the first is kept.
        QSet<qint64> seen;
        seen.reserve(qsizetype(jobs->size()));
        // Goes through the jobs in order and keeps those without an id, as there is nothing to
        // match them by: ids 5, none, 5, 7 become 5, none, 7.
        std::erase_if(*jobs, [&seen](const SyncConfig &job) {
            if (!job.id)
                return false;
            if (seen.contains(*job.id))
                return true;
            seen.insert(*job.id);
            return false;
        });
        return jobs;
    };
    std::optional<Jobs> jobs = co_await toolReadJson<Jobs>(std::move(bytes), std::move(read));
    if (!jobs)
        co_return toolFailed<Jobs>(toolUnreadable());
    co_return toolSucceeded(std::move(*jobs));
}

// Success says that the tool answered the request with status 200; the body is not read, so
// nothing is known here about how the run goes.
QCoro::Task<ToolResult<bool>> AggregationToolService::runConfig(SyncConfig config)
{
    const Reply reply = co_await sendJob("POST", QStringLiteral("/api/runConfig"), config);
    if (!reply.failure.isEmpty())
        co_return toolFailed<bool>(reply.failure);
    co_return toolSucceeded(true);
}

QCoro::Task<ToolResult<SyncLogResponse>> AggregationToolService::getLogs(SyncLogRequest request)
{
    const QByteArray body = toolBodyOf(request.toJson());
    Reply reply = co_await send("POST", QStringLiteral("/api/logs"), body);
    ToolResult<SyncLogResponse> out;
    if (!reply.failure.isEmpty()) {
        out.failure = reply.failure;
        co_return out;
    }
    QByteArray bytes = toolJsonBytes(std::move(reply.body), reply.contentType);
    std::optional<SyncLogResponse> page =
        co_await toolReadJson<SyncLogResponse>(std::move(bytes), &SyncLogResponse::fromJson);
    if (!page) {
        out.failure = toolUnreadable();
        co_return out;
    }
    // Lines of another user are not shown.
    std::erase_if(page->logs, [&request](const SyncLog &line) { return line.targetUserID != request.userId; });
    // Only the lines were filtered; the rest of the page is as the tool sent it.
    out.value = std::move(*page);
    co_return out;
}

// Asks who listens on the port at this moment, before any connection exists. It is an early test
// for signIn(); sendChecked() still asks about the actual connection.
bool AggregationToolService::listenerIsOurs() const
{
    const QList<uint> owners = _options.listenerOwners(_options.port);
    return LoopbackOwner::ownedBy(owners, _options.currentUid());
}

// Hands the tool the user's password along with the job. The order matters: the job must belong to
// the signed-in user and the listener must be ours before the password is read, and the user is
// checked again after the waits.
QCoro::Task<ToolResult<SyncConfig>> AggregationToolService::signIn(SyncConfig config)
{
    const std::optional<UserBean> user = RecordContext::signedInUser();
    if (!user || !user->userId || *user->userId != config.userid)
        co_return toolFailed<SyncConfig>(QCoreApplication::translate("AggregationToolService", "The job does not belong to the signed-in user."));
    if (!listenerIsOurs())
        co_return toolFailed<SyncConfig>(notOursText());
    const QString userId = *user->userId;
    const QString serverUrl = co_await ApiService::getServerUrl();
    CoordinatorLoginRequest login;
    login.user.userId = userId;
    login.user.url = serverUrl;
    login.user.userName = user->userName;
    login.user.language = user->language;
    login.user.platform = user->platform();
    login.user.deviceId = RecordContext::deviceId();
    login.config = config;
    QString password = co_await SQLIteService::getInstance().getPassword(userId);
    // The reads above take a moment: a user who signed out meanwhile, or
    // was replaced by another, has left, and their password stays here.
    const std::optional<UserBean> still = RecordContext::signedInUser();
    if (!still || still->userId != user->userId) {
        password.fill(QLatin1Char(' '));
        co_return toolFailed<SyncConfig>(QCoreApplication::translate("AggregationToolService", "The job does not belong to the signed-in user."));
    }
    login.user.password = password;
    QByteArray body = toolBodyOf(login.toJson());
    password.fill(QLatin1Char(' '));
    login.user.password.reset();
    // Calls sendChecked() directly, because sendJob() decides by the job's tokens and a job
    // without any would take the unchecked way, although this body holds the password.
    Reply reply = co_await sendChecked("POST", QStringLiteral("/api/login"), std::move(body));
    if (!reply.failure.isEmpty())
        co_return toolFailed<SyncConfig>(reply.failure);
    QByteArray bytes = toolJsonBytes(std::move(reply.body), reply.contentType);
    std::optional<SyncConfig> job = co_await toolReadJson<SyncConfig>(std::move(bytes), &SyncConfig::fromJson);
    // The answer must be for the same user and the same target book, or another job's sign-in
    // would be taken for this one.
    if (!job || job->userid != userId || job->targetBookUUID != config.targetBookUUID)
        co_return toolFailed<SyncConfig>(toolUnreadable());
    co_return toolSucceeded(std::move(*job));
}

// Needs equal major versions first, then any one of the accepting rules. Program 1.0.0 with tool
// 1.0.1900.0 passes by 1900 >= 1876; program 2.0.0 with tool 1.0.1876.0 fails on the major version
// although that tool is accepted by name.
bool AggregationToolService::isCompatible(const QString &programVersion, const QString &toolVersion)
{
    if (toolVersion.isEmpty())
        return false;
    const QStringList program = programVersion.split(QLatin1Char('.'));
    const QStringList tool = toolVersion.split(QLatin1Char('.'));
    bool programMajorOk = false;
    bool toolMajorOk = false;
    bool buildOk = true;
    const int programMajor = program.front().toInt(&programMajorOk);
    const int toolMajor = tool.front().toInt(&toolMajorOk);
    // A version with fewer than three parts counts as build 0, so "1.0" can pass only by equalling
    // the program's version. A third part that is no number, as in "1.0.x", refuses the tool
    // outright.
    const int build = tool.size() >= 3 ? tool[2].toInt(&buildOk) : 0;
    if (!programMajorOk || !toolMajorOk || !buildOk || programMajor != toolMajor)
        return false;
    return programVersion == toolVersion
           || (programVersion == QLatin1String("1.0.0") && toolVersion == QLatin1String("1.0.0.0"))
           || toolAcceptedByName.contains(toolVersion) || build >= toolLeastBuild;
}
