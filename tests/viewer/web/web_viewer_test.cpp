#include "app/kit/thumbnails/document_preview_service.h"
#include "app/viewer/navigation_controls.h"
#include "app/viewer/viewer_error_view.h"
#include "app/viewer/web/web_viewer_logic.h"
#include "app/viewer/web/web_viewer_page.h"
#include "platform/web_engine_start.h"
#include "support/fixtures.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebEngineView>

#include <memory>

namespace {

// Passes on what writeFile returns, which the tests use as the path of the written file.
QString writeText(const QString &path, const QString &text) { return fixtures::writeFile(path, text.toUtf8()); }

// An address on this machine where nothing listens: loads fail at once.
QString refusedAddress(const QString &path)
{
    // Listening without a port number lets the system pick a free one. The number has to be read
    // before close(), because a closed server reports port 0.
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/").arg(port) + path;
}

// The caller owns the page, and leaving the test's scope destroys it together with its web view.
// The page is really shown, which checks such as isVisible() on a child depend on.
std::unique_ptr<WebViewerPage> showWeb(const WebPageArgs &args,
                                       std::optional<WebViewerLogic::AutoPlay> autoPlay = std::nullopt)
{
    auto page = std::make_unique<WebViewerPage>(args, autoPlay);
    page->resize(640, 480);
    page->show();
    return page;
}

} // namespace

TEST(WebViewerLogic, TakesOnlyAPlainVideoIdFromAVideoLink)
{
    // 64 characters is the longest id accepted: the same id with one more letter, 65 in total,
    // must give no id.
    const QString long64(64, QLatin1Char('a'));
    // An id of nullopt means that the address must be refused. The encoded cases matter because
    // %27%3B decodes to a quote and a semicolon, so escaping must not carry such characters past
    // the check.
    const struct {
        QString address;
        std::optional<QString> id;
    } cases[] = {
        {QStringLiteral("https://www.youtube.com/watch?v=abc"), QStringLiteral("abc")},
        {QStringLiteral("https://www.youtube.com/embed/abc"), QStringLiteral("abc")},
        {QStringLiteral("https://youtu.be/abc"), QStringLiteral("abc")},
        // Only the v parameter, not the rest of the query after it.
        {QStringLiteral("https://www.youtube.com/watch?feature=share&v=abc&t=5"), QStringLiteral("abc")},
        {QStringLiteral("https://m.youtube.com/watch?v=a_B-9"), QStringLiteral("a_B-9")},
        {QStringLiteral("https://www.youtube.com/watch?v=") + long64, long64},
        {QStringLiteral("https://www.youtube.com/watch?v=") + long64 + QStringLiteral("a"), std::nullopt},
        {QStringLiteral("https://www.youtube.com/embed"), std::nullopt},
        {QStringLiteral("https://www.youtube.com"), std::nullopt},
        {QStringLiteral("https://www.youtube.com/watch?x=1"), std::nullopt},
        {QStringLiteral("https://example.com/watch?v=abc"), std::nullopt},
        // Anything that could break out of the script is refused.
        {QStringLiteral("https://www.youtube.com/watch?v=abc');alert(1);//"), std::nullopt},
        {QStringLiteral("https://www.youtube.com/watch?v=abc%27%3Balert(1)"), std::nullopt},
        {QStringLiteral("https://youtu.be/%3C%2Fscript%3E"), std::nullopt},
        {QStringLiteral("https://www.youtube.com/embed/a%22b"), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WebViewerLogic::youtubeVideoId(QUrl(c.address)), c.id) << c.address.toStdString();
}

TEST(WebViewerLogic, GeneratedVideoPageStartsAndEndsAsTheRunWants)
{
    const QUrl link(QStringLiteral("https://www.youtube.com/watch?v=abc"));
    const QString plain = WebViewerLogic::getHTMLForYouTubeAutoPlay(link, std::nullopt);
    // Without an AutoPlay value the player waits for the user: autoplay is 0 and no call to
    // playVideo may appear anywhere in the page.
    EXPECT_TRUE(plain.contains(QStringLiteral("videoId:\"abc\",playerVars:{rel:0, controls:1, autoplay:0}")));
    EXPECT_FALSE(plain.contains(QStringLiteral("playVideo")));
    // The search text includes the opening quote, so it matches a postMessage call that is given a
    // literal string.
    EXPECT_FALSE(plain.contains(QStringLiteral("postMessage(\"")));

    // AutoPlay{true} starts the video by itself and plays it again when it ends; AutoPlay{false},
    // below, posts a message at the end instead, so that the viewer can move on.
    const QString looping =
        WebViewerLogic::getHTMLForYouTubeAutoPlay(link, WebViewerLogic::AutoPlay{true});
    EXPECT_TRUE(looping.contains(QStringLiteral("autoplay:1")));
    EXPECT_TRUE(looping.contains(QStringLiteral("function onPlayerReady(event) {event.target.playVideo();}")));
    EXPECT_TRUE(looping.contains(QStringLiteral("YT.PlayerState.ENDED){event.target.playVideo();}")));

    const QString moving = WebViewerLogic::getHTMLForYouTubeAutoPlay(link, WebViewerLogic::AutoPlay{false});
    EXPECT_TRUE(moving.contains(QStringLiteral("window.chrome.webview.postMessage(\"YouTubeVideoEnded\");")));

    const QString hostile = WebViewerLogic::getHTMLForYouTubeAutoPlay(
        QUrl(QStringLiteral("https://www.youtube.com/watch?v=x');alert(document.cookie);//")), std::nullopt);
    // A refused id becomes the bare word null, without quotes, so the script stays valid and
    // nothing from the link is copied into it.
    EXPECT_TRUE(hostile.contains(QStringLiteral("videoId:null,")));
    EXPECT_FALSE(hostile.contains(QStringLiteral("alert")));
}

TEST(WebViewerLogic, PreviewAddressAndAllowedNavigation)
{
    // Sets the preview address for this test and clears it in the destructor, so it does not leak
    // into later tests in the same process.
    struct PreviewService {
        PreviewService() { DocumentPreviewService::setAddress(QStringLiteral("https://docs.example.com")); }
        ~PreviewService() { DocumentPreviewService::setAddress(QString()); }
    } service;
    // The file address travels as one query value, so its own separators must be escaped: "&x=2"
    // becomes "%26x%3D2", otherwise x would be read as a parameter of the preview service.
    // FullyEncoded keeps toString() from decoding the result for display.
    EXPECT_EQ(WebViewerLogic::officePreviewAddress(QStringLiteral("https://files.example/a b.docx?sig=1&x=2"))
                  .toString(QUrl::FullyEncoded),
              QStringLiteral("https://docs.example.com/gview?embedded=true&url=https%3A%2F%2Ffiles.example%2Fa%20b."
                             "docx%3Fsig%3D1%26x%3D2"));
    // The upper-case address passes because QUrl turns the scheme into lower case when it parses.
    for (const char *allowed : {"http://example.com/", "https://example.com/a?b=c", "HTTPS://EXAMPLE.COM/"})
        EXPECT_TRUE(WebViewerLogic::isAllowedNavigation(QUrl(QString::fromLatin1(allowed)))) << allowed;
    for (const char *refused : {"file:///etc/passwd", "javascript:alert(1)", "data:text/html,<b>x</b>", "ftp://a/b",
                                "qrc:/icons/back.svg", "about:blank", ""})
        EXPECT_FALSE(WebViewerLogic::isAllowedNavigation(QUrl(QString::fromLatin1(refused)))) << refused;
}

TEST(WebViewerPage, ALocalPageCannotReadOtherLocalFilesNorReachTheNetwork)
{
    QTemporaryDir dir;
    const QString secret = writeText(dir.filePath(QStringLiteral("secret.txt")), QStringLiteral("TOP-SECRET"));
    const QString secretUrl = QUrl::fromLocalFile(secret).toString();
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    // Counts connections that reach the listener, whichever part of the page opened them. Dropping
    // the socket at once makes a request that does get through fail quickly instead of hanging.
    int connections = 0;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        ++connections;
        delete listener.nextPendingConnection();
    });
    const QString remote = QStringLiteral("http://127.0.0.1:%1/probe").arg(listener.serverPort());
    // The page reports through its title, which the test can read from outside. Two fetches and
    // one XMLHttpRequest call finish() once each; the third call brings pending from 3 to 0 and
    // sets "done:" with the results in order of completion. The image is not part of that count,
    // so only the listener would notice it.
    const QString html =
        QStringLiteral(
            "<html><head><title>start</title></head><body><p>local page</p><script>"
            "var results = []; var pending = 3;"
            "function finish(r) { results.push(r); if (--pending == 0) document.title = 'done:' + results.join('|'); }"
            "fetch('SECRET').then(r => r.text()).then(t => finish('fetch:' + t)).catch(e => finish('fetch:blocked'));"
            "try { var x = new XMLHttpRequest(); x.open('GET', 'SECRET');"
            "  x.onload = function() { finish('xhr:' + x.responseText); };"
            "  x.onerror = function() { finish('xhr:blocked'); }; x.send(); } catch (e) { finish('xhr:blocked'); }"
            "fetch('REMOTE').then(r => r.text()).then(t => finish('remote:' + t)).catch(e => finish('remote:blocked'));"
            "</script><img src='REMOTE.png'></body></html>")
            .replace(QStringLiteral("SECRET"), secretUrl)
            .replace(QStringLiteral("REMOTE"), remote);
    const QString pagePath = writeText(dir.filePath(QStringLiteral("page.html")), html);

    // In these tests the third field is true when the first is a file path and false when it is a
    // web address; the last one takes the navigation controls, or null for none.
    auto page = showWeb(WebPageArgs{pagePath, false, true, QString(), nullptr});
    QWebEnginePage *engine = page->webView()->page();
    ASSERT_TRUE(waitUntil([&] { return engine->title().startsWith(QStringLiteral("done:")); }, 30000))
        << engine->title().toStdString();
    const QString results = engine->title();
    EXPECT_FALSE(results.contains(QStringLiteral("TOP-SECRET"))) << results.toStdString();
    EXPECT_TRUE(results.contains(QStringLiteral("fetch:blocked")));
    EXPECT_TRUE(results.contains(QStringLiteral("xhr:blocked")));
    EXPECT_TRUE(results.contains(QStringLiteral("remote:blocked")));
    // This is the real proof for the network: a dropped connection would also end as
    // "remote:blocked", but it would have been counted here.
    EXPECT_EQ(connections, 0);

    // Nor may it navigate to another local file.
    engine->runJavaScript(QStringLiteral("location.href = '%1';").arg(secretUrl));
    // runJavaScript returns before the script has run, so the refusal has to be waited for. The
    // address must then still be that of the first page.
    ASSERT_TRUE(waitUntil([&] { return !page->webPage()->refused().isEmpty(); }));
    EXPECT_EQ(page->webPage()->refused().last(), QUrl(secretUrl));
    EXPECT_EQ(engine->url(), QUrl::fromLocalFile(pagePath));
}

TEST(WebEngineStart, SwitchesTheSandboxOffOnlyForRoot)
{
    // The expected order is the existing flags, then autoplay, then the sandbox switch. A switch
    // already present counts by its name, not its value: "user-gesture-required" stays and no
    // second policy is added.
    const QByteArray autoplay("--autoplay-policy=no-user-gesture-required");
    const struct {
        QByteArray existing;
        bool root;
        QByteArray flags;
    } cases[] = {
        {"", false, autoplay},
        {"", true, autoplay + " --no-sandbox"},
        {"--lang=de", true, "--lang=de " + autoplay + " --no-sandbox"},
        // What the environment already asks for is kept and not doubled.
        {"--no-sandbox --autoplay-policy=user-gesture-required", true,
         "--no-sandbox --autoplay-policy=user-gesture-required"},
        {"--lang=de", false, "--lang=de " + autoplay},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WebEngineStart::chromiumFlags(c.existing, c.root), c.flags) << c.existing.constData() << c.root;

    // This process was started as the program starts (tests/test_main):
    // whoever runs it, the engine can start.
    EXPECT_TRUE(WebEngineStart::canStart()) << WebEngineStart::cannotStartReason().toStdString();
    // The equality checks both directions: root must have the switch, and any other user must not.
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox"), WebEngineStart::runsAsRoot());
}

TEST(WebViewerPage, StartsTheEngineAndShowsALocalPage)
{
    // As root this ended the whole program when the sandbox was left on.
    QTemporaryDir dir;
    const QString pagePath = writeText(dir.filePath(QStringLiteral("page.html")),
                                       QStringLiteral("<html><body><p id='x'>hello</p></body></html>"));
    auto page = showWeb(WebPageArgs{pagePath, false, true, QString(), nullptr});
    // Two flags keep a failed load apart from one that never ends: a failure stops the wait and is
    // reported by the check of ok, not by a timeout.
    bool finished = false;
    bool ok = false;
    // The load ends asynchronously, so connecting after showWeb but before the first wait still
    // catches the signal.
    QObject::connect(page->webPage(), &QWebEnginePage::loadFinished, [&](bool result) {
        finished = true;
        ok = result;
    });
    ASSERT_TRUE(waitUntil([&] { return finished; }, 20000));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(page->webviewUnavailable());
}

TEST(WebViewerPage, AnEngineThatCannotStartShowsTheMessageOnThePage)
{
    // Declared before the page, so the controls outlive the page that holds a pointer to them.
    NavigationControls controls(QStringLiteral("https://example.com/"));
    WebPageArgs args{QStringLiteral("https://example.com/"), false, false, QString(), &controls};
    // A non-empty text from engineRefusal stands for an engine that cannot start, so this path can
    // be tested on a machine where it can.
    args.engineRefusal = [] { return QStringLiteral("blocked for a test"); };
    auto page = showWeb(args);
    EXPECT_TRUE(page->webviewUnavailable());
    // No web view may exist at all, neither through the accessor nor as a hidden child.
    EXPECT_EQ(page->webView(), nullptr);
    EXPECT_EQ(page->findChild<QWebEngineView *>(), nullptr);
    auto *label = page->findChild<QLabel *>(QStringLiteral("webviewUnavailable"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    // The label shows the general text, not the reason that engineRefusal returned.
    EXPECT_EQ(label->text(), WebViewerLogic::unavailableText());
}

TEST(WebViewerPage, AMissingLocalFileShowsTheErrorView)
{
    QTemporaryDir dir;
    // The file is never written. The error view must already be there when showWeb returns, as
    // nothing is waited for.
    auto page = showWeb(WebPageArgs{dir.filePath(QStringLiteral("gone.html")), false, true, QString(), nullptr});
    EXPECT_TRUE(page->showsError());
    EXPECT_NE(page->findChild<ViewerErrorView *>(), nullptr);
}

TEST(WebViewerPage, AWebLinkBindsTheAppBarControls)
{
    const QString address = refusedAddress(QString());
    NavigationControls controls(address);
    auto page = showWeb(WebPageArgs{address, false, false, QString(), &controls});
    // The controls must act on the very view that the page shows. The next check reads the
    // requested address, which is known without an answer from the server.
    EXPECT_EQ(controls.controller(), page->webView());
    EXPECT_EQ(page->webView()->page()->requestedUrl(), QUrl(address));

    // A link that is not http(s) loads nothing at all.
    for (const char *link : {"javascript:alert(1)", "file:///etc/passwd"}) {
        auto other = showWeb(WebPageArgs{QString::fromLatin1(link), false, false, QString(), nullptr});
        EXPECT_TRUE(other->webView()->page()->requestedUrl().isEmpty()) << link;
    }
}

TEST(WebViewerPage, AVideoLinkShowsTheGeneratedPageAndReportsItsEnd)
{
    // The player script is not fetched from the video site in tests.
    const QString savedScript = WebViewerLogic::playerApiScript;
    // Replaced before showWeb, which starts loading the generated page.
    WebViewerLogic::playerApiScript = refusedAddress(QStringLiteral("iframe_api"));
    auto page = showWeb(WebPageArgs{QStringLiteral("https://www.youtube.com/watch?v=abc"), false, false, QString(),
                                    nullptr},
                        WebViewerLogic::AutoPlay{false});
    bool ended = false;
    QObject::connect(page.get(), &WebViewerPage::videoEnded, [&] { ended = true; });
    QWebEnginePage *engine = page->webView()->page();
    bool loaded = false;
    // Takes over ok itself, so a failed load leaves loaded false and the wait runs into its
    // timeout. The refused player script must not make the page's own load fail.
    QObject::connect(engine, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }, 30000));
    QString html;
    // toHtml delivers the text later through the callback, so html stays empty until then.
    engine->toHtml([&](const QString &text) { html = text; });
    ASSERT_TRUE(waitUntil([&] { return !html.isEmpty(); }));
    EXPECT_TRUE(html.contains(QStringLiteral("id=\"player\"")));
    // No player runs here, so the test posts the message that the generated page sends at the end
    // of a video. This covers the way from the page's script to the videoEnded signal.
    engine->runJavaScript(QStringLiteral("window.chrome.webview.postMessage('YouTubeVideoEnded');"));
    EXPECT_TRUE(waitUntil([&] { return ended; }));
    WebViewerLogic::playerApiScript = savedScript;
}
