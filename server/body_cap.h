#pragma once

#include <QTcpServer>

#include <functional>

// A TCP server for the local server's HTTP layer whose connections refuse a
// request with a declared body over the cap (413), or with no declared length
// (411), from the request's head: the body is never read into memory. The
// cap is asked per request path.
class CappedTcpServer : public QTcpServer {
public:
    using Cap = std::function<qint64(const QByteArray &path)>;
    CappedTcpServer(Cap cap, QObject *parent);

protected:
    void incomingConnection(qintptr handle) override;

private:
    Cap _cap;
};
