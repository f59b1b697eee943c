#pragma once

#include "app/account/sign_in_view.h"
#include "account/user_bean.h"
#include "app/account/sign_in_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

class AccountLogic;

// The actions behind the buttons of the sign-in dialog, over its model and
// the account actions. The dialog shows its alerts and closes (SignInView);
// tests hand a recorder.
class SignInFlow {
public:
    SignInFlow(SignInModel *model, AccountLogic *logic, SignInView *view);

    // "Login" and Enter on the login screen; the login after a sign-up.
    QCoro::Task<> login(std::optional<QString> url = std::nullopt);
    // The login against the password stored on this machine (no network).
    QCoro::Task<> offlineLogin();
    // "Login" on the dedicated-server screen.
    QCoro::Task<> coordinatorLogin();
    QCoro::Task<> signUp();
    QCoro::Task<> invitationLogin();
    // "Send" on both forgot-password screens.
    QCoro::Task<> sendReset();
    // A complete code from the code entry.
    QCoro::Task<> verify(QString code);
    void resendCode();
    // "Reset Password" on the change-password screen.
    QCoro::Task<> changePassword();
    // The main button of the current screen (Enter in a field).
    QCoro::Task<> submit(QString code = QString());

    // Whether an action is running (the dialog ignores a second press).
    bool busy() const { return _busy; }

    // The address a dedicated-server request goes to, from the https URL
    // built of the server name. Identity unless replaced (tests send it to
    // the loopback server).
    std::function<QString(const QString &)> reach = [](const QString &url) { return url; };

    // Signs a stored account in without the network: its own server address
    // is kept, the login cookie of whoever signed in before is dropped (the
    // first request once the network is back signs this account in again
    // with its stored password).
    static QCoro::Task<> offlineSignIn(AccountLogic *logic, UserBean stored);

    // Reads whether any account is stored on this machine and tells the
    // model (SignInModel::accountsRead), with the server in use; nothing
    // once the model is gone.
    static QCoro::Task<> readAccounts(QPointer<SignInModel> model);

private:
    QCoro::Task<> alert(const SignInModel::Alert &a);
    QCoro::Task<> alert(QString title, QString message);
    // Shows the first problem of the screen's fields, then (when given) of
    // the password's length; true when one was shown.
    QCoro::Task<bool> refuseFields(const QString *password = nullptr);
    QCoro::Task<> reactToLogin(int result);
    std::optional<QString> dedicatedUrl();
    void close();

    QPointer<SignInModel> _model;
    AccountLogic *_logic;
    SignInView *_view;
    bool _busy = false;
};
