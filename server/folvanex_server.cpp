#include "server/folvanex_server.h"
#include "server/random_bytes.h"
#include "server/repository_listing.h"
#include "server/json_text.h"

#include "base/log.h"
#include "net/content_decoding.h"
#include "server/server_time.h"
#include "server/server_store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThreadPool>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>


// ---------------------------------------------------------------- records

QByteArray FolvanexServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value.isNull() ? QByteArray("") : value;
    return {};
}

bool FolvanexServer::Request::hasHeader(const QByteArray &name) const { return !header(name).isNull(); }

Json FolvanexServer::Request::json() const
{
    // Bodies come from anyone: read with the depth limit of outside JSON, so
    // a body nested thousands of levels deep is refused, not recursed into.
    return JsonText::tryParse(body).value_or(Json());
}

FolvanexServer::Reply FolvanexServer::Reply::json(const Json &value, int status)
{
    Reply reply;
    reply.status = status;
    reply.body = QByteArray::fromStdString(value.dump());
    return reply;
}

FolvanexServer::Reply FolvanexServer::Reply::envelope(int code, const QString &message, const Json &response)
{
    Json body = Json::object();
    body["code"] = code;
    body["date"] = toStd(now());
    body["message"] = toStd(message);
    body["response"] = response;
    return json(body);
}

FolvanexServer::Reply FolvanexServer::Reply::ok(const Json &response) { return envelope(200, QStringLiteral("success"), response); }

// ---------------------------------------------------------------- life

FolvanexServer::FolvanexServer(QObject *parent) : QObject(parent), _liveness(std::make_shared<Liveness>())
{
    _liveness->server = this;
    _previewPool.setMaxThreadCount(qMax(1, _limits.previewDrawings));
    registerBuiltIns();
    _ownRepo.onChanged = [this](const QString &uuid) { persistItem(uuid); };
    linkHeldCodes();
}

FolvanexServer::~FolvanexServer()
{
    // The ports' threads stop before anything they post to goes.
    _api.reset();
    _storage.reset();
    // Work still on the pool finds no server; what it already queued here
    // goes with this object's pending events.
    std::lock_guard lock(_liveness->mutex);
    _liveness->server = nullptr;
}

bool FolvanexServer::listenBoth()
{
    HttpPort::Host host;
    host.home = this;
    host.head = [this](const HttpPort::ExchangePtr &exchange) { judgeHead(exchange); };
    host.request = [this](const HttpPort::ExchangePtr &exchange) { serveExchange(exchange); };
    host.refusal = [](int status, const QString &message) {
        Reply reply = Reply::envelope(status, message, nullptr);
        HttpPort::Answer answer;
        answer.status = status;
        answer.headers = {{"Content-Type", reply.contentType}};
        answer.body = reply.body;
        return answer;
    };
    HttpPort::Settings settings;
    {
        std::lock_guard lock(_mutex);
        settings.connections = unsigned(qMax(1, _limits.connections));
        settings.connectionsPerAddress = unsigned(qMax(1, _limits.connectionsPerAddress));
        settings.connectionsPerAccount = unsigned(qMax(0, _limits.connectionsPerAccount));
        settings.idleTimeout = _limits.idleTimeout;
        settings.headTimeout = _limits.headTimeout;
        settings.bodyTimeout = _limits.bodyTimeout;
        settings.bodyRate = qMax<qint64>(1, _limits.bodyRate);
        // One share of memory for both ports.
        settings.heldBodies = std::make_shared<HttpPort::HeldBodies>();
        settings.heldBodies->limit = _limits.heldBodyBytes;
        settings.heldBodies->perHolder = _limits.heldBodyBytesPerAccount;
    }
    if (_tls) {
        settings.certificate = _certificate.toPem();
        settings.key = _key.toPem();
    }
    _api = std::make_unique<HttpPort>(host, settings);
    _storage = std::make_unique<HttpPort>(host, settings);
    if (!_api->listen(_apiPort) || !_storage->listen(0)) {
        _api.reset();
        _storage.reset();
        _apiPort = _storagePort = 0;
        return false;
    }
    _apiPort = _api->port();
    _storagePort = _storage->port();
    return true;
}

bool FolvanexServer::start() { return start(0); }

bool FolvanexServer::start(quint16 apiPort)
{
    _apiPort = apiPort;
    return listenBoth();
}

void FolvanexServer::setMaxBodySizes(qint64 api, qint64 storage)
{
    std::lock_guard lock(_mutex);
    _maxApiBody = api;
    _maxStorageBody = storage;
}

void FolvanexServer::setClock(Clock clock)
{
    std::lock_guard lock(_mutex);
    _clock = std::move(clock);
}

QDateTime FolvanexServer::currentTime() const
{
    std::lock_guard lock(_mutex);
    return _clock ? _clock() : QDateTime::currentDateTimeUtc();
}

void FolvanexServer::setLimits(const Limits &limits)
{
    std::lock_guard lock(_mutex);
    _limits = limits;
    _previewPool.setMaxThreadCount(qMax(1, limits.previewDrawings));
    _repo->maxClaims = std::size_t(qMax(0, limits.pendingItemIds));
}

FolvanexServer::Limits FolvanexServer::limits() const
{
    std::lock_guard lock(_mutex);
    return _limits;
}

void FolvanexServer::setMailer(Mailer mailer)
{
    std::lock_guard lock(_mutex);
    _mailer = std::move(mailer);
}

bool FolvanexServer::startTls(const QSslCertificate &certificate, const QSslKey &key)
{
    _certificate = certificate;
    _key = key;
    _tls = true;
    return listenBoth();
}

QString FolvanexServer::baseUrl() const { return originOf(_apiPort); }

QString FolvanexServer::originOf(quint16 port) const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port);
}

QString FolvanexServer::now() { return serverNow(); }

// ---------------------------------------------------------------- state

void FolvanexServer::route(const QString &path, Handler handler)
{
    std::lock_guard lock(_mutex);
    _routes.insert(path, std::move(handler));
    _jsonRoutes.remove(path);
    _methods.remove(path);
}

void FolvanexServer::setReply(const QString &path, const Json &reply)
{
    route(path, [reply](const Request &, const std::optional<QString> &) { return Reply::json(reply); });
}

QString FolvanexServer::addUser(const QString &userName, const QString &password, const QString &firstName, const QString &lastName)
{
    std::lock_guard lock(_mutex);
    User user;
    user.userId = newUserId();
    user.userName = userName;
    user.password = password;
    user.firstName = firstName;
    user.lastName = lastName;
    persistUser(user);
    _users.insert(user.userId, user);
    return user.userId;
}

std::optional<FolvanexServer::User> FolvanexServer::user(const QString &userId) const
{
    std::lock_guard lock(_mutex);
    const auto it = _users.constFind(userId);
    if (it == _users.constEnd())
        return std::nullopt;
    return *it;
}

QString FolvanexServer::newUserId()
{
    // In the real server's UUID form: the client names per-user tables by it.
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(_nextUser++, 12, 10, QLatin1Char('0'));
}

void FolvanexServer::setUserDeleted(const QString &userName, bool deleted)
{
    std::lock_guard lock(_mutex);
    if (User *user = userByName(userName)) {
        user->deleted = deleted;
        persistUser(*user);
        if (deleted)
            endSessions(user->userId);
    }
}

void FolvanexServer::expireSessions()
{
    std::lock_guard lock(_mutex);
    _sessions.clear();
    if (_store)
        _store->clearSessions();
}

QByteArray FolvanexServer::issueCookie(const QString &userId)
{
    std::lock_guard lock(_mutex);
    const QByteArray token = randomHex(24);
    rememberSession(token, userId);
    return cookieName() + '=' + token;
}

int FolvanexServer::sessionCount(const QString &userId) const
{
    std::lock_guard lock(_mutex);
    int count = 0;
    for (const ServerStore::Session &session : _sessions)
        count += session.userId == userId ? 1 : 0;
    return count;
}

Json FolvanexServer::userJson(const User &user) const
{
    Json json = Json::object();
    json["userId"] = toStd(user.userId);
    json["userName"] = toStd(user.userName);
    json["firstName"] = toStd(user.firstName);
    json["lastName"] = toStd(user.lastName);
    json["orgId"] = toStd(user.orgId);
    json["orgName"] = toStd(user.orgName);
    json["language"] = "en";
    json["verified"] = user.verified;
    json["clientCertificateEnabled"] = false;
    json["pwNeedsChanged"] = user.pwNeedsChanged;
    json["groups"] = Json::array();
    json["accessCodes"] = textArray(user.accessCodes);
    json["excludedDefaultBooks"] = textArray(user.excludedDefaultBooks);
    if (user.profileImage)
        json["profileImage"] = toStd(*user.profileImage);
    json["property"] = user.property;
    return json;
}

QString FolvanexServer::storageKey(const QString &filePath, const QString &fileName)
{
    QString path = filePath;
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.isEmpty() ? fileName : path + QLatin1Char('/') + fileName;
}

QString FolvanexServer::presign(const QString &key, const QByteArray &method, const QString &userId)
{
    std::lock_guard lock(_mutex);
    // Signatures that have run out are dropped as new ones are made.
    const QDateTime now = currentTime();
    _signatures.removeIf([&](const auto &entry) { return entry.value().expires <= now; });
    const QByteArray token = randomHex(24);
    _signatures.insert(QString::fromLatin1(token),
                       Signature{key, method, userId, now.addSecs(_limits.signedUrlLifetime.count())});
    // Storage is on its own port: another origin than the API.
    return originOf(_storagePort)
        + QStringLiteral("/storage/%1?X-Signature=%2")
              .arg(QString::fromLatin1(QUrl::toPercentEncoding(key)), QString::fromLatin1(token));
}

int FolvanexServer::heldSignatures(const QString &userId)
{
    const QDateTime now = currentTime();
    _signatures.removeIf([&](const auto &entry) { return entry.value().expires <= now; });
    int held = 0;
    for (const Signature &signature : std::as_const(_signatures))
        held += signature.userId == userId ? 1 : 0;
    return held;
}

std::optional<FolvanexServer::Reply> FolvanexServer::metadataRefusal(const Json &body, const QString &userId) const
{
    if (!body.is_object() || !body.contains("items") || !body["items"].is_array())
        return std::nullopt;
    // The metadata each owner would keep more: an item's new text replaces
    // its old, a new item is the uploader's.
    QHash<QString, qint64> added;
    QSet<QString> replaced;
    for (const Json &entry : body["items"]) {
        if (!entry.is_object() || !entry.contains("metadata") || !entry["metadata"].is_string())
            continue;
        const qint64 bytes = qint64(entry["metadata"].get_ref<const std::string &>().size());
        if (bytes > _limits.metadataBytes)
            return tooLarge(QStringLiteral("Metadata"));
        const QString uuid = jsonText(entry, "uuid");
        const SyncRepository::Item *existing = _repo->item(uuid);
        added[existing ? existing->ownerId : userId] += bytes;
        if (existing)
            replaced.insert(uuid);
    }
    for (auto owner = added.cbegin(); owner != added.cend(); ++owner) {
        qint64 kept = owner.value();
        for (const auto &[uuid, item] : _repo->items())
            if (item.ownerId == owner.key() && !replaced.contains(uuid))
                kept += qint64(item.metadata.size());
        if (kept > _limits.allMetadataBytes)
            return tooLarge(QStringLiteral("All metadata"));
    }
    return std::nullopt;
}

void FolvanexServer::putBlob(const QString &key, const QByteArray &bytes)
{
    std::lock_guard lock(_mutex);
    storeBlob(key, bytes);
}

std::optional<QByteArray> FolvanexServer::blob(const QString &key) const
{
    std::lock_guard lock(_mutex);
    return readBlob(key);
}

void FolvanexServer::addFault(const QString &pathContains, const Fault &fault)
{
    std::lock_guard lock(_mutex);
    _faults.append({pathContains, fault});
}

void FolvanexServer::clearFaults()
{
    std::lock_guard lock(_mutex);
    _faults.clear();
}

void FolvanexServer::setReplyEncoding(const QByteArray &encoding)
{
    std::lock_guard lock(_mutex);
    _replyEncoding = encoding;
}

QStringList FolvanexServer::feedback() const
{
    const std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _feedback;
}

QList<FolvanexServer::Request> FolvanexServer::requests() const
{
    std::lock_guard lock(_mutex);
    return _requests;
}

QList<FolvanexServer::Request> FolvanexServer::requests(const QString &path) const
{
    std::lock_guard lock(_mutex);
    QList<Request> found;
    for (const Request &request : _requests)
        if (request.path == path)
            found.append(request);
    return found;
}

std::optional<FolvanexServer::Request> FolvanexServer::lastRequest(const QString &path) const
{
    const QList<Request> found = requests(path);
    if (found.isEmpty())
        return std::nullopt;
    return found.last();
}

int FolvanexServer::requestCount(const QString &path) const { return int(requests(path).size()); }

void FolvanexServer::clearRequests()
{
    std::lock_guard lock(_mutex);
    _requests.clear();
}

void FolvanexServer::setRecordBodies(bool record)
{
    std::lock_guard lock(_mutex);
    _recordBodies = record;
}

void FolvanexServer::setRecordRequests(bool record)
{
    std::lock_guard lock(_mutex);
    _recordRequests = record;
}

std::optional<QByteArray> FolvanexServer::requestSession(const Request &request) const
{
    const QByteArray cookies = request.header("cookie");
    if (cookies.isNull())
        return std::nullopt;
    for (const QByteArray &part : cookies.split(';')) {
        const QByteArray pair = part.trimmed();
        if (pair.startsWith(cookieName() + '=')) {
            const QByteArray digest = sessionDigest(pair.mid(cookieName().size() + 1));
            if (_sessions.contains(digest))
                return digest;
        }
    }
    return std::nullopt;
}

std::optional<QString> FolvanexServer::sessionUser(const Request &request) const
{
    const std::optional<QByteArray> digest = requestSession(request);
    if (!digest)
        return std::nullopt;
    const ServerStore::Session &session = _sessions[*digest];
    // A session ends with its lifetime, and with its account.
    if (currentTime() >= session.created.addSecs(_limits.sessionLifetime.count()))
        return std::nullopt;
    const auto user = _users.constFind(session.userId);
    if (user == _users.constEnd() || user->deleted)
        return std::nullopt;
    return session.userId;
}

std::optional<FolvanexServer::Fault> FolvanexServer::takeFault(const QString &path)
{
    for (int i = 0; i < _faults.size(); ++i) {
        if (!path.contains(_faults[i].first))
            continue;
        Fault fault = _faults[i].second;
        if (--_faults[i].second.times <= 0)
            _faults.removeAt(i);
        return fault;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- serving

namespace {

// The URL of a request's target, parsed once: whatever decides the request
// (its route, its stored file's key and signature, its body's cap) reads
// this. A target is a path, or a whole http(s) URL (as a proxy is sent it),
// of which the path on is taken as sent; invalid when it is anything else.
QUrl targetUrl(const QString &origin, QByteArray target)
{
    for (const QByteArray &scheme : {QByteArray("http://"), QByteArray("https://")}) {
        if (target.startsWith(scheme)) {
            const qsizetype path = target.indexOf('/', scheme.size());
            target = path < 0 ? QByteArray("/") : target.mid(path);
            break;
        }
    }
    if (!target.startsWith('/'))
        return {};
    return QUrl(origin + QString::fromLatin1(target), QUrl::StrictMode);
}

bool isStorage(const QUrl &url) { return url.path().startsWith(QLatin1String("/storage/")); }

} // namespace

void FolvanexServer::judgeHead(const HttpPort::ExchangePtr &exchange)
{
    exchange->url = targetUrl(originOf(exchange->port), exchange->target);
    std::optional<Reply> refusal;
    QString spoolFolder;
    {
        std::lock_guard lock(_mutex);
        if (!exchange->url.isValid()) {
            refusal = Reply::envelope(400, QStringLiteral("Bad request target"), nullptr);
            refusal->status = 400;
        } else {
            refusal = refusalFromHead(exchange->method, exchange->url, exchange->length);
        }
        // A stored file's body goes to disk as it comes, whichever port it
        // comes through; any other body is held, within the API's cap.
        if (!refusal && isStorage(exchange->url))
            spoolFolder = _store ? _store->spoolFolder() : QDir::tempPath();
        // The account the request acts for, by its signed URL or its
        // session: its connection is kept while room is made for others.
        if (!refusal)
            exchange->holder = holderOf(*exchange);
    }
    if (refusal) {
        HttpPort::Answer answer = answerOf(Request(), *refusal, Fault());
        exchange->answer(std::move(answer));
        return;
    }
    exchange->admit(spoolFolder);
}

QString FolvanexServer::holderOf(const HttpPort::Exchange &exchange) const
{
    if (isStorage(exchange.url)) {
        const auto signature = _signatures.constFind(QUrlQuery(exchange.url).queryItemValue(QStringLiteral("X-Signature")));
        return signature != _signatures.constEnd() ? signature->userId : QString();
    }
    Request request;
    request.headers = exchange.headers;
    return sessionUser(request).value_or(QString());
}

void FolvanexServer::serveExchange(const HttpPort::ExchangePtr &exchange)
{
    Request request;
    request.method = exchange->method;
    request.url = exchange->url;
    request.path = request.url.path();
    request.headers = exchange->headers;
    request.body = std::move(exchange->body);
    request.bodyFile = std::move(exchange->spooled);
    request.peer = exchange->peer;
    serve(request, [exchange](HttpPort::Answer answer) { exchange->answer(std::move(answer)); });
}

void FolvanexServer::serve(const Request &request, const std::function<void(HttpPort::Answer)> &respond)
{
    Fault fault;
    Reply reply;
    {
        std::lock_guard lock(_mutex);
        if (_recordRequests) {
            Request recorded = request;
            if (!_recordBodies)
                recorded.body.clear();
            // The record keeps no upload's file: it goes once stored.
            recorded.bodyFile.reset();
            _requests.append(recorded);
        }
        if (auto found = takeFault(request.path))
            fault = *found;
        if (!fault.drop)
            reply = guardedDispatch(request, fault);
    }
    auto answer = [this, request, fault, respond](Reply reply) {
        HttpPort::Answer answer;
        if (fault.drop) {
            answer.drop = true;
        } else {
            if (fault.body)
                reply = Reply::json(*fault.body, reply.status);
            if (fault.text) {
                reply = Reply::json(Json(nullptr), reply.status);
                reply.body = *fault.text;
            }
            if (fault.notJson) {
                reply.bodyFile.reset();
                reply.status = 200;
                reply.contentType = "text/html";
                reply.body = "<html><body><h1>502 Bad Gateway</h1></body></html>";
            }
            if (fault.status)
                reply.status = fault.status;
            if (fault.whileWaiting)
                fault.whileWaiting();
            answer = answerOf(request, std::move(reply), fault);
        }
        if (fault.delayMs > 0)
            QTimer::singleShot(fault.delayMs, this, [respond, answer] { respond(answer); });
        else
            respond(std::move(answer));
    };
    if (reply.offThread)
        finishOffThread(std::move(reply), request, fault, std::move(answer));
    else
        answer(std::move(reply));
}

namespace {

// The pool slow work goes to: a few at a time, whatever the number of
// requests waiting, so the rest of the machine (and the serving thread)
// keeps its share.
QThreadPool &workerPool()
{
    struct Pool : QThreadPool {
        Pool() { setMaxThreadCount(2); }
    };
    static Pool pool;
    return pool;
}

} // namespace

void FolvanexServer::finishOffThread(Reply reply, const Request &request, const Fault &fault,
                                     std::function<void(Reply)> answer)
{
    QThreadPool &pool = reply.offThreadPool == Reply::Pool::previews ? _previewPool : workerPool();
    pool.start([work = std::move(reply.offThread), liveness = _liveness, request, fault,
                        answer = std::move(answer)]() mutable {
        {
            std::lock_guard lock(liveness->mutex);
            if (!liveness->server)
                return;
        }
        std::function<Reply()> finish;
        try {
            finish = work();
        } catch (...) {
            // Thrown again where the finishing runs, so it is answered as a
            // failing handler is.
            finish = [failure = std::current_exception()]() -> Reply { std::rethrow_exception(failure); };
        }
        // The server cannot go while this holds its liveness; once the
        // finishing is queued, it goes with the server's pending events.
        std::lock_guard lock(liveness->mutex);
        FolvanexServer *const server = liveness->server;
        if (!server)
            return;
        QMetaObject::invokeMethod(
            server,
            [server, finish = std::move(finish), request = std::move(request), fault = std::move(fault),
             answer = std::move(answer)]() mutable {
                Reply next;
                {
                    std::lock_guard lock(server->_mutex);
                    next = server->guardedDispatch(request, fault, finish);
                }
                if (next.offThread)
                    server->finishOffThread(std::move(next), request, fault, std::move(answer));
                else
                    answer(std::move(next));
            },
            Qt::QueuedConnection);
    });
}

FolvanexServer::Reply FolvanexServer::guardedDispatch(const Request &request, const Fault &fault,
                                                      const std::function<Reply()> &handle)
{
    // A request's changes are one transaction, committed before the reply
    // is sent; a handler that fails leaves the state folder as it was.
    const qint64 cap = request.path.startsWith(QLatin1String("/storage/")) ? _maxStorageBody : _maxApiBody;
    if (request.body.size() > cap) {
        Reply reply = Reply::envelope(413, QStringLiteral("Request body too large"), nullptr);
        reply.status = 413;
        return reply;
    }
    try {
        if (_store)
            _store->begin();
        Reply reply = handle ? handle()
            : request.path.startsWith(QLatin1String("/storage/")) ? handleStorage(request, fault.wrongEtag)
                                                                  : dispatch(request);
        if (_store)
            _store->commit(fault.failCommit);
        return reply;
    } catch (const Json::exception &) {
        if (_store)
            _store->rollback();
        Reply reply = Reply::envelope(400, QStringLiteral("Bad request"), nullptr);
        reply.status = 400;
        return reply;
    } catch (const std::exception &e) {
        if (_store)
            _store->rollback();
        Log::consoleWarning(QStringLiteral("folvanex-server: %1 %2 failed: %3")
                                .arg(QString::fromUtf8(request.method), request.path, QString::fromUtf8(e.what())));
        Reply reply = Reply::envelope(500, QStringLiteral("Server error"), nullptr);
        reply.status = 500;
        return reply;
    }
}

FolvanexServer::Reply FolvanexServer::dispatch(const Request &request)
{
    const auto it = _routes.constFind(request.path);
    if (it == _routes.constEnd()) {
        Reply reply = Reply::envelope(404, QStringLiteral("No such endpoint"), nullptr);
        reply.status = 404;
        return reply;
    }
    // A route answers its own method only: a link followed with the
    // session's cookie (a GET) reaches no route that changes anything.
    if (const auto allowed = _methods.constFind(request.path);
        allowed != _methods.constEnd() && !allowed->contains(request.method)) {
        Reply reply = Reply::envelope(405, QStringLiteral("Method not allowed"), nullptr);
        reply.status = 405;
        QByteArray methods;
        for (const QByteArray &method : *allowed)
            methods += (methods.isEmpty() ? "" : ", ") + method;
        reply.headers.append(qMakePair(QByteArray("Allow"), methods));
        return reply;
    }
    // The built-in endpoints read JSON bodies: anything else is refused
    // before a handler sees it.
    if (_jsonRoutes.contains(request.path) && !request.body.trimmed().isEmpty() && !JsonText::tryParse(request.body)) {
        Reply reply = Reply::envelope(400, QStringLiteral("Malformed JSON"), nullptr);
        reply.status = 400;
        return reply;
    }
    return (*it)(request, sessionUser(request));
}

QString FolvanexServer::storageKeyOf(const QUrl &url)
{
    // Decoded once from the path as sent: a name holding "%" (or "%2F")
    // is the name it was signed as.
    return QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).mid(9).toUtf8());
}

std::optional<FolvanexServer::Reply> FolvanexServer::storageRefusal(const QByteArray &method, const QUrl &url) const
{
    // A signed URL is good for its one method on its one key, until it runs
    // out or its account goes.
    const auto signature = _signatures.constFind(QUrlQuery(url).queryItemValue(QStringLiteral("X-Signature")));
    bool valid = signature != _signatures.constEnd() && signature->key == storageKeyOf(url)
        && signature->method == method && currentTime() < signature->expires;
    if (valid && !signature->userId.isEmpty()) {
        const auto user = _users.constFind(signature->userId);
        valid = user != _users.constEnd() && !user->deleted;
        // And only while its account may still read (or edit) the item the
        // key lies under: access lost since the URL was made ends it too.
        if (valid) {
            const std::optional<QString> uuid = SyncRepository::itemOfKey(signature->key);
            const int needed = method == "PUT" ? SyncRepository::kEdit : SyncRepository::kRead;
            if (!uuid)
                valid = false;
            else if (const SyncRepository::Item *item = _repo->item(*uuid))
                valid = (_repo->permissionOf(*item, signature->userId) & needed) != 0;
            else
                valid = _repo->claimedBy(*uuid, signature->userId);
        }
    }
    if (valid)
        return std::nullopt;
    Reply reply;
    reply.status = 403;
    reply.contentType = "application/xml";
    reply.body = "<Error><Code>SignatureDoesNotMatch</Code></Error>";
    return reply;
}

std::optional<FolvanexServer::Reply> FolvanexServer::refusalFromHead(const QByteArray &method, const QUrl &url, qint64 length)
{
    const bool storage = isStorage(url);
    if (length > (storage ? _maxStorageBody : _maxApiBody)) {
        Reply reply = Reply::envelope(413, QStringLiteral("Request body too large"), nullptr);
        reply.status = 413;
        return reply;
    }
    // A storage request is signed in its head: an unsigned upload, or one
    // past its account's quota, is refused before a byte of its body is
    // taken in.
    if (storage) {
        if (std::optional<Reply> refusal = storageRefusal(method, url))
            return refusal;
        return storageQuotaRefusal(method, url, length);
    }
    return std::nullopt;
}

FolvanexServer::Reply FolvanexServer::handleStorage(const Request &request, bool wrongEtag)
{
    // Checked again here: the signature may have ended while the body came.
    if (std::optional<Reply> refusal = storageRefusal(request.method, request.url))
        return *refusal;
    // And the quota with what came: others may have stored meanwhile.
    const qint64 size = request.bodyFile ? request.bodyFile->size : request.body.size();
    if (std::optional<Reply> refusal = storageQuotaRefusal(request.method, request.url, size))
        return *refusal;
    const QString key = storageKeyOf(request.url);
    Reply reply;
    reply.contentType = "application/octet-stream";
    if (request.method == "PUT") {
        // Stores whatever arrived and answers its digest: the client checks it.
        QByteArray md5;
        if (request.bodyFile) {
            // On disk before the request is answered, as everything the
            // server keeps is.
            if (!request.bodyFile->sync())
                throw std::runtime_error("cannot write an upload to disk");
            md5 = request.bodyFile->md5;
            storeBlobFile(key, *request.bodyFile);
        } else {
            md5 = QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toHex();
            storeBlob(key, request.body);
        }
        if (wrongEtag)
            md5 = QCryptographicHash::hash(md5 + "x", QCryptographicHash::Md5).toHex();
        reply.headers.append(qMakePair(QByteArray("ETag"), QByteArray('"' + md5 + '"')));
        return reply;
    }
    // A kept file is sent from disk as the connection takes it; it was
    // opened here, so a later upload replacing it changes nothing sent.
    if (_store) {
        reply.bodyFile = _store->openBlob(key);
        if (reply.bodyFile)
            return reply;
    } else if (const auto blob = readBlob(key)) {
        reply.body = *blob;
        return reply;
    }
    reply.status = 404;
    reply.contentType = "application/xml";
    reply.body = "<Error><Code>NoSuchKey</Code></Error>";
    return reply;
}

HttpPort::Answer FolvanexServer::answerOf(const Request &request, Reply reply, const Fault &fault)
{
    QByteArray encoding = fault.encoding;
    if (encoding.isEmpty()) {
        std::lock_guard lock(_mutex);
        if (!isStorage(request.url))
            encoding = _replyEncoding;
    }
    const bool encoded = !encoding.isEmpty() && request.header("accept-encoding").contains(encoding);
    // A reply a fault encodes is made whole in memory first (only tests ask
    // for that); any other stored file goes from disk.
    if (reply.bodyFile && encoded) {
        reply.body = reply.bodyFile->readAll();
        reply.bodyFile.reset();
    }
    if (encoded) {
        if (encoding == "gzip")
            reply.body = ContentDecoding::gzip(reply.body);
        else if (encoding == "deflate")
            reply.body = ContentDecoding::deflate(reply.body);
        else if (encoding == "br")
            reply.body = brotliStored(reply.body);
        reply.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray(encoding)));
    }
    HttpPort::Answer answer;
    answer.status = reply.status;
    answer.headers = {{"Content-Type", reply.contentType}};
    answer.headers += reply.headers;
    answer.body = std::move(reply.body);
    answer.file = std::move(reply.bodyFile);
    using Cut = HttpPort::Answer::Cut;
    answer.cut = fault.truncate ? Cut::half : fault.stall ? Cut::stall : fault.noLength ? Cut::noLength : Cut::none;
    return answer;
}

// ---------------------------------------------------------------- endpoints

FolvanexServer::Handler FolvanexServer::signedIn(UserHandler handler, Serves serves)
{
    return [this, handler, serves](const Request &request, const std::optional<QString> &userId) {
        // A missing, stale or ended session gets "Not logged in": the
        // program signs in again silently and repeats the request.
        if (!userId || !_users.contains(*userId))
            return Reply::envelope(401, QStringLiteral("Not logged in"), nullptr);
        if (serves == Serves::readyAccounts)
            if (std::optional<Reply> refusal = setUpRefusal(_users[*userId]))
                return *refusal;
        return handler(request, *userId);
    };
}

std::optional<FolvanexServer::Reply> FolvanexServer::setUpRefusal(const User &user)
{
    // An account that must still verify or change its password does that
    // and nothing else.
    if (!user.verified)
        return Reply::envelope(403, QStringLiteral("Account not verified"), nullptr);
    if (user.pwNeedsChanged)
        return Reply::envelope(403, QStringLiteral("Password must be changed"), nullptr);
    return std::nullopt;
}

void FolvanexServer::registerBuiltIns()
{
    auto authed = [this](UserHandler handler) { return signedIn(std::move(handler)); };
    // The outside feedback endpoint, for the demo: a form's text is kept
    // (the last hundred, each of at most 16 KB) and acknowledged.
    _routes.insert(QStringLiteral("/tapi/feedback"), [this](const Request &request, const std::optional<QString> &) {
        constexpr qsizetype maxFeedbackBytes = 16 * 1024;
        constexpr qsizetype keptFeedback = 100;
        if (request.method != "POST")
            return Reply::json(Json{{"statusCode", 405}, {"body", "POST only"}});
        if (request.body.size() > maxFeedbackBytes) {
            Reply reply = Reply::json(Json{{"statusCode", 413}, {"body", "too large"}});
            reply.status = 413;
            return reply;
        }
        // The form's text when the body is the client's JSON, else the body
        // as it came.
        const Json body = request.json();
        const QString text = body.is_object() && body.contains("body") && body["body"].is_string()
            ? QString::fromStdString(body["body"].get<std::string>())
            : QString::fromUtf8(request.body);
        {
            const std::lock_guard<std::recursive_mutex> lock(_mutex);
            _feedback << text;
            while (_feedback.size() > keptFeedback)
                _feedback.removeFirst();
        }
        return Reply::json(Json{{"statusCode", 200}, {"body", "ok"}});
    });

    // ---- account ----
    _routes.insert(QStringLiteral("/api/getOrganization"), authed([this](const Request &, const QString &userId) {
        const User user = _users.value(userId);
        return Reply::ok(Json::array({Json{{"type", "business"}, {"orgName", toStd(user.orgName)}, {"orgId", toStd(user.orgId)}}}));
    }));
    _routes.insert(QStringLiteral("/api/modifyProperty"), authed([this](const Request &request, const QString &userId) {
        const Json body = request.json();
        if (!body.is_object() || !body.contains("property") || !body["property"].is_object())
            return Reply::envelope(400, QStringLiteral("Bad request"), nullptr);
        User &user = _users[userId];
        const Json &changes = body["property"];
        // Each property and all of them are bounded by the JSON text they
        // keep (name and value); the wallpaper, kept by its own route, aside.
        auto bytesOf = [](const std::string &key, const Json &value) { return qint64(key.size() + value.dump().size()); };
        qint64 all = 0;
        for (const auto &[key, value] : changes.items()) {
            const qint64 bytes = bytesOf(key, value);
            if (bytes > _limits.propertyBytes)
                return tooLarge(QStringLiteral("Property"));
            all += key == "wallpaper" ? 0 : bytes;
        }
        for (const auto &[key, value] : user.property.items())
            if (key != "wallpaper" && !changes.contains(key))
                all += bytesOf(key, value);
        if (all > _limits.allPropertyBytes)
            return tooLarge(QStringLiteral("Properties"));
        for (const auto &[key, value] : changes.items())
            user.property[key] = value;
        persistUser(user);
        return Reply::ok();
    }));
    _routes.insert(QStringLiteral("/api/uploadWallpaper"), authed([this](const Request &request, const QString &userId) {
        const Json body = request.json();
        const Json image = body.is_object() ? body.value("image", Json(nullptr)) : Json(nullptr);
        if (!image.is_null() && !image.is_string())
            return Reply::envelope(400, QStringLiteral("Bad request"), nullptr);
        User &user = _users[userId];
        user.property["wallpaper"] = image;
        persistUser(user);
        return Reply::ok();
    }));
    _routes.insert(QStringLiteral("/api/getWallpaper"), authed([this](const Request &, const QString &userId) {
        return Reply::ok(Json::array({Json{{"image", _users.value(userId).property.value("wallpaper", Json(nullptr))}}}));
    }));
    _routes.insert(QStringLiteral("/api/logFolvaneOperation"), authed([](const Request &, const QString &) { return Reply::ok(); }));

    // ---- repository ----
    _routes.insert(QStringLiteral("/api/downloadRepositoryItem"), authed([this](const Request &request, const QString &userId) {
        Reply reply;
        reply.body = _repo->downloadRepositoryItemText(userId, request.json());
        return reply;
    }));
    _routes.insert(QStringLiteral("/api/uploadRepositoryItem"), authed([this](const Request &request, const QString &userId) {
        const Json body = request.json();
        if (std::optional<Reply> refusal = metadataRefusal(body, userId))
            return *refusal;
        // New items count against what the account may own (counted only
        // once the whole repository could hold that many).
        if (body.is_object() && body.contains("items") && body["items"].is_array()) {
            QSet<QString> fresh;
            for (const Json &entry : body["items"])
                if (const QString uuid = jsonText(entry, "uuid"); !uuid.isEmpty() && !_repo->item(uuid))
                    fresh.insert(uuid);
            // Refused when what it owns and the new ones come to more than
            // the limit: when it owns limit - new + 1 already.
            if (!fresh.isEmpty()
                && holdsAtLeast(_repo->items(), _limits.ownedItems - fresh.size() + 1,
                                [&](const auto &entry) { return entry.second.ownerId == userId; }))
                return overHolding(QStringLiteral("items"));
        }
        return Reply::json(_repo->uploadRepositoryItem(userId, body));
    }));
    _routes.insert(QStringLiteral("/api/updateBookCoverImageCache"), authed([](const Request &, const QString &) { return Reply::ok(); }));
    _routes.insert(QStringLiteral("/api/deleteBookCoverImageCache"), authed([](const Request &, const QString &) { return Reply::ok(); }));

    registerAccountRoutes();
    registerStoredFiles();
    registerWorkgroups();
    registerSharing();
    registerResults();
    registerMessages();
    registerDocumentPreview();

    const QList<QString> builtIns = _routes.keys();
    _jsonRoutes = QSet<QString>(builtIns.begin(), builtIns.end());
    _builtInRoutes = _routes;
    // The program's requests: a few GETs, everything else a POST. The reads
    // it GETs also answer a POST (they change nothing); the GETs that do
    // change something (a new code, the session's end, a join request) are
    // what the program sends, as it sends them.
    const QSet<QString> reads{QStringLiteral("/api/getUser"), QStringLiteral("/api/getOrganization"),
                              QStringLiteral("/api/getWallpaper"), QStringLiteral("/api/getSharingCandidateGroups"),
                              QStringLiteral("/api/listAccessCodes")};
    const QSet<QString> gets{QStringLiteral("/api/generateAccessCode"), QStringLiteral("/api/logout"),
                             QStringLiteral("/join/workgroup"), QStringLiteral("/gview")};
    for (const QString &path : builtIns)
        _methods.insert(path, reads.contains(path) ? QList<QByteArray>{"GET", "POST"}
                                : gets.contains(path) ? QList<QByteArray>{"GET"}
                                                      : QList<QByteArray>{"POST"});
}

// ---------------------------------------------------------------- helpers

bool FolvanexServer::makeSelfSignedCertificate(const QString &folder, QSslCertificate *certificate, QSslKey *key)
{
    const QString certPath = QDir(folder).filePath(QStringLiteral("server.crt"));
    const QString keyPath = QDir(folder).filePath(QStringLiteral("server.key"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath});
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return false;
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return false;
    *certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    *key = QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    return !certificate->isNull() && !key->isNull();
}

QByteArray FolvanexServer::brotliStored(const QByteArray &data)
{
    // Bits are written least significant first.
    QByteArray out;
    quint32 bits = 0;
    int count = 0;
    auto put = [&](quint32 value, int n) {
        for (int i = 0; i < n; ++i) {
            bits |= ((value >> i) & 1u) << count;
            if (++count == 8) {
                out.append(char(bits));
                bits = 0;
                count = 0;
            }
        }
    };
    auto align = [&] {
        if (count > 0) {
            out.append(char(bits));
            bits = 0;
            count = 0;
        }
    };
    put(0, 1); // WBITS = 16
    for (qsizetype offset = 0; offset < data.size(); offset += 65536) {
        const qsizetype length = qMin<qsizetype>(65536, data.size() - offset);
        put(0, 1); // ISLAST = 0
        put(0, 2); // MNIBBLES = 4
        put(quint32(length - 1), 16); // MLEN - 1
        put(1, 1); // ISUNCOMPRESSED
        align();
        out.append(data.constData() + offset, length);
    }
    put(1, 1); // ISLAST
    put(1, 1); // ISLASTEMPTY
    align();
    return out;
}

// ---------------------------------------------------------------- thread

ServerThread::ServerThread() { _thread.setObjectName(QStringLiteral("FolvanexServer")); }

ServerThread::~ServerThread()
{
    if (_server)
        QMetaObject::invokeMethod(_server, &QObject::deleteLater);
    // The thread's end deletes what was scheduled for deletion.
    _thread.quit();
    _thread.wait();
}

bool ServerThread::start(const std::function<void(FolvanexServer &)> &setup)
{
    _server = new FolvanexServer();
    if (setup)
        setup(*_server);
    _server->moveToThread(&_thread);
    _thread.start();
    bool ok = false;
    QMetaObject::invokeMethod(_server, [&] { ok = _server->start(); }, Qt::BlockingQueuedConnection);
    return ok;
}

void ServerThread::run(const std::function<void(FolvanexServer &)> &work)
{
    QMetaObject::invokeMethod(_server, [&] { work(*_server); }, Qt::BlockingQueuedConnection);
}
