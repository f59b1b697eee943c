// The main of the screen tests: the program's own guarded application, on
// the offscreen platform, with the web engine's switches set as the program
// sets them.
#include "app/kit/guarded_application.h"
#include "platform/web_engine_start.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The web engine starts as the program starts it (as root too).
    WebEngineStart::prepare();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    ::testing::InitGoogleTest(&argc, argv);
    GuardedApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
