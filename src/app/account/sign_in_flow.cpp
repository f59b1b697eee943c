/*
 * Runs the actions of the sign-in dialog as coroutines over its model, its view and AccountLogic.
 * submit picks an action by the model's screen; the action has the fields checked, sends its
 * request, then moves the model to another screen or closes the view. The sign-up and
 * dedicated-server actions end in login, whose numeric result reactToLogin turns into the next
 * step, while a login without a connection is compared with the password kept on this machine. The
 * model can vanish with the dialog during a wait, so it is held in a QPointer and tested again
 * after the requests.
 */
#include "app/account/sign_in_flow.h"

#include "net/records/invite_user.h"

#include "app/session/global_config.h"
#include "app/session/server_addresses.h"
#include "library/session_service.h"
#include "net/http_service.h"
#include "l10n/app_localizations.h"
#include "account/account_rules.h"
#include "app/account/account_logic.h"
#include "app/session/connectivity.h"
#include "base/async.h"
#include "base/json.h"

#include <QCoreApplication>

namespace {
// Marks an action running for its whole life, also when it throws.
struct BusyScope {
    // A reference to the flow's own flag, so the flow has to outlive the action that holds this
    // scope.
    bool &flag;
    explicit BusyScope(bool &f) : flag(f) { flag = true; }
    ~BusyScope() { flag = false; }
};

// An empty title: the alert's default one.
QString AlertTitle() { return QString(); }

QString invalidServerNameMessage()
{
    return QCoreApplication::translate("SignInFlow",
                                       "Enter the name of your dedicated server: letters, digits and hyphens, such as \"acme\".");
}
} // namespace

// The three pointers are borrowed: nothing here deletes them, and the model alone is tracked
// through a QPointer.
SignInFlow::SignInFlow(SignInModel *model, AccountLogic *logic, SignInView *view)
    : _model(model), _logic(logic), _view(view)
{
}

// Not coroutines themselves: they hand back the view's task, whose
// arguments are copies of named values (g++ 12 destroys a temporary argument
// of a coroutine call inside a co_await twice).
QCoro::Task<> SignInFlow::alert(QString title, QString message)
{
    // The view went with its model (the dialog closed meanwhile).
    if (!_model || !_view)
        return []() -> QCoro::Task<> { co_return; }();
    return _view->showSignInAlert(title, message);
}

// The texts are copied into the by-value overload before this returns, so the Alert need not
// outlive the wait.
QCoro::Task<> SignInFlow::alert(const SignInModel::Alert &a) { return alert(a.title, a.message); }

// Shows at most one alert per call: the model's field check comes first, and the password length
// is looked at only when that check found nothing. The pointer may point into the model, because
// it is read before the first wait.
QCoro::Task<bool> SignInFlow::refuseFields(const QString *password)
{
    // Read everything before the first wait: the model may go with the dialog.
    std::optional<SignInModel::Alert> problem = _model ? _model->check() : std::nullopt;
    const bool shortPassword = !problem && password && !AccountRules::passwordLengthOk(*password);
    if (problem) {
        co_await alert(*problem);
        co_return true;
    }
    if (shortPassword) {
        co_await alert(AlertTitle(), SignInModel::passwordLengthMessage());
        co_return true;
    }
    // Reached without a wait, since the waits above belong to the alerts. A caller that gets false
    // can therefore go on with the model it tested before the call.
    co_return false;
}

void SignInFlow::close()
{
    // The view owns the model, so a live model also shows that the raw view pointer is still good.
    if (_model && _view)
        _view->closeSignIn();
}

QCoro::Task<> SignInFlow::login(std::optional<QString> url)
{
    QPointer<SignInModel> model = _model;
    if (!model)
        co_return;
    // After coordinatorLogin or signUp the state is still that screen's, so the same required
    // fields are checked once more here.
    const bool refused = co_await refuseFields();
    if (refused)
        co_return;
    const bool online = co_await Connectivity::check();
    if (!model)
        co_return;
    if (!online) {
        // The url argument plays no part offline: the account is found by e-mail, and its own
        // stored address is put in use by offlineSignIn.
        co_await offlineLogin();
        co_return;
    }
    // An address handed in wins; without one, the development flag decides which default server is
    // asked.
    const QString server = url.value_or(ServerAddresses::current().defaultUrl(model->development));
    const int result = co_await _logic->login(server, model->email, model->password);
    // The model is not tested after the login wait because reactToLogin does so itself.
    co_await reactToLogin(result);
}

// Maps the login result: 0 is signed in, 1 asks for a verification code, 2 marks the login as
// failed, 3 demands a new password. Another value leaves the screen as it is.
QCoro::Task<> SignInFlow::reactToLogin(int result)
{
    QPointer<SignInModel> model = _model;
    if (!model)
        co_return;
    switch (result) {
    case 0:
        // The user is fetched without waiting, so the dialog closes at once.
        fireAndForget(_logic->getUser());
        close();
        break;
    case 1:
        model->setState(LoginState::verify_code);
        break;
    case 2:
        model->loginError = true;
        // loginError is set directly, so the signal has to be sent by hand; the setState branches
        // send it themselves.
        emit model->changed();
        break;
    case 3:
        model->setState(LoginState::change_password);
        break;
    default:
        break;
    }
}

// Finds the stored account by e-mail, reads the password kept under its user id and compares it
// with the typed one. The model is tested after both reads, because each is a wait during which
// the dialog may close.
QCoro::Task<> SignInFlow::offlineLogin()
{
    QPointer<SignInModel> model = _model;
    if (!model)
        co_return;
    const QString notHere = QStringLiteral("This Account not login in this device yet.");
    const std::optional<UserBean> stored = co_await SessionService::knownUserByEmail(model->email);
    if (!model)
        co_return;
    // A stored account without an id has no key to look its password up by, so it is answered like
    // an unknown one.
    if (!stored || !stored->userId) {
        co_await alert(AlertTitle(), notHere);
        co_return;
    }
    const QString password = co_await SessionService::keptPassword(*stored->userId);
    if (!model)
        co_return;
    // Tested before the comparison, so that an account with no kept password gets the
    // not-on-this-device message and not "Password Error".
    if (password.isEmpty()) {
        co_await alert(AlertTitle(), notHere);
        co_return;
    }
    if (password != model->password) {
        co_await alert(AlertTitle(), QCoreApplication::translate("SignInFlow", "Password Error"));
        co_return;
    }
    // offlineSignIn is static and takes the account by value, so it can finish after the dialog
    // and this flow are gone.
    fireAndForget(offlineSignIn(_logic, *stored));
    close();
}

QCoro::Task<> SignInFlow::offlineSignIn(AccountLogic *logic, UserBean stored)
{
    // Whoever signed in before owns the login cookie: a request of this
    // account must never run in that session.
    HttpService::clearLoginCookie();
    co_await SessionService::forgetAccessToken();
    // This copy was read before the stored token was forgotten and may still carry it; without the
    // reset, setUser would be handed the old token.
    stored.accessToken.reset();
    // The account's own server, not the one the run used last; an account
    // stored without one keeps the run's.
    if (stored.url && !stored.url->isEmpty() && GlobalConfig::exists())
        GlobalConfig::getInitilazedInstance().server.setUrl(*stored.url);
    co_await logic->setUser(stored);
}

QCoro::Task<> SignInFlow::readAccounts(QPointer<SignInModel> model)
{
    const QList<UserBean> users = co_await SessionService::knownUsers();
    if (!model)
        co_return;
    // Stays empty without a config. accountsRead looks at the address only when some account is
    // stored.
    const QString current = GlobalConfig::exists() ? GlobalConfig::getInitilazedInstance().server.url() : QString();
    model->accountsRead(!users.isEmpty(), current);
}

// Builds the address from the typed server name and passes it through reach last. Nothing comes
// back when the name gives no address. The model is used untested, so callers must have tested it.
std::optional<QString> SignInFlow::dedicatedUrl()
{
    const auto url = ServerAddresses::current().dedicatedServerUrl(_model->serverName);
    if (!url)
        return std::nullopt;
    return reach(*url);
}

QCoro::Task<> SignInFlow::coordinatorLogin()
{
    QPointer<SignInModel> model = _model;
    if (!model)
        co_return;
    const bool refused = co_await refuseFields();
    if (refused)
        co_return;
    const auto url = dedicatedUrl();
    if (!url) {
        co_await alert(QCoreApplication::translate("SignInFlow", "Warning"), invalidServerNameMessage());
        co_return;
    }
    // A named value instead of a temporary argument, for the g++ 12 reason given at alert.
    const std::optional<QString> target = *url;
    co_await login(target);
}

QCoro::Task<> SignInFlow::signUp()
{
    QPointer<SignInModel> model = _model;
    if (!model)
        co_return;
    const bool refused = co_await refuseFields(&model->password);
    if (refused)
        co_return;
    // Read once, so the account is created on and then signed in to the same server even if the
    // development flag is toggled during the wait.
    const QString server = ServerAddresses::current().defaultUrl(model->development);
    UserBean user;
    user.userName = model->email;
    user.password = model->password;
    user.firstName = model->firstName;
    user.lastName = model->lastName;
    const bool created = co_await _logic->signUp(server, user);
    if (!created || !model)
        co_return;
    const std::optional<QString> target = server;
    co_await login(target);
}

QCoro::Task<> SignInFlow::invitationLogin()
{
    QPointer<SignInModel> model = _model;
    if (!model)
        co_return;
    const bool refused = co_await refuseFields(&model->password);
    if (refused)
        co_return;
    InviteUser request;
    request.userName = model->email;
    request.invitationCode = model->invitationCode;
    request.newPassword = model->password;
    request.firstName = model->firstName;
    request.lastName = model->lastName;
    const Json invite = request.toJson();
    const QString server = ServerAddresses::current().defaultUrl(model->development);
    // Success here is already a sign-in, so unlike signUp no login follows; the user is fetched
    // and the dialog closes.
    const bool ok = co_await _logic->invitationLogin(server, invite);
    if (!ok || !model)
        co_return;
    fireAndForget(_logic->getUser());
    close();
}

QCoro::Task<> SignInFlow::sendReset()
{
    QPointer<SignInModel> model = _model;
    if (!model)
        co_return;
    const bool refused = co_await refuseFields();
    if (refused)
        co_return;
    // The dedicated-server screen sends the request to the typed server, the other one to the
    // default server. Neither branch changes the screen or closes the dialog.
    if (model->state == LoginState::forgot_password_coordinator) {
        const auto url = dedicatedUrl();
        if (!url) {
            co_await alert(QCoreApplication::translate("SignInFlow", "Warning"), invalidServerNameMessage());
            co_return;
        }
        _logic->forgetPassword(*url, model->email);
    } else {
        _logic->forgetPassword(ServerAddresses::current().defaultUrl(model->development), model->email);
    }
}

QCoro::Task<> SignInFlow::verify(QString code)
{
    QPointer<SignInModel> model = _model;
    if (!model)
        co_return;
    UserBean request;
    request.userName = model->email;
    request.digitalNumber = code;
    const bool ok = co_await _logic->verify(request);
    if (!ok || !model)
        co_return;
    fireAndForget(_logic->getUser());
    close();
}

void SignInFlow::resendCode() { _logic->reVerified(); }

QCoro::Task<> SignInFlow::changePassword()
{
    QPointer<SignInModel> model = _model;
    if (!model)
        co_return;
    // The length rule is applied to the new password; model->password still holds the current one,
    // which the request below needs as well.
    const bool refused = co_await refuseFields(&model->newPassword);
    if (refused)
        co_return;
    if (model->newPassword != model->verifyPassword) {
        co_await alert(AlertTitle(), QCoreApplication::translate("SignInFlow",
                                                                 "Passwords are inconsistent. Please confirm it."));
        co_return;
    }
    const bool ok = co_await _logic->changePassword(model->email, model->password, model->newPassword);
    if (!ok || !model)
        co_return;
    fireAndForget(_logic->getUser());
    close();
}

QCoro::Task<> SignInFlow::submit(QString code)
{
    // Must come before the scope below: a second press that got as far as creating one would clear
    // the flag of the running action when it left.
    if (_busy || !_model)
        co_return;
    BusyScope scope(_busy);
    // The state is read once, so an action that changes the screen, such as a login that leads to
    // verify_code, does not start that screen's action too.
    switch (_model->state) {
    case LoginState::login: co_await login(); break;
    case LoginState::email_sign_up: co_await signUp(); break;
    case LoginState::login_with_coordinator: co_await coordinatorLogin(); break;
    case LoginState::forgot_password:
    case LoginState::forgot_password_coordinator: co_await sendReset(); break;
    case LoginState::verify_code:
        // A shorter code, such as "12345", is ignored without an alert.
        if (code.size() == 6)
            co_await verify(code);
        break;
    case LoginState::sign_up_with_invitation_code: co_await invitationLogin(); break;
    case LoginState::change_password: co_await changePassword(); break;
    case LoginState::sign_up: break;
    }
}
