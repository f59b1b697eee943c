#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The rules of the web page of the file viewer, apart from the widget: the
// addresses it builds, the video page it writes, and where a page may go.
class WebViewerLogic {
public:
    // ---- settings (the values here are examples) ----
    // The video site's player script.
    static QString playerApiScript;
    // Where the web view runtime can be had.
    static QString runtimeDownloadAddress;
    // The message the generated video page posts when the video ends.
    static const QString videoEndedMessage;

    // How an autoplay run plays a video link: it starts by itself, and at
    // the end either plays again (a run of one repeated entry) or reports
    // the end so the run moves on.
    struct AutoPlay {
        bool repeatSingleEntry = false;
    };

    // The video's id in a link to the video site: the second path segment
    // of /embed/<id>, the first of a short link, the v parameter of /watch.
    // Only an id of 1 to 64 letters, digits, "_" and "-" counts: anything
    // else gives none, so nothing from the link reaches the page's script
    // but a plain id.
    static std::optional<QString> youtubeVideoId(const QUrl &address);
    // The page that embeds the site's player for the link's video. The id is
    // written into the script as a JSON string (null without an id).
    static QString getHTMLForYouTubeAutoPlay(const QUrl &address, const std::optional<AutoPlay> &autoPlay);
    // What the page does when the video ends.
    static QString getMethodtoExecuteAtVideoEnd(const std::optional<AutoPlay> &autoPlay);

    // The preview service's page for a document's address
    // (DocumentPreviewService, the user's setting; none is set by default).
    static QUrl officePreviewAddress(const QString &documentUrl);
    // The script run after every load of a preview, hiding the service's
    // own pop-out button.
    static QString previewCleanupScript();

    // Where a page may navigate: http and https only. The page's own
    // starting point (the local file, the generated video page) is let
    // through separately, once.
    static bool isAllowedNavigation(const QUrl &url);

    // "To display that content, ..." with the runtime's address.
    static QString unavailableText();
};
