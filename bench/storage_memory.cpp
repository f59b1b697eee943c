// What the local server holds in memory while large files pass through its
// storage port: a 1 GiB upload, then four downloads of it at once, against a
// server with its state in a folder (on a thread of its own, as scripts/run
// has it in a process of its own). The client sends and reads a piece at a
// time, so the growth of the process's peak is the server's.
//   bench_storage_memory [MiB]   (1024 by default)

#include "peak_memory.h"
#include "report.h"
#include "server/folvanex_server.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

QByteArray signedTarget(const QString &url)
{
    const QUrl parsed(url);
    return parsed.path(QUrl::FullyEncoded).toLatin1() + '?' + parsed.query(QUrl::FullyEncoded).toLatin1();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 size = (argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024) * 1024 * 1024;
    QTemporaryDir state;
    ServerThread thread;
    bool opened = false;
    if (!thread.start([&](FolvanexServer &server) {
            server.setPasswordIterations(1000);
            opened = server.openStore(state.path());
        })
        || !opened) {
        std::fputs("the server did not start\n", stderr);
        return 1;
    }
    const QString key = QStringLiteral("0B5C3D2E-1F4A-4B6C-8D7E-9F0A1B2C3D4E_book/film.bin");
    QString putUrl, getUrl;
    quint16 port = 0;
    thread.run([&](FolvanexServer &server) {
        const QString ann = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("password1"));
        server.repository().putBook(ann, Json{{"id", "0B5C3D2E-1F4A-4B6C-8D7E-9F0A1B2C3D4E"}});
        putUrl = server.presign(key, "PUT", ann);
        getUrl = server.presign(key, "GET", ann);
        port = server.storagePort();
    });
    const QByteArray piece(1024 * 1024, 'f');

    // The upload, fed as the connection takes it.
    const long before = residentKiB();
    QElapsedTimer clock;
    clock.start();
    QTcpSocket upload;
    upload.connectToHost(QHostAddress::LocalHost, port);
    upload.waitForConnected(5000);
    upload.write("PUT " + signedTarget(putUrl) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
                 + QByteArray::number(size) + "\r\n\r\n");
    qint64 sent = 0;
    auto feed = [&] {
        while (sent < size && upload.bytesToWrite() < 4 * piece.size()) {
            const qint64 n = qMin<qint64>(piece.size(), size - sent);
            upload.write(piece.constData(), n);
            sent += n;
        }
    };
    QObject::connect(&upload, &QTcpSocket::bytesWritten, feed);
    feed();
    QByteArray answer;
    const bool stored = waitUntil([&] { answer += upload.readAll(); return answer.contains("\r\n\r\n"); }, 600000)
        && answer.startsWith("HTTP/1.1 200");
    const double uploadSeconds = double(clock.elapsed()) / 1000;
    const double uploadGrowth = double(peakResidentKiB() - before) / 1024;
    std::printf("upload of %lld MiB: %.1f s (%.0f MiB/s)\n", size >> 20, uploadSeconds,
                double(size >> 20) / qMax(uploadSeconds, 0.001));

    // Four downloads at once, read and thrown away as they come.
    clock.restart();
    std::vector<std::unique_ptr<QTcpSocket>> downloads;
    std::vector<qint64> received(4, 0);
    for (int i = 0; i < 4; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, port);
        socket->waitForConnected(5000);
        socket->write("GET " + signedTarget(getUrl) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QObject::connect(socket.get(), &QTcpSocket::readyRead, [&received, i, s = socket.get()] { received[i] += s->readAll().size(); });
        downloads.push_back(std::move(socket));
    }
    const bool read = waitUntil([&] {
        for (const qint64 n : received)
            if (n < size)
                return false;
        return true;
    }, 600000);
    const double downloadSeconds = double(clock.elapsed()) / 1000;
    const double downloadGrowth = double(peakResidentKiB() - before) / 1024;
    std::printf("four downloads of it at once: %.1f s\n", downloadSeconds);

    benchreport::report(QStringLiteral("storage upload of %1 MiB: peak memory growth").arg(size >> 20), uploadGrowth,
                        QStringLiteral("MiB"), benchreport::atMost(64), std::nullopt, stored);
    benchreport::report(QStringLiteral("four downloads of it at once: peak memory growth"), downloadGrowth,
                        QStringLiteral("MiB"), benchreport::atMost(64), std::nullopt, read);
    return stored && read ? 0 : 1;
}
