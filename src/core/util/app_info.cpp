/*
 * Supplies the application's name and version data. The constructor creates the record and starts
 * a coroutine that fills it one event loop turn later, so until then readers see its default
 * values.
 */
#include "util/app_info.h"

#include "util/async.h"

#include <QCoreApplication>

#include <QCoroTimer>

#include <chrono>

AppInfo::AppInfo() : _packageInfo(std::make_shared<PackageInfo>())
{
    fireAndForget(_initPackage(_packageInfo));
}

QString AppInfo::builtVersion() { return QStringLiteral("1.0.0"); }

QString AppInfo::builtNumber() { return QStringLiteral("1"); }

// Holds the record only weakly: if its last owner is gone after the wait, nothing is written.
QCoro::Task<> AppInfo::_initPackage(std::weak_ptr<PackageInfo> target)
{
    // Like the platform's own query, the answer comes in a later step.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    const std::shared_ptr<PackageInfo> info = target.lock();
    if (!info)
        co_return;
    const QString name = QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    info->appName = name.isEmpty() ? QStringLiteral("Folvane X") : name;
    info->packageName = QStringLiteral("folvanex");
    // The built-in version stands in when the application has set none.
    info->version = version.isEmpty() ? builtVersion() : version;
    info->buildNumber = builtNumber();
    info->buildSignature = QString();
}
