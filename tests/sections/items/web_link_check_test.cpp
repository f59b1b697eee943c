// The web link check against pages served by the loopback test server: title
// and description, refusal, time limit, oversize page, offline, and the
// link forms of the video site.

#include "app/sections/items/web_link_check.h"
#include "app/session/connectivity.h"

#include "support/html_page.h"
#include "support/http_test_env.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "server/folvanex_server.h"
#include "base/loading_manager.h"

#include <gtest/gtest.h>

namespace {
struct LinkEnv {
    TempHome home;
    LoadingManager loading;
    HttpService http;
    FolvanexServer server;
    FixedConnectivity network{true};
    // What the checks of this test are given; the program's defaults.
    WebLinkCheck::Settings settings;
    LinkEnv()
    {
        connectDirectly();
        if (!server.start())
            throw std::runtime_error("test server did not start");
    }
    void page(const QString &path, const QByteArray &html, int status = 200)
    {
        serveHtmlPage(server, path, html, status);
    }
    WebLinkCheck::Result check(const QString &link, const QString &title = {}, const QString &description = {},
                               std::optional<QString> stored = QString())
    {
        return runTask(WebLinkCheck::check({link, title, description, stored}, settings));
    }
};
} // namespace

TEST(WebLinkCheck, ReadsTitleAndDescriptionOfTheServedPage)
{
    LinkEnv env;
    env.page("/page", R"(<html><head><title>Plant &amp; Safety</title>
        <meta name="Description" content="not this one">
        <meta name="description" content="Site rules">
        <meta name="description" content="second"></head><body>x</body></html>)");
    auto r = env.check(env.server.url("/page"));
    ASSERT_TRUE(r.accepted);
    EXPECT_EQ(r.title, "Plant & Safety");
    EXPECT_EQ(r.description, "Site rules");
    EXPECT_EQ(r.webUrl, env.server.url("/page"));
    // Typed texts win over the page's.
    r = env.check(env.server.url("/page"), "Mine", "My words");
    EXPECT_EQ(r.title, "Mine");
    EXPECT_EQ(r.description, "My words");

    env.page("/bare", "<html><body>no head title</body></html>");
    r = env.check(env.server.url("/bare"));
    ASSERT_TRUE(r.accepted);
    EXPECT_EQ(r.title, "Unknown");
    EXPECT_FALSE(r.description.has_value());
    EXPECT_EQ(LoadingManager::count(), 0);
}

TEST(WebLinkCheck, RefusalsTimeoutsAndBadAddressesKeepTheDialogOpen)
{
    LinkEnv env;
    env.page("/missing", "<html></html>", 404);
    auto r = env.check(env.server.url("/missing"));
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.alertMessage, env.server.url("/missing") + " is not correctURL!");

    // A page that never answers in time.
    env.page("/slow", "<html><head><title>late</title></head></html>");
    FolvanexServer::Fault slow;
    slow.delayMs = 3000;
    env.server.addFault("/slow", slow);
    env.settings.timeout = std::chrono::milliseconds(200);
    r = env.check(env.server.url("/slow"));
    EXPECT_FALSE(r.accepted);

    // Not a web address with a host: refused, never taken unread.
    for (const char *bad : {"http://", "https:// spaced host/x", "http:///path"}) {
        r = env.check(QString::fromLatin1(bad));
        EXPECT_FALSE(r.accepted) << bad;
    }
    r = env.check("");
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.alertMessage, "URL can not be empty!");
    EXPECT_EQ(LoadingManager::count(), 0);
}

TEST(WebLinkCheck, OversizePageIsReadOnlyUpToTheCap)
{
    LinkEnv env;
    QByteArray big = "<html><head><title>Big page</title></head><body>";
    big += QByteArray(3 * 1024 * 1024, 'x');
    big += "</body></html>";
    env.page("/big", big);
    env.settings.maxBodyBytes = 64 * 1024;
    const auto r = env.check(env.server.url("/big"));
    ASSERT_TRUE(r.accepted);
    EXPECT_EQ(r.title, "Big page");
}

TEST(WebLinkCheck, OfflineTakesTheLinkUnread)
{
    LinkEnv env;
    // Nothing listens on this loopback port any more.
    QString dead;
    {
        FolvanexServer gone;
        ASSERT_TRUE(gone.start());
        dead = gone.url("/x");
    }
    env.network.connected = false;
    auto r = env.check(dead);
    ASSERT_TRUE(r.accepted);
    EXPECT_EQ(r.title, dead);
    EXPECT_FALSE(r.description.has_value());
    env.network.connected = true;
    r = env.check(dead);
    EXPECT_FALSE(r.accepted);
}

// Offline nothing is read, so the scheme is all that stands between a link
// of another kind and the stored section: it is refused before "https://"
// could be put in front, and the message names the text as typed.
TEST(WebLinkCheck, OnlyWebSchemesAreTakenEvenOffline)
{
    LinkEnv env;
    env.network.connected = false;
    for (const char *typed : {"file:///etc/passwd", "ftp://files.example.org/a.pdf", "javascript:alert(1)",
                              "JavaScript:alert(1)", "mailto:ann@example.org", "data:text/html,<b>x</b>",
                              "<iframe src=\"file:///etc/passwd\"></iframe>"}) {
        const QString link = QString::fromLatin1(typed);
        const auto r = env.check(link);
        EXPECT_FALSE(r.accepted) << typed;
        EXPECT_EQ(r.alertMessage, link + " is not correctURL!");
    }
    EXPECT_EQ(LoadingManager::count(), 0);
    // No scheme (a port is not one) gets "https://"; http and https stay.
    struct Case {
        const char *typed;
        const char *taken;
    };
    for (const Case &c : {Case{"example.org/a", "https://example.org/a"},
                          Case{"example.org:8080/a", "https://example.org:8080/a"},
                          Case{"httpbin.example.org/x", "https://httpbin.example.org/x"},
                          Case{"HTTP://example.org/b", "HTTP://example.org/b"}}) {
        const auto r = env.check(QString::fromLatin1(c.typed));
        ASSERT_TRUE(r.accepted) << c.typed;
        EXPECT_EQ(r.webUrl, QString::fromLatin1(c.taken));
    }
}

TEST(WebLinkCheck, LinkFormsEmbedCodeSchemeAndUnchangedLinks)
{
    struct Case {
        const char *link;
        const char *embed; // "" for none
    };
    const Case cases[] = {
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=42", "https://www.youtube.com/embed/dQw4w9WgXcQ"},
        {"https://youtu.be/dQw4w9WgXcQ?t=5", "https://youtube.com/embed/dQw4w9WgXcQ?t=5"},
        {"https://www.youtube.com/watch?v=%22%3E%3Cscript%3E", ""},
        {"https://youtu.be/ab", ""},
        {"https://www.youtube.com/embed/dQw4w9WgXcQ", ""},
        {"https://example.org/watch?v=dQw4w9WgXcQ", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WebLinkCheck::embedLink(QString::fromLatin1(c.link)).value_or(QString()), QString::fromLatin1(c.embed))
            << c.link;
    EXPECT_EQ(WebLinkCheck::embedSource(R"(<iframe src="https://a.example/1"></iframe><iframe src="https://b.example/2"></iframe>)"),
              "https://b.example/2");

    LinkEnv env;
    env.page("/t", "<html><head><title>T</title></head></html>");
    // Without a scheme "https://" is put in front; with one, nothing.
    auto r = env.check("127.0.0.1:1/none");
    EXPECT_TRUE(r.completedLink.startsWith("https://127.0.0.1:1/"));
    r = env.check("<iframe src=\"" + env.server.url("/t") + "\"></iframe>");
    ASSERT_TRUE(r.accepted);
    EXPECT_EQ(r.webUrl, env.server.url("/t"));
    // The stored link unchanged with a title: no request, the typed
    // description replaces the old one even when empty.
    env.server.clearRequests();
    r = env.check(env.server.url("/t"), "Kept", "", env.server.url("/t"));
    ASSERT_TRUE(r.accepted);
    EXPECT_EQ(r.description, QString(""));
    EXPECT_EQ(env.server.requestCount("/t"), 0);
}
