// The local server against one client that sends too much: heads that the
// HTTP parser reads differently from a quick look, pipelined floods, bodies
// nested deep, long lists, guesses at made-up names, and accounts that keep
// asking for more; and what it keeps when its state folder refuses a
// commit, and how it keeps passwords.

#include "support/raw_http.h"
#include "support/signed_in_client.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "server/folvanex_server.h"
#include "server/sync_repository.h"

#include "support/test_core.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHostAddress>
#include <QPasswordDigestor>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// The local server with its state in a folder (passwords at a low cost, as
// tests set it) and a clock moved by hand.
class ServerFlood : public ::testing::Test {
protected:
    inline static const QString kAnn = QStringLiteral("ann@example.com");
    inline static const QString kBob = QStringLiteral("bob@example.com");
    inline static const QString kPassword = QStringLiteral("password1");
    inline static const QString kTooMany = QStringLiteral("Too many attempts. Please try again later.");

    static int codeOf(const Json &reply) { return replyCode(reply); }
    static QString messageOf(const Json &reply) { return replyMessage(reply); }
    // Every status line in what a connection answered.
    static int answers(const QByteArray &bytes) { return int(bytes.count("HTTP/1.1 ")); }

    void SetUp() override
    {
        server.setPasswordIterations(1000);
        ASSERT_TRUE(server.openStore(state.path()));
        server.setClock([this] { return now; });
        ASSERT_TRUE(server.start());
    }

    QByteArray login(const QString &userName, const QString &password = kPassword)
    {
        return rawLogin(server.port(), userName, password);
    }

    RawReply post(const QString &path, const QByteArray &cookie, const Json &body)
    {
        return rawPost(server.port(), path, cookie, QByteArray::fromStdString(body.dump()));
    }

    Json call(const QString &path, const QByteArray &cookie, const Json &body = Json::object())
    {
        return post(path, cookie, body).body;
    }

    void pass(std::chrono::seconds time) { now = now.addSecs(time.count()); }

    // A limit of what one account keeps: `allowed` additions pass, the next
    // is refused with `refusal`.
    struct LimitCase {
        const char *name;
        int allowed;
        std::function<Json(int)> add; // the i-th addition
        QString refusal;
    };
    template <size_t N>
    static void expectRefusedPastLimits(const LimitCase (&cases)[N])
    {
        for (const LimitCase &c : cases) {
            for (int i = 0; i < c.allowed; ++i) {
                const Json added = c.add(i);
                EXPECT_EQ(codeOf(added), 200) << c.name << " " << i << ": " << added.dump();
            }
            const Json over = c.add(c.allowed);
            EXPECT_NE(codeOf(over), 200) << c.name << ": " << over.dump();
            EXPECT_EQ(messageOf(over), c.refusal) << c.name;
        }
    }

    TempHome home;
    TestCore core;
    QTemporaryDir state;
    FolvanexServer server;
    QDateTime now = QDateTime(QDate(2030, 1, 7), QTime(9, 0), Qt::UTC);
};

QString storageToken(FolvanexServer &server, const QString &key, const QString &userId)
{
    return QUrlQuery(QUrl(server.presign(key, "PUT", userId))).queryItemValue(QStringLiteral("X-Signature"));
}

QByteArray storagePut(const QString &key, const QString &token, const QByteArray &body)
{
    return "PUT /storage/" + QUrl::toPercentEncoding(key) + "?X-Signature=" + token.toLatin1()
        + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// A stored file is replaced only when its index row is: a commit that fails
// keeps the old content (on disk and after a restart) and leaves no stray
// file; the next upload replaces it.
TEST_F(ServerFlood, AStoredFileIsReplacedOnlyWhenItsRecordCommits)
{
    const QString ann = server.addUser(kAnn, kPassword);
    server.repository().putBook(ann, Json{{"id", "ANN1"}});
    const QString key = QStringLiteral("ANN1_book/notes.txt");
    server.putBlob(key, "old content");
    const QDir files(QDir(state.path()).filePath(QStringLiteral("files")));
    ASSERT_EQ(files.entryList(QDir::Files).size(), 1);

    FolvanexServer::Fault refused;
    refused.failCommit = true;
    server.addFault(QStringLiteral("/storage/"), refused);
    const RawReply failed = rawRequest(server.storagePort(), storagePut(key, storageToken(server, key, ann), "new content"), {});
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(server.blob(key), QByteArray("old content"));
    EXPECT_EQ(files.entryList(QDir::Files).size(), 1);
    {
        FolvanexServer reopened;
        ASSERT_TRUE(reopened.openStore(state.path()));
        EXPECT_EQ(reopened.blob(key), QByteArray("old content"));
    }

    const RawReply stored = rawRequest(server.storagePort(), storagePut(key, storageToken(server, key, ann), "new content"), {});
    EXPECT_EQ(stored.status, 200);
    EXPECT_EQ(server.blob(key), QByteArray("new content"));
    EXPECT_EQ(files.entryList(QDir::Files).size(), 1);
    FolvanexServer reopened;
    ASSERT_TRUE(reopened.openStore(state.path()));
    EXPECT_EQ(reopened.blob(key), QByteArray("new content"));
}

// An upload goes to disk as it arrives: half of a large body sent is half
// a file beside the stored ones before the request is answered, and none of
// it waits in memory for the rest. The whole body becomes the stored file
// (its digest answered); one cut off mid-way leaves the old content and no
// file behind.
TEST_F(ServerFlood, AnUploadIsWrittenToDiskAsItArrives)
{
    const QString ann = server.addUser(kAnn, kPassword);
    server.repository().putBook(ann, Json{{"id", "ANN1"}});
    const QString key = QStringLiteral("ANN1_book/film.bin");
    const QDir files(QDir(state.path()).filePath(QStringLiteral("files")));
    auto uploads = [&] { return files.entryInfoList({QStringLiteral(".upload-*")}, QDir::Files | QDir::Hidden); };
    const qint64 half = 24 * 1024 * 1024;
    QByteArray body(2 * half, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 7 / 3);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.storagePort());
    ASSERT_TRUE(socket.waitForConnected(5000));
    const QByteArray whole = storagePut(key, storageToken(server, key, ann), body);
    const qsizetype headSize = whole.size() - body.size();
    socket.write(whole.left(headSize + half));
    ASSERT_TRUE(waitUntil([&] { return uploads().size() == 1 && uploads().at(0).size() == half; }, 30000));
    EXPECT_TRUE(server.requests().isEmpty());

    socket.write(whole.mid(headSize + half));
    QByteArray answer;
    ASSERT_TRUE(waitUntil([&] { answer += socket.readAll(); return answer.contains("\r\n\r\n"); }, 30000));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.left(200).toStdString();
    const QByteArray md5 = QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex();
    EXPECT_TRUE(answer.contains("ETag: \"" + md5 + "\"")) << answer.toStdString();
    EXPECT_EQ(server.blob(key), body);
    EXPECT_TRUE(uploads().isEmpty());
    EXPECT_EQ(files.entryList(QDir::Files).size(), 1);

    // The same connection serves the next requests, sent together: the
    // file comes back whole from disk, and the second answer only after it.
    const QString small = QStringLiteral("ANN1_book/small.txt");
    server.putBlob(small, "small content");
    auto get = [&](const QString &name) {
        const QString token = QUrlQuery(QUrl(server.presign(name, "GET", ann))).queryItemValue(QStringLiteral("X-Signature"));
        return "GET /storage/" + QUrl::toPercentEncoding(name) + "?X-Signature=" + token.toLatin1()
            + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    };
    socket.write(get(key) + get(small));
    QByteArray download;
    ASSERT_TRUE(waitUntil([&] { download += socket.readAll(); return download.endsWith("small content"); }, 30000));
    const qsizetype bodyAt = download.indexOf("\r\n\r\n") + 4;
    EXPECT_TRUE(download.startsWith("HTTP/1.1 200"));
    EXPECT_TRUE(download.mid(bodyAt, body.size()) == body);
    EXPECT_TRUE(download.mid(bodyAt + body.size()).startsWith("HTTP/1.1 200"));
    socket.abort();

    // One cut off mid-way.
    QTcpSocket cut;
    cut.connectToHost(QHostAddress::LocalHost, server.storagePort());
    ASSERT_TRUE(cut.waitForConnected(5000));
    cut.write(storagePut(key, storageToken(server, key, ann), QByteArray(half, 'z')).left(headSize + 1024 * 1024));
    ASSERT_TRUE(waitUntil([&] { return uploads().size() == 1 && uploads().at(0).size() == 1024 * 1024; }, 30000));
    cut.abort();
    EXPECT_TRUE(waitUntil([&] { return uploads().isEmpty(); }, 15000));
    EXPECT_EQ(server.blob(key), body);
    EXPECT_EQ(files.entryList(QDir::Files).size(), 2);
    EXPECT_EQ(server.requests().size(), 3);
}

// The body cap holds for every head the HTTP parser takes: lines ending in a
// bare LF, a length given twice, a length that is not plain digits, a folded
// line. Each is answered from its head while only a kilobyte of the declared
// body came, and the server goes on.
TEST_F(ServerFlood, TheBodyCapHoldsForEveryHeadTheParserTakes)
{
    server.addUser(kAnn, kPassword);
    const QByteArray cookie = login(kAnn);
    ASSERT_FALSE(cookie.isEmpty());
    const QByteArray start = "POST /api/uploadRepositoryItem HTTP/1.1";
    struct Case {
        const char *name;
        QByteArray head;
        int status;
    };
    const Case cases[] = {
        {"bare LF", start + "\nHost: 127.0.0.1\nContent-Length: 67108864\n\n", 413},
        {"bare LF after CRLF", start + "\r\nHost: 127.0.0.1\r\nContent-Length: 67108864\r\n\n", 413},
        {"empty lines before the request", "\r\n\n" + start + "\nHost: 127.0.0.1\nContent-Length: 67108864\n\n", 413},
        {"the large length last", start + "\r\nContent-Length: 5\r\nContent-Length: 67108864\r\n\r\n", 400},
        {"the large length first", start + "\r\nContent-Length: 67108864\r\nContent-Length: 5\r\n\r\n", 400},
        {"the same length twice", start + "\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\n", 400},
        {"a signed length", start + "\r\nContent-Length: +5\r\n\r\n", 400},
        {"a folded length", start + "\r\nContent-Length: 5\r\n 000000\r\n\r\n", 400},
        {"a lone CR", start + "\r\nContent-Length: 5\rX-Other: 67108864\r\n\r\n", 400},
        {"a coded body", start + "\nHost: 127.0.0.1\nTransfer-Encoding: chunked\n\n", 411},
    };
    for (const Case &c : cases) {
        const RawReply reply = rawRequest(server.port(), c.head, QByteArray(1024, 'x'), 5000);
        EXPECT_EQ(reply.status, c.status) << c.name;
    }
    EXPECT_EQ(codeOf(call(QStringLiteral("/api/getUser"), cookie)), 200);
}

// The same over TLS: a body over the cap is refused from its head; the
// storage port, served without the HTTP layer, stores and refuses alike.
TEST_F(ServerFlood, TheTlsVariantRefusesFromTheHeadToo)
{
    QTemporaryDir certs;
    QSslCertificate certificate;
    QSslKey sslKey;
    if (!FolvanexServer::makeSelfSignedCertificate(certs.path(), &certificate, &sslKey))
        GTEST_SKIP() << "openssl is missing";
    FolvanexServer tls;
    ASSERT_TRUE(tls.startTls(certificate, sslKey));
    // What one encrypted connection answers to `request`: its head and as
    // much of the body as the head announces.
    auto answerTo = [](quint16 port, const QByteArray &request) {
        QSslSocket socket;
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        if (!waitUntil([&] { return socket.isEncrypted(); }, 15000))
            return QByteArray("no handshake");
        socket.write(request);
        QByteArray answer;
        waitUntil([&] {
            answer += socket.readAll();
            const qsizetype end = answer.indexOf("\r\n\r\n");
            const QRegularExpressionMatch length = QRegularExpression(QStringLiteral("Content-Length: (\\d+)"))
                                                       .match(QString::fromLatin1(answer.left(end)));
            return end >= 0 && length.hasMatch() && answer.size() >= end + 4 + length.captured(1).toLongLong();
        }, 15000);
        return answer;
    };
    const QByteArray tooLarge =
        answerTo(tls.port(), "POST /api/login HTTP/1.1\nHost: 127.0.0.1\nContent-Length: 67108864\n\n" + QByteArray(1024, 'x'));
    EXPECT_TRUE(tooLarge.startsWith("HTTP/1.1 413")) << tooLarge.left(200).toStdString();

    // A request within the cap is answered as before.
    const QByteArray ok = answerTo(tls.port(), "POST /tapi/feedback HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n{}");
    EXPECT_TRUE(ok.startsWith("HTTP/1.1 200")) << ok.left(200).toStdString();

    const QString ann = tls.addUser(kAnn, kPassword);
    tls.repository().putBook(ann, Json{{"id", "ANN1"}});
    const QString key = QStringLiteral("ANN1_book/notes.txt");
    const QByteArray body(300000, 'n');
    const QByteArray stored = answerTo(tls.storagePort(), storagePut(key, storageToken(tls, key, ann), body));
    EXPECT_TRUE(stored.startsWith("HTTP/1.1 200")) << stored.left(200).toStdString();
    EXPECT_EQ(tls.blob(key), body);
    const QByteArray forged = answerTo(tls.storagePort(), storagePut(key, QStringLiteral("forged"), "other"));
    EXPECT_TRUE(forged.startsWith("HTTP/1.1 403")) << forged.left(200).toStdString();
    EXPECT_EQ(tls.blob(key), body);
}

// The TLS variant speaks TLS 1.2 and later only: a client that offers no
// more than 1.0 or 1.1 gets no handshake (even one that would take any
// cipher), while one that offers 1.2 or 1.3 does.
TEST_F(ServerFlood, TheTlsVariantRefusesTls10And11)
{
    QTemporaryDir certs;
    QSslCertificate certificate;
    QSslKey sslKey;
    if (!FolvanexServer::makeSelfSignedCertificate(certs.path(), &certificate, &sslKey))
        GTEST_SKIP() << "openssl is missing";
    FolvanexServer tls;
    ASSERT_TRUE(tls.startTls(certificate, sslKey));
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const QList<QPair<QSsl::SslProtocol, bool>> offers{
        {QSsl::TlsV1_0, false}, {QSsl::TlsV1_1, false}, {QSsl::TlsV1_2, true}, {QSsl::TlsV1_3, true}};
    QT_WARNING_POP
    for (const auto &[protocol, shakes] : offers) {
        QSslSocket socket;
        QSslConfiguration config = socket.sslConfiguration();
        config.setProtocol(protocol);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        // The client side's own floor lowered, so only the server decides.
        config.setBackendConfigurationOption("MinProtocol", "None");
        config.setBackendConfigurationOption("CipherString", "ALL:@SECLEVEL=0");
        socket.setSslConfiguration(config);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), tls.port());
        const bool encrypted = waitUntil([&] { return socket.isEncrypted() || socket.state() == QAbstractSocket::UnconnectedState; }, 10000)
            && socket.isEncrypted();
        EXPECT_EQ(encrypted, shakes) << int(protocol);
        if (encrypted) {
            socket.write("GET /tapi/feedback HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            QByteArray answer;
            waitUntil([&] { answer += socket.readAll(); return answer.contains("\r\n\r\n"); }, 10000);
            EXPECT_TRUE(answer.startsWith("HTTP/1.1 ")) << answer.left(100).toStdString();
        }
    }
}

// Requests pipelined on one connection are answered one after another, in
// order, each whole; one request after another's answer is served on the
// same connection, and the server goes on.
TEST_F(ServerFlood, PipelinedRequestsAreAnsweredInOrder)
{
    server.addUser(kAnn, kPassword);
    const QByteArray cookie = login(kAnn);
    const QByteArray one = "GET /api/getUser HTTP/1.1\r\nHost: a\r\nCookie: " + cookie + "\r\n\r\n";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    for (int i = 0; i < 2; ++i) {
        socket.write(one);
        QByteArray answer;
        ASSERT_TRUE(waitUntil([&] { answer += socket.readAll(); return answer.endsWith("}"); }, 15000)) << i;
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
    }

    QTcpSocket flood;
    flood.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(flood.waitForConnected(5000));
    const int count = 500;
    flood.write(one.repeated(count) + "POST /tapi/feedback HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\n\r\n");
    QByteArray answered;
    EXPECT_TRUE(waitUntil([&] { answered += flood.readAll(); return answered.endsWith(R"("body":"ok"})"); }, 15000));
    EXPECT_EQ(answers(answered), count + 1);
    EXPECT_EQ(int(answered.count(R"("code":200)")), count);
    EXPECT_EQ(codeOf(call(QStringLiteral("/api/getUser"), cookie)), 200);
}

// A body nested far deeper than any document is refused (400) with the
// project's depth limit, on a built-in route and inside a document, and
// the server goes on.
TEST_F(ServerFlood, DeeplyNestedBodiesAreRefused)
{
    server.addUser(kAnn, kPassword);
    const QByteArray cookie = login(kAnn);
    const int depth = 100000;
    const QByteArray arrays = QByteArray(depth, '[') + QByteArray(depth, ']');
    const QByteArray inside = R"({"items": )" + arrays + "}";
    QByteArray objects;
    for (int i = 0; i < depth; ++i)
        objects += R"({"a":)";
    objects += "1" + QByteArray(depth, '}');
    for (const QByteArray &body : {arrays, inside, objects}) {
        const RawReply reply = rawPost(server.port(), QStringLiteral("/api/uploadRepositoryItem"), cookie, body);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(codeOf(reply.body), 400);
    }
    // A document nested deep in an item's metadata is refused too.
    const Json metadata{{"items", Json::array({Json{{"uuid", "00000000-0000-4000-8000-000000000300"}, {"baseRevision", 0},
                                                    {"metadata", arrays.toStdString()}}})}};
    EXPECT_EQ(codeOf(call(QStringLiteral("/api/uploadRepositoryItem"), cookie, metadata)), 400);
    EXPECT_EQ(codeOf(call(QStringLiteral("/api/getUser"), cookie)), 200);
}

// A long list of access codes costs no more than the limit: hundreds of
// thousands of codes are refused at once, the same code repeated counts
// once, and nothing changes on a refusal.
TEST_F(ServerFlood, AccessCodeListsAreBoundedBeforeTheyAreRead)
{
    const QString ann = server.addUser(kAnn, kPassword);
    const QByteArray cookie = login(kAnn);
    Json many = Json::array();
    for (int i = 0; i < 100000; ++i)
        many.push_back("C" + std::to_string(i));
    const Json refused = call(QStringLiteral("/api/modifyUser"), cookie, Json{{"accessCodes", many}});
    EXPECT_EQ(codeOf(refused), 500);
    EXPECT_EQ(messageOf(refused), QStringLiteral("Too many access codes"));
    EXPECT_TRUE(server.user(ann)->accessCodes.isEmpty());

    const Json same = call(QStringLiteral("/api/modifyUser"), cookie,
                           Json{{"accessCodes", Json(std::vector<std::string>(100000, "ONLYONE"))}});
    EXPECT_EQ(codeOf(same), 200) << messageOf(same).toStdString();
    EXPECT_EQ(server.user(ann)->accessCodes, QStringList{QStringLiteral("ONLYONE")});
}

// Guessing at made-up names (all clients share 127.0.0.1) locks nobody else
// out: another account's right password, sign-up, reset, verification code
// and invitation still pass. An account's own failures hold its own sign-in.
TEST_F(ServerFlood, GuessesAtOtherNamesLockNobodyOut)
{
    FolvanexServer::Limits limits;
    limits.loginFailuresPerAddress = 3;
    limits.invitationFailuresPerAddress = 3;
    limits.codeFailuresPerAccount = 2;
    server.setLimits(limits);
    server.addUser(kAnn, kPassword);
    server.addUser(kBob, kPassword);
    server.addInvitationCode(QStringLiteral("TEAM42"));
    int names = 0;
    auto fresh = [&names] { return toStd(QStringLiteral("made-up%1@example.com").arg(++names)); };

    for (int i = 0; i < 40; ++i) {
        call(QStringLiteral("/api/login"), "", {{"userName", fresh()}, {"password", "wrong-one"}});
        call(QStringLiteral("/api/resetPassword"), "", {{"userName", fresh()}});
        call(QStringLiteral("/api/acceptManagedUserWithLogin"), "",
             {{"invitationCode", "GUESS"}, {"userName", fresh()}, {"newPassword", toStd(kPassword)}});
    }
    EXPECT_FALSE(login(kAnn).isEmpty());
    // Past the address's limit a wrong password hears only "too many".
    EXPECT_EQ(messageOf(call(QStringLiteral("/api/login"), "", {{"userName", toStd(kBob)}, {"password", "wrong-one"}})),
              kTooMany);
    EXPECT_FALSE(login(kBob).isEmpty());
    EXPECT_EQ(codeOf(call(QStringLiteral("/api/resetPassword"), "", {{"userName", toStd(kBob)}})), 200);
    EXPECT_EQ(codeOf(call(QStringLiteral("/api/acceptManagedUserWithLogin"), "",
                          {{"invitationCode", "TEAM42"}, {"userName", fresh()}, {"newPassword", toStd(kPassword)}})),
              200);
    for (int i = 0; i < 12; ++i) {
        const Json made = call(QStringLiteral("/api/signup"), "", {{"userName", fresh()}, {"password", toStd(kPassword)}});
        EXPECT_EQ(codeOf(made), 200) << i << ": " << made.dump();
    }

    // One account's wrong codes hold its own code, not another's.
    for (const char *name : {"one@example.com", "two@example.com"})
        ASSERT_EQ(codeOf(call(QStringLiteral("/api/signup"), "", {{"userName", name}, {"password", toStd(kPassword)}})), 200);
    const QByteArray one = login(QStringLiteral("one@example.com"));
    const QByteArray two = login(QStringLiteral("two@example.com"));
    for (int i = 0; i < 2; ++i)
        call(QStringLiteral("/api/verifyCode"), one, {{"digitalNumber", "not a code"}});
    EXPECT_EQ(messageOf(call(QStringLiteral("/api/verifyCode"), one,
                             {{"digitalNumber", toStd(server.verifyCodeOf(QStringLiteral("one@example.com")))}})),
              kTooMany);
    EXPECT_EQ(codeOf(call(QStringLiteral("/api/verifyCode"), two,
                          {{"digitalNumber", toStd(server.verifyCodeOf(QStringLiteral("two@example.com")))}})),
              200);

    // Ann's own wrong passwords hold Ann's sign-in, not Bob's.
    for (int i = 0; i < limits.loginFailuresPerAccount; ++i)
        call(QStringLiteral("/api/login"), "", {{"userName", toStd(kAnn)}, {"password", "wrong-one"}});
    EXPECT_EQ(messageOf(call(QStringLiteral("/api/login"), "", {{"userName", toStd(kAnn)}, {"password", toStd(kPassword)}})),
              kTooMany);
    EXPECT_FALSE(login(kBob).isEmpty());
    pass(limits.window + std::chrono::seconds(1));
    EXPECT_FALSE(login(kAnn).isEmpty());
}

// What one account keeps is bounded: issued codes, owned workgroups, ids of
// items still to come, sent messages, owned items. Past each the request is
// refused the way a limit of attempts is, and what was kept stays.
TEST_F(ServerFlood, WhatAnAccountKeepsIsBounded)
{
    FolvanexServer::Limits limits;
    limits.issuedAccessCodes = 3;
    limits.ownedWorkgroups = 2;
    limits.pendingItemIds = 2;
    limits.sentMessages = 2;
    limits.ownedItems = 2;
    server.setLimits(limits);
    const QString ann = server.addUser(kAnn, kPassword);
    server.addUser(kBob, kPassword);
    const QByteArray annCookie = login(kAnn);
    const QByteArray bobCookie = login(kBob);
    const LimitCase cases[] = {
        {"issued codes", 3,
         [&](int) {
             return rawRequest(server.port(),
                               "GET /api/generateAccessCode HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + annCookie + "\r\n\r\n", {})
                 .body;
         },
         QStringLiteral("Too many access codes")},
        {"owned workgroups", 2,
         [&](int i) { return call(QStringLiteral("/api/createWorkgroupEx"), annCookie, {{"name", "G" + std::to_string(i)}}); },
         QStringLiteral("Too many workgroups")},
        {"ids of items still to come", 2,
         [&](int i) {
             const std::string uuid = "00000000-0000-4000-8000-00000000010" + std::to_string(i);
             return call(QStringLiteral("/api/getUploadRepositoryContentUrl"), annCookie,
                         {{"repoItemUUID", uuid}, {"filePath", uuid + "_book"}, {"fileName", "a.txt"}});
         },
         QStringLiteral("Permission denied")},
        {"sent messages", 2,
         [&](int i) {
             return call(QStringLiteral("/api/sendMessage"), annCookie,
                         {{"title", "Hello"}, {"content", std::to_string(i)}, {"receivers", {toStd(kBob)}}});
         },
         QStringLiteral("Too many messages")},
        {"owned items", 2,
         [&](int i) {
             const std::string uuid = "00000000-0000-4000-8000-00000000020" + std::to_string(i);
             const Json book{{"id", uuid}};
             return call(QStringLiteral("/api/uploadRepositoryItem"), annCookie,
                         {{"items", {{{"uuid", uuid}, {"baseRevision", 0}, {"metadata", book.dump()}}}}});
         },
         QStringLiteral("Too many items")},
    };
    expectRefusedPastLimits(cases);
    EXPECT_EQ(server.user(ann)->issuedCodes.size(), 3);
    EXPECT_EQ(server.workgroups().size(), 2);
    EXPECT_EQ(server.items().size(), 2);
    EXPECT_EQ(server.messages().size(), 2);
    // Another account is not held by Ann's.
    EXPECT_EQ(codeOf(call(QStringLiteral("/api/createWorkgroupEx"), bobCookie, {{"name", "Bob's"}})), 200);
}

// What one account keeps is bounded in bytes too: one message and all it
// sent, one property and all of its properties (the wallpaper aside), its
// stored files. Each is taken up to its cap exactly and refused past it,
// as the count limits are, and what was kept stays.
TEST_F(ServerFlood, WhatAnAccountKeepsIsBoundedInBytes)
{
    FolvanexServer::Limits limits;
    limits.messageBytes = 100;
    limits.sentMessageBytes = 250;
    limits.propertyBytes = 100;
    limits.allPropertyBytes = 250;
    limits.storedBytes = 1000;
    server.setLimits(limits);
    server.addUser(kBob, kPassword);
    // Each row fills the caps of an account of its own.
    QStringList ids;
    QList<QByteArray> cookies;
    for (int row = 0; row < 5; ++row) {
        const QString name = QStringLiteral("user%1@example.com").arg(row);
        ids << server.addUser(name, kPassword);
        cookies << login(name);
    }
    // A message, a property and a stored file of `bytes` as each cap counts them.
    auto message = [&](int row, int bytes) {
        return call(QStringLiteral("/api/sendMessage"), cookies[row],
                    {{"title", "Hi"}, {"content", std::string(bytes - 2, 'm')}, {"receivers", {toStd(kBob)}}});
    };
    auto property = [&](int row, const std::string &name, int bytes) {
        return call(QStringLiteral("/api/modifyProperty"), cookies[row],
                    {{"property", {{name, std::string(bytes - name.size() - 2, 'p')}}}});
    };
    server.repository().putBook(ids[4], Json{{"id", "ROW4"}});
    // (A stored file is answered with its ETag only.)
    auto store = [&](int row, const QString &key, int bytes) {
        const RawReply reply =
            rawRequest(server.storagePort(), storagePut(key, storageToken(server, key, ids[row]), QByteArray(bytes, 's')), {});
        return reply.status == 200 ? Json{{"code", 200}} : reply.body;
    };
    // The wallpaper is not among the properties counted.
    EXPECT_EQ(codeOf(call(QStringLiteral("/api/uploadWallpaper"), cookies[3], {{"image", std::string(1000, 'w')}})), 200);
    const LimitCase cases[] = {
        {"one message", 1, [&](int i) { return message(0, 100 + i); }, QStringLiteral("Message too large")},
        {"all messages sent", 2, [&](int) { return message(1, 100); }, QStringLiteral("Too many messages")},
        {"one property", 1, [&](int i) { return property(2, "playlists", 100 + i); }, QStringLiteral("Property too large")},
        {"all properties", 2, [&](int i) { return property(3, "p" + std::to_string(i), 100); },
         QStringLiteral("Properties too large")},
        {"stored bytes", 2, [&](int i) { return store(4, QStringLiteral("ROW4_book/%1.bin").arg(i), 400); },
         QStringLiteral("Storage quota exceeded")},
    };
    expectRefusedPastLimits(cases);
    EXPECT_EQ(server.messages().size(), 3);
    EXPECT_EQ(server.user(ids[2])->property["playlists"].get<std::string>().size(), 89u);
    EXPECT_FALSE(server.user(ids[3])->property.contains("p2"));
    EXPECT_FALSE(server.blob(QStringLiteral("ROW4_book/2.bin")));
    // A property written again counts its new value only.
    EXPECT_EQ(codeOf(property(3, "p1", 100)), 200);
}

// An account's stored bytes are those under the items it owns and the ids
// still to come it stores under, whoever uploads them; a replaced file
// counts its new size only and a deleted one nothing. An upload past the
// quota is refused from its head before its body comes, one whose head
// fitted is judged again once whole, a change the state folder rolls back
// is not counted, and the count is made again on a restart.
TEST_F(ServerFlood, StoredBytesAreCountedForTheAccountTheItemBelongsTo)
{
    FolvanexServer::Limits limits;
    limits.storedBytes = 1000;
    server.setLimits(limits);
    const QString ann = server.addUser(kAnn, kPassword);
    const QString bob = server.addUser(kBob, kPassword);
    server.repository().putBook(ann, Json{{"id", "ANN1"}});
    server.repository().putBook(bob, Json{{"id", "BOB1"}});
    server.repository().share(QStringLiteral("ANN1"), bob, SyncRepository::kRead | SyncRepository::kEdit);
    const QByteArray annCookie = login(kAnn);
    auto put = [&](const QString &userId, const QString &key, int bytes) {
        return rawRequest(server.storagePort(), storagePut(key, storageToken(server, key, userId), QByteArray(bytes, 'x')), {})
            .status;
    };

    FolvanexServer::Fault refused;
    refused.failCommit = true;
    server.addFault(QStringLiteral("/storage/"), refused);
    EXPECT_EQ(put(ann, QStringLiteral("ANN1_book/lost.bin"), 1000), 500);
    EXPECT_EQ(put(ann, QStringLiteral("ANN1_book/a.bin"), 600), 200);
    EXPECT_EQ(put(ann, QStringLiteral("ANN1_book/a.bin"), 900), 200);
    EXPECT_EQ(put(bob, QStringLiteral("ANN1_book/b.bin"), 101), 413);
    EXPECT_EQ(put(bob, QStringLiteral("ANN1_book/b.bin"), 100), 200);
    EXPECT_EQ(put(bob, QStringLiteral("BOB1_book/b.bin"), 1000), 200);

    // The head alone, declaring one byte more than Ann may keep, is answered.
    auto headOnly = [&](FolvanexServer &on, const QString &key) {
        QByteArray head = storagePut(key, storageToken(on, key, ann), "x");
        head.chop(1);
        return rawRequest(on.storagePort(), head, {});
    };
    const RawReply early = headOnly(server, QStringLiteral("ANN1_book/c.bin"));
    EXPECT_EQ(early.status, 413);
    EXPECT_EQ(messageOf(early.body), QStringLiteral("Storage quota exceeded"));
    {
        FolvanexServer reopened;
        ASSERT_TRUE(reopened.openStore(state.path()));
        reopened.setLimits(limits);
        ASSERT_TRUE(reopened.start());
        EXPECT_EQ(headOnly(reopened, QStringLiteral("ANN1_book/c.bin")).status, 413);
    }

    // Deleting frees what the file held; an id still to come is Ann's once
    // she stores under it.
    EXPECT_EQ(codeOf(call(QStringLiteral("/api/deleteRepositoryContent"), annCookie,
                          {{"filePath", "ANN1_book"}, {"fileName", "a.bin"}})),
              200);
    const std::string uuid = "00000000-0000-4000-8000-000000000301";
    const Json granted = call(QStringLiteral("/api/getUploadRepositoryContentUrl"), annCookie,
                              {{"repoItemUUID", uuid}, {"filePath", uuid + "_book"}, {"fileName", "d.bin"}});
    ASSERT_EQ(codeOf(granted), 200) << granted.dump();
    const QUrl url(fromStd(granted["response"][0]["url"].get<std::string>()));
    const QByteArray body(800, 'd');
    const QByteArray target = url.path(QUrl::FullyEncoded).toLatin1() + '?' + url.query(QUrl::FullyEncoded).toLatin1();
    EXPECT_EQ(rawRequest(server.storagePort(),
                         "PUT " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 800\r\n\r\n", body)
                  .status,
              200);
    EXPECT_EQ(put(ann, QStringLiteral("ANN1_book/e.bin"), 101), 413);

    // Two uploads whose heads both fit: the one that ends second is refused.
    const QString slowKey = QStringLiteral("ANN1_book/slow.bin");
    const QByteArray slow = storagePut(slowKey, storageToken(server, slowKey, ann), QByteArray(100, 's'));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.storagePort());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(slow.left(slow.size() - 50));
    ASSERT_TRUE(socket.waitForBytesWritten(5000));
    EXPECT_EQ(put(ann, QStringLiteral("ANN1_book/quick.bin"), 100), 200);
    socket.write(slow.right(50));
    QByteArray answer;
    ASSERT_TRUE(waitUntil([&] { answer += socket.readAll(); return answer.contains("\r\n\r\n"); }, 15000));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 413")) << answer.toStdString();
    EXPECT_FALSE(server.blob(slowKey));
    EXPECT_FALSE(server.blob(QStringLiteral("ANN1_book/lost.bin")));
}

// The program takes each of these refusals as a failure: a message is not
// sent (its error is the server's reason, which the message page shows), a
// property is not saved, an upload is not taken as stored.
TEST_F(ServerFlood, TheProgramTakesEachByteCapAsAFailure)
{
    FolvanexServer::Limits limits;
    limits.messageBytes = 100;
    limits.propertyBytes = 100;
    limits.storedBytes = 1000;
    server.setLimits(limits);
    const QString ann = server.addUser(kAnn, kPassword);
    server.addUser(kBob, kPassword);
    server.repository().putBook(ann, Json{{"id", "ANN1"}});
    connectClient(login(kAnn), server.baseUrl());
    ApiService &api = ApiService::_getInstance();

    try {
        runTask(api.sendMessage(QStringLiteral("Hi"), QString(200, QLatin1Char('m')), {kBob}));
        ADD_FAILURE() << "a message over its cap was sent";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Message too large");
    }
    EXPECT_TRUE(server.messages().isEmpty());

    EXPECT_FALSE(runTask(api.modifyProperty({{QStringLiteral("BOOK1"), Json(std::string(200, 'p'))}})));
    EXPECT_FALSE(server.user(ann)->property.contains("playlists"));

    const QString key = QStringLiteral("ANN1_book/big.bin");
    QFile file(QDir(home.path()).filePath(QStringLiteral("big.bin")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2000, 'b'));
    file.close();
    EXPECT_FALSE(runTask(HttpService::uploadVerified(server.presign(key, "PUT", ann), file.fileName())));
    EXPECT_FALSE(server.blob(key));
}

// Passwords are kept at today's recommended PBKDF2 cost unless a test lowers
// it; a digest records its cost, so one made at another cost (and by Qt's
// own derivation, as digests were made before) still signs in and is made
// again at the server's; an account made in memory signs in with its
// password only.
TEST_F(ServerFlood, PasswordsKeepTheirCostAndOldDigestsStillSignIn)
{
    EXPECT_EQ(FolvanexServer().passwordIterations(), 600000);
    const QString ann = server.addUser(kAnn, kPassword);
    EXPECT_TRUE(server.user(ann)->passwordHash.startsWith("pbkdf2-sha256$1000$"));
    // The digests made now are the bytes Qt's derivation makes.
    auto madeByQt = [](const QString &password, int iterations, const QByteArray &salt) {
        return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
    };
    const QList<QByteArray> made = FolvanexServer::hashPassword(QStringLiteral("pässwörd✓"), 1000).split('$');
    ASSERT_EQ(made.size(), 4);
    EXPECT_EQ(made[3], madeByQt(QStringLiteral("pässwörd✓"), 1000, QByteArray::fromHex(made[2])).toHex());

    FolvanexServer::User older = *server.user(ann);
    older.userId = QStringLiteral("00000000-0000-4000-8000-000000000099");
    older.userName = kBob;
    older.password.clear();
    const QByteArray salt = QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    older.passwordHash = "pbkdf2-sha256$20000$" + salt.toHex() + '$' + madeByQt(kPassword, 20000, salt).toHex();
    server.putUser(older);
    EXPECT_TRUE(login(kBob, QStringLiteral("password2")).isEmpty());
    EXPECT_FALSE(login(kBob).isEmpty());
    EXPECT_TRUE(server.user(older.userId)->passwordHash.startsWith("pbkdf2-sha256$1000$"));
    EXPECT_FALSE(login(kBob).isEmpty());

    FolvanexServer memory;
    ASSERT_TRUE(memory.start());
    memory.addUser(kAnn, kPassword);
    auto memoryLogin = [&](const QString &userName, const QString &password) {
        return codeOf(rawPost(memory.port(), QStringLiteral("/api/login"), "",
                              QByteArray::fromStdString(Json{{"userName", toStd(userName)}, {"password", toStd(password)}}.dump()))
                          .body);
    };
    EXPECT_EQ(memoryLogin(kAnn, kPassword), 200);
    EXPECT_NE(memoryLogin(kAnn, QStringLiteral("password")), 200);
    EXPECT_NE(memoryLogin(kAnn, QStringLiteral("password12")), 200);
    EXPECT_NE(memoryLogin(kBob, kPassword), 200);
}
