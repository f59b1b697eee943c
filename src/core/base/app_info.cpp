/*
 * Fills in the program's package information one event-loop step after construction and lets
 * callers either read it at once or await it. The constructor starts a coroutine that writes into
 * a shared state and then finishes a promise; until then packageInfo() returns the placeholders.
 */
#include "base/app_info.h"

#include "base/async.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>

#include <QCoroFuture>
#include <QCoroTimer>

#include <chrono>

struct AppInfo::State {
    PackageInfo info;
    QPromise<void> loaded;
    // Taken from the promise, so it must stay declared after it: members initialize in declaration
    // order.
    QFuture<void> done = loaded.future();
};

AppInfo::AppInfo() : _state(std::make_shared<State>())
{
    _state->loaded.start();
    fireAndForget(_initPackage(_state));
}

PackageInfo AppInfo::packageInfo() const { return _state->info; }

QCoro::Task<PackageInfo> AppInfo::loadedPackageInfo() const
{
    // Holds the state across the wait, so it outlives an AppInfo destroyed meanwhile and the
    // pending load can still lock it and finish.
    const std::shared_ptr<State> state = _state;
    if (!state->done.isFinished()) {
        QFuture<void> done = state->done;
        co_await done;
    }
    // A copy: QCoro moves from a non-const lvalue given to co_return, which
    // would empty the kept information.
    const PackageInfo info = state->info;
    co_return info;
}

QString AppInfo::builtVersion() { return QStringLiteral("1.0.0"); }

QString AppInfo::builtNumber() { return QStringLiteral("1"); }

QCoro::Task<> AppInfo::_initPackage(std::weak_ptr<State> target)
{
    // Like the platform's own query, the answer comes in a later step.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    const std::shared_ptr<State> state = target.lock();
    if (!state)
        co_return;
    PackageInfo *info = &state->info;
    const QString name = QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    info->appName = name.isEmpty() ? QStringLiteral("Folvane X") : name;
    info->packageName = QStringLiteral("folvanex");
    info->version = version.isEmpty() ? builtVersion() : version;
    info->buildNumber = builtNumber();
    info->buildSignature = QString();
    // Last, because waiters copy the information once this finishes.
    state->loaded.finish();
}
