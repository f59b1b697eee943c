#pragma once

#include <QCoroTask>

#include <memory>

// The connection check of the menu and the sign-in rules: false only when
// the system reports no connection.
class Connectivity {
public:
    virtual ~Connectivity() = default;
    virtual QCoro::Task<bool> isConnected() = 0;

    // The one checker, made at the first call (the system's unless one was
    // installed) and kept for the life of the program.
    static Connectivity &instance();
    static void install(std::shared_ptr<Connectivity> checker);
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
