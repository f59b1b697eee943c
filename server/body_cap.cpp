#include "server/body_cap.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Watches the bytes of one connection before the HTTP layer reads them (its
// handler is connected first) and refuses, from its head, a request the
// server's inspection refuses or whose body has no declared length, before
// the body is read into memory. Refused connections have the rest of their
// input thrown away until they close.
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
        const QByteArray data = _socket->peek(_socket->bytesAvailable());
        qsizetype pos = 0;
        while (pos < data.size()) {
            if (_remaining > 0) {
                const qint64 take = qMin<qint64>(_remaining, data.size() - pos);
                _remaining -= take;
                pos += take;
                continue;
            }
            const qsizetype before = _head.size();
            _head += data.mid(pos);
            const qsizetype end = _head.indexOf("\r\n\r\n");
            if (end < 0) {
                if (_head.size() > kMaxHead)
                    refuse(431, QStringLiteral("Request header too large"));
                return;
            }
            pos += end + 4 - before;
            const QByteArray head = _head.left(end);
            _head.clear();
            const QList<QByteArray> lines = head.split('\n');
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            const QByteArray method = requestLine.value(0);
            const QByteArray target = requestLine.value(1);
            qint64 length = 0;
            for (const QByteArray &line : lines.mid(1)) {
                const qsizetype colon = line.indexOf(':');
                if (colon < 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                if (name == "content-length") {
                    bool ok = false;
                    length = value.toLongLong(&ok);
                    if (!ok || length < 0) {
                        refuse(400, QStringLiteral("Bad Content-Length"));
                        return;
                    }
                } else if (name == "transfer-encoding" && value.toLower() != "identity") {
                    refuse(411, QStringLiteral("Length required"));
                    return;
                }
            }
            if (std::optional<QByteArray> refusal = _inspect(method, target, length)) {
                refuse(*refusal);
                return;
            }
            _remaining = length;
        }
    }

    void refuse(int status, const QString &message) { refuse(_refusal(status, message)); }

    void refuse(const QByteArray &reply)
    {
        _refused = true;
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
    QByteArray _head;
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
