#pragma once

#include "base/live_instance.h"

#include <QCoroTask>

// The connection check of the menu and the sign-in rules: false only when
// the system reports no connection.
//
// The program's start-up makes the system's checker and keeps it; a test
// makes its own (a FixedConnectivity whose answer it changes as it goes).
// The checker that lives last is the one asked.
class Connectivity : public LiveInstance<Connectivity> {
public:
    virtual ~Connectivity() = default;
    virtual QCoro::Task<bool> isConnected() = 0;

    // The live checker's answer; with none (a feature used on its own)
    // the connection counts as there, as when the system cannot tell.
    static QCoro::Task<bool> check();

protected:
    Connectivity() = default;
};

// Reads QNetworkInformation's reachability; an unknown state (no backend)
// counts as connected.
class SystemConnectivity : public Connectivity {
public:
    QCoro::Task<bool> isConnected() override;
};

// A fixed answer (tests, the screen gallery).
class FixedConnectivity : public Connectivity {
public:
    explicit FixedConnectivity(bool connected) : connected(connected) {}
    bool connected;
    QCoro::Task<bool> isConnected() override { co_return connected; }
};
