#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <optional>

// A TCP server for the local server's HTTP layer whose connections judge each
// request from its head before the HTTP layer reads the body: Qt's HTTP
// server reads a whole body into memory before any handler sees the
// request, so what can be refused from the method, the target and the
// declared length (a body over the cap, an unsigned storage upload) is
// refused here, and a body of no declared length (411) too. A refused
// request's body is thrown away as it arrives, never held.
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

protected:
    void incomingConnection(qintptr handle) override;

private:
    Inspect _inspect;
    Refusal _refusal;
};
