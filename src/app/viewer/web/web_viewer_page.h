#pragma once

#include "app/viewer/file_viewer.h"
#include "app/viewer/web/web_viewer_logic.h"

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;
class QWebEngineProfile;
class QWebEngineView;
class ViewerErrorView;

// The web engine page behind the viewer's web page. It goes nowhere but
// http(s) (and its own starting point), opens no windows unless told to,
// and passes on the messages of the generated video page.
class ViewerWebEnginePage : public QWebEnginePage {
    Q_OBJECT
public:
    ViewerWebEnginePage(QWebEngineProfile *profile, QObject *parent);

    // The one address outside http(s) this page may load: the local file it
    // shows.
    void setOwnStart(const QUrl &url) { _ownStart = url; }
    // Shows a page of our own (the generated video page): the engine loads
    // it as a data: address, which is let through this once.
    void showOwnHtml(const QString &html, const QUrl &base);
    void setAllowPopups(bool allow) { _allowPopups = allow; }
    // Navigations refused so far (tests look at them).
    const QList<QUrl> &refused() const { return _refused; }

signals:
    // A message posted by the generated page (window.chrome.webview).
    void webMessage(const QString &text);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &source) override;

private:
    QUrl _ownStart;
    bool _ownHtmlPending = false;
    bool _allowPopups = false;
    QList<QUrl> _refused;
};

// The web page of the file viewer: a web link as it is, a local HTML file,
// the online preview of an Office document, or a link to the video site
// shown through a page of our own that embeds the site's player.
//
// A local HTML file comes with somebody's book: it is shown in a profile of
// its own, without access to other local files or to the network, and may
// only navigate to http(s) addresses. A file that cannot be read shows the
// error view; a web view that fails shows the runtime message.
class WebViewerPage : public QWidget {
    Q_OBJECT
public:
    explicit WebViewerPage(const WebPageArgs &args,
                           std::optional<WebViewerLogic::AutoPlay> autoPlay = std::nullopt,
                           QWidget *parent = nullptr);
    ~WebViewerPage() override;

    // Both null when the web engine cannot start in this process.
    QWebEngineView *webView() const { return _view; }
    ViewerWebEnginePage *webPage() const { return _page; }
    bool webviewUnavailable() const { return _unavailable; }
    bool showsError() const;

    // How a permission request is answered: true allows, false denies, none
    // leaves it to the web view (denied). The default asks the user.
    using PermissionPrompt = std::function<QCoro::Task<std::optional<bool>>(QString permission)>;
    static PermissionPrompt &permissionPrompt();
    // The name of a permission kind as the prompt shows it.
    static QString permissionName(QWebEnginePage::Feature feature);

signals:
    // The generated video page's video ended (an autoplay run moves on).
    void videoEnded();

private:
    void load(const WebPageArgs &args, const std::optional<WebViewerLogic::AutoPlay> &autoPlay);
    void showUnavailable();
    QCoro::Task<> askPermission(QUrl origin, QWebEnginePage::Feature feature);

    QWebEngineProfile *_profile = nullptr;
    ViewerWebEnginePage *_page;
    QWebEngineView *_view;
    QLabel *_unavailableLabel;
    ViewerErrorView *_error;
    QStackedLayout *_stack;
    bool _unavailable = false;
};
