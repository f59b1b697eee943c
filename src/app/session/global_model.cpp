/*
 * Announces changes to the views and checks for a stored sign-in. The user is asked for through
 * the supplied function at each call, not kept here, so the names follow the current user.
 */
#include "app/session/global_model.h"

#include "app/session/shell_ui.h"
#include "library/session_service.h"
#include "base/async.h"

GlobalModel::GlobalModel(GlobalConfig *config, std::function<std::optional<UserBean>()> signedInUser,
                         QObject *parent)
    : QObject(parent), _config(config), _signedInUser(std::move(signedInUser))
{
}

GlobalModel::~GlobalModel() = default;

void GlobalModel::refresh() { fireAndForget(refreshAndCheck()); }

QCoro::Task<> GlobalModel::refreshAndCheck()
{
    // The model may be destroyed while the store is asked; without this guard, _ui would be read
    // from a dead object.
    QPointer<GlobalModel> self(this);
    emit changed();
    const bool stored = co_await SessionService::hasStoredSignIn();
    if (!self)
        co_return;
    if (!stored && _ui)
        _ui->showLogin();
}

std::optional<UserBean> GlobalModel::userInfo() const
{
    // An empty function counts as nobody signed in.
    return _signedInUser ? _signedInUser() : std::nullopt;
}

QString GlobalModel::firstName() const
{
    const auto user = userInfo();
    return user && user->firstName ? *user->firstName : QStringLiteral("null");
}

QString GlobalModel::lastName() const
{
    const auto user = userInfo();
    return user && user->lastName ? *user->lastName : QStringLiteral("null");
}
