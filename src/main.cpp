#include "app/shell/guarded_application.h"
#include "app/shell/app_startup.h"
#include "http/api_service.h"
#include "util/async.h"
#include "util/file_util.h"

#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

// The default server is a setting: "--server URL" (or "--server=URL") or
// FOLVANEX_SERVER, the option first, replaces the built-in example address,
// so the program can be pointed at the local server of scripts/run. Only a
// plain http(s) base URL is taken. The option is taken out of the arguments:
// the others may be links handed to the program.
QStringList applyDefaultServer(const QStringList &arguments)
{
    QStringList rest;
    QString text = qEnvironmentVariable("FOLVANEX_SERVER");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--server") && i + 1 < arguments.size())
            text = arguments[++i];
        else if (argument.startsWith(QLatin1String("--server=")))
            text = argument.mid(9);
        else
            rest << argument;
    }
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    if (text.isEmpty())
        return rest;
    const QUrl url(text, QUrl::StrictMode);
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    if (!url.isValid() || !web || url.host().isEmpty() || !url.path().isEmpty() || url.hasQuery()
        || url.hasFragment() || !url.userInfo().isEmpty()) {
        std::fprintf(stderr, "Folvane X: ignoring the server address \"%s\": not an http(s) base URL\n",
                     qPrintable(text));
        return rest;
    }
    ApiService::setDefaultServerUrl(text);
    return rest;
}

QCoro::Task<> start(AppStartup *startup)
{
    const bool running = co_await startup->run();
    if (!running)
        QCoreApplication::exit(startup->exitCode());
}
} // namespace

int main(int argc, char *argv[])
{
    AppStartup::prepareProcess();
    GuardedApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Folvane X"));
    QGuiApplication::setQuitOnLastWindowClosed(true);

    AppStartup startup(applyDefaultServer(QCoreApplication::arguments()));
    // bench/startup: report the first painted window and end.
    if (qEnvironmentVariableIsSet("FOLVANEX_BENCH_FIRST_PAINT"))
        QObject::connect(&startup, &AppStartup::windowCreated, &app, [](MainWindow *window) {
            QObject::connect(window, &MainWindow::firstPaint, qApp, [] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        });
    QTimer::singleShot(0, &app, [&startup] { fireAndForget(start(&startup)); });
    const int rc = app.exec();
    FileUtil::flushLog();
    return rc;
}
