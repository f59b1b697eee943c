/*
 * Checks how a proxy is chosen for a URL, and what requests do when the proxy or the server's
 * certificate stops them. The rule tests turn settings into rule text, "DIRECT" or "PROXY
 * host:port", and such text into Qt proxies. The last two tests send real requests to a loopback
 * server, which acts first as a proxy and then as a TLS server with a self-signed certificate. The
 * system proxy setting is shared by the whole process, so each test that switches it on switches
 * it off again at its end.
 */
#include "http_fixture.h"

#include "net/download_layer.h"

#include "net/http_certificate_overrides.h"
#include "support/test_core.h"

#include <QNetworkProxy>
#include <QTemporaryDir>

#include <map>

// ------------------------------------------------------------------ proxy rules

TEST(ProxyRules, SystemProxyServerText)
{
    // `server` is either one host:port or a ";"-separated list of scheme=host:port entries. An
    // empty `rule` means that the text names no usable route.
    struct Case {
        QString server;
        QString rule;
    };
    const Case cases[] = {
        {QStringLiteral("Proxy.Example.com:8080"), QStringLiteral("PROXY Proxy.Example.com:8080")},
        {QStringLiteral("http=h1:80;https=h2:443"), QStringLiteral("PROXY h2:443")},
        {QStringLiteral("HTTP=Upper.Host:3128;ftp=f:21"), QStringLiteral("PROXY upper.host:3128")},
        {QStringLiteral("https=http://Bare.Host:8888"), QStringLiteral("PROXY Bare.Host:8888")},
        {QStringLiteral("ftp=f:21;socks=s:1080"), QString()},
        {QString(), QString()},
    };
    for (const Case &c : cases) {
        SystemProxy::set(true, c.server);
        EXPECT_EQ(HttpCertificateOverrides::getProxyURL(), c.rule) << qPrintable(c.server);
    }
    SystemProxy::set(false, QString());
}

TEST(ProxyRules, SwitchOffOrEmptyServerFallsBackToTheEnvironment)
{
    const QUrl url(QStringLiteral("https://api.example.com/api/getUser"));
    // Variables already set in the shell that runs the tests would otherwise decide the results,
    // so both spellings of each name are cleared first.
    for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
    qputenv("https_proxy", "http://env.proxy:3128");
    // The two sources name different hosts, so the rule shows which one was used. Here a server is
    // set but the switch is off, so its text must be ignored.
    SystemProxy::set(false, QStringLiteral("system.proxy:8080"));
    EXPECT_EQ(HttpCertificateOverrides::findProxy(url), QStringLiteral("PROXY env.proxy:3128"));
    // The reverse case: the switch is on, but there is no server to use.
    SystemProxy::set(true, QString());
    EXPECT_EQ(HttpCertificateOverrides::findProxy(url), QStringLiteral("PROXY env.proxy:3128"));
    SystemProxy::set(true, QStringLiteral("system.proxy:8080"));
    EXPECT_EQ(HttpCertificateOverrides::findProxy(url), QStringLiteral("PROXY system.proxy:8080"));
    // The bypass list is not read while the system proxy is on: local
    // requests go through it too.
    EXPECT_EQ(HttpCertificateOverrides::findProxy(QUrl(QStringLiteral("http://127.0.0.1:1/x"))),
              QStringLiteral("PROXY system.proxy:8080"));
    SystemProxy::set(false, QString());
    qunsetenv("https_proxy");
}

// The lookup takes its variables through a callable, so the rows need no change to the real
// environment.
TEST(ProxyRules, EnvironmentRule)
{
    struct Case {
        const char *url;
        std::map<std::string, QString> env;
        QString rule;
    };
    // The URL's scheme picks the variable: an https URL ignores http_proxy and goes direct. The
    // value loses its scheme and trailing slash but keeps user:pw, and a value without a port gets
    // 1080. A no_proxy entry "example.com", with or without a leading dot, covers a.example.com
    // but not notexample.com, so a match must begin at a label boundary. "*" exempts every host,
    // also after a comma and a space.
    const Case cases[] = {
        {"https://a.example.com/", {}, QStringLiteral("DIRECT")},
        {"https://a.example.com/", {{"https_proxy", "http://p:3128"}}, QStringLiteral("PROXY p:3128")},
        {"https://a.example.com/", {{"HTTPS_PROXY", "p2:8080"}}, QStringLiteral("PROXY p2:8080")},
        {"https://a.example.com/", {{"http_proxy", "p:3128"}}, QStringLiteral("DIRECT")},
        {"http://a.example.com/", {{"http_proxy", "p:3128"}}, QStringLiteral("PROXY p:3128")},
        {"http://a.example.com/", {{"http_proxy", "http://user:pw@p:3128/"}}, QStringLiteral("PROXY user:pw@p:3128")},
        {"http://a.example.com/", {{"http_proxy", "p"}}, QStringLiteral("PROXY p:1080")},
        {"https://a.example.com/", {{"https_proxy", "p:1"}, {"no_proxy", "example.com"}}, QStringLiteral("DIRECT")},
        {"https://a.example.com/", {{"https_proxy", "p:1"}, {"no_proxy", ".example.com"}}, QStringLiteral("DIRECT")},
        {"https://a.example.com/", {{"https_proxy", "p:1"}, {"NO_PROXY", "other.com, *"}}, QStringLiteral("DIRECT")},
        {"https://notexample.com/", {{"https_proxy", "p:1"}, {"no_proxy", "example.com"}}, QStringLiteral("PROXY p:1")},
        {"http://127.0.0.1:9/", {{"http_proxy", "p:1"}, {"no_proxy", "localhost,127.0.0.1"}}, QStringLiteral("DIRECT")},
    };
    for (const Case &c : cases) {
        // An unset variable reads as an empty string, so the lookup has to treat empty as absent.
        const auto reader = [&](const char *name) {
            const auto it = c.env.find(name);
            return it == c.env.end() ? QString() : it->second;
        };
        EXPECT_EQ(HttpCertificateOverrides::findProxyFromEnvironment(QUrl(QString::fromLatin1(c.url)), reader), c.rule)
            << c.url;
    }
}

TEST(ProxyRules, RuleTextToProxies)
{
    const auto direct = HttpCertificateOverrides::proxiesForRule(QStringLiteral("DIRECT"));
    ASSERT_EQ(direct.size(), 1);
    // NoProxy is Qt's explicit direct connection; DefaultProxy would instead defer to the proxy
    // set for the application.
    EXPECT_EQ(direct[0].type(), QNetworkProxy::NoProxy);
    const auto proxy = HttpCertificateOverrides::proxiesForRule(QStringLiteral("PROXY user:pw@host.example:3128"));
    ASSERT_EQ(proxy.size(), 1);
    EXPECT_EQ(proxy[0].type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(proxy[0].hostName(), QStringLiteral("host.example"));
    EXPECT_EQ(proxy[0].port(), 3128);
    EXPECT_EQ(proxy[0].user(), QStringLiteral("user"));
    // A rule naming no route never falls back to a direct connection.
    const auto none = HttpCertificateOverrides::proxiesForRule(QString());
    ASSERT_EQ(none.size(), 1);
    EXPECT_NE(none[0].type(), QNetworkProxy::NoProxy);
}

TEST_F(HttpFixture, SystemProxyCarriesEveryRequestAndAnEmptyRuleFails)
{
    signIn();
    // The test server stands in for the proxy: a request to a name that does
    // not exist reaches it only through the proxy.
    SystemProxy::set(true, QStringLiteral("127.0.0.1:%1").arg(server.port()));
    // Plain http matters here: a proxied http request carries the full URL, so the test server can
    // answer it itself, whereas https would ask for a CONNECT tunnel.
    const Json reply = runTask(HttpService::httpPost(QStringLiteral("http://folvanex.invalid/api/resetPassword"), QStringLiteral("{}")));
    EXPECT_EQ(server.requestCount("/api/resetPassword"), 1);
    EXPECT_EQ(codeOf(reply), 200);

    // This text yields an empty rule. The target server is reachable, so the zero count below
    // shows that the request failed without being sent directly.
    SystemProxy::set(true, QStringLiteral("ftp=f:21;socks=s:1080"));
    const Json failed = runTask(HttpService::httpPost(server.url("/api/getUser"), QString()));
    EXPECT_FALSE(codeOf(failed));
    EXPECT_EQ(messageOf(failed), QStringLiteral("No Internet connection"));
    EXPECT_EQ(server.requestCount("/api/getUser"), 0);
    SystemProxy::set(false, QString());
}

// ------------------------------------------------------------------ certificates

TEST(Certificates, SelfSignedServerIsRefusedForRequestsDownloadsAndUploads)
{
    TempHome home;
    TestCore core;
    // With no system proxy set, the loopback requests are not routed to one left over from another
    // test.
    SystemProxy::set(false, QString());
    QSslCertificate certificate;
    QSslKey key;
    QTemporaryDir folder;
    if (!FolvanexServer::makeSelfSignedCertificate(folder.path(), &certificate, &key))
        GTEST_SKIP() << "openssl is not available";
    FolvanexServer server;
    ASSERT_TRUE(server.startTls(certificate, key));
    ApiService::serverModel()->setUrl(server.baseUrl());
    const QString userId = server.addUser(QStringLiteral("tls@example.com"), QStringLiteral("pw"));
    Q_UNUSED(userId);

    // With default options a refused handshake is not thrown but returned as an envelope with a
    // message and no code.
    const Json post = runTask(HttpService::httpPost(server.url("/api/login"), QStringLiteral("{}")));
    EXPECT_FALSE(codeOf(post));
    EXPECT_FALSE(messageOf(post).isEmpty());
    const auto get = runTask(HttpService::httpGet(server.url("/api/getUser")));
    ASSERT_TRUE(get);
    EXPECT_FALSE(codeOf(*get));

    server.putBlob(QStringLiteral("B_book/Cover.png"), QByteArray("x"));
    const QString downloadUrl = server.presign(QStringLiteral("B_book/Cover.png"), "GET");
    // Unlike the post, this download reports failure by throwing, and it must leave no file
    // behind.
    EXPECT_ANY_THROW(runTask(HttpService::download(downloadUrl, home.path(), QStringLiteral("Cover.png"))));
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/Cover.png")));
    // The streamed download client, directly and through its queue.
    EXPECT_FALSE(runTask(DownloadLayer::downloadFile(downloadUrl, home.path() + QStringLiteral("/streamed.png"))));
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/streamed.png")));
    // `saved` starts at -1 so that a callback never made differs from a reported failure (0) and a
    // completed file (1).
    int reports = 0, saved = -1;
    DownloadLayer::httpDownload(downloadUrl, home.path(), QStringLiteral("queued.png"), [&](int received, int total) {
        ++reports;
        saved = received == total ? 1 : 0;
    });
    ASSERT_TRUE(waitUntil([&] { return reports > 0; }));
    EXPECT_EQ(saved, 0);
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/queued.png")));

    const QString file = home.path() + QStringLiteral("/up.bin");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("content");
    // Closing flushes the content to disk before the upload opens the file by its path.
    out.close();
    EXPECT_FALSE(runTask(HttpService::upload(server.presign(QStringLiteral("k/up.bin"), "PUT"), file)));
    // Nothing reached a handler: every handshake was refused.
    EXPECT_TRUE(server.requests().isEmpty());
    // No failed transfer may leave the loading count raised.
    EXPECT_EQ(LoadingManager::count(), 0);
}
