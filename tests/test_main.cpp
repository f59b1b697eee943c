// The main of the screen tests: the program's own guarded application, on
// the offscreen platform, with the web engine's switches set as the program
// sets them.
#include "app/kit/guarded_application.h"
#include "app/kit/thumbnails/web_page_pictures.h"
#include "platform/web_engine_start.h"
#include "app/shell/wiring/core_wiring.h"
#include "services/core_services.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#if defined(__SANITIZE_ADDRESS__)
#define FOLVANEX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FOLVANEX_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(FOLVANEX_ADDRESS_SANITIZER)
// Under AddressSanitizer, leaks are checked in the core and server tests.
// A screen test ends with the web engine, fontconfig, the GL and desktop
// libraries still holding what they keep for the life of a process, none of
// it ours to free; use-after-free, overflows and the rest are still checked.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }
#endif

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The web engine starts as the program starts it (as root too).
    WebEngineStart::prepare();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    ::testing::InitGoogleTest(&argc, argv);
    GuardedApplication app(argc, argv);
    // The test program's core, as the program's start-up owns one, answered
    // from the global configuration while a test runs one; a test that needs
    // a core of its own makes one, which is current while it lives.
    CoreServices core(CoreWiring::session());
    const int result = RUN_ALL_TESTS();
    // No event loop quits here: pages being made go while the engine is whole.
    WebPagePictures::shutDown();
    return result;
}
