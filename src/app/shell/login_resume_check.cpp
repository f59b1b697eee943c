/*
 * Becoming active with a signed-in user starts a detached check, which reads the stored last-call
 * time and, once that is older than limitMs, refreshes the user and emits renewed() if one comes
 * back.
 */
#include "app/shell/login_resume_check.h"

#include "app/session/global_config.h"
#include "books/store/sqlite_service.h"
#include "base/async.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPointer>

LoginResumeCheck::LoginResumeCheck(bool watchApplication, QObject *parent)
    : QObject(parent), now([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    if (watchApplication && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(qApp, &QGuiApplication::applicationStateChanged, this, &LoginResumeCheck::didChangeAppLifecycleState);
}

void LoginResumeCheck::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive || !GlobalConfig::exists() || !GlobalConfig::getInitilazedInstance().user())
        return;
    fireAndForget(checkLoginState());
}

QCoro::Task<> LoginResumeCheck::checkLoginState()
{
    // This object may be destroyed while a co_await is suspended, so the guard is tested before
    // now() or the signal is used.
    QPointer<LoginResumeCheck> self(this);
    const qint64 last = co_await SQLIteService::getInstance().getCoordinatorLastAPICall();
    if (!self || !GlobalConfig::exists())
        co_return;
    // Strictly older: with last = 1000000, now() = 28000000 still returns and 28000001 goes on.
    if (!(last < now() - limitMs))
        co_return;
    const auto user = co_await GlobalConfig::refreshUser(GlobalConfig::getInitilazedInstance().user());
    if (self && user)
        emit renewed();
}
