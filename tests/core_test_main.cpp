// The main of the core tests. The core links no QtWidgets, so their
// application object is a QGuiApplication (pictures, PDF pages, fonts),
// guarded as the program's own is: an exception escaping an event handler
// goes to the error capture and the next event runs.
#include "base/error_capture.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <exception>

namespace {
class GuardedGuiApplication : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QGuiApplication::notify(receiver, event);
        } catch (...) {
            ErrorCapture::report(std::current_exception());
            return false;
        }
    }
};
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    GuardedGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
