#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

// Whether a kiosk holds the window. While one does, nothing may take the
// user out of it but its exit code: no link, no page switch, no address
// handed to the system's browser. The kiosk registers itself; every feature
// that could lead out asks held() first.
class KioskLock {
public:
    // Some kiosk holds the window now.
    static bool held();
    // Registers a kiosk for as long as `owner` lives; `holds` says whether it
    // holds the window at the moment of asking.
    static void add(QObject *owner, std::function<bool()> holds);
    static void remove(QObject *owner);
};
