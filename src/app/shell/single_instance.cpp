#include "app/shell/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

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

namespace {
// The first instance's answer once it has read a whole hand-over (the links,
// one a line, ended by an empty line).
const QByteArray received = QByteArrayLiteral("ok\n");
} // namespace

bool SingleInstance::forward(const QStringList &links, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    auto left = [&] { return int(std::max<qint64>(1, timeoutMs - timer.elapsed())); };
    // The first instance may still be starting: its socket appears shortly.
    while (timer.elapsed() < timeoutMs) {
        QLocalSocket socket;
        socket.connectToServer(socketName(_folder));
        if (!socket.waitForConnected(std::min(500, left()))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        QByteArray payload;
        for (const QString &link : links)
            payload += link.toUtf8() + '\n';
        // The empty line ends the hand-over (a bare start sends only it).
        payload += '\n';
        socket.write(payload);
        socket.waitForBytesWritten(left());
        // Written is not received: only the first instance's answer says the
        // links arrived.
        QByteArray answer;
        while (!answer.contains('\n') && timer.elapsed() < timeoutMs
               && socket.state() == QLocalSocket::ConnectedState) {
            if (socket.waitForReadyRead(left()))
                answer += socket.readAll();
        }
        answer += socket.readAll();
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState)
            socket.waitForDisconnected(1000);
        return answer.startsWith(received);
    }
    return false;
}

void SingleInstance::acceptLinks()
{
    _accepting = true;
    const QList<QUrl> pending = std::exchange(_pending, {});
    for (const QUrl &link : pending)
        emit linkReceived(link);
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        const QString line = QString::fromUtf8(socket->readLine()).trimmed();
        if (line.isEmpty()) {
            if (socket->state() == QLocalSocket::ConnectedState) {
                socket->write(received);
                socket->flush();
            }
            continue;
        }
        // Only links a start could have been given; anything else on the
        // socket is ignored.
        if (linksFromArguments({line}).isEmpty())
            continue;
        if (_accepting)
            emit linkReceived(QUrl(line));
        else
            _pending << QUrl(line);
    }
}
