#pragma once

// Requests written byte by byte to the local server, for what the program
// never sends: malformed bodies, bodies that never come, other accounts'
// cookies and keys.

#include "support/run_task.h"

#include "base/json.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QTcpSocket>

struct RawReply {
    int status = 0; // 0: no complete answer in time
    QByteArray head;
    QByteArray bytes;
    Json body;
};

// One request over a fresh connection; the reply is read to its end.
inline RawReply rawRequest(quint16 port, const QByteArray &head, const QByteArray &body, int timeoutMs = 15000)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(head + body);
    QByteArray data;
    const bool done = waitUntil(
        [&] {
            data += socket.readAll();
            const qsizetype end = data.indexOf("\r\n\r\n");
            if (end < 0)
                return socket.state() != QAbstractSocket::ConnectedState;
            static const QRegularExpression length(QStringLiteral("(?i)content-length:\\s*(\\d+)"));
            const auto match = length.match(QString::fromLatin1(data.left(end)));
            return !match.hasMatch() || data.size() - end - 4 >= match.captured(1).toLongLong();
        },
        timeoutMs);
    RawReply reply;
    if (!done)
        return reply;
    const QList<QByteArray> statusLine = data.left(data.indexOf("\r\n")).split(' ');
    reply.status = statusLine.value(1).toInt();
    const qsizetype end = data.indexOf("\r\n\r\n");
    reply.head = data.left(end);
    reply.bytes = data.mid(end + 4);
    reply.body = Json::parse(reply.bytes.toStdString(), nullptr, false);
    return reply;
}

// The head of a JSON POST with a login cookie ("name=value", may be empty).
inline QByteArray postHead(const QString &path, const QByteArray &cookie, qint64 length)
{
    return "POST " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nCookie: "
        + cookie + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

// A JSON POST with its body.
inline RawReply rawPost(quint16 port, const QString &path, const QByteArray &cookie, const QByteArray &body)
{
    return rawRequest(port, postHead(path, cookie, body.size()), body);
}

// A session of its own over the wire: the cookie ("name=value") the login
// sets, empty when the login is refused.
inline QByteArray rawLogin(quint16 port, const QString &userName, const QString &password)
{
    const RawReply reply = rawPost(port, QStringLiteral("/api/login"), "",
                                   QByteArray::fromStdString(Json{{"userName", toStd(userName)}, {"password", toStd(password)}}.dump()));
    static const QRegularExpression setCookie(QStringLiteral("(?i)set-cookie:\\s*([^;\\r\\n]+)"));
    return setCookie.match(QString::fromLatin1(reply.head)).captured(1).toLatin1();
}

// The "code" and "message" of a JSON answer (0 and empty when it has none).
inline int replyCode(const Json &reply) { return reply.is_object() ? reply.value("code", 0) : 0; }
inline QString replyMessage(const Json &reply)
{
    return reply.is_object() && reply.contains("message") && reply["message"].is_string()
        ? fromStd(reply["message"].get<std::string>()) : QString();
}
