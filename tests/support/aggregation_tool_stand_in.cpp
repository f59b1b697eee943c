/*
 * Runs a small HTTP server on the loopback address that plays a tool keeping sync jobs and logs.
 * Each request is recorded first, then answered from a script set for its method and path or,
 * without one, by route, which works on the jobs and log lines held in memory. The response is
 * written to the socket by hand, so an answer can be late, silent, slow, huge or carry a length
 * that does not match its body. start has to succeed before a client can connect, and the system
 * picks the port.
 */
#include "support/aggregation_tool_stand_in.h"

#include <QHostAddress>
#include <QPointer>
#include <QTimer>
#include <QHttpServerRequest>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// These names form the first half of the "GET /api/ping" keys used for scripts, delays and
// requestsOf. Methods not listed share the name OTHER.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    default:
        return "OTHER";
    }
}

// The phrase is only for reading, as clients go by the number; a 400 goes out as "400 Status".
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

AggregationToolStandIn::Answer json(const Json &value)
{
    AggregationToolStandIn::Answer a;
    a.body = QByteArray::fromStdString(value.dump());
    return a;
}

// Leaves the body empty; a caller that needs one sets it afterwards, as the version route does.
AggregationToolStandIn::Answer status(int code)
{
    AggregationToolStandIn::Answer a;
    a.status = code;
    a.contentType = "text/plain";
    return a;
}

} // namespace

// HTTP header names do not depend on case, so "content-type" finds "Content-Type".
bool AggregationToolStandIn::Request::hasHeader(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

AggregationToolStandIn::AggregationToolStandIn() = default;
AggregationToolStandIn::~AggregationToolStandIn() = default;

bool AggregationToolStandIn::start()
{
    auto *server = new QTcpServer(this);
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        delete server;
        return false;
    }
    _port = server->serverPort();
    bind(server);
    return true;
}

void AggregationToolStandIn::stop()
{
    // Closing a server only ends new connections. The open sockets are aborted as well, so that a
    // client waiting for an answer sees the connection drop.
    for (QTcpServer *server : servers())
        server->close();
    for (QTcpSocket *socket : findChildren<QTcpSocket *>())
        socket->abort();
}

// Takes "METHOD path" without a query and returns copies in the order of arrival.
std::vector<AggregationToolStandIn::Request> AggregationToolStandIn::requestsOf(const QString &route) const
{
    std::vector<Request> out;
    for (const Request &r : requests)
        if (QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path == route)
            out.push_back(r);
    return out;
}

void AggregationToolStandIn::missingHandler(const QHttpServerRequest &, QTcpSocket *socket) { socket->abort(); }

bool AggregationToolStandIn::handleRequest(const QHttpServerRequest &httpRequest, QTcpSocket *socket)
{
    Request request;
    request.method = methodName(httpRequest.method());
    request.path = httpRequest.url().path();
    request.headers = httpRequest.headers();
    request.body = httpRequest.body();
    // Recorded before the answer is chosen, so requests answered late or never can still be
    // inspected.
    requests.push_back(request);
    const QString key = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
    // A script takes the place of route, so a scripted POST or DELETE leaves the jobs as they
    // were. It is not used up and answers each further request of the same key.
    const auto scripted = _scripts.constFind(key);
    Answer reply = scripted != _scripts.constEnd() ? *scripted : route(request);
    // The longer delay wins; they are not added: 200 and 50 ms wait 200.
    reply.delayMs = std::max(reply.delayMs, _delays.value(key));
    if (reply.delayMs > 0) {
        // The client may be gone when the timer fires; the pointer is then null and nothing is
        // written.
        QPointer<QTcpSocket> later(socket);
        QTimer::singleShot(reply.delayMs, this, [this, later, reply] {
            if (later)
                answer(later, reply);
        });
    } else {
        answer(socket, reply);
    }
    return true;
}

AggregationToolStandIn::Answer AggregationToolStandIn::route(const Request &request)
{
    const QString &path = request.path;
    const QByteArray &method = request.method;
    if (method == "GET" && path == QLatin1String("/api/ping"))
        return status(200);
    if (method == "GET" && path == QLatin1String("/api/version")) {
        Answer a = status(200);
        a.body = version.toLatin1();
        return a;
    }
    // Text that does not parse gives nullopt, which the routes that need a body answer with 400.
    const std::optional<Json> body = JsonText::tryParse(request.body);
    if (method == "POST" && path == QLatin1String("/api/config")) {
        if (!body || !body->is_object())
            return status(400);
        Json job = *body;
        // Reading a missing key of a Json object inserts null, so an absent id and a null one both
        // get a new number. Jobs and entries draw from the same counter.
        if (job["id"].is_null())
            job["id"] = _nextId++;
        for (Json &entry : job["entries"]) {
            if (entry["id"].is_null())
                entry["id"] = _nextId++;
            entry["syncConfigId"] = job["id"];
        }
        // A stored job drops the entries missing from the posted list.
        auto same = std::find_if(jobs.begin(), jobs.end(), [&job](const Json &j) { return j["id"] == job["id"]; });
        // A job with a known id is replaced whole and keeps its place. The reply carries the ids,
        // which is how the client learns them.
        if (same != jobs.end())
            *same = job;
        else
            jobs.push_back(job);
        return json(job);
    }
    if (method == "DELETE" && path == QLatin1String("/api/config")) {
        if (!body || !body->is_object())
            return status(400);
        // An id that matches no job removes nothing and is still answered with 200.
        std::erase_if(jobs, [&body](const Json &j) { return j["id"] == (*body)["id"]; });
        return status(200);
    }
    if (method == "GET" && path.startsWith(QLatin1String("/api/config/"))) {
        // "/api/config/" has 12 characters; the rest of the path is the user whose jobs are
        // listed, unless listEveryone is set.
        const std::string user = path.mid(12).toStdString();
        Json list = Json::array();
        for (const Json &job : jobs)
            if (listEveryone || job.value("userid", std::string()) == user)
                list.push_back(job);
        return json(list);
    }
    if (method == "POST" && path == QLatin1String("/api/runConfig"))
        return status(200);
    if (method == "POST" && path == QLatin1String("/api/login")) {
        if (!body || !body->is_object() || !body->contains("config"))
            return status(400);
        Json job = (*body)["config"];
        // The token goes only into the reply; the stored jobs do not change.
        job["accessToken"] = "kept by the tool";
        return json(job);
    }
    if (method == "POST" && path == QLatin1String("/api/logs")) {
        if (!body || !body->is_object())
            return status(400);
        const std::string user = body->value("userId", std::string());
        // Without a list of operations no line matches, so the page is empty.
        const Json ops = body->value("operationType", Json::array());
        const qint64 limit = body->value("limit", 10);
        const qint64 offset = body->value("offset", 0);
        Json page = Json::array();
        qint64 matching = 0;
        for (const Json &line : logLines) {
            if (line.value("targetUserID", std::string()) != user)
                continue;
            if (std::find(ops.begin(), ops.end(), line["operation"]) == ops.end())
                continue;
            // matching counts the hits on all pages, not just this one: limit 10 with offset 10
            // takes hits 10 to 19 and goes on counting for the total.
            if (matching >= offset && matching < offset + limit)
                page.push_back(line);
            ++matching;
        }
        Json reply = Json::object();
        reply["logs"] = page;
        reply["totalResult"] = totalResult.value_or(matching);
        return json(reply);
    }
    return status(404);
}

void AggregationToolStandIn::answer(QTcpSocket *socket, const Answer &a)
{
    // Nothing is written and the socket stays open, so the client waits until its own timeout.
    if (a.silent)
        return;
    const qint64 size = a.generatedSize > 0 ? a.generatedSize : a.body.size();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reason(a.status) + "\r\n";
    if (!a.contentType.isEmpty())
        head += "Content-Type: " + a.contentType + "\r\n";
    if (!a.location.isEmpty())
        head += "Location: " + a.location + "\r\n";
    // lengthSent can announce more or less than is written. Without a length, closing the
    // connection is what marks the end of the body.
    if (a.withLength)
        head += "Content-Length: " + QByteArray::number(a.lengthSent.value_or(size)) + "\r\n";
    else
        head += "Connection: close\r\n";
    head += "\r\n";
    socket->write(head);
    if (a.trickleMs > 0) {
        // The timer belongs to the socket and ends with it. One byte goes out per tick, and the
        // close needs one tick more: 5 bytes at 100 ms close at about 600 ms.
        auto *timer = new QTimer(socket);
        auto left = std::make_shared<QByteArray>(a.body);
        const bool close = a.closeAfterBody || !a.withLength;
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, left, close] {
            if (left->isEmpty()) {
                timer->stop();
                if (close)
                    socket->disconnectFromHost();
                return;
            }
            socket->write(left->left(1));
            left->remove(0, 1);
        });
        timer->start(a.trickleMs);
        return;
    }
    if (a.generatedSize <= 0) {
        socket->write(a.body);
        if (!a.withLength || a.closeAfterBody)
            socket->disconnectFromHost();
        return;
    }
    // Written a piece at a time as the socket drains.
    auto left = std::make_shared<qint64>(size);
    const bool close = !a.withLength;
    // Keeps about 256 KiB waiting in the socket, in pieces of 64 KiB, so a very large body never
    // sits in memory whole. bytesWritten calls it again as the client reads.
    auto more = [socket, left, close] {
        static const QByteArray piece(64 * 1024, ' ');
        while (*left > 0 && socket->bytesToWrite() < 256 * 1024) {
            const qint64 n = std::min<qint64>(*left, piece.size());
            socket->write(piece.constData(), n);
            *left -= n;
        }
        // The -1 marks the close as done, since further bytesWritten signals arrive while the last
        // bytes drain.
        if (*left == 0 && close) {
            *left = -1;
            socket->disconnectFromHost();
        }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
    // The first call fills the buffer; the signal keeps it going from there.
    more();
}
