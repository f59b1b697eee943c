#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <optional>

class QSslServer;
class QTcpSocket;

// A request body written to a file while it arrived. The file goes with
// the last copy of this, unless whoever keeps it moved it away and cleared
// `path`.
struct SpooledBody {
    QString path;
    qint64 size = 0;
    QByteArray md5; // hex
    SpooledBody() = default;
    SpooledBody(const SpooledBody &) = delete;
    SpooledBody &operator=(const SpooledBody &) = delete;
    ~SpooledBody();
};

// A TCP server for the local server's HTTP layer whose connections judge each
// request from its head before the HTTP layer reads the body: Qt's HTTP
// server reads a whole body into memory before any handler sees the
// request, so what can be refused from the method, the target and the
// declared length (a body over the cap, an unsigned storage upload) is
// refused here, and a body of no declared length (411) too. A refused
// request's body is thrown away as it arrives, never held. For requests
// whose bodies may be large (stored files) it can also serve connections
// itself and write the bodies to disk (Serving below).
class CappedTcpServer : public QTcpServer {
public:
    // The whole reply that refuses a request, or nothing to let it through.
    using Inspect = std::function<std::optional<QByteArray>(const QByteArray &method, const QByteArray &target,
                                                            qint64 declaredLength)>;
    // The whole reply of a request refused for its head's form (too large, a
    // bad or missing length), in the server's own envelope.
    using Refusal = std::function<QByteArray(int status, const QString &message)>;
    CappedTcpServer(Inspect inspect, Refusal refusal, QObject *parent);
    // The same judgement over TLS: the connections of a TLS server the HTTP
    // layer made are watched from their handshake on; false when it is no
    // TLS server.
    static bool watchTls(QTcpServer *server, Inspect inspect, Refusal refusal);

    // A server that serves its connections itself, with no HTTP layer in
    // between: each request the inspection lets through has its body written
    // to a file in spoolFolder() as it arrives, so no body is held in memory
    // however large its cap, and is then handed to `serve` whole (no body:
    // no file). Requests on one connection are served one after another.
    struct Head {
        QByteArray method;
        QByteArray target;
        QList<QPair<QByteArray, QByteArray>> headers; // as sent
    };
    struct Serving {
        std::function<QString()> spoolFolder;
        // Answers a request; `done` is called once the answer is out (maybe
        // before serve returns), and the connection's next request waits
        // until then.
        std::function<void(QTcpSocket *socket, const Head &head, std::shared_ptr<SpooledBody> body,
                           std::function<void()> done)>
            serve;
    };
    CappedTcpServer(Inspect inspect, Refusal refusal, Serving serving, QObject *parent);
    // The same over TLS, on a TLS server made by the caller.
    static void serveTls(QSslServer *server, Inspect inspect, Refusal refusal, Serving serving);

protected:
    void incomingConnection(qintptr handle) override;

private:
    Inspect _inspect;
    Refusal _refusal;
    std::optional<Serving> _serving;
};
