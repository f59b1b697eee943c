/*
 * Keeps the rules of the sign-in screens: which one comes first, what it requires and what it is
 * called. applyRequest fills the fields from an opening request and picks the screen, or leaves
 * the choice to accountsRead once the stored accounts are known. Later moves go through setState,
 * and changed tells the dialog to draw again. check only reads the fields and reports the first
 * problem, leaving it to the caller to show it.
 */
#include "app/account/sign_in_model.h"

#include "app/session/server_addresses.h"
#include "l10n/app_localizations.h"
#include "account/account_rules.h"

void SignInModel::setState(LoginState next)
{
    // The new-password fields start empty on the change-password screen.
    if (next == LoginState::change_password) {
        newPassword.clear();
        verifyPassword.clear();
    }
    state = next;
    emit changed();
}

LoginState SignInModel::backTarget() const
{
    switch (state) {
    case LoginState::forgot_password_coordinator: return LoginState::login_with_coordinator;
    case LoginState::email_sign_up: return LoginState::sign_up;
    default: return LoginState::login;
    }
}

bool SignInModel::hasCloseButton() const { return state == LoginState::login || state == LoginState::sign_up; }

void SignInModel::tapLogo(qint64 ms)
{
    // The tenth quick tap gives 10, which is above 9, and toggles the server. The count then
    // restarts at 4, so six more quick taps reach 10 again and toggle it back.
    if (logoTaps.tap(ms) > 9) {
        development = !development;
        logoTaps.count = 4;
        emit changed();
    }
}

bool SignInModel::applyRequest(const LoginRequest &request)
{
    const ServerAddresses &addresses = ServerAddresses::current();
    if (request.email)
        email = *request.email;
    if (request.invitationCode)
        invitationCode = *request.invitationCode;
    // Assigned even when the request has no code, so one from an earlier link does not linger; the
    // e-mail and the invitation code keep their old values instead.
    verificationCode = request.verificationCode;
    if (request.server) {
        const QString label = addresses.serverLabel(*request.server);
        if (!label.isEmpty()) {
            serverName = label;
            // A request can turn the development server on but not off; another label leaves the
            // flag alone.
            if (label == addresses.developmentLabel)
                development = true;
        }
    }
    if (request.state) {
        // A state named by the request outranks what the server address would suggest. It is
        // assigned directly, so that one signal at the end covers all the changed fields.
        state = *request.state;
    } else if (!request.email && !request.server) {
        // Login is provisional here: true tells the caller to read the stored accounts and let
        // accountsRead decide. An invitation or verification code alone does not prevent this.
        state = LoginState::login;
        emit changed();
        return true;
    } else {
        // A request with an e-mail but no server is not dedicated and opens the plain login.
        const bool dedicated = request.server && addresses.checkUrl(request.server->toLower());
        state = dedicated ? LoginState::login_with_coordinator : LoginState::login;
    }
    emit changed();
    return false;
}

void SignInModel::accountsRead(bool anyStored, const QString &currentServerUrl)
{
    if (!anyStored)
        setState(LoginState::sign_up);
    else
        setState(ServerAddresses::current().checkUrl(currentServerUrl) ? LoginState::login_with_coordinator
                                                                        : LoginState::login);
}

std::optional<SignInModel::Alert> SignInModel::check() const
{
    // Pointers into the model, so nothing is copied. Their order has no effect on the result,
    // since the message is the same for whichever field is empty.
    std::vector<const QString *> required;
    bool emailTested = false;
    switch (state) {
    case LoginState::login: required = {&email, &password}; emailTested = true; break;
    case LoginState::email_sign_up: required = {&firstName, &lastName, &email, &password}; emailTested = true; break;
    // The two dedicated-server screens require an e-mail but skip the test of its form.
    case LoginState::login_with_coordinator: required = {&serverName, &email, &password}; break;
    case LoginState::forgot_password: required = {&email}; emailTested = true; break;
    case LoginState::forgot_password_coordinator: required = {&serverName, &email}; break;
    case LoginState::sign_up_with_invitation_code: required = {&invitationCode, &email, &password}; emailTested = true; break;
    case LoginState::change_password: required = {&newPassword, &verifyPassword}; break;
    case LoginState::sign_up:
    case LoginState::verify_code: break;
    }
    const QString title = tr("Warning");
    for (const QString *field : required) {
        if (field->isEmpty())
            return Alert{title, tr("Input Field can not be empty!")};
    }
    if (emailTested && !AccountRules::emailFormOk(email))
        return Alert{title, tr("Invalid email address")};
    return std::nullopt;
}

QString SignInModel::passwordLengthMessage()
{
    return tr("Password length should be8 to32.");
}

QString SignInModel::title(LoginState state)
{
    switch (state) {
    case LoginState::login: return tr("Login");
    case LoginState::sign_up:
    case LoginState::email_sign_up: return tr("Sign Up");
    case LoginState::login_with_coordinator: return tr("Login to your dedicated server");
    case LoginState::forgot_password:
    case LoginState::forgot_password_coordinator: return tr("Forgot Password");
    case LoginState::verify_code: return tr("Verification Code");
    case LoginState::sign_up_with_invitation_code: return tr("Sign up with Invitation Code");
    case LoginState::change_password: return tr("Reset Password");
    }
    return QString();
}

QString SignInModel::stateName(LoginState state)
{
    // Indexed by the enum's number, so the names must keep the order of LoginState, and a new
    // state needs its name at the same position.
    static const char *names[] = {"login", "sign_up", "email_sign_up", "login_with_coordinator", "forgot_password",
                                  "forgot_password_coordinator", "verify_code", "sign_up_with_invitation_code",
                                  "change_password"};
    return QStringLiteral("LoginState.") + QLatin1String(names[static_cast<int>(state)]);
}

bool SignInModel::firstNameFirst()
{
    const auto current = L10n::current();
    // Without a loaded localization the first name also comes first.
    return !current || QLocale(current->localeName).language() == QLocale::English;
}

QString SignInModel::versionText(const QString &version, const QString &buildNumber)
{
    const QString label = tr("Version");
    const QStringList parts = version.split(QLatin1Char('.'));
    if (!version.isEmpty() && parts.size() == 4)
        return label + QLatin1Char(' ') + parts.mid(0, 3).join(QLatin1Char('.')) + QStringLiteral(" (") + parts[3]
            + QLatin1Char(')');
    return label + QLatin1Char(' ') + version + QStringLiteral(" (")
        + (buildNumber.isEmpty() ? QStringLiteral("0") : buildNumber) + QLatin1Char(')');
}
