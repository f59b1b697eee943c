/*
 * Shows one web target inside the file viewer and keeps the engine within the allowed addresses.
 * The constructor picks a profile, builds the engine page and its view, puts them in a stack with
 * two fallback widgets, and then calls load(), which takes one path each for an office preview, a
 * local file, a video link and a plain link. Navigation requests come back through
 * acceptNavigationRequest(), so exceptions for own content must be registered before the load
 * starts. Messages from the generated video page travel through the JavaScript console and come
 * out as webMessage and then videoEnded.
 */
#include "app/viewer/web/web_viewer_page.h"

#include "app/kit/dialogs/alert_util.h"
#include "app/kit/navigator.h"
#include "app/session/server_addresses.h"
#include "app/viewer/navigation_controls.h"
#include "app/viewer/viewer_error_view.h"
#include "base/async.h"
#include "base/log.h"
#include "platform/web_engine_start.h"
#include "media/common_util.h"

#include <QFileInfo>
#include <QLabel>
#include <QStackedLayout>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {
// Marks a console line as a message for the viewer: "folvanex-web-message:abc" is passed on as
// "abc", while a line without the prefix is dropped.
const QString messagePrefix = QStringLiteral("folvanex-web-message:");
} // namespace

// ---------------------------------------------------------------- engine page

ViewerWebEnginePage::ViewerWebEnginePage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    // Ends the one-time pass for a data: address once a load finishes, so that an unused pass
    // cannot let a later navigation through.
    connect(this, &QWebEnginePage::loadFinished, this, [this] { _ownHtmlPending = false; });
}

void ViewerWebEnginePage::showOwnHtml(const QString &html, const QUrl &base)
{
    // Must be set before setHtml(), because the navigation check looks at the flag when the data:
    // request arrives.
    _ownHtmlPending = true;
    setHtml(html, base);
}

// Tries the one-time data: pass first, then the registered start address, then the general rule;
// whatever is left is recorded and refused. The pass covers the main frame alone, so a data:
// address in a subframe still has to meet the other rules.
bool ViewerWebEnginePage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame)
{
    if (_ownHtmlPending && isMainFrame && url.scheme() == QLatin1String("data")) {
        _ownHtmlPending = false;
        return true;
    }
    // Without the isEmpty() test, an unset start address would equal an empty url and let it
    // through.
    if ((!_ownStart.isEmpty() && url == _ownStart) || WebViewerLogic::isAllowedNavigation(url))
        return true;
    _refused << url;
    return false;
}

QWebEnginePage *ViewerWebEnginePage::createWindow(WebWindowType type)
{
    // A null page tells the engine to open no window.
    if (!_allowPopups)
        return nullptr;
    return QWebEnginePage::createWindow(type);
}

// The base implementation is not called, so console lines without the prefix are not logged from
// here.
void ViewerWebEnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                                   const QString &)
{
    if (message.startsWith(messagePrefix))
        emit webMessage(message.mid(messagePrefix.size()));
}

// ---------------------------------------------------------------- page

WebViewerPage::PermissionPrompt &WebViewerPage::permissionPrompt()
{
    // One prompt serves every page in the process, and assigning to the returned reference
    // replaces it for all of them. Without a navigator there is nowhere to show a dialog, so the
    // answer is empty, which askPermission() treats as a denial.
    static PermissionPrompt prompt = [](QString permission) -> QCoro::Task<std::optional<bool>> {
        if (!Navigator::hasInstance())
            co_return std::nullopt;
        // These texts are the same in every language.
        co_return co_await AlertUtil::showChoiceDialog(
            QStringLiteral("WebView permission requested"),
            QStringLiteral("WebView has requested permission '") + permission + QStringLiteral("'"),
            QStringLiteral("Allow"), QStringLiteral("Deny"));
    };
    return prompt;
}

QString WebViewerPage::permissionName(QWebEnginePage::Feature feature)
{
    switch (feature) {
    case QWebEnginePage::Notifications:
        return QStringLiteral("notifications");
    case QWebEnginePage::Geolocation:
        return QStringLiteral("geolocation");
    case QWebEnginePage::MediaAudioCapture:
        return QStringLiteral("microphone");
    case QWebEnginePage::MediaVideoCapture:
        return QStringLiteral("camera");
    case QWebEnginePage::MediaAudioVideoCapture:
        return QStringLiteral("cameraAndMicrophone");
    case QWebEnginePage::MouseLock:
        return QStringLiteral("mouseLock");
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
        return QStringLiteral("screenCapture");
    }
    // Reached by feature values that have no case above.
    return QStringLiteral("unknown");
}

WebViewerPage::WebViewerPage(const WebPageArgs &args, std::optional<WebViewerLogic::AutoPlay> autoPlay,
                             QWidget *parent)
    : QWidget(parent)
{
    _unavailableLabel = new QLabel(this);
    _unavailableLabel->setObjectName(QStringLiteral("webviewUnavailable"));
    _unavailableLabel->setAlignment(Qt::AlignCenter);
    _unavailableLabel->setWordWrap(true);
    _unavailableLabel->setMargin(24);
    QFont font = _unavailableLabel->font();
    font.setPixelSize(22);
    _unavailableLabel->setFont(font);
    _error = new ViewerErrorView(this);
    _stack = new QStackedLayout(this);

    // An engine that cannot start would end the program the moment a web
    // view is made: this page says so instead.
    const QString refusal = args.engineRefusal ? args.engineRefusal() : QString();
    // This test must stay ahead of any use of a profile, page or view. Without an engineRefusal
    // function the text is empty and the engine is used.
    if (!refusal.isEmpty()) {
        Log::writeLogLine(QStringLiteral("The web page is not shown: ") + refusal);
        _page = nullptr;
        _view = nullptr;
        _stack->addWidget(_unavailableLabel);
        _stack->addWidget(_error);
        showUnavailable();
        return;
    }

    // A local file gets a profile of its own, kept in memory only, so it
    // shares no storage or cookies with the web pages the user visits.
    QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
    if (args.localFile) {
        _profile = new QWebEngineProfile(this);
        profile = _profile;
    }
    _page = new ViewerWebEnginePage(profile, this);
    // Off for everything but the office preview.
    _page->setAllowPopups(args.officePreview);
    _view = new QWebEngineView(this);
    _view->setPage(_page);
    _view->setContextMenuPolicy(Qt::NoContextMenu);

    // A stacked layout shows the first widget added to it, so the web view is current until an
    // error or failure switches it.
    _stack->addWidget(_view);
    _stack->addWidget(_unavailableLabel);
    _stack->addWidget(_error);

    connect(_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                // A normal end of the render process is no failure and leaves the view as it is.
                if (status != QWebEnginePage::NormalTerminationStatus)
                    showUnavailable();
            });
    connect(_page, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, QWebEnginePage::Feature feature) {
                fireAndForget(askPermission(origin, feature));
            });
    // The controls are bound before load(), so they are attached when the first navigation starts.
    if (args.navigationControls)
        args.navigationControls->bind(_view);
    load(args, autoPlay);
}

// Left to the parent's own cleanup, the children would go in order of creation, the profile before
// the page. Without a local file _profile is null, so the shared default profile is not touched.
WebViewerPage::~WebViewerPage()
{
    // The engine page must go before its profile.
    delete _view;
    delete _page;
    delete _profile;
}

bool WebViewerPage::showsError() const { return _stack->currentWidget() == _error; }

void WebViewerPage::load(const WebPageArgs &args, const std::optional<WebViewerLogic::AutoPlay> &autoPlay)
{
    if (args.url.isEmpty())
        return;
    if (args.officePreview) {
        // Connected before the load starts. The success flag is ignored, so the script also runs
        // after a load that failed.
        connect(_page, &QWebEnginePage::loadFinished, this,
                [this](bool) { _page->runJavaScript(WebViewerLogic::previewCleanupScript()); });
        _page->load(WebViewerLogic::officePreviewAddress(args.url));
        return;
    }
    if (args.localFile) {
        // These are the page's own settings, so pages showing web links keep theirs.
        QWebEngineSettings *settings = _page->settings();
        // Somebody else's file: it may read no other file on this machine
        // and reach nothing on the network.
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        const QFileInfo file(args.url);
        // A missing file, a folder or a file without read permission ends here, before the engine
        // is asked to load anything.
        if (!file.isFile() || !file.isReadable()) {
            _stack->setCurrentWidget(_error);
            return;
        }
        const QUrl address = QUrl::fromLocalFile(file.absoluteFilePath());
        // Must come before load(): acceptNavigationRequest() lets this file address through
        // because it equals the registered one.
        _page->setOwnStart(address);
        _page->load(address);
        return;
    }
    // A link that is not http(s) (javascript:, file:, data: ...) loads
    // nothing.
    const QUrl address(args.url, QUrl::StrictMode);
    if (!WebViewerLogic::isAllowedNavigation(address))
        return;
    if (CommonUtil::isUriYoutubeVideo(args.url)) {
        // Without autoplay nobody listens for the end of the video, and videoEnded is not emitted.
        if (autoPlay)
            connect(_page, &ViewerWebEnginePage::webMessage, this, [this](const QString &text) {
                if (text == WebViewerLogic::videoEndedMessage)
                    emit videoEnded();
            });
        // The web site address is the base of the generated page, against which its relative
        // addresses are resolved.
        _page->showOwnHtml(WebViewerLogic::getHTMLForYouTubeAutoPlay(address, autoPlay),
                           QUrl(ServerAddresses::current().webSite));
        return;
    }
    _page->load(address);
}

void WebViewerPage::showUnavailable()
{
    // The flag is not reset afterwards, so webviewUnavailable() stays true once the engine was
    // refused or its process failed.
    _unavailable = true;
    _unavailableLabel->setText(WebViewerLogic::unavailableText());
    _stack->setCurrentWidget(_unavailableLabel);
}

// Origin and feature are taken by value because the coroutine outlives the signal that started it.
// The page may be closed while the question is open, hence the guarded pointer, which is tested
// before _page is used.
QCoro::Task<> WebViewerPage::askPermission(QUrl origin, QWebEnginePage::Feature feature)
{
    QPointer<WebViewerPage> self(this);
    const std::optional<bool> answer = co_await permissionPrompt()(permissionName(feature));
    if (!self)
        co_return;
    _page->setFeaturePermission(origin, feature,
                                answer.value_or(false) ? QWebEnginePage::PermissionGrantedByUser
                                                       : QWebEnginePage::PermissionDeniedByUser);
}
