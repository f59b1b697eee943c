/*
 * Takes a password change through steps that stop at the first failure: the local checks, the
 * length rule, then the server. A failed local check or a server refusal is stored in status and
 * announced by changed(), while a broken length rule is reported through the alert callback and
 * leaves status alone.
 */
#include "app/account/change_password_model.h"

#include "app/session/global_config.h"
#include "l10n/app_localizations.h"
#include "account/account_rules.h"
#include "app/account/account_logic.h"
#include "app/account/sign_in_model.h"

#include <QPointer>

QString ChangePasswordModel::statusName(Status status)
{
    switch (status) {
    case Status::none: return QStringLiteral("Status.none");
    case Status::passwordError: return QStringLiteral("Status.passwordError");
    case Status::lengthError: return QStringLiteral("Status.lengthError");
    case Status::confirmError: return QStringLiteral("Status.confirmError");
    }
    return QString();
}

QString ChangePasswordModel::message(Status status)
{
    switch (status) {
    case Status::none: return QString();
    case Status::passwordError: return tr("Password Error");
    // The length rule of the new password, not a mismatch.
    case Status::lengthError: return tr("New Password Error");
    case Status::confirmError: return tr("Verify Password Error");
    }
    return QString();
}

bool ChangePasswordModel::check()
{
    // The order decides which error shows when several apply: a current password of 7 characters
    // together with a mismatched new pair gives passwordError. Exactly 8 characters pass.
    Status found = Status::none;
    if (password.size() < 8)
        found = Status::passwordError;
    else if (newPassword.size() < 8)
        found = Status::lengthError;
    else if (verifyPassword != newPassword)
        found = Status::confirmError;
    if (found == Status::none)
        return true;
    status = found;
    emit changed();
    return false;
}

QCoro::Task<bool> ChangePasswordModel::save(AccountLogic *logic, std::function<QCoro::Task<>(QString message)> alert)
{
    // The model may be destroyed while the server call is pending; the guard lets the code after
    // the wait notice that.
    QPointer<ChangePasswordModel> self(this);
    if (!check())
        co_return false;
    if (!AccountRules::passwordLengthOk(newPassword)) {
        if (alert) {
            const QString message = SignInModel::passwordLengthMessage();
            co_await alert(message);
        }
        co_return false;
    }
    QString userName;
    // Without a configuration, a signed-in user or a stored name, the request goes out with an
    // empty user name.
    if (GlobalConfig::exists() && GlobalConfig::getInitilazedInstance().user())
        userName = GlobalConfig::getInitilazedInstance().user()->userName.value_or(QString());
    const bool ok = co_await logic->changePassword(userName, password, newPassword);
    // The caller still gets the server's answer, but no member is touched once the model is gone.
    if (!self)
        co_return ok;
    if (!ok) {
        status = Status::passwordError;
        emit changed();
    }
    co_return ok;
}
