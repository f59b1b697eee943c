#include "app/guarded_application.h"
#include "app_startup.h"
#include "util/async.h"
#include "util/file_util.h"

#include <QTimer>

#include <cstdio>

namespace {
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

    AppStartup startup(QCoreApplication::arguments());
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
