/*
 * Prepares the process, starts the program and runs the event loop, then completes pending writes
 * and returns the loop's exit code.
 */
#include "app/kit/guarded_application.h"
#include "app/shell/program.h"
#include "base/log.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    AppStartup::prepareProcess();
    GuardedApplication app(argc, argv);
    Program::configureApplication();

    const std::unique_ptr<AppStartup> startup = Program::start(QCoreApplication::arguments());
    // bench/startup: report the first painted window and end.
    if (qEnvironmentVariableIsSet("FOLVANEX_BENCH_FIRST_PAINT"))
        QObject::connect(startup.get(), &AppStartup::windowCreated, &app, [](MainWindow *window) {
            // Connected from inside the handler because the window does not exist before
            // windowCreated.
            QObject::connect(window, &MainWindow::firstPaint, qApp, [] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        });
    const int rc = app.exec();
    Program::finishPendingWrites();
    // Flushed last, so that lines logged by the pending writes are included.
    Log::flushLog();
    return rc;
}
