#pragma once

#include <QCoroTask>
#include <QObject>

#include <functional>

// Renews the login silently when the window comes back to the foreground
// more than 7.5 hours after the last successful sign-in.
class LoginResumeCheck : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 limitMs = 27000LL * 1000;

    // Watches the application's state changes when `watchApplication`.
    explicit LoginResumeCheck(bool watchApplication = true, QObject *parent = nullptr);

    // Milliseconds since the epoch; the system clock unless replaced.
    std::function<qint64()> now;

    void didChangeAppLifecycleState(Qt::ApplicationState state);
    QCoro::Task<> checkLoginState();

signals:
    // A silent re-login succeeded: the main page rebuilds.
    void renewed();
};
