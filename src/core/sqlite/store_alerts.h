#pragma once

#include "base/live_instance.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <optional>

// How the program learns that a database file was found damaged, so that the
// user can be told. Core code reports; whoever listens makes the one
// StoreAlerts and owns it, connects to damaged() and asks lastDamage() for
// what was found before it was listening. Without one, a report is only
// written to the log.
class StoreAlerts : public QObject, public LiveInstance<StoreAlerts> {
    Q_OBJECT
public:
    struct Damage {
        QString file;
        QString copy; // the copy kept for support; empty when none was made
        QString message;
    };

    StoreAlerts() = default;

    // Writes the damage to the daily log; the live StoreAlerts records it and
    // emits damaged(). Any thread.
    static void report(const QString &file, const QString &copy, const QString &message);
    std::optional<Damage> lastDamage() const;

signals:
    void damaged(const QString &file, const QString &copy, const QString &message);

private:
    mutable QMutex _mutex;
    std::optional<Damage> _last;
};
