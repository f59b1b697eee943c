// The local server's connections against clients that hold them: uploads
// through either port written to disk as they come, pipelined requests whose
// answers are never read, connections that send nothing or a head a byte at
// a time, one address opening connection after connection, and targets that
// read differently to a quick look; and stored files of any name.

#include "support/raw_http.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "server/folvanex_server.h"

#include "support/test_core.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A connection from `address` (every real client is on 127.0.0.1; a flood
// comes from another address of the loopback).
std::unique_ptr<QTcpSocket> connectFrom(const QString &address, quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->bind(QHostAddress(address));
    socket->connectToHost(QHostAddress::LocalHost, port);
    socket->waitForConnected(5000);
    return socket;
}

// The target of one of the server's own signed URLs, as a client sends it.
QByteArray signedTargetOf(const QString &url)
{
    const QUrl parsed(url);
    return parsed.path(QUrl::FullyEncoded).toLatin1() + '?' + parsed.query(QUrl::FullyEncoded).toLatin1();
}

QByteArray wholeRequest(const QByteArray &method, const QByteArray &target, const QByteArray &body = {})
{
    return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n" + body;
}

class ServerConnections : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.setPasswordIterations(1000);
        ASSERT_TRUE(server.openStore(state.path()));
        ann = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("password1"));
        server.repository().putBook(ann, Json{{"id", "ANN1"}});
        ASSERT_TRUE(server.start());
    }

    QFileInfoList uploads() const
    {
        return QDir(QDir(state.path()).filePath(QStringLiteral("files")))
            .entryInfoList({QStringLiteral(".upload-*")}, QDir::Files | QDir::Hidden);
    }

    TempHome home;
    TestCore core;
    QTemporaryDir state;
    FolvanexServer server;
    QString ann;
};

} // namespace

// A signed upload sent to the API port goes to disk as it arrives, as on the
// storage port: half of it is half a file before the request is answered,
// and the whole becomes the stored file.
TEST_F(ServerConnections, AnUploadToTheApiPortIsWrittenToDiskAsItArrives)
{
    const QString key = QStringLiteral("ANN1_book/film.bin");
    const qint64 half = 8 * 1024 * 1024;
    QByteArray body(2 * half, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 5 / 3);
    const QByteArray whole = wholeRequest("PUT", signedTargetOf(server.presign(key, "PUT", ann)), body);
    const qsizetype headSize = whole.size() - body.size();

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(whole.left(headSize + half));
    ASSERT_TRUE(waitUntil([&] { return uploads().size() == 1 && uploads().at(0).size() == half; }, 30000));
    EXPECT_TRUE(server.requests().isEmpty());

    socket.write(whole.mid(headSize + half));
    QByteArray answer;
    ASSERT_TRUE(waitUntil([&] { answer += socket.readAll(); return answer.contains("\r\n\r\n"); }, 30000));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.left(200).toStdString();
    EXPECT_TRUE(answer.contains(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex()));
    EXPECT_EQ(server.blob(key), body);
    EXPECT_TRUE(uploads().isEmpty());
}

// Requests sent one after another on a connection whose answers are never
// read are not read either while an answer is still going out: of two
// thousand requests for a stored megabyte, on either port, the server takes
// no more than the connection's buffers let out, and answers another client
// at once meanwhile.
TEST_F(ServerConnections, UnreadAnswersHoldBackTheNextRequests)
{
    const QString key = QStringLiteral("ANN1_book/large.bin");
    server.putBlob(key, QByteArray(1024 * 1024, 'l'));
    const QByteArray one = wholeRequest("GET", signedTargetOf(server.presign(key, "GET", ann)));
    const QString path = QUrl(server.presign(key, "GET", ann)).path();
    for (const quint16 port : {server.port(), server.storagePort()}) {
        server.clearRequests();
        QTcpSocket flood;
        flood.setReadBufferSize(64 * 1024);
        flood.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(flood.waitForConnected(5000));
        flood.write(one.repeated(2000));
        // Until the server stops taking them.
        int taken = -1;
        waitUntil([&] {
            const int now = server.requestCount(path);
            const bool still = now == taken;
            taken = now;
            return still && taken > 0;
        }, 2000);
        QTest::qWait(500);
        EXPECT_GT(server.requestCount(path), 0) << port;
        EXPECT_LT(server.requestCount(path), 40) << port;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(rawRequest(port, "GET /api/getUser HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", {}).status, 200) << port;
        EXPECT_LT(clock.elapsed(), 5000) << port;
        flood.abort();
    }
}

// A connection that sends nothing is closed after the idle time; one whose
// head comes a byte at a time (each byte restarting the idle time) is closed
// once the head's time is up; a request sent in time is served.
TEST_F(ServerConnections, IdleConnectionsAndLateHeadsAreClosed)
{
    FolvanexServer timed;
    FolvanexServer::Limits limits;
    limits.idleTimeout = std::chrono::seconds(2);
    limits.headTimeout = std::chrono::seconds(3);
    timed.setLimits(limits);
    ASSERT_TRUE(timed.start());
    for (const quint16 port : {timed.port(), timed.storagePort()}) {
        QElapsedTimer clock;
        clock.start();
        QTcpSocket idle;
        idle.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(idle.waitForConnected(5000));
        QTcpSocket slow;
        slow.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(slow.waitForConnected(5000));
        const QByteArray head = "GET /api/getUser HTTP/1.1\r\nHost: 127.0.0.1\r\n" + QByteArray(200, 'X') + "\r\n\r\n";
        qsizetype sent = 0;
        QTimer drip;
        QObject::connect(&drip, &QTimer::timeout, [&] {
            if (sent < head.size() && slow.state() == QAbstractSocket::ConnectedState)
                slow.write(head.mid(sent++, 1));
        });
        drip.start(250);
        EXPECT_TRUE(waitUntil([&] { return idle.state() == QAbstractSocket::UnconnectedState; }, 10000)) << port;
        EXPECT_GE(clock.elapsed(), 1500) << port;
        EXPECT_TRUE(waitUntil([&] { return slow.state() == QAbstractSocket::UnconnectedState; }, 10000)) << port;
        EXPECT_LT(sent, head.size()) << port;
        EXPECT_FALSE(slow.readAll().contains("HTTP/1.1 200")) << port;
        EXPECT_EQ(rawRequest(port, "GET /api/getUser HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", {}).status, 200) << port;
    }
}

// One address cannot hold every connection: past its own limit the server
// closes its connections at once, and a client on another address is served
// on both ports while the first holds all it may.
TEST_F(ServerConnections, OneAddressCannotHoldEveryConnection)
{
    FolvanexServer limited;
    FolvanexServer::Limits limits;
    limits.connections = 12;
    limits.connectionsPerAddress = 4;
    limited.setLimits(limits);
    ASSERT_TRUE(limited.start());
    for (const quint16 port : {limited.port(), limited.storagePort()}) {
        std::vector<std::unique_ptr<QTcpSocket>> flood;
        for (int i = 0; i < 20; ++i)
            flood.push_back(connectFrom(QStringLiteral("127.0.0.2"), port));
        QTest::qWait(500);
        int open = 0;
        for (const auto &socket : flood)
            open += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        EXPECT_LE(open, 4) << port;
        EXPECT_GE(open, 1) << port;
        EXPECT_EQ(rawRequest(port, "GET /api/getUser HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", {}).status, 200) << port;
    }
}

// A target is judged as what it is served as: one that is no path
// ("@x/storage/<key>") is refused, a whole URL is a storage target and needs
// its signature as any other, and one with a forged signature or none is
// refused from the head; no byte of their bodies is written anywhere, and the
// stored file stays as it was.
TEST_F(ServerConnections, UnsignedBodiesAreNeverWritten)
{
    const QString key = QStringLiteral("ANN1_book/notes.txt");
    server.putBlob(key, "kept");
    const QByteArray escaped = QUrl::toPercentEncoding(key);
    const QList<QPair<QByteArray, int>> targets{
        {"@x/storage/" + escaped, 400},
        {"http://127.0.0.1/storage/" + escaped, 403},
        {"/storage/" + escaped + "?X-Signature=forged", 403},
        {"/storage/" + escaped, 403},
    };
    const QByteArray piece(1024 * 1024, 'u');
    for (const quint16 port : {server.port(), server.storagePort()}) {
        for (const auto &[target, status] : targets) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            ASSERT_TRUE(socket.waitForConnected(5000));
            // The answer comes while the body is still being sent (the
            // connection closes after it).
            QByteArray answer;
            QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
            socket.write("PUT " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
                         + QByteArray::number(8 * piece.size()) + "\r\n\r\n" + piece);
            waitUntil([&] { return answer.contains("\r\n\r\n"); }, 5000);
            bool written = !uploads().isEmpty();
            for (int i = 1; i < 8 && socket.state() == QAbstractSocket::ConnectedState; ++i) {
                socket.write(piece);
                socket.waitForBytesWritten(200);
                written = written || !uploads().isEmpty();
            }
            EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + QByteArray::number(status))) << target.toStdString() << ": "
                                                                                      << answer.left(100).toStdString();
            EXPECT_FALSE(written) << target.toStdString();
        }
    }
    EXPECT_TRUE(uploads().isEmpty());
    EXPECT_EQ(server.blob(key), QByteArray("kept"));
    EXPECT_TRUE(server.requests().isEmpty());
}

// A file of any name is stored through the server's own signed URLs under
// the name it was signed for, and read back: a name is decoded once.
TEST_F(ServerConnections, FilesOfAnyNameAreStored)
{
    const QStringList names{QStringLiteral("My%20File.pdf"), QStringLiteral("a%2Fb.pdf"), QStringLiteral("100%25.pdf"),
                            QStringLiteral("%zz.pdf"), QStringLiteral("a+b #1?x=2&y.pdf"),
                            QStringLiteral("議事録 é ü.pdf"), QStringLiteral("a%2520b.pdf")};
    for (const QString &name : names) {
        const QString key = FolvanexServer::storageKey(QStringLiteral("ANN1_book"), name);
        const QByteArray content = name.toUtf8() + " content";
        const RawReply put = rawRequest(server.storagePort(), wholeRequest("PUT", signedTargetOf(server.presign(key, "PUT", ann)), content), {});
        EXPECT_EQ(put.status, 200) << name.toStdString();
        EXPECT_EQ(server.blob(key), content) << name.toStdString();
        const RawReply get = rawRequest(server.storagePort(), wholeRequest("GET", signedTargetOf(server.presign(key, "GET", ann))), {});
        EXPECT_EQ(get.status, 200) << name.toStdString();
        EXPECT_EQ(get.bytes, content) << name.toStdString();
    }
    // A signature is good for its own name only: one decoded once more is
    // another name.
    const QString signedFor = FolvanexServer::storageKey(QStringLiteral("ANN1_book"), QStringLiteral("My%20File.pdf"));
    const QString token = QUrlQuery(QUrl(server.presign(signedFor, "PUT", ann))).queryItemValue(QStringLiteral("X-Signature"));
    const QByteArray other = "/storage/" + QUrl::toPercentEncoding(QStringLiteral("ANN1_book/My File.pdf")) + "?X-Signature="
        + token.toLatin1();
    EXPECT_EQ(rawRequest(server.storagePort(), wholeRequest("PUT", other, "x"), {}).status, 403);
}

// Bodies that trickle in (a sign-in head and a byte now and then, from any
// address of the loopback, which is one host) lock nobody out: a signed-in
// client is served at once while they hold every connection the host may
// have, each is closed once its grace is over and it lags behind the rate,
// and a body sent in time is taken whole.
TEST_F(ServerConnections, TricklingBodiesLockNobodyOut)
{
    FolvanexServer limited;
    limited.setPasswordIterations(1000);
    FolvanexServer::Limits limits;
    limits.connectionsPerAddress = 8;
    limits.bodyTimeout = std::chrono::seconds(2);
    limits.bodyRate = 1024;
    limited.setLimits(limits);
    ASSERT_TRUE(limited.start());
    limited.addUser(QStringLiteral("bob@example.com"), QStringLiteral("password1"));
    const QByteArray cookie = rawLogin(limited.port(), QStringLiteral("bob@example.com"), QStringLiteral("password1"));
    ASSERT_FALSE(cookie.isEmpty());
    const QByteArray signIn = R"({"userName":"bob@example.com","password":"password1"})";

    std::vector<std::unique_ptr<QTcpSocket>> trickles;
    for (int i = 0; i < 12; ++i) {
        trickles.push_back(connectFrom(QStringLiteral("127.0.0.%1").arg(i < 8 ? 1 : 2 + i % 3), limited.port()));
        trickles.back()->write(postHead(QStringLiteral("/api/login"), "", signIn.size()) + signIn.left(1));
    }
    qsizetype sent = 1;
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, [&] {
        ++sent;
        for (const auto &socket : trickles) {
            if (socket->state() == QAbstractSocket::ConnectedState)
                socket->write(signIn.mid(sent - 1, 1));
        }
    });
    drip.start(400);
    QTest::qWait(500);
    int open = 0;
    for (const auto &socket : trickles)
        open += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    EXPECT_LE(open, 8);

    const RawReply user = rawRequest(limited.port(), "GET /api/getUser HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie + "\r\n\r\n", {});
    EXPECT_EQ(user.status, 200);
    EXPECT_EQ(replyCode(user.body), 200);
    const RawReply whole = rawPost(limited.port(), QStringLiteral("/api/login"), "", signIn);
    EXPECT_EQ(replyCode(whole.body), 200) << whole.bytes.toStdString();

    EXPECT_TRUE(waitUntil([&] {
        return std::none_of(trickles.begin(), trickles.end(),
                            [](const auto &socket) { return socket->state() == QAbstractSocket::ConnectedState; });
    }, 10000));
    EXPECT_LT(sent, signIn.size());
}

// An upload whose client goes while its head is still being judged leaves
// no file behind and frees its connection at once, not at the idle timeout.
TEST_F(ServerConnections, AnUploadClosedWhileJudgedFreesItsFileAndConnection)
{
    QTemporaryDir folder;
    FolvanexServer limited;
    FolvanexServer::Limits limits;
    limits.connectionsPerAddress = 2;
    limited.setLimits(limits);
    ASSERT_TRUE(limited.openStore(folder.path()));
    const QString bob = limited.addUser(QStringLiteral("bob@example.com"), QStringLiteral("password1"));
    limited.repository().putBook(bob, Json{{"id", "BOB1"}});
    ASSERT_TRUE(limited.start());
    auto uploads = [&] {
        return QDir(QDir(folder.path()).filePath(QStringLiteral("files")))
            .entryInfoList({QStringLiteral(".upload-*")}, QDir::Files | QDir::Hidden);
    };
    const QString key = QStringLiteral("BOB1_book/film.bin");
    for (int i = 0; i < 2; ++i) {
        const QByteArray whole = wholeRequest("PUT", signedTargetOf(limited.presign(key, "PUT", bob)), QByteArray(4 * 1024 * 1024, 'z'));
        QTcpSocket cut;
        cut.connectToHost(QHostAddress::LocalHost, limited.storagePort());
        ASSERT_TRUE(cut.waitForConnected(5000));
        cut.write(whole.left(1024 * 1024));
        cut.waitForBytesWritten(5000);
        // Gone before the server's thread judged the head.
        QThread::msleep(300);
        cut.abort();
    }
    ASSERT_TRUE(waitUntil([&] { return !uploads().isEmpty(); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return uploads().isEmpty(); }, 10000));
    const RawReply stored = rawRequest(limited.storagePort(), wholeRequest("PUT", signedTargetOf(limited.presign(key, "PUT", bob)), "whole"), {});
    EXPECT_EQ(stored.status, 200);
    EXPECT_EQ(limited.blob(key), QByteArray("whole"));
}

// The bodies held in memory are bounded in all and per account: past the
// share of the requests without an account a large body is refused from its
// head (503) and never read, while a signed-in account's body and a small
// one still go through; once the first are gone, room is back.
TEST_F(ServerConnections, BodiesHeldInMemoryAreBounded)
{
    FolvanexServer bounded;
    bounded.setPasswordIterations(1000);
    FolvanexServer::Limits limits;
    limits.heldBodyBytes = 3 * 1024 * 1024;
    limits.heldBodyBytesPerAccount = 2 * 1024 * 1024;
    bounded.setLimits(limits);
    ASSERT_TRUE(bounded.start());
    bounded.addUser(QStringLiteral("bob@example.com"), QStringLiteral("password1"));
    const QByteArray cookie = rawLogin(bounded.port(), QStringLiteral("bob@example.com"), QStringLiteral("password1"));
    ASSERT_FALSE(cookie.isEmpty());
    const qint64 large = 1024 * 1024;
    auto holdLarge = [&](const QByteArray &cookie) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, bounded.port());
        socket->waitForConnected(5000);
        socket->write(postHead(QStringLiteral("/tapi/feedback"), cookie, large) + QByteArray(1024, ' '));
        return socket;
    };
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 2; ++i)
        held.push_back(holdLarge(""));
    QTest::qWait(300);
    const RawReply refused = rawRequest(bounded.port(), postHead(QStringLiteral("/tapi/feedback"), "", large), QByteArray(1024, ' '));
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(rawPost(bounded.port(), QStringLiteral("/tapi/feedback"), "", "{}").status, 200);
    // The feedback route itself refuses a body this large (413) once it has
    // it: what counts here is that the bound let it in.
    const auto admitted = [](int status) { return status != 0 && status != 503; };
    EXPECT_TRUE(admitted(rawPost(bounded.port(), QStringLiteral("/tapi/feedback"), cookie, "{}" + QByteArray(large - 2, ' ')).status));
    for (const auto &socket : held)
        EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState);

    held.clear();
    EXPECT_TRUE(waitUntil([&] {
        return admitted(rawPost(bounded.port(), QStringLiteral("/tapi/feedback"), "", "{}" + QByteArray(large - 2, ' ')).status);
    }, 10000));
}

// A header line folded onto the next is refused, whatever it folds, while
// empty and blank-padded values are taken.
TEST_F(ServerConnections, FoldedHeaderLinesAreRefused)
{
    const QByteArray start = "GET /api/getUser HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const QList<QPair<QByteArray, int>> heads{
        {start + "X-Note: one\r\n two\r\n\r\n", 400},
        {start + "X-Note: one\r\n\ttwo\r\nX-Other: o\r\n\r\n", 400},
        {start + "X-Note:\r\n two\r\n\r\n", 400},
        {"GET /api/getUser HTTP/1.1\nHost: 127.0.0.1\nX-Note: one\n two\n\n", 400},
        {start + "Content-Length: 0\r\n 5\r\n\r\n", 400},
        {start + "X-Note:\r\nX-Blank: \r\nX-Tab:\t \r\nX-Padded:    p\r\nX-Tight:t\r\n\r\n", 200},
    };
    for (const auto &[head, status] : heads)
        EXPECT_EQ(rawRequest(server.port(), head, {}).status, status) << head.toStdString();
}
