#pragma once

#include <QString>

#include <QCoroTask>

#include <memory>

// The program's package information.
struct PackageInfo {
    QString appName = QStringLiteral("Unknown");
    QString packageName = QStringLiteral("Unknown");
    QString version = QStringLiteral("Unknown");
    QString buildNumber = QStringLiteral("Unknown");
    QString buildSignature;
};

// Name, version and build number of the running program. Made with
// placeholders ("Unknown"); the real values arrive shortly after, once the
// event loop has run.
class AppInfo {
public:
    AppInfo();
    PackageInfo packageInfo() const;
    // The package information once it has loaded (at once when it has).
    QCoro::Task<PackageInfo> loadedPackageInfo() const;

    // The values this build reports.
    static QString builtVersion();
    static QString builtNumber();

private:
    struct State;
    static QCoro::Task<> _initPackage(std::weak_ptr<State> target);
    std::shared_ptr<State> _state;
};
