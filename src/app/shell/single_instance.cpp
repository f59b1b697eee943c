#include "app/shell/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>

SingleInstance::SingleInstance(QString folder, QObject *parent) : QObject(parent), _folder(std::move(folder))
{
    connect(&_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = _server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QLocalSocket::disconnected, socket, [this, socket] {
                readFrom(socket);
                socket->deleteLater();
            });
            readFrom(socket);
        }
    });
}

SingleInstance::~SingleInstance() { _server.close(); }

QString SingleInstance::socketName(const QString &folder)
{
    const QByteArray digest =
        QCryptographicHash::hash(QDir(folder).absolutePath().toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("folvanex-") + QString::fromLatin1(digest);
}

QStringList SingleInstance::linksFromArguments(const QStringList &arguments)
{
    QStringList links;
    for (const QString &argument : arguments) {
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1
            && (url.scheme() == QLatin1String("folvanex") || url.scheme() == QLatin1String("https")
                || url.scheme() == QLatin1String("http")))
            links << argument;
    }
    return links;
}

bool SingleInstance::start(const QStringList &links)
{
    QDir().mkpath(_folder);
    _lock = std::make_unique<QLockFile>(QDir(_folder).filePath(QStringLiteral("folvanex.lock")));
    // A lock left by a crashed start is taken over (its process is gone).
    _lock->setStaleLockTime(0);
    if (_lock->tryLock(100)) {
        const QString name = socketName(_folder);
        QLocalServer::removeServer(name);
        _server.setSocketOptions(QLocalServer::UserAccessOption);
        _server.listen(name);
        return true;
    }
    _lock.reset();
    _forwarded = forward(links);
    return false;
}

bool SingleInstance::forward(const QStringList &links, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The first instance may still be starting: its socket appears shortly.
    while (timer.elapsed() < timeoutMs) {
        QLocalSocket socket;
        socket.connectToServer(socketName(_folder));
        if (socket.waitForConnected(500)) {
            QByteArray payload;
            for (const QString &link : links)
                payload += link.toUtf8() + '\n';
            if (payload.isEmpty())
                payload = "\n"; // a bare start still reaches the first
            socket.write(payload);
            const bool written = socket.waitForBytesWritten(1000) || socket.bytesToWrite() == 0;
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(1000);
            return written;
        }
        QThread::msleep(50);
    }
    return false;
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        const QString line = QString::fromUtf8(socket->readLine()).trimmed();
        // Only links a start could have been given; anything else on the
        // socket is ignored.
        if (!line.isEmpty() && !linksFromArguments({line}).isEmpty())
            emit linkReceived(QUrl(line));
    }
}
