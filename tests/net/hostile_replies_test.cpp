// Replies the test server cannot produce (bytes chosen one by one, a server
// that falls silent) sent through the real HTTP path from a raw socket on
// 127.0.0.1, and the limits that keep any reply from flooding memory or the
// daily log.

#include "http_fixture.h"

#include "net/content_decoding.h"
#include "net/download_layer.h"
#include "base/log.h"
#include "base/log_masking.h"
#include "support/fixtures.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Answers every connection with fixed bytes once the request's headers are
// in, then keeps the connection open (a server that falls silent) or closes
// it.
class RawServer : public QObject {
public:
    QByteArray reply;
    bool hold = true;

    RawServer()
    {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                auto request = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                    // Every request on the connection gets the reply (a
                    // request's body, if any, is too short to matter).
                    request->append(socket->readAll());
                    for (qsizetype end = request->indexOf("\r\n\r\n"); end >= 0; end = request->indexOf("\r\n\r\n")) {
                        request->remove(0, end + 4);
                        socket->write(reply);
                        socket->flush();
                        if (!hold)
                            socket->disconnectFromHost();
                    }
                });
            }
        });
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path);
    }

private:
    QTcpServer _server;
};

QByteArray response(const QByteArray &body, const QByteArray &extraHeaders = {})
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n" + extraHeaders + "\r\n" + body;
}

QByteArray jsonOfSize(qsizetype size)
{
    QByteArray body = R"({"code":200,"message":")";
    body += QByteArray(size - body.size() - 2, 'a');
    body += "\"}";
    return body;
}

class HostileReplies : public HttpFixture {
protected:
    void SetUp() override
    {
        HttpFixture::SetUp();
        HttpService::setMaxReplySize(1 << 20);
        HttpService::setReceiveTimeout(300ms);
    }
};

} // namespace

TEST_F(HostileReplies, BodiesPastTheLimitOrBrokenOrSilentFailWithAClearError)
{
    const QByteArray bomb = ContentDecoding::gzip(QByteArray(64 << 20, '\0')); // 64 MiB in about 64 KB
    const QByteArray fullGzip = ContentDecoding::gzip(jsonOfSize(4000));
    const QByteArray cutGzip = fullGzip.left(fullGzip.size() / 2);
    struct Case {
        const char *name;
        QByteArray reply;
        const char *error;
        bool hold = true;
    };
    const Case cases[] = {
        {"gzip bomb", response(bomb, "Content-Encoding: gzip\r\n"), "larger than the limit"},
        {"brotli past the limit", response(FolvanexServer::brotliStored(jsonOfSize(2 << 20)), "Content-Encoding: br\r\n"),
         "larger than the limit"},
        {"deflate past the limit", response(ContentDecoding::deflate(jsonOfSize(2 << 20)), "Content-Encoding: deflate\r\n"),
         "larger than the limit"},
        {"plain body past the limit", response(jsonOfSize(2 << 20)), "larger than the limit"},
        {"gzip cut short", response(cutGzip, "Content-Encoding: gzip\r\n"),
         "truncated stream", false},
        {"unknown encoding", response("xx", "Content-Encoding: compress\r\n"), "Unsupported content encoding"},
        {"headers, then silence", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n",
         "sent nothing for 300 ms"},
        {"nothing at all", "", "sent nothing for 300 ms"},
        {"chunked body that stops", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{\"a\":\r\n",
         "sent nothing for 300 ms"},
    };
    for (const Case &c : cases) {
        // Only the silent cases wait out the short limit; the others get a
        // long one, so that a busy machine's pause between two reads is not
        // taken for the server's silence.
        const bool silent = QByteArray(c.error).startsWith("sent nothing");
        HttpService::setReceiveTimeout(silent ? 300ms : 5000ms);
        RawServer raw;
        raw.reply = c.reply;
        raw.hold = c.hold;
        QElapsedTimer clock;
        clock.start();
        const Json post = runTask(HttpService::httpPost(raw.url(QStringLiteral("/api/getUser")), QStringLiteral("{}")),
                                  10000);
        EXPECT_FALSE(codeOf(post)) << c.name;
        EXPECT_TRUE(messageOf(post).contains(QLatin1String(c.error))) << c.name << ": " << messageOf(post).toStdString();
        EXPECT_LT(clock.elapsed(), 5000) << c.name;
        const auto get = runTask(HttpService::httpGet(raw.url(QStringLiteral("/api/getUser"))), 10000);
        ASSERT_TRUE(get) << c.name;
        EXPECT_TRUE(messageOf(*get).contains(QLatin1String(c.error))) << c.name << ": " << messageOf(*get).left(200).toStdString();
    }
    // A reply that arrives slowly but steadily is not given up.
    RawServer slow;
    slow.reply = response(R"({"code":200})");
    HttpService::setReceiveTimeout(2000ms);
    EXPECT_EQ(codeOf(runTask(HttpService::httpPost(slow.url(QStringLiteral("/api/x")), QStringLiteral("{}")))), 200);
}

TEST_F(HostileReplies, FileDownloadsStreamToDiskPastTheReplyLimit)
{
    // The single-shot download of covers and question files: a body four
    // times the reply limit, compressed, is saved whole.
    QByteArray content(4 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char('a' + (i * 7) % 26);
    RawServer raw;
    raw.reply = response(ContentDecoding::gzip(content), "Content-Encoding: gzip\r\n");
    const QString folder = home.path() + QStringLiteral("/covers");
    EXPECT_TRUE(runTask(HttpService::download(raw.url(QStringLiteral("/c.png")), folder, QStringLiteral("c.png"))));
    EXPECT_EQ(fixtures::readFile(folder + QStringLiteral("/c.png")), content);

    // A broken stream leaves no file under the final name.
    RawServer broken;
    broken.reply = response(ContentDecoding::gzip(content).left(5000), "Content-Encoding: gzip\r\n");
    broken.hold = false;
    EXPECT_ANY_THROW(runTask(HttpService::download(broken.url(QStringLiteral("/d.png")), folder, QStringLiteral("d.png"))));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/d.png")));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("c.png")});
}

TEST_F(HostileReplies, ASilentStorageHostFailsTheTransferWhichCanBeRetried)
{
    RawServer silent; // headers, then nothing
    silent.reply = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nabc";
    const QString folder = home.path() + QStringLiteral("/files/");
    int calls = 0;
    int received = -1;
    DownloadLayer::httpDownload(silent.url(QStringLiteral("/f?sig=1")), folder, QStringLiteral("f.pdf"),
                                [&](int r, int) {
                                    ++calls;
                                    received = r;
                                });
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }, 5000));
    EXPECT_EQ(received, 0); // a failed transfer
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("f.pdf")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("f.pdf.download")));

    RawServer good;
    good.reply = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n%PDF!";
    DownloadLayer::httpDownload(good.url(QStringLiteral("/f?sig=2")), folder, QStringLiteral("f.pdf"),
                                [&](int r, int) {
                                    ++calls;
                                    received = r;
                                });
    ASSERT_TRUE(waitUntil([&] { return calls > 1; }, 5000));
    EXPECT_EQ(received, 1);
    EXPECT_EQ(fixtures::readFile(folder + QStringLiteral("f.pdf")), "%PDF!");
}

TEST_F(HostileReplies, NoReplyFloodsTheDailyLog)
{
    signIn();
    HttpService::setMaxReplySize(ContentDecoding::defaultMaxDecodedSize);
    // A reply that does come, however slowly the loaded machine serves its
    // megabytes: the short wait of the silent-server cases is not this test's.
    HttpService::setReceiveTimeout(HttpService::defaultReceiveTimeout);
    const std::string big(3 << 20, 'x');
    server.setReply("/api/big", Json{{"code", 200}, {"response", Json::array({big})}});
    const Json reply = runTask(HttpService::httpPost(server.url("/api/big"), QStringLiteral("{}")));
    EXPECT_EQ(codeOf(reply), 200);
    // One line from any other writer is capped as well.
    Log::writeString(QString(2 << 20, QLatin1Char('y')));
    const QString log = logText();
    EXPECT_LT(log.size(), 64 * 1024);
    EXPECT_TRUE(log.contains(QStringLiteral("POST:") + server.url("/api/big")));
    EXPECT_TRUE(log.contains(QStringLiteral("xxxx ... [")));
    EXPECT_TRUE(log.contains(QStringLiteral(" ... [%1 in total]").arg(2 << 20)));
}

TEST_F(HttpFixture, PresignedUrlsAreMaskedWhereverTheKeyStands)
{
    struct Case {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {R"({"response":[{"etag":"e","url":"https://s/x?sig=1"}]})", R"({"response":[{"etag":"e"}]})"},
        {R"({"response":[{"a":1,"url":"u","b":2}]})", R"({"response":[{"a":1,"b":2}]})"},
        {R"({"response":[{"url":"u1","b":2},{"b":3,"url":"u2"}]})", R"({"response":["b":2},{"b":3}]})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LogMasking::removePresignedUrls(c.in), c.out) << qPrintable(c.in);

    // Through the real path: the reply's URL is not its first key, the
    // client still takes it, the log never holds it.
    const QString account = signIn();
    core.signIn(account);
    const Json urlReply = {{"code", 200},
                           {"response", Json::array({Json{{"etag", "e"},
                                                          {"url", "https://storage.example/b?X-Signature=SECRET"}}})}};
    server.setReply("/api/getDownloadRepositoryContentUrl", urlReply);
    const auto url = runTask(ApiService::_getInstance().getDownloadRepositoryContentUrl(
        FileDownloadRequest(QStringLiteral("B_book/"), QStringLiteral("a.pdf")), account));
    EXPECT_EQ(url, QStringLiteral("https://storage.example/b?X-Signature=SECRET"));
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("getDownloadRepositoryContentUrl")));
    EXPECT_FALSE(log.contains(QStringLiteral("SECRET")));
    EXPECT_FALSE(log.contains(QStringLiteral("storage.example")));
}
