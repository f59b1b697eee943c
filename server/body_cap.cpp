#include "server/body_cap.h"

#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Watches the bytes of one connection before the HTTP layer reads them (its
// handler is connected first) and refuses, from its head, a request the
// server's inspection refuses or whose body has no declared length, before
// the body is read into memory. Refused connections have the rest of their
// input thrown away until they close.
//
// Heads are read as the HTTP parser reads them: lines end in LF with or
// without a CR before it, empty lines before a request line are skipped, and
// the head ends at its first empty line. Whatever the parser might read
// another way (two lengths, a length that is not plain digits, a folded or
// nameless header line, a lone CR, a transfer coding, an upgrade) is refused,
// so the length judged here is the length the parser takes. Every byte is
// looked at once and nothing but the current line is kept.
class BodyCap : public QObject {
public:
    BodyCap(QTcpSocket *socket, CappedTcpServer::Inspect inspect, CappedTcpServer::Refusal refusal)
        : QObject(socket), _socket(socket), _inspect(std::move(inspect)), _refusal(std::move(refusal))
    {
        connect(socket, &QTcpSocket::readyRead, this, &BodyCap::inspect);
    }

private:
    void inspect()
    {
        if (_refused) {
            _socket->readAll();
            return;
        }
        // Only the bytes not looked at yet: the HTTP layer takes what it
        // parsed after this handler has run.
        const QByteArray data = _socket->peek(_socket->bytesAvailable());
        const char *bytes = data.constData();
        const qsizetype size = data.size();
        qsizetype pos = 0;
        // The HTTP layer answers one request of what one read brings (the
        // last one) and drops the rest: a request that begins behind
        // another in the same read is refused, never lost unanswered nor
        // parsed in a heap with thousands of others.
        bool ended = false;
        while (pos < size && !_refused) {
            if (_remaining > 0) {
                const qint64 take = qMin<qint64>(_remaining, size - pos);
                _remaining -= take;
                pos += take;
                ended = _remaining == 0;
                continue;
            }
            if (ended && bytes[pos] != '\r' && bytes[pos] != '\n') {
                refuse(400, QStringLiteral("One request at a time: send the next one after the answer"));
                return;
            }
            const char *newline = static_cast<const char *>(memchr(bytes + pos, '\n', size_t(size - pos)));
            const qsizetype end = newline ? newline - bytes : size;
            _headSize += end - pos + (newline ? 1 : 0);
            if (_headSize > kMaxHead) {
                refuse(431, QStringLiteral("Request header too large"));
                return;
            }
            _line.append(bytes + pos, end - pos);
            pos = end + (newline ? 1 : 0);
            if (!newline)
                return;
            const bool inHead = !_requestLine.isEmpty();
            takeLine();
            _line.clear();
            ended = ended || (inHead && _requestLine.isEmpty() && _remaining == 0);
        }
    }

    // One whole line of a head (its LF gone).
    void takeLine()
    {
        if (_line.endsWith('\r'))
            _line.chop(1);
        if (_line.contains('\r')) {
            refuse(400, QStringLiteral("Bad request head"));
            return;
        }
        if (_line.isEmpty()) {
            if (_requestLine.isEmpty())
                _headSize = 0; // before a request: skipped, as the parser does
            else
                headDone();
            return;
        }
        if (_requestLine.isEmpty()) {
            _requestLine = _line;
            return;
        }
        const qsizetype colon = _line.indexOf(':');
        if (colon <= 0 || _line.front() == ' ' || _line.front() == '\t') {
            refuse(400, QStringLiteral("Bad request head"));
            return;
        }
        const QByteArray name = _line.left(colon).toLower();
        const QByteArray value = _line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool digits = !_length && !value.isEmpty() && value.size() <= 18;
            for (const char c : value)
                digits = digits && c >= '0' && c <= '9';
            if (!digits) {
                refuse(400, QStringLiteral("Bad Content-Length"));
                return;
            }
            _length = value.toLongLong();
        } else if (name == "transfer-encoding") {
            refuse(411, QStringLiteral("Length required"));
        } else if (name == "upgrade") {
            refuse(400, QStringLiteral("Bad request head"));
        }
    }

    void headDone()
    {
        const QList<QByteArray> parts = _requestLine.split(' ');
        const QByteArray method = parts.value(0);
        const QByteArray target = parts.value(1);
        const qint64 length = _length.value_or(0);
        _requestLine.clear();
        _length.reset();
        _headSize = 0;
        if (method == "CONNECT") {
            refuse(400, QStringLiteral("Bad request head"));
            return;
        }
        if (std::optional<QByteArray> refusal = _inspect(method, target, length)) {
            refuse(*refusal);
            return;
        }
        _remaining = length;
    }

    void refuse(int status, const QString &message) { refuse(_refusal(status, message)); }

    void refuse(const QByteArray &reply)
    {
        _refused = true;
        // The HTTP layer sees nothing more of this connection: what it has
        // not parsed yet is thrown away with the rest.
        _socket->readAll();
        _socket->write(reply);
        // Closing at once while the client still sends would reset the
        // connection before it reads the answer: keep draining a little.
        QTimer::singleShot(2000, _socket, [socket = QPointer<QTcpSocket>(_socket)] {
            if (socket)
                socket->disconnectFromHost();
        });
    }

    static constexpr qsizetype kMaxHead = 64 * 1024;
    QTcpSocket *_socket;
    CappedTcpServer::Inspect _inspect;
    CappedTcpServer::Refusal _refusal;
    QByteArray _line;
    QByteArray _requestLine;
    std::optional<qint64> _length;
    qsizetype _headSize = 0;
    qint64 _remaining = 0;
    bool _refused = false;
};

} // namespace

CappedTcpServer::CappedTcpServer(Inspect inspect, Refusal refusal, QObject *parent)
    : QTcpServer(parent), _inspect(std::move(inspect)), _refusal(std::move(refusal))
{
}

void CappedTcpServer::incomingConnection(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    new BodyCap(socket, _inspect, _refusal);
    addPendingConnection(socket);
}

bool CappedTcpServer::watchTls(QTcpServer *server, Inspect inspect, Refusal refusal)
{
    auto *tls = qobject_cast<QSslServer *>(server);
    if (!tls)
        return false;
    // The watch begins with the handshake, before the HTTP layer is handed
    // the connection, so it sees every decrypted byte first.
    QObject::connect(tls, &QSslServer::startedEncryptionHandshake, tls,
                     [inspect = std::move(inspect), refusal = std::move(refusal)](QSslSocket *socket) {
                         new BodyCap(socket, inspect, refusal);
                     });
    return true;
}
