#include "app/kit/guarded_application.h"

#include "base/error_capture.h"

#include <exception>

GuardedApplication::GuardedApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ErrorCapture::report(std::current_exception());
        return false;
    }
}
