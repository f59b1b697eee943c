#include "server/body_cap.h"
#include "server/random_bytes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <unistd.h>

SpooledBody::~SpooledBody()
{
    if (!path.isEmpty())
        QFile::remove(path);
}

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
//
// Serving a connection itself (no HTTP layer behind it), it takes every
// byte, keeps the head's lines, writes the body to a file and hands the
// request on once its body is whole.
class BodyCap : public QObject {
public:
    BodyCap(QTcpSocket *socket, CappedTcpServer::Inspect inspect, CappedTcpServer::Refusal refusal,
            std::optional<CappedTcpServer::Serving> serving = std::nullopt)
        : QObject(socket), _socket(socket), _inspect(std::move(inspect)), _refusal(std::move(refusal)),
          _serving(std::move(serving))
    {
        connect(socket, &QTcpSocket::readyRead, this, &BodyCap::inspect);
        if (_serving) {
            // Nobody else owns the connection: it goes when it closes, and a
            // body cut short with it goes with this.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // What waits to be read is bounded, so a client that sends on
            // while its answer goes out is held back by the connection.
            socket->setReadBufferSize(kReadAhead);
            // Bytes that came before this watched them (a TLS handshake
            // finished in the same turn) are read once the loop runs.
            QTimer::singleShot(0, this, &BodyCap::inspect);
        }
    }

    ~BodyCap() override { dropSpool(); }

private:
    void inspect()
    {
        if (_refused) {
            _socket->readAll();
            return;
        }
        // Serving itself: the next request waits, unread, while the answer
        // to the last one is still going out.
        if (_busy)
            return;
        // Only the bytes not looked at yet: the HTTP layer takes what it
        // parsed after this handler has run. Serving itself, what was looked
        // at is this one's to take.
        const QByteArray data = _socket->peek(_socket->bytesAvailable());
        const qsizetype used = look(data);
        if (_serving && !_refused)
            _socket->skip(used);
    }

    // Reads as much of `data` as may be read now; how much that was.
    qsizetype look(const QByteArray &data)
    {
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
                if (_serving && !spool(bytes + pos, take))
                    return pos;
                _remaining -= take;
                pos += take;
                ended = _remaining == 0;
                if (ended && _serving && !serve())
                    return pos;
                continue;
            }
            if (ended && !_serving && bytes[pos] != '\r' && bytes[pos] != '\n') {
                refuse(400, QStringLiteral("One request at a time: send the next one after the answer"));
                return pos;
            }
            const char *newline = static_cast<const char *>(memchr(bytes + pos, '\n', size_t(size - pos)));
            const qsizetype end = newline ? newline - bytes : size;
            _headSize += end - pos + (newline ? 1 : 0);
            if (_headSize > kMaxHead) {
                refuse(431, QStringLiteral("Request header too large"));
                return pos;
            }
            _line.append(bytes + pos, end - pos);
            pos = end + (newline ? 1 : 0);
            if (!newline)
                return pos;
            const bool inHead = !_requestLine.isEmpty();
            takeLine();
            _line.clear();
            const bool bodyless = inHead && _requestLine.isEmpty() && _remaining == 0 && !_refused;
            if (bodyless && _serving && !serve())
                return pos;
            ended = ended || bodyless;
        }
        return pos;
    }

    // A body cut short goes with its file.
    void dropSpool()
    {
        if (!_spool)
            return;
        _spool->close();
        _spool->remove();
        _spool.reset();
    }

    // Another piece of the body of a request this one serves.
    bool spool(const char *bytes, qint64 size)
    {
        if (_spool->write(bytes, size) != size) {
            refuse(500, QStringLiteral("The upload could not be stored"));
            return false;
        }
        _md5.addData(QByteArrayView(bytes, size));
        return true;
    }

    // Hands on a request this one serves, its body whole; false when no
    // more may be read now: the connection ended with it, or its answer is
    // still going out.
    bool serve()
    {
        std::shared_ptr<SpooledBody> body;
        if (_spool) {
            body = std::make_shared<SpooledBody>();
            // On disk before the request is answered, as everything the
            // server keeps is.
            const bool written = _spool->flush() && ::fsync(_spool->handle()) == 0;
            body->path = _spool->fileName();
            body->size = _spool->size();
            body->md5 = _md5.result().toHex();
            _spool->close();
            _spool.reset();
            if (!written) {
                refuse(500, QStringLiteral("The upload could not be stored"));
                return false;
            }
        }
        const QPointer<QTcpSocket> socket(_socket);
        const QPointer<BodyCap> self(this);
        _busy = true;
        _inServe = true;
        _serving->serve(_socket, _head, std::move(body), [self] {
            if (!self)
                return;
            self->_busy = false;
            // Answered later: what came meanwhile is read once the loop runs
            // again (answered at once, the reading goes on where it is).
            if (!self->_inServe)
                QMetaObject::invokeMethod(self.data(), &BodyCap::inspect, Qt::QueuedConnection);
        });
        // The connection is only ever deleted later, never while it serves.
        _inServe = false;
        _head = {};
        return socket && socket->state() == QAbstractSocket::ConnectedState && !_busy;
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
        if (_serving)
            _head.headers.append(qMakePair(_line.left(colon), value));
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
        if (!_serving)
            return;
        _head.method = method;
        _head.target = target;
        if (length == 0)
            return;
        // The body goes to a file of its own as it comes, under a name
        // nobody can guess or hold already.
        _spool = std::make_unique<QFile>(
            QDir(_serving->spoolFolder()).filePath(QStringLiteral(".upload-") + QString::fromLatin1(randomHex(16))));
        _md5.reset();
        if (!_spool->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            _spool.reset();
            refuse(500, QStringLiteral("The upload could not be stored"));
            return;
        }
    }

    void refuse(int status, const QString &message) { refuse(_refusal(status, message)); }

    void refuse(const QByteArray &reply)
    {
        _refused = true;
        dropSpool();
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
    static constexpr qint64 kReadAhead = 1024 * 1024;
    QTcpSocket *_socket;
    CappedTcpServer::Inspect _inspect;
    CappedTcpServer::Refusal _refusal;
    QByteArray _line;
    QByteArray _requestLine;
    std::optional<qint64> _length;
    qsizetype _headSize = 0;
    qint64 _remaining = 0;
    bool _refused = false;
    bool _busy = false;
    bool _inServe = false;
    std::optional<CappedTcpServer::Serving> _serving;
    CappedTcpServer::Head _head;
    std::unique_ptr<QFile> _spool;
    QCryptographicHash _md5{QCryptographicHash::Md5};
};

} // namespace

CappedTcpServer::CappedTcpServer(Inspect inspect, Refusal refusal, QObject *parent)
    : QTcpServer(parent), _inspect(std::move(inspect)), _refusal(std::move(refusal))
{
}

CappedTcpServer::CappedTcpServer(Inspect inspect, Refusal refusal, Serving serving, QObject *parent)
    : QTcpServer(parent), _inspect(std::move(inspect)), _refusal(std::move(refusal)), _serving(std::move(serving))
{
}

void CappedTcpServer::incomingConnection(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    new BodyCap(socket, _inspect, _refusal, _serving);
    // Served here: nobody is to take it from the pending ones.
    if (!_serving)
        addPendingConnection(socket);
}

namespace {
// The watch begins with the handshake, before anyone reads the connection,
// so it sees every decrypted byte first.
void watchHandshakes(QSslServer *server, CappedTcpServer::Inspect inspect, CappedTcpServer::Refusal refusal,
                     std::optional<CappedTcpServer::Serving> serving)
{
    QObject::connect(server, &QSslServer::startedEncryptionHandshake, server,
                     [inspect = std::move(inspect), refusal = std::move(refusal),
                      serving = std::move(serving)](QSslSocket *socket) { new BodyCap(socket, inspect, refusal, serving); });
}
} // namespace

void CappedTcpServer::serveTls(QSslServer *server, Inspect inspect, Refusal refusal, Serving serving)
{
    watchHandshakes(server, std::move(inspect), std::move(refusal), std::move(serving));
    // Handshaken connections are served where they are; taking them keeps
    // the pending list from filling and stopping new ones.
    QObject::connect(server, &QTcpServer::newConnection, server, [server] {
        while (server->nextPendingConnection()) {
        }
    });
}

bool CappedTcpServer::watchTls(QTcpServer *server, Inspect inspect, Refusal refusal)
{
    auto *tls = qobject_cast<QSslServer *>(server);
    if (!tls)
        return false;
    watchHandshakes(tls, std::move(inspect), std::move(refusal), std::nullopt);
    return true;
}
