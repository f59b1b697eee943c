#pragma once

#include "base/guarded_events.h"

#include <QApplication>

// The application object of the program. No exception ever leaves an event
// handler: whatever escapes one goes to the error capture and the program
// goes on with the next event.
class GuardedApplication : public GuardedEvents<QApplication> {
    Q_OBJECT
public:
    GuardedApplication(int &argc, char **argv);
};
