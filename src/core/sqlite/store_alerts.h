#pragma once

#include <QObject>
#include <QString>

#include <optional>

// How the program learns that a database file was found damaged, so that the
// user can be told. Core code reports; the app connects to damaged() at
// start-up and asks lastDamage() for what was found before it was listening.
class StoreAlerts : public QObject {
    Q_OBJECT
public:
    struct Damage {
        QString file;
        QString copy; // the copy kept for support; empty when none was made
        QString message;
    };

    static StoreAlerts *instance();
    // Records the damage, writes it to the daily log and emits damaged().
    static void report(const QString &file, const QString &copy, const QString &message);
    static std::optional<Damage> lastDamage();
    static void resetForTest();

signals:
    void damaged(const QString &file, const QString &copy, const QString &message);

private:
    StoreAlerts() = default;
};
