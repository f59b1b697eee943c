// The main of the core tests. The core links no QtWidgets, so their
// application object is a QGuiApplication (pictures, PDF pages, fonts),
// guarded as the program's own is: an exception escaping an event handler
// goes to the error capture and the next event runs.
#include "base/guarded_events.h"
#include "services/core_services.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#if defined(__SANITIZE_ADDRESS__)
#define FOLVANEX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FOLVANEX_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(FOLVANEX_ADDRESS_SANITIZER)
// Under AddressSanitizer the core and server tests check leaks too: with no
// widgets and no web engine, what is left unreachable at their end is ours
// (or a library's, named in cmake/sanitizers/lsan.supp).
extern "C" const char *__asan_default_options() { return "detect_leaks=1"; }
#endif

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    GuardedEvents<QGuiApplication> app(argc, argv);
    // The test program's core, as the program's start-up owns one; a test
    // that needs a core of its own makes one, which is current while it lives.
    CoreServices core;
    return RUN_ALL_TESTS();
}
