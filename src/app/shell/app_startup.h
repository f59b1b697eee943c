#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

#include "app/shell/main_window.h"

class Connectivity;
class CoreServices;
class DeviceInfo;
class ErrorViewScope;
class FilePicker;
class PicturePicker;
class ShareSheet;
class GlobalConfig;
class MessagesDB;
class SingleInstance;

// The program's start-up, in its fixed order: proxy settings, the web view
// (whose platform failures are ignored), the database layer, the folders and
// the log, the question folders, the device id, the preferences, the global
// configuration, then the window. The HTTP rules and media playback follow
// the window's first frame (every HTTP client installs the rules before it
// exists, so no request goes out without them). Any other failure shows an error dialog and ends the program
// with a non-zero code instead of leaving a process without a window.
//
// It owns the program's CoreServices, made with it and handed the ports
// through which the core reaches the program (the global configuration, the
// window, the book store): they live as long as it does.
class AppStartup : public QObject {
    Q_OBJECT
public:
    explicit AppStartup(QStringList arguments = {}, QObject *parent = nullptr);
    ~AppStartup() override;

    // The links and options the start-up acts on (the program's name first).
    void setArguments(QStringList arguments) { _arguments = std::move(arguments); }

    // Before the application object exists: the web view's settings.
    static void prepareProcess();

    // Steps that may be replaced (tests): media playback and the web view
    // are optional, a failure there only disables them.
    std::function<void()> initMediaPlayback;
    std::function<void()> initWebView;
    // Runs after the folders are known and before the window (tests make it
    // fail to exercise the error path).
    std::function<void()> beforeWindow;
    // Shows a start-up error; completes when the user closed it.
    std::function<QCoro::Task<>(QString message)> showError;
    // Whether the window is shown (off in tests that only build it).
    bool showWindow = true;

    // Runs the start-up body; true when the window is up, false when the
    // program is to end (another instance took the links, or an error).
    QCoro::Task<bool> run();
    int exitCode() const { return _exitCode; }
    MainWindow *window() const { return _window; }
    // The program's configuration, made by the start-up and kept while it
    // lives; null before that step.
    GlobalConfig *config() const { return _config.get(); }

signals:
    // The window exists (before it is shown).
    void windowCreated(MainWindow *window);

private:
    QCoro::Task<> body();

    // First made, last gone: everything below may use the core.
    std::unique_ptr<CoreServices> _core;
    QStringList _arguments;
    int _exitCode = 0;
    std::unique_ptr<Connectivity> _connectivity;
    std::unique_ptr<ErrorViewScope> _errorViews;
    // The machine's details and this installation's device id, read at start.
    std::unique_ptr<DeviceInfo> _deviceInfo;
    // The system dialogs that pick files and take photos for the pages.
    std::unique_ptr<FilePicker> _filePicker;
    std::unique_ptr<PicturePicker> _picturePicker;
    // What the share buttons hand their files to.
    std::unique_ptr<ShareSheet> _shareSheet;
    std::unique_ptr<GlobalConfig> _config;
    // messages.db, opened with the configuration (before a user is restored).
    std::unique_ptr<MessagesDB> _messages;
    QPointer<MainWindow> _window;
    std::unique_ptr<SingleInstance> _instance;
};
