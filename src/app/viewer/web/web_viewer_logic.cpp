/*
 * Works out what a web page of the viewer loads and where it may go. A video link is first reduced
 * to an id, which is then written into a generated page whose script loads the site's player and
 * handles its events. What happens at the end of the video is a separate piece of JavaScript, set
 * into that page's state handler. Values put into the script pass through jsonString, which quotes
 * and escapes them.
 */
#include "app/viewer/web/web_viewer_logic.h"

#include "app/kit/thumbnails/document_preview_service.h"

#include "l10n/app_localizations.h"
#include "media/common_util.h"
#include "base/json.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrlQuery>

// Read each time a page is written, so a changed value takes effect with the next page, not in one
// already generated.
QString WebViewerLogic::playerApiScript = QStringLiteral("https://www.youtube.com/iframe_api");
QString WebViewerLogic::runtimeDownloadAddress = QStringLiteral("https://www.folvanex.example/webview");
const QString WebViewerLogic::videoEndedMessage = QStringLiteral("YouTubeVideoEnded");

namespace {

std::optional<QString> plainId(const QString &text)
{
    // `\z` matches only at the very end of the text; `$` would also accept an id followed by a
    // line break.
    static const QRegularExpression id(QStringLiteral("^[A-Za-z0-9_-]{1,64}\\z"));
    if (id.match(text).hasMatch())
        return text;
    return std::nullopt;
}

// The result carries its own double quotes, so it is put into the script bare: abc becomes "abc".
QString jsonString(const QString &text) { return QString::fromStdString(Json(text.toStdString()).dump()); }

} // namespace

std::optional<QString> WebViewerLogic::youtubeVideoId(const QUrl &address)
{
    if (!address.isValid() || !CommonUtil::isUriYoutubeVideo(address.toString()))
        return std::nullopt;
    // Skipping empty parts drops the one before the leading slash: "/embed/abc" gives "embed" and
    // "abc", so the first segment is a real name.
    const QStringList segments = address.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return std::nullopt;
    if (segments.first() == QLatin1String("embed"))
        return segments.size() > 1 ? plainId(segments[1]) : std::nullopt;
    if (address.host().toLower() == CommonUtil::videoShortHost)
        return plainId(segments.first());
    if (segments.first() == QLatin1String("watch")) {
        const QList<std::pair<QString, QString>> items = QUrlQuery(address).queryItems(QUrl::FullyDecoded);
        // Walks from the end, so the last of several `v` parameters counts: "?v=a&v=b" gives "b".
        // If that one is not a plain id the result is none; earlier ones are not tried.
        for (auto it = items.crbegin(); it != items.crend(); ++it)
            if (it->first == QLatin1String("v"))
                return plainId(it->second);
    }
    return std::nullopt;
}

// Returns JavaScript for the ENDED branch of the page's onStateChange, where `event` is in scope.
// Without autoplay it is empty, so the end of the video triggers nothing.
QString WebViewerLogic::getMethodtoExecuteAtVideoEnd(const std::optional<AutoPlay> &autoPlay)
{
    if (!autoPlay)
        return QString();
    if (autoPlay->repeatSingleEntry)
        return QStringLiteral("event.target.playVideo();");
    // `window.chrome.webview` is the object defined at the top of the generated script, so this
    // call ends as a console line with a fixed prefix before the message.
    return QStringLiteral("window.chrome.webview.postMessage(") + jsonString(videoEndedMessage) + QStringLiteral(");");
}

QString WebViewerLogic::getHTMLForYouTubeAutoPlay(const QUrl &address, const std::optional<AutoPlay> &autoPlay)
{
    const std::optional<QString> id = youtubeVideoId(address);
    QString page;
    page += QStringLiteral(
        "<html><head><meta charset='utf-8' /><meta name='viewport' content='width=device-width, initial-scale=1'/>"
        "<style>html, body{height:100%;width:100%;margin:0;padding:0;background-color:black;} iframe "
        "{border:none;width:100%;height:100%}</style><script>");
    // The embedded web view has no host messaging of its own: the page's
    // messages reach the program through the console.
    page += QStringLiteral("window.chrome = window.chrome || {};window.chrome.webview = {postMessage: function(m) "
                           "{console.info('folvanex-web-message:' + m);}};");
    // The new tag goes before the first script element, which is the one running, so there is one
    // to find. Once loaded, the player script calls the global onYouTubeIframeAPIReady by that
    // name, so the function must not be renamed.
    page += QStringLiteral("var tag = document.createElement('script');tag.src = ");
    page += jsonString(playerApiScript);
    page += QStringLiteral(
        ";var firstScriptTag = document.getElementsByTagName('script')[0];firstScriptTag.parentNode.insertBefore(tag, "
        "firstScriptTag); var player; function onYouTubeIframeAPIReady() {player = new YT.Player('player', "
        "{width:'640',height:'360',videoId:");
    page += id ? jsonString(*id) : QStringLiteral("null");
    page += QStringLiteral(",playerVars:{rel:0, controls:1, autoplay:");
    page += autoPlay ? QStringLiteral("1") : QStringLiteral("0");
    page += QStringLiteral("},events:{'onReady': onPlayerReady, 'onStateChange':onStateChange}});} function "
                           "onPlayerReady(event) {");
    if (autoPlay)
        page += QStringLiteral("event.target.playVideo();");
    page += QStringLiteral("} function onStateChange(event) {if(event.data == YT.PlayerState.ENDED){");
    page += getMethodtoExecuteAtVideoEnd(autoPlay);
    page += QStringLiteral("}}</script></head><body><div id='player'></div></body></html>");
    return page;
}

QUrl WebViewerLogic::officePreviewAddress(const QString &documentUrl)
{
    return DocumentPreviewService::viewerAddress(documentUrl);
}

QString WebViewerLogic::previewCleanupScript()
{
    return QStringLiteral("document.getElementsByClassName('ndfHFb-c4YZDc-Wrql6b')[0].style.visibility = 'hidden';");
}

bool WebViewerLogic::isAllowedNavigation(const QUrl &url)
{
    // A relative address has no scheme and is refused, as are "file:", "data:" and "javascript:".
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString WebViewerLogic::unavailableText()
{
    // The class is no QObject and has no tr(), so the context is named by hand. The address is
    // added after translation, so changing it leaves the translated sentence valid.
    return QCoreApplication::translate("WebViewerLogic",
                                       "To display that content, Windows requires WebView2, please upgrade to latest " "Windows 11 version or install WebView2 at ")
           + runtimeDownloadAddress;
}
