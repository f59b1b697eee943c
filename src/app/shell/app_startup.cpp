#include "app/shell/app_startup.h"

#include "platform/web_engine_start.h"

#include "app/kit/error_view.h"
#include "app/kit/page_close_watch.h"

#include "app/account/account_logic.h"
#include "app/kit/navigator.h"
#include "app/session/global_config.h"
#include "app/shell/wiring/messages_wiring.h"
#include "messages/messages_db.h"
#include "books/store/sqlite_service.h"
#include "net/http_certificate_overrides.h"
#include "net/http_service.h"
#include "l10n/app_localizations.h"
#include "app/session/global_model.h"
#include "app/shell/main_page.h"
#include "app/shell/main_window.h"
#include "app/shell/wiring/core_wiring.h"
#include "services/core_services.h"
#include "app/session/connectivity.h"
#include "platform/device_info.h"
#include "app/shell/dialog_pickers.h"
#include "app/session/media_playback.h"
#include "app/shell/single_instance.h"
#include "platform/secure_storage.h"
#include "platform/share_sheet.h"
#include "platform/system_proxy.h"
#include "questions/question_dirs.h"
#include "base/async.h"
#include "base/log.h"
#include "base/error_capture.h"
#include "base/file_util.h"
#include "platform/app_folders.h"
#include "base/sp_util.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

#include <qcorosignal.h>

AppStartup::AppStartup(QStringList arguments, QObject *parent)
    : QObject(parent), _core(std::make_unique<CoreServices>(CoreWiring::program([self = QPointer<AppStartup>(this)]() -> Navigator * {
          MainWindow *window = self ? self->_window.data() : nullptr;
          return window ? window->navigator() : nullptr;
      }))), _arguments(std::move(arguments))
{
    // A failure to start libVLC, like the web view's, leaves only the
    // features that need it unavailable.
    initMediaPlayback = [] { MediaPlayback::init(); };
    initWebView = [] {};
    showError = [](QString message) -> QCoro::Task<> {
        auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Folvane X"),
                                    tr("Folvane X could not start.") + QStringLiteral("\n\n")
                                        + ErrorCapture::mask(message));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        co_await dialogResult(box, QDialog::Rejected);
    };
}

AppStartup::~AppStartup()
{
    // The window's pages read the configuration: the window goes first.
    delete _window.data();
}

void AppStartup::prepareProcess()
{
    // The web engine's switches must be in place before it starts.
    WebEngineStart::prepare();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The proxy settings are read once, before any client exists.
    SystemProxy::read();
    Log::setUpConsole();
}

QCoro::Task<bool> AppStartup::run()
{
    QPointer<AppStartup> self(this);
    std::exception_ptr failure;
    try {
        co_await body();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        ErrorCapture::report(failure);
        _exitCode = 1;
        co_await showError(ErrorCapture::describe(failure));
        co_return false;
    }
    co_return _window != nullptr;
}

QCoro::Task<> AppStartup::body()
{
    try {
        initWebView();
    } catch (...) {
        ErrorCapture::report(std::current_exception());
    }
    SQLIteService::initializeDBFFI();
    // The system's connection check, for the menu and the sign-in.
    _connectivity = std::make_unique<SystemConnectivity>();
    // From here on a screen part that fails to build shows its error in
    // its place instead of leaving a hole (or no window at all).
    _errorViews = std::make_unique<ErrorViewScope>();
    co_await AppFolders::setAppDirectoryPath();

    // One program per application-support folder: a later start hands its
    // links to the first and ends.
    _instance = std::make_unique<SingleInstance>(FileUtil::appSupportPath);
    const QStringList links = SingleInstance::linksFromArguments(_arguments);
    if (!_instance->start(links)) {
        // Ends with success only when the running program holds the links.
        _exitCode = _instance->forwarded() ? 0 : 1;
        if (!_instance->forwarded())
            std::fprintf(stderr, "Folvane X: another start is running in this folder and did not take the links\n");
        co_return;
    }

    co_await QuestionDirs::init();
    _deviceInfo = std::make_unique<DeviceInfo>();
    co_await _deviceInfo->loadDeviceId();
    co_await SPUtil::getInstance();
    HttpService::useBookStore();

    auto windowOf = [self = QPointer<AppStartup>(this)]() -> QWidget * {
        return self ? self->_window.data() : nullptr;
    };
    // One memory of the last folder for every dialog of the run.
    const auto pickerFolder = std::make_shared<PickerFolder>();
    _filePicker = std::make_unique<DialogFilePicker>(windowOf, pickerFolder);
    _picturePicker = std::make_unique<DialogPicturePicker>(windowOf, pickerFolder);
    _shareSheet = std::make_unique<DesktopShareSheet>();

    _config = std::make_unique<GlobalConfig>();
    GlobalConfig &config = *_config;
    _messages = MessagesWiring::open(config);
    config.start();
    config.locale = L10n::resolve(QLocale::system());
    if (beforeWindow)
        beforeWindow();
    GlobalModel &model = config.getGlobal();
    // The account actions from the start: the restore of the stored account
    // may meet a refusal, which signs that account out through them.
    AccountLogic::of(model);
    _window = new MainWindow(&model);
    _window->setAttribute(Qt::WA_DeleteOnClose);
    emit windowCreated(_window);
    // Playback starts once the window has painted: loading VLC's plugins
    // competes with the first frame for the processor.
    auto startPlayback = [self = QPointer<AppStartup>(this)] {
        // The proxy and certificate rules load the TLS library and the
        // system's certificates, a fifth of the time to the first frame.
        // Every HTTP client installs them before it exists, so a request
        // made before this point follows them all the same.
        HttpCertificateOverrides::install();
        if (!self || !self->initMediaPlayback)
            return;
        try {
            self->initMediaPlayback();
        } catch (...) {
            ErrorCapture::report(std::current_exception());
        }
    };
    if (showWindow) {
        connect(_window, &MainWindow::firstPaint, this, startPlayback, Qt::SingleShotConnection);
        _window->show();
    } else {
        startPlayback();
    }
    MainPage *page = _window->mainPage();
    if (page) {
        connect(_instance.get(), &SingleInstance::linkReceived, page, [page, window = _window](const QUrl &link) {
            if (window) {
                window->raise();
                window->activateWindow();
            }
            page->dealUri(link);
        });
        for (const QString &link : links)
            page->dealUri(QUrl(link));
    }
    // Links handed over while this start was on its way are dealt with now.
    _instance->acceptLinks();
}
