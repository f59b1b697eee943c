#pragma once

#include "app/session/account_port.h"
#include "account/user_bean.h"
#include "net/http_service.h"
#include "base/json.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class GlobalModel;

// The account actions of the program: sign-in and sign-up, verification,
// password changes, signing out, removing accounts, profile, wallpaper and
// feedback. One belongs to the global model: it holds a sign-in that is still
// setting up across the dialogs that go on with it.
class AccountLogic : public AccountPort {
public:
    explicit AccountLogic(GlobalModel *model) : _model(model) {}

    // The account logic of the global model: the one installed when the
    // program was built, else one made and installed now.
    static AccountLogic &of(GlobalModel &model);

    // 0 signed in, 1 not verified yet, 2 failed, 3 password must change.
    QCoro::Task<int> login(QString url, QString userName, QString password);
    QCoro::Task<> setUser(UserBean user);
    QCoro::Task<> getUser();
    QCoro::Task<bool> signUp(QString url, UserBean user);
    QCoro::Task<bool> verify(UserBean user);
    void reVerified();
    void forgetPassword(QString url, QString userName);
    // `invite`: the InviteUser JSON (userName, names, invitationCode,
    // newPassword).
    QCoro::Task<bool> invitationLogin(QString url, Json invite);
    QCoro::Task<bool> changePassword(QString userName, QString password, QString newPassword);
    QCoro::Task<bool> modifyUser(UserBean user);
    QCoro::Task<> changeAccess();
    QCoro::Task<> uploadBackground(std::optional<QString> path);
    QCoro::Task<> downloadBackground();
    QCoro::Task<> logout() override;
    // Removes the signed-in account on the server and, once the server has
    // confirmed, its data on this machine. True when it was removed.
    QCoro::Task<bool> removeAccount();
    QCoro::Task<> deleteUser(UserBean user);
    QCoro::Task<bool> feedback(QString comment) override;

    // The texts of the feedback request.
    static QString feedbackUserAgent(const QString &version, const QString &buildNumber);
    static QString feedbackBody(const QString &comment);
    // The wallpaper file of an account.
    static QString backgroundPath(const QString &userId);

private:
    // The account's rows, tabs, books and folders on this machine, and its
    // stored password; false when secure storage kept the password (all the
    // rest is removed all the same).
    static QCoro::Task<bool> removeLocalAccount(UserBean user);
    // The held session of the sign-in of this user name that is still
    // setting up, if any.
    std::optional<HttpSession> pendingFor(const std::optional<QString> &userName) const;
    // The setting-up sign-in ended signed in: its session becomes the
    // program's.
    void adoptPending(const HttpSession &session);

    GlobalModel *_model;
    // A sign-in that has not ended signed in (the account must still verify
    // or change its password). Its session is kept apart from the signed-in
    // account's until then, so the signed-in account's requests never run
    // as this account, nor this account's as the signed-in one; a sign-in
    // given up leaves the signed-in account's session as it was.
    struct PendingSignIn {
        QString userName;
        HttpSession session;
    };
    std::optional<PendingSignIn> _pending;
};
