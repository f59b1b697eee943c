#pragma once

#include "base/error_capture.h"

#include <exception>

class QEvent;
class QObject;

// An application object (QCoreApplication, QGuiApplication or QApplication)
// from which no exception ever leaves an event handler: whatever escapes one
// goes to the error capture and the next event runs.
template <class Application>
class GuardedEvents : public Application {
public:
    using Application::Application;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return Application::notify(receiver, event);
        } catch (...) {
            ErrorCapture::report(std::current_exception());
            return false;
        }
    }
};
