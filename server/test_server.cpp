/*
 * Runs an HTTP server on the loopback address, with one port for the API and another for stored
 * files, and lets a test steer and inspect it. handleRequest records a request, takes a matching
 * fault, runs the handler and bends the reply as the fault asks before writeReply puts the bytes
 * on the socket. Handlers sit in a table keyed by path, which registerBuiltIns fills and route()
 * overrides; those for signed-in users get the user from a session cookie. They run with _mutex
 * held, the same lock the setters take, so a test thread can change settings while requests are
 * served. ServerThread gives the server an event loop of its own.
 */
#include "server/test_server.h"
#include "server/repository_listing.h"

#include "http/content_decoding.h"
#include "server/body_cap.h"
#include "server/server_store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

namespace {

// The names are compared as text later: handleStorage checks them against the method a URL was
// signed for. Methods outside the list share "OTHER".
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
    }
}

// A fault can set whatever status it likes, so there has to be a phrase for unlisted codes too:
// 418 gets "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// A missing key, a value that is not a string and a json that is not an object, including the
// discarded result of a failed parse, all give a null QString. Handlers can therefore read fields
// without checking the body first.
QString text(const Json &json, const char *key)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}

// 24 random bytes become 48 hex digits, which need no escaping in a cookie or a query. fillRange
// counts in 32-bit words, 24 / 4 = 6, so the size must stay a multiple of 4 or the tail would be
// left uninitialized.
QByteArray randomToken()
{
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes.toHex();
}

} // namespace

// ---------------------------------------------------------------- records

QByteArray TestServer::Request::header(const QByteArray &name) const
{
    // Names compare without regard to case and the first match wins. A header that is present with
    // a null value is returned as empty but not null, because null means absent; hasHeader and
    // sessionUser depend on that difference.
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value.isNull() ? QByteArray("") : value;
    return {};
}

bool TestServer::Request::hasHeader(const QByteArray &name) const { return !header(name).isNull(); }

// Exceptions are turned off here: malformed or empty input gives a discarded value, in which
// text() finds nothing.
Json TestServer::Request::json() const
{
    return Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
}

// dump() throws on a string that is not valid UTF-8; when that happens in a handler,
// guardedDispatch answers it with a 400.
TestServer::Reply TestServer::Reply::json(const Json &value, int status)
{
    Reply reply;
    reply.status = status;
    reply.body = QByteArray::fromStdString(value.dump());
    return reply;
}

// The code goes into the JSON body and leaves the HTTP status alone. A caller that wants an HTTP
// error as well sets reply.status afterwards, as dispatch does for its 404.
TestServer::Reply TestServer::Reply::envelope(int code, const QString &message, const Json &response)
{
    Json body = Json::object();
    body["code"] = code;
    body["date"] = toStd(now());
    body["message"] = toStd(message);
    body["response"] = response;
    return json(body);
}

TestServer::Reply TestServer::Reply::ok(const Json &response) { return envelope(200, QStringLiteral("success"), response); }

// ---------------------------------------------------------------- life

TestServer::TestServer(QObject *parent) : QAbstractHttpServer(parent)
{
    registerBuiltIns();
    _ownRepo.onChanged = [this](const QString &uuid) { persistItem(uuid); };
}

TestServer::~TestServer() = default;

// Opens both ports and keeps their numbers in _apiPort and _storagePort, from which baseUrl and
// presign build URLs. Port 0 lets the system pick a free one, and the storage port is always
// picked that way.
bool TestServer::listenBoth()
{
    // With TLS the base class makes the listeners, so no CappedTcpServer is involved and the body
    // cap is applied by guardedDispatch.
    if (_tls) {
        _apiPort = listen(QHostAddress::LocalHost, _apiPort);
        _storagePort = listen(QHostAddress::LocalHost, 0);
        return _apiPort != 0 && _storagePort != 0;
    }
    // The limits are read when CappedTcpServer asks, not when it is built, so setMaxBodySizes also
    // works on a running server.
    auto cap = [this](const QByteArray &path) {
        std::lock_guard lock(_mutex);
        return path.startsWith("/storage/") ? _maxStorageBody : _maxApiBody;
    };
    for (quint16 *port : {&_apiPort, &_storagePort}) {
        auto *server = new CappedTcpServer(cap, this);
        // Comparing the pointers tells which pass this is: after start(8080) the first pass asks
        // for 8080 and the second for 0.
        if (!server->listen(QHostAddress::LocalHost, port == &_apiPort ? _apiPort : 0)) {
            delete server;
            *port = 0;
            return false;
        }
        *port = server->serverPort();
        bind(server);
    }
    return true;
}

bool TestServer::start() { return start(0); }

bool TestServer::start(quint16 apiPort)
{
    _apiPort = apiPort;
    return listenBoth();
}

void TestServer::setMaxBodySizes(qint64 api, qint64 storage)
{
    std::lock_guard lock(_mutex);
    _maxApiBody = api;
    _maxStorageBody = storage;
}

bool TestServer::startTls(const QSslCertificate &certificate, const QSslKey &key)
{
    // Must come before listenBoth, because the base class decides on listening whether a listener
    // speaks TLS.
    sslSetup(certificate, key);
    _tls = true;
    return listenBoth();
}

QString TestServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(_apiPort);
}

// Pads the milliseconds with three zeros to the width of microseconds: 05.678 seconds end as
// 05.678000Z.
QString TestServer::now() { return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("000Z"); }

// ---------------------------------------------------------------- state

void TestServer::route(const QString &path, Handler handler)
{
    std::lock_guard lock(_mutex);
    _routes.insert(path, std::move(handler));
    // The path loses its JSON check along with its built-in handler, so the new handler also
    // receives bodies that are not JSON.
    _jsonRoutes.remove(path);
}

// The fixed reply ignores the session. A path that needed a sign-in as a built-in endpoint answers
// everyone once it is set here.
void TestServer::setReply(const QString &path, const Json &reply)
{
    route(path, [reply](const Request &, const std::optional<QString> &) { return Reply::json(reply); });
}

// Returns the new id, whose last group is a counter padded to 12 decimal digits: 7 gives
// 00000000-0000-4000-8000-000000000007. Unlike /api/signup, this does not refuse a name that is
// already in use.
QString TestServer::addUser(const QString &userName, const QString &password, const QString &firstName, const QString &lastName)
{
    std::lock_guard lock(_mutex);
    User user;
    // In the real server's UUID form: the client names per-user tables by it.
    user.userId = QStringLiteral("00000000-0000-4000-8000-%1").arg(_nextUser++, 12, 10, QLatin1Char('0'));
    user.userName = userName;
    user.password = password;
    user.firstName = firstName;
    user.lastName = lastName;
    persistUser(user);
    _users.insert(user.userId, user);
    return user.userId;
}

// The result is a copy taken under the lock, so it does not follow later changes to the user.
std::optional<TestServer::User> TestServer::user(const QString &userId) const
{
    std::lock_guard lock(_mutex);
    const auto it = _users.constFind(userId);
    if (it == _users.constEnd())
        return std::nullopt;
    return *it;
}

// Marks every user of this name, and does nothing for an unknown name. The entry itself stays,
// which lets /api/login answer "may be deleted".
void TestServer::setUserDeleted(const QString &userName, bool deleted)
{
    std::lock_guard lock(_mutex);
    for (User &user : _users)
        if (user.userName == userName) {
            user.deleted = deleted;
            persistUser(user);
        }
}

void TestServer::expireSessions()
{
    std::lock_guard lock(_mutex);
    // Clients keep their cookies, but these no longer match a session and signed-in endpoints
    // answer "Not logged in". The store is cleared as well, or its sessions would outlast those in
    // memory.
    _sessions.clear();
    if (_store)
        _store->clearSessions();
}

// Signs a user in without a login request. The result is a name=token pair, the form in which
// sessionUser looks for it in the Cookie header.
QByteArray TestServer::issueCookie(const QString &userId)
{
    std::lock_guard lock(_mutex);
    const QByteArray token = randomToken();
    rememberSession(token, userId);
    return cookieName() + '=' + token;
}

Json TestServer::userJson(const User &user) const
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
    json["accessCodes"] = Json::array();
    json["excludedDefaultBooks"] = Json::array();
    for (const QString &book : user.excludedDefaultBooks)
        json["excludedDefaultBooks"].push_back(toStd(book));
    // Without an image the key is left out altogether, not sent as null.
    if (user.profileImage)
        json["profileImage"] = toStd(*user.profileImage);
    json["property"] = user.property;
    return json;
}

// Trailing slashes are cut so that one file has one key: "a/b//" and "c.png" give "a/b/c.png", and
// a path of "/" or "" gives just "c.png".
QString TestServer::storageKey(const QString &filePath, const QString &fileName)
{
    QString path = filePath;
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.isEmpty() ? fileName : path + QLatin1Char('/') + fileName;
}

// Issues a URL that handleStorage accepts for this key and this method alone. Handlers call it
// while handleRequest holds _mutex, so the mutex must be one that the same thread can lock again.
QString TestServer::presign(const QString &key, const QByteArray &method)
{
    std::lock_guard lock(_mutex);
    const QByteArray token = randomToken();
    _signatures.insert(QString::fromLatin1(token), {key, method});
    // Storage is on its own port: another origin than the API.
    return QStringLiteral("%1://127.0.0.1:%2/storage/%3?X-Signature=%4")
        .arg(_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(_storagePort)
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(key)), QString::fromLatin1(token));
}

void TestServer::putBlob(const QString &key, const QByteArray &bytes)
{
    std::lock_guard lock(_mutex);
    storeBlob(key, bytes);
}

std::optional<QByteArray> TestServer::blob(const QString &key) const
{
    std::lock_guard lock(_mutex);
    return readBlob(key);
}

void TestServer::addFault(const QString &pathContains, const Fault &fault)
{
    std::lock_guard lock(_mutex);
    _faults.append({pathContains, fault});
}

void TestServer::clearFaults()
{
    std::lock_guard lock(_mutex);
    _faults.clear();
}

void TestServer::setReplyEncoding(const QByteArray &encoding)
{
    std::lock_guard lock(_mutex);
    _replyEncoding = encoding;
}

QList<TestServer::Request> TestServer::requests() const
{
    std::lock_guard lock(_mutex);
    return _requests;
}

// The path must match exactly here, while a fault matches on a part of the path.
QList<TestServer::Request> TestServer::requests(const QString &path) const
{
    std::lock_guard lock(_mutex);
    QList<Request> found;
    for (const Request &request : _requests)
        if (request.path == path)
            found.append(request);
    return found;
}

std::optional<TestServer::Request> TestServer::lastRequest(const QString &path) const
{
    // requests() locks for itself and returns a copy, so found stays valid after the lock is
    // released.
    const QList<Request> found = requests(path);
    if (found.isEmpty())
        return std::nullopt;
    return found.last();
}

int TestServer::requestCount(const QString &path) const { return int(requests(path).size()); }

void TestServer::clearRequests()
{
    std::lock_guard lock(_mutex);
    _requests.clear();
}

// Affects the record alone: the handler still gets the full body, and requests recorded earlier
// keep theirs.
void TestServer::setRecordBodies(bool record)
{
    std::lock_guard lock(_mutex);
    _recordBodies = record;
}

void TestServer::setRecordRequests(bool record)
{
    std::lock_guard lock(_mutex);
    _recordRequests = record;
}

// Takes no lock, so the caller must hold _mutex; dispatch does, by way of handleRequest. The
// result is nullopt without a cookie header or when none of its cookies names a live session.
std::optional<QString> TestServer::sessionUser(const Request &request) const
{
    const QByteArray cookies = request.header("cookie");
    if (cookies.isNull())
        return std::nullopt;
    for (const QByteArray &part : cookies.split(';')) {
        const QByteArray pair = part.trimmed();
        if (pair.startsWith(cookieName() + '=')) {
            // Sessions are keyed by a digest of the token, not the token itself. A cookie that
            // matches none does not end the search, so a stale one may precede a live one.
            const auto it = _sessions.constFind(sessionDigest(pair.mid(cookieName().size() + 1)));
            if (it != _sessions.constEnd())
                return *it;
        }
    }
    return std::nullopt;
}

// The first fault added that matches wins, and an empty pattern matches every path. The caller
// must hold _mutex.
std::optional<TestServer::Fault> TestServer::takeFault(const QString &path)
{
    for (int i = 0; i < _faults.size(); ++i) {
        if (!path.contains(_faults[i].first))
            continue;
        Fault fault = _faults[i].second;
        // With times at 2, the first match leaves 1 and the second removes the entry. The fault
        // was copied above because removeAt destroys the original.
        if (--_faults[i].second.times <= 0)
            _faults.removeAt(i);
        return fault;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- serving

bool TestServer::handleRequest(const QHttpServerRequest &httpRequest, QTcpSocket *socket)
{
    Request request;
    request.method = methodName(httpRequest.method());
    request.url = httpRequest.url();
    request.path = httpRequest.url().path();
    request.headers = httpRequest.headers();
    request.body = httpRequest.body();

    Fault fault;
    Reply reply;
    {
        std::lock_guard lock(_mutex);
        // Recording comes before the fault lookup, so a request that is then dropped still counts
        // in requestCount.
        if (_recordRequests) {
            Request recorded = request;
            if (!_recordBodies)
                recorded.body.clear();
            _requests.append(recorded);
        }
        if (auto found = takeFault(request.path))
            fault = *found;
        // A dropped request never reaches its handler and so changes no users, files or items.
        if (fault.drop) {
            if (fault.delayMs > 0) {
                // The client may hang up before the timer fires. QPointer is null once the socket
                // is deleted, and the timer then does nothing.
                QTimer::singleShot(fault.delayMs, this, [socket = QPointer<QTcpSocket>(socket)] {
                    if (socket)
                        socket->abort();
                });
            } else {
                socket->abort();
            }
            return true;
        }
        // The handler runs before the rest of the fault is applied. With a status or body fault
        // the client sees a failure although the request's changes have been made and committed.
        reply = guardedDispatch(request, fault.wrongEtag);
    }
    // Only the status is carried over to the new reply: headers the handler added, such as
    // Set-Cookie, are dropped.
    if (fault.body)
        reply = Reply::json(*fault.body, reply.status);
    // Sends an HTML page under status 200, whatever its text says, to a client that expects JSON.
    // It replaces a fault's own body, but a fault's status is applied after it and wins.
    if (fault.notJson) {
        reply.status = 200;
        reply.contentType = "text/html";
        reply.body = "<html><body><h1>502 Bad Gateway</h1></body></html>";
    }
    if (fault.status)
        reply.status = fault.status;
    writeReply(socket, request, std::move(reply), fault);
    return true;
}

// Qt calls this when handleRequest returns false. Both of its returns are true, and an unknown API
// path gets a 404 from dispatch.
void TestServer::missingHandler(const QHttpServerRequest &, QTcpSocket *socket) { socket->abort(); }

TestServer::Reply TestServer::guardedDispatch(const Request &request, bool wrongEtag)
{
    // A request's changes are one transaction, committed before the reply
    // is sent; a handler that fails leaves the state folder as it was.
    const qint64 cap = request.path.startsWith(QLatin1String("/storage/")) ? _maxStorageBody : _maxApiBody;
    // A body of exactly the cap still passes. The check comes before begin(), so a refused request
    // opens no transaction.
    if (request.body.size() > cap) {
        Reply reply = Reply::envelope(413, QStringLiteral("Request body too large"), nullptr);
        reply.status = 413;
        return reply;
    }
    try {
        if (_store)
            _store->begin();
        Reply reply = request.path.startsWith(QLatin1String("/storage/")) ? handleStorage(request, wrongEtag)
                                                                          : dispatch(request);
        // Stays inside the try: a commit that throws leads to a rollback and a 500, not to a reply
        // that claims success.
        if (_store)
            _store->commit();
        return reply;
    } catch (const Json::exception &) {
        // Json::exception derives from std::exception, so its handler has to come first; otherwise
        // a request field of the wrong type would be answered with 500 instead of 400.
        if (_store)
            _store->rollback();
        Reply reply = Reply::envelope(400, QStringLiteral("Bad request"), nullptr);
        reply.status = 400;
        return reply;
    } catch (const std::exception &e) {
        if (_store)
            _store->rollback();
        qWarning("folvanex-server: %s %s failed: %s", request.method.constData(), qPrintable(request.path), e.what());
        Reply reply = Reply::envelope(500, QStringLiteral("Server error"), nullptr);
        reply.status = 500;
        return reply;
    }
}

TestServer::Reply TestServer::dispatch(const Request &request)
{
    const auto it = _routes.constFind(request.path);
    if (it == _routes.constEnd()) {
        Reply reply = Reply::envelope(404, QStringLiteral("No such endpoint"), nullptr);
        reply.status = 404;
        return reply;
    }
    // The built-in endpoints read JSON bodies: anything else is refused
    // before a handler sees it.
    if (_jsonRoutes.contains(request.path) && !request.body.trimmed().isEmpty()
        && !Json::accept(request.body.constBegin(), request.body.constEnd())) {
        // An empty or blank body does not end up here, since endpoints such as /api/getUser need
        // no input.
        Reply reply = Reply::envelope(400, QStringLiteral("Malformed JSON"), nullptr);
        reply.status = 400;
        return reply;
    }
    // A missing session is passed on as nullopt and not refused here, because login and signup
    // have to work without one.
    return (*it)(request, sessionUser(request));
}

// Serves the URLs that presign makes, and takes the signature in place of a session cookie. The 9
// characters cut from the path are "/storage/".
TestServer::Reply TestServer::handleStorage(const Request &request, bool &wrongEtag)
{
    const QString token = QUrlQuery(request.url).queryItemValue(QStringLiteral("X-Signature"));
    const auto signature = _signatures.constFind(token);
    const QString key = QUrl::fromPercentEncoding(request.path.mid(9).toUtf8());
    Reply reply;
    reply.contentType = "application/octet-stream";
    // Token, key and method must all match what presign recorded, so a URL signed for GET cannot
    // be used to PUT. The entry is not removed, and the same URL works again.
    if (signature == _signatures.constEnd() || signature->first != key || signature->second != request.method) {
        reply.status = 403;
        reply.contentType = "application/xml";
        reply.body = "<Error><Code>SignatureDoesNotMatch</Code></Error>";
        return reply;
    }
    if (request.method == "PUT") {
        // Stores whatever arrived and answers its digest: the client checks it.
        storeBlob(key, request.body);
        QByteArray md5 = QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toHex();
        // Digesting one extra byte gives a well-formed MD5 that does not fit the stored bytes, so
        // a client that compares the two sees a damaged upload.
        if (wrongEtag)
            md5 = QCryptographicHash::hash(request.body + "x", QCryptographicHash::Md5).toHex();
        reply.headers.append(qMakePair(QByteArray("ETag"), QByteArray('"' + md5 + '"')));
        return reply;
    }
    const auto blob = readBlob(key);
    if (!blob) {
        reply.status = 404;
        reply.contentType = "application/xml";
        reply.body = "<Error><Code>NoSuchKey</Code></Error>";
        return reply;
    }
    reply.body = *blob;
    return reply;
}

void TestServer::writeReply(QTcpSocket *socket, const Request &request, Reply reply, const Fault &fault)
{
    // A fault's encoding comes first and applies to stored files too; the general _replyEncoding
    // leaves them alone.
    QByteArray encoding = fault.encoding;
    if (encoding.isEmpty()) {
        std::lock_guard lock(_mutex);
        if (!request.path.startsWith(QLatin1String("/storage/")))
            encoding = _replyEncoding;
    }
    // The body is encoded only if the client offered that encoding. This has to happen before the
    // head is built, because Content-Length counts the encoded bytes.
    if (!encoding.isEmpty() && request.header("accept-encoding").contains(encoding)) {
        if (encoding == "gzip")
            reply.body = ContentDecoding::gzip(reply.body);
        else if (encoding == "deflate")
            reply.body = ContentDecoding::deflate(reply.body);
        else if (encoding == "br")
            reply.body = brotliStored(reply.body);
        reply.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray(encoding)));
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    // Without a length the client can tell the end of the body only by the connection closing,
    // which is why noLength also sets close below.
    if (fault.noLength)
        out += "Connection: close\r\n";
    else
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    const bool truncate = fault.truncate;
    const bool close = truncate || fault.noLength;
    // Both faults send half the body under the full length: of 100 bytes, 50 go out with
    // Content-Length 100. After truncate the connection closes early, while stall alone leaves it
    // open and the client waiting.
    out += truncate || fault.stall ? reply.body.left(reply.body.size() / 2) : reply.body;

    // Captures copies and a guarded pointer, because with a delay it runs after writeReply has
    // returned and perhaps after the client has gone.
    auto send = [socket = QPointer<QTcpSocket>(socket), out, close] {
        if (!socket)
            return;
        socket->write(out);
        if (close) {
            // Pushes the written bytes towards the system before the disconnect is started.
            socket->flush();
            socket->disconnectFromHost();
        }
    };
    if (fault.delayMs > 0)
        QTimer::singleShot(fault.delayMs, this, send);
    else
        send();
}

// ---------------------------------------------------------------- endpoints

void TestServer::registerBuiltIns()
{
    using UserId = std::optional<QString>;
    auto notLoggedIn = [] { return Reply::envelope(401, QStringLiteral("Not logged in"), nullptr); };
    // Wraps a handler of a signed-in user: a missing or stale cookie gets
    // "Not logged in".
    auto authed = [this, notLoggedIn](std::function<Reply(const Request &, const QString &)> handler) -> Handler {
        return [this, handler, notLoggedIn](const Request &request, const UserId &userId) {
            // The second test protects the handlers: they use _users[userId], which would create
            // an empty user for an unknown id.
            if (!userId || !_users.contains(*userId))
                return notLoggedIn();
            return handler(request, *userId);
        };
    };
    // Each login adds a session of its own, so signing in again leaves the user's earlier cookies
    // valid.
    auto loginReply = [this](const User &user) {
        Reply reply = Reply::ok(Json::array({userJson(user)}));
        const QByteArray token = randomToken();
        rememberSession(token, user.userId);
        reply.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray(cookieName() + '=' + token + "; Path=/; HttpOnly; SameSite=Lax")));
        return reply;
    };

    // ---- sign-in group ----
    _routes.insert(QStringLiteral("/api/login"), [this, loginReply](const Request &request, const UserId &) {
        const Json body = request.json();
        const QString userName = text(body, "userName");
        for (const User &user : std::as_const(_users)) {
            if (user.userName != userName)
                continue;
            // Comes before the password check, so a deleted account gets its own message whatever
            // password was sent.
            if (user.deleted)
                return Reply::envelope(500, QStringLiteral("may be deleted"), nullptr);
            // Leaving the loop gives a wrong password the same reply as an unknown name.
            if (!checkPassword(user, text(body, "password")))
                break;
            return loginReply(user);
        }
        return Reply::envelope(500, QStringLiteral("Incorrect user name or password"), nullptr);
    });
    _routes.insert(QStringLiteral("/api/googleLogin"), [](const Request &, const UserId &) {
        return Reply::envelope(500, QStringLiteral("Invalid token"), nullptr);
    });
    _routes.insert(QStringLiteral("/api/acceptManagedUserWithLogin"), [this, loginReply](const Request &request, const UserId &) {
        const Json body = request.json();
        if (!_invitationCodes.contains(text(body, "invitationCode")))
            return Reply::envelope(500, QStringLiteral("Invalid invitation code"), nullptr);
        const QString userName = text(body, "userName");
        if (userName.isEmpty() || text(body, "newPassword").isEmpty())
            return Reply::envelope(400, QStringLiteral("Bad request"), nullptr);
        for (const User &existing : std::as_const(_users))
            if (existing.userName == userName)
                return Reply::envelope(500, QStringLiteral("User already exists"), nullptr);
        User user;
        user.userId = QStringLiteral("00000000-0000-4000-8000-%1").arg(_nextUser++, 12, 10, QLatin1Char('0'));
        user.userName = text(body, "userName");
        user.password = text(body, "newPassword");
        user.firstName = text(body, "firstName");
        user.lastName = text(body, "lastName");
        // Persisted before it enters the map, so if persistUser throws, _users has no trace of the
        // new user.
        persistUser(user);
        _users.insert(user.userId, user);
        return loginReply(user);
    });
    _routes.insert(QStringLiteral("/api/signup"), [this](const Request &request, const UserId &) {
        const Json body = request.json();
        const QString userName = text(body, "userName");
        if (userName.isEmpty() || text(body, "password").isEmpty())
            return Reply::envelope(400, QStringLiteral("Bad request"), nullptr);
        // The scan includes accounts marked deleted, so their names stay taken.
        for (const User &user : std::as_const(_users))
            if (user.userName == userName)
                return Reply::envelope(500, QStringLiteral("User already exists"), nullptr);
        User user;
        user.userId = QStringLiteral("00000000-0000-4000-8000-%1").arg(_nextUser++, 12, 10, QLatin1Char('0'));
        user.userName = userName;
        user.password = text(body, "password");
        user.firstName = text(body, "firstName");
        user.lastName = text(body, "lastName");
        persistUser(user);
        _users.insert(user.userId, user);
        // Unlike /api/acceptManagedUserWithLogin this sets no cookie: the new user still has to
        // log in.
        return Reply::ok(Json::array({userJson(user)}));
    });
    _routes.insert(QStringLiteral("/api/resetPassword"), [](const Request &, const UserId &) { return Reply::ok(); });
    // This reply has its own shape, statusCode and body, instead of the usual envelope.
    _routes.insert(QStringLiteral("/tapi/feedback"), [](const Request &, const UserId &) {
        return Reply::json(Json{{"statusCode", 200}, {"body", "ok"}});
    });

    // ---- account ----
    _routes.insert(QStringLiteral("/api/verifyCode"), authed([this](const Request &request, const QString &userId) {
        // The code has to arrive as a JSON string. The number 123456 is read by text() as empty
        // and refused.
        if (text(request.json(), "digitalNumber") != QLatin1String("123456"))
            return Reply::envelope(500, QStringLiteral("Invalid verification code"), nullptr);
        User &user = _users[userId];
        user.verified = true;
        persistUser(user);
        return Reply::ok(Json::array({userJson(user)}));
    }));
    _routes.insert(QStringLiteral("/api/resendVerifyCode"), authed([](const Request &, const QString &) { return Reply::ok(); }));
    _routes.insert(QStringLiteral("/api/logout"), authed([this](const Request &request, const QString &) {
        const QByteArray cookies = request.header("cookie");
        // Ends every session named in the header, in memory and in the store. Other sessions of
        // the same user go on.
        for (const QByteArray &part : cookies.split(';')) {
            const QByteArray pair = part.trimmed();
            if (pair.startsWith(cookieName() + '=')) {
                const QByteArray digest = sessionDigest(pair.mid(cookieName().size() + 1));
                _sessions.remove(digest);
                if (_store)
                    _store->removeSession(digest);
            }
        }
        // The body is the bare JSON string "success", not an envelope.
        return Reply::json(Json("success"));
    }));
    _routes.insert(QStringLiteral("/api/getUser"), authed([this](const Request &, const QString &userId) {
        return Reply::ok(Json::array({userJson(_users.value(userId))}));
    }));
    _routes.insert(QStringLiteral("/api/getOrganization"), authed([this](const Request &, const QString &userId) {
        const User user = _users.value(userId);
        return Reply::ok(Json::array({Json{{"type", "business"}, {"orgName", toStd(user.orgName)}, {"orgId", toStd(user.orgId)}}}));
    }));
    _routes.insert(QStringLiteral("/api/modifyUser"), authed([this](const Request &request, const QString &userId) {
        const Json body = request.json();
        User &user = _users[userId];
        if (body.contains("firstName") && body["firstName"].is_string())
            user.firstName = text(body, "firstName");
        if (body.contains("lastName") && body["lastName"].is_string())
            user.lastName = text(body, "lastName");
        // A password change names the current password and the new one.
        if (!text(body, "newPassword").isEmpty()) {
            if (!checkPassword(user, text(body, "password")))
                return Reply::envelope(500, QStringLiteral("Incorrect password"), nullptr);
            user.password = text(body, "newPassword");
            user.passwordHash.clear();
            user.pwNeedsChanged = false;
        }
        persistUser(user);
        return Reply::ok(Json::array({userJson(user)}));
    }));
    _routes.insert(QStringLiteral("/api/deleteUser"), authed([this](const Request &, const QString &userId) {
        User &user = _users[userId];
        // Only marks the account. Its entry stays in _users, where login and signup still find the
        // name.
        user.deleted = true;
        persistUser(user);
        return Reply::ok(Json::array({userJson(user)}));
    }));
    _routes.insert(QStringLiteral("/api/modifyProperty"), authed([this](const Request &request, const QString &userId) {
        const Json body = request.json();
        if (!body.is_object() || !body.contains("property") || !body["property"].is_object())
            return Reply::envelope(400, QStringLiteral("Bad request"), nullptr);
        User &user = _users[userId];
        // Merges key by key: {"a":1,"b":2} updated with {"b":3} becomes {"a":1,"b":3}. A null
        // value is stored as null and does not remove its key.
        for (const auto &[key, value] : body["property"].items())
            user.property[key] = value;
        persistUser(user);
        return Reply::ok();
    }));
    _routes.insert(QStringLiteral("/api/uploadWallpaper"), authed([this](const Request &request, const QString &userId) {
        const Json body = request.json();
        // value() throws on anything but an object, hence the test first. A missing image counts
        // as null, which clears the wallpaper.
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
        // _repo is read through this on each call, so the repository in place at the time of the
        // request answers. Its result is sent as it is, without an envelope around it.
        return Reply::json(_repo->downloadRepositoryItem(userId, request.json()));
    }));
    _routes.insert(QStringLiteral("/api/uploadRepositoryItem"), authed([this](const Request &request, const QString &userId) {
        return Reply::json(_repo->uploadRepositoryItem(userId, request.json()));
    }));
    // The repository item a stored file belongs to: named by the request, or
    // the part of its path before "_book" (or the whole path: a cover).
    auto owningItem = [this](const Json &body) -> const SyncRepository::Item * {
        // For a filePath of "abc_book/images" the uuid is "abc", and for a plain "abc" it is the
        // whole path. The result is null when no uuid can be found or the repository has no such
        // item.
        QString uuid = text(body, "repoItemUUID");
        if (uuid.isEmpty()) {
            const QString path = text(body, "filePath");
            const qsizetype book = path.indexOf(QLatin1String("_book"));
            uuid = book >= 0 ? path.left(book) : path;
        }
        return uuid.isEmpty() ? nullptr : _repo->item(uuid);
    };
    // Builds the handler for one method, which decides both the permission asked for and the
    // method the URL is signed for. Download and upload share the rest.
    auto contentUrl = [this, owningItem](const QByteArray &method) {
        return [this, method, owningItem](const Request &request, const QString &userId) {
            const Json body = request.json();
            const QString filePath = text(body, "filePath");
            const QString fileName = text(body, "fileName");
            if (fileName.isEmpty())
                return Reply::envelope(400, QStringLiteral("fileName missing"), nullptr);
            // Permissions are a set of bits, tested with & for the one that is needed: kEdit to
            // upload, kRead to download.
            const int needed = method == "PUT" ? SyncRepository::kEdit : SyncRepository::kRead;
            if (const SyncRepository::Item *item = owningItem(body); item && !(_repo->permissionOf(*item, userId) & needed))
                return Reply::envelope(403, QStringLiteral("Permission denied"), nullptr);
            return Reply::ok(Json::array({Json{{"url", toStd(presign(storageKey(filePath, fileName), method))}}}));
        };
    };
    _routes.insert(QStringLiteral("/api/getDownloadRepositoryContentUrl"), authed(contentUrl("GET")));
    _routes.insert(QStringLiteral("/api/getUploadRepositoryContentUrl"), authed(contentUrl("PUT")));
    // Stored files of an item are removed and listed by those who may edit
    // and read it.
    _routes.insert(QStringLiteral("/api/deleteRepositoryContent"), authed([this, owningItem](const Request &request, const QString &userId) {
        const Json body = request.json();
        if (const SyncRepository::Item *item = owningItem(body); item && !(_repo->permissionOf(*item, userId) & SyncRepository::kEdit))
            return Reply::envelope(403, QStringLiteral("Permission denied"), nullptr);
        // The outcome of the removal is not looked at: the reply is a success even if there was no
        // such file.
        removeBlob(storageKey(text(body, "filePath"), text(body, "fileName")));
        return Reply::ok();
    }));
    _routes.insert(QStringLiteral("/api/listRepositoryContents"), authed([this, owningItem](const Request &request, const QString &userId) {
        const Json body = request.json();
        if (const SyncRepository::Item *item = owningItem(body); item && !(_repo->permissionOf(*item, userId) & SyncRepository::kRead))
            return Reply::envelope(403, QStringLiteral("Permission denied"), nullptr);
        return Reply::ok(repositoryListing(blobKeys(), text(body, "filePath"),
                                           [this](const QString &key) { return blobMd5(key); }));
    }));
    _routes.insert(QStringLiteral("/api/updateBookCoverImageCache"), authed([](const Request &, const QString &) { return Reply::ok(); }));
    _routes.insert(QStringLiteral("/api/deleteBookCoverImageCache"), authed([](const Request &, const QString &) { return Reply::ok(); }));

    // ---- results export ----
    _routes.insert(QStringLiteral("/api/downloadQAResultCSV"), authed([](const Request &, const QString &) {
        Reply reply;
        reply.contentType = "text/csv";
        reply.body = "name,score\nTest User,80\n";
        return reply;
    }));
    _routes.insert(QStringLiteral("/api/downloadQAResultXLSX"), authed([](const Request &, const QString &) {
        Reply reply;
        reply.contentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
        reply.body = QByteArray("PK\x03\x04 spreadsheet", 18);
        return reply;
    }));

    // ---- feature endpoints with no server-side state here: an empty success
    // unless a test sets its reply ----
    const QStringList plain = {
        QStringLiteral("/api/addManagedUser"),          QStringLiteral("/api/modifyManagedUser"),
        QStringLiteral("/api/deleteManagedUser"),       QStringLiteral("/api/approveManagedUserJoin"),
        QStringLiteral("/api/rejectManagedUserJoin"),   QStringLiteral("/api/acceptManagedUser"),
        QStringLiteral("/api/rejectManagedUser"),       QStringLiteral("/api/requestReinvitation"),
        QStringLiteral("/api/getFolvaneSharing"),       QStringLiteral("/api/setFolvaneSharing"),
        QStringLiteral("/api/sortFolvane"),             QStringLiteral("/api/getSharingCandidates"),
        QStringLiteral("/api/getSharingCandidateGroups"), QStringLiteral("/api/getSharingProfileImage"),
        QStringLiteral("/api/generateAccessCode"),      QStringLiteral("/api/listAccessCodes"),
        QStringLiteral("/api/removeAccessCode"),        QStringLiteral("/api/getReceivedMessage"),
        QStringLiteral("/api/getSentMessage"),          QStringLiteral("/api/sendMessage"),
        QStringLiteral("/api/deleteSentMessage"),       QStringLiteral("/api/saveQAEXResult"),
        QStringLiteral("/api/getLastExaminationResult"), QStringLiteral("/api/getLastQuestionnaireResult"),
        QStringLiteral("/api/joinWorkgroup"),
    };
    // These still need a session, through authed, until setReply puts a fixed reply in their
    // place.
    for (const QString &path : plain)
        _routes.insert(path, authed([](const Request &, const QString &) { return Reply::ok(); }));

    // Both calls must stay above the copies below. Routes added later would be in neither
    // _jsonRoutes nor _builtInRoutes, and so would miss dispatch's JSON check.
    registerAccountRoutes();
    registerWorkgroups();

    const QList<QString> builtIns = _routes.keys();
    _jsonRoutes = QSet<QString>(builtIns.begin(), builtIns.end());
    _builtInRoutes = _routes;
}

// ---------------------------------------------------------------- helpers

bool TestServer::makeSelfSignedCertificate(const QString &folder, QSslCertificate *certificate, QSslKey *key)
{
    const QString certPath = QDir(folder).filePath(QStringLiteral("server.crt"));
    const QString keyPath = QDir(folder).filePath(QStringLiteral("server.key"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath});
    // Covers a program that did not start, ran past 60 seconds, crashed or reported an error. The
    // output parameters are untouched in these cases.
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

// Wraps data in a valid brotli stream without compressing it. Five bytes become nine: three of
// header (40 00 10 in hex), the five themselves and a closing 03. Empty input skips the loop and
// gives the single byte 06.
QByteArray TestServer::brotliStored(const QByteArray &data)
{
    // Bits are written least significant first.
    QByteArray out;
    // Holds the byte being filled, with count saying how many of its bits are taken. count is
    // below 8 between calls, since put() moves a full byte to out.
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
    // The length field has 16 bits and stores length - 1, so a block holds 65536 bytes at most.
    // 70000 bytes are split into 65536 and 4464.
    for (qsizetype offset = 0; offset < data.size(); offset += 65536) {
        const qsizetype length = qMin<qsizetype>(65536, data.size() - offset);
        put(0, 1); // ISLAST = 0
        put(0, 2); // MNIBBLES = 4
        put(quint32(length - 1), 16); // MLEN - 1
        put(1, 1); // ISUNCOMPRESSED
        // Raw block data starts on a byte boundary, so the unfinished header byte is padded with
        // zeros before the bytes are appended.
        align();
        out.append(data.constData() + offset, length);
    }
    // An uncompressed block cannot be marked as the last one, so the stream ends with an empty
    // last block.
    put(1, 1); // ISLAST
    put(1, 1); // ISLASTEMPTY
    align();
    return out;
}

// ---------------------------------------------------------------- thread

ServerThread::ServerThread() { _thread.setObjectName(QStringLiteral("TestServer")); }

ServerThread::~ServerThread()
{
    // The server lives in _thread and must be deleted there, so the deletion is queued to that
    // thread's event loop. _server is null if start() was never called.
    if (_server)
        QMetaObject::invokeMethod(_server, &QObject::deleteLater);
    // The thread's end deletes what was scheduled for deletion.
    _thread.quit();
    // A QThread must not be destroyed while it is still running.
    _thread.wait();
}

bool ServerThread::start(const std::function<void(TestServer &)> &setup)
{
    // Created without a parent, because an object with a parent cannot be moved to another thread.
    _server = new TestServer();
    if (setup)
        setup(*_server);
    // Setup has finished by now, on the caller's thread and with no request possible. From here on
    // the server belongs to _thread, and work on it goes through run() or the methods that lock.
    _server->moveToThread(&_thread);
    _thread.start();
    bool ok = false;
    // Listening has to happen on the server's own thread so that its sockets belong there. The
    // call waits for the result, which keeps the reference to ok valid. If it returns false the
    // thread still runs, and the destructor ends it.
    QMetaObject::invokeMethod(_server, [&] { ok = _server->start(); }, Qt::BlockingQueuedConnection);
    return ok;
}

void ServerThread::run(const std::function<void(TestServer &)> &work)
{
    // Blocks until work is done, so work may use the caller's locals by reference. start() must
    // have been called before, and a call from the server's own thread would wait for itself
    // forever.
    QMetaObject::invokeMethod(_server, [&] { work(*_server); }, Qt::BlockingQueuedConnection);
}
