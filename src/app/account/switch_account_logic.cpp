/*
 * Keeps the list of accounts stored on this machine and carries out what the account list asks
 * for. load() fills the list and forget() shrinks it, and both announce it through changed(). Who
 * is signed in is not kept here but read from GlobalConfig on each question, so the answers follow
 * a sign-in or sign-out without a reload.
 */
#include "app/account/switch_account_logic.h"

#include "app/session/global_config.h"
#include "app/session/server_addresses.h"
#include "library/session_service.h"
#include "app/account/account_logic.h"
#include "app/account/sign_in_model.h"
#include "account/person_name.h"

#include <QPointer>

namespace {
std::optional<UserBean> signedInUser()
{
    if (!GlobalConfig::exists())
        return std::nullopt;
    return GlobalConfig::getInitilazedInstance().user();
}
} // namespace

QCoro::Task<> SwitchAccountLogic::load()
{
    QPointer<SwitchAccountLogic> self(this);
    const QList<UserBean> users = co_await SessionService::knownUsers();
    // The object may be destroyed while the read is pending; its members are touched only if it is
    // still there.
    if (!self)
        co_return;
    _accounts = users;
    _loaded = true;
    emit changed();
}

bool SwitchAccountLogic::isSignedIn(const UserBean &account) const
{
    const auto user = signedInUser();
    // Two absent ids would compare equal, so a user without an id counts as not signed in.
    return user && user->userId && account.userId == user->userId;
}

std::optional<LoginRequest> SwitchAccountLogic::switchTo(const UserBean &account) const
{
    if (isSignedIn(account))
        return std::nullopt;
    LoginRequest request;
    request.email = account.userName.value_or(QString());
    // Without a stored address the request keeps its default server.
    if (account.url && !account.url->isEmpty())
        request.server = *account.url;
    return request;
}

QCoro::Task<> SwitchAccountLogic::forget(UserBean account)
{
    if (isSignedIn(account) || !account.userId)
        co_return;
    QPointer<SwitchAccountLogic> self(this);
    const QString id = *account.userId;
    // The row goes and changed() fires before the deletion is awaited, so the view updates at
    // once. The account is a copy, so erasing the list element does not affect it.
    _accounts.erase(std::remove_if(_accounts.begin(), _accounts.end(),
                                   [&](const UserBean &u) { return u.userId == id; }),
                    _accounts.end());
    emit changed();
    co_await _logic->deleteUser(account);
    (void)self;
}

QCoro::Task<> SwitchAccountLogic::logout() { co_await _logic->logout(); }

bool SwitchAccountLogic::removeAllowed() const
{
    const auto user = signedInUser();
    if (!user)
        return false;
    const QString url = user->url.value_or(QString());
    const ServerAddresses &addresses = ServerAddresses::current();
    return url == addresses.publicUrl() || url == addresses.developmentUrl();
}

QCoro::Task<bool> SwitchAccountLogic::remove(QString typed)
{
    const auto user = signedInUser();
    // The empty check matters for a user without a name: "" would otherwise match "" and confirm
    // the removal.
    if (!user || typed != user->userName.value_or(QString()) || typed.isEmpty())
        co_return false;
    co_return co_await _logic->removeAccount();
}

QString SwitchAccountLogic::fullName(const UserBean &account)
{
    const QString first = account.firstName.value_or(QString());
    const QString last = account.lastName.value_or(QString());
    return PersonName::full(first, last, SignInModel::firstNameFirst());
}

QString SwitchAccountLogic::initials(const UserBean &account)
{
    return PersonName::initials(account.firstName.value_or(QString()), account.lastName.value_or(QString()),
                                SignInModel::firstNameFirst());
}
