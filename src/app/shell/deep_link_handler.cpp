/*
 * Turns a link into an action of the program. dealUri takes the action name from the link and
 * hands over to one handler: sign-in, sign-up, navigation or access code. The handlers are
 * coroutines that wait for server replies and for answers of the user. Since the main model, the
 * signed-in user or a kiosk view may change meanwhile, they hold the model in a QPointer and
 * repeat their checks after a wait. Sign-up links also pass through acceptServer before the
 * sign-in dialog is aimed at their host.
 */
#include "app/shell/deep_link_handler.h"
#include "sharing/share_page_access_codes.h"

#include "app/session/global_config.h"
#include "library/session_service.h"
#include "net/api_service.h"
#include "l10n/app_localizations.h"
#include "app/session/global_logic.h"
#include "app/account/account_logic.h"
#include "app/session/global_model.h"
#include "app/session/kiosk_lock.h"
#include "base/log.h"
#include "app/shell/navigation_logic.h"
#include "app/session/shell_ui.h"
#include "base/loading_manager.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>


namespace {
// A missing item gives nullopt, while "?id=" gives an empty string, so callers can tell the two
// apart. The value is fully decoded: "%40" arrives as "@".
std::optional<QString> query(const QUrl &uri, const char *name)
{
    const QUrlQuery q(uri);
    const QString key = QString::fromLatin1(name);
    if (!q.hasQueryItem(key))
        return std::nullopt;
    return q.queryItemValue(key, QUrl::FullyDecoded);
}

QString hostOf(const QString &hostOrUrl)
{
    // fromUserInput accepts a full address as well as a bare host name, so stored server addresses
    // and link hosts can be compared after the same treatment. Text that makes no valid address
    // yields an empty host.
    const QUrl url = QUrl::fromUserInput(hostOrUrl);
    return url.host().toLower();
}

// A kiosk map view is left only through its exit code: a link that would
// switch pages or open the sign-in screen is dropped while one holds the
// window (also when it came to hold it while the link waited for a reply).
bool kioskHolds()
{
    if (!KioskLock::held())
        return false;
    Log::writeString(QStringLiteral("a link was ignored while a kiosk map view is shown"));
    return true;
}

bool inProductDomain(const QString &host)
{
    const QString domain = DeepLinkHandler::productDomain().toLower();
    // The dot in front of the domain keeps the match on a label border:
    // "team.folvanex.example.com" is inside, "myfolvanex.example.com" is not.
    return !domain.isEmpty() && (host == domain || host.endsWith(QLatin1Char('.') + domain));
}
} // namespace

QString DeepLinkHandler::productDomain() { return QStringLiteral("folvanex.example.com"); }

std::optional<QString> DeepLinkHandler::serverLabel(const QString &hostOrUrl)
{
    const QString host = hostOf(hostOrUrl);
    if (host.isEmpty() || !inProductDomain(host))
        return std::nullopt;
    // "team.folvanex.example.com" gives "team"; the bare domain gives its own first part,
    // "folvanex".
    return host.section(QLatin1Char('.'), 0, 0);
}

bool DeepLinkHandler::validAccessCode(const QString &code)
{
    // \A and \z bind the pattern to the whole text; "$" would also match before a trailing line
    // break.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_-]{1,64}\\z"));
    return pattern.match(code).hasMatch();
}

QString DeepLinkHandler::linkServer(const QUrl &uri)
{
    QString server = uri.host();
    // port() is -1 when the link names none, and the host then stands alone; otherwise the result
    // looks like "host:8443".
    if (uri.port() > 0)
        server += QLatin1Char(':') + QString::number(uri.port());
    return server;
}

QCoro::Task<> DeepLinkHandler::dealUri(QUrl uri)
{
    // Empty parts are skipped, so "/app-book/" and "/app-book" both give the one segment
    // "app-book".
    const QStringList segments = uri.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // folvanex://app-book?id=… carries the action as its host.
    QString first = segments.isEmpty() ? QString() : segments.first();
    if (uri.scheme() == QLatin1String("folvanex") && !uri.host().isEmpty())
        first = uri.host();
    if (first.isEmpty() || kioskHolds())
        co_return;
    // An action name that matches no branch ends the call without any effect.
    if (first == QLatin1String("app-signup")) {
        co_await _appSignUp(uri);
    } else if (first == QLatin1String("app-login")) {
        co_await _appLogin(uri);
    } else if (first == QLatin1String("app-book")) {
        if (_navigation)
            co_await _navigation->navigatorTo(query(uri, "id"));
    } else if (first == QLatin1String("app-section") || first == QLatin1String("app-file")) {
        // Items the link lacks are passed on as nullopt; navigatorTo receives them in the order
        // book, section, attachment.
        if (_navigation)
            co_await _navigation->navigatorTo(query(uri, "bookId"), query(uri, "sectionId"), query(uri, "attachmentId"));
    } else if (first == QLatin1String("app-accesscode")) {
        co_await addAccessCode(query(uri, "code"));
    }
}

// Opens the verification step of the sign-in dialog with the code from the link. A link that fails
// one of the checks is dropped without a message.
QCoro::Task<> DeepLinkHandler::_appLogin(QUrl uri)
{
    QPointer<GlobalModel> model(_model);
    const auto code = query(uri, "verificationcode");
    const auto email = query(uri, "email");
    if (!code || !email || !GlobalConfig::exists() || kioskHolds())
        co_return;
    // Only for the server signed in to during this run, by exact host.
    const QString current = GlobalConfig::getInitilazedInstance().server.url();
    if (current.isEmpty() || hostOf(current) != uri.host().toLower())
        co_return;
    const auto user = co_await SessionService::serverUser();
    // The wait for the server may have outlived the model or let a kiosk view open, hence the
    // repeated tests. The dialog is for the very user the link names, and only while verified is
    // false; a user already verified needs no code.
    if (!model || !user || user->userName != email || user->verified != false || kioskHolds())
        co_return;
    if (ShellUi *ui = model->ui()) {
        ui->popToRoot();
        ui->showLoginDialog(LoginRequest{LoginState::verify_code, email, linkServer(uri), std::nullopt, code});
    }
}

QCoro::Task<bool> DeepLinkHandler::knownServer(QString host)
{
    host = host.toLower();
    if (host.isEmpty())
        co_return false;
    // Tested before the stored accounts, so hosts of the product domain need no lookup.
    if (inProductDomain(host))
        co_return true;
    const bool known = co_await SessionService::isKnownServerHost(host);
    co_return known;
}

// Returns true at once for a known host and false when there is no window to ask in. The host is
// taken by value because the coroutine still needs it after being suspended.
QCoro::Task<bool> DeepLinkHandler::acceptServer(QString host)
{
    QPointer<GlobalModel> model(_model);
    const bool known = co_await knownServer(host);
    if (known)
        co_return true;
    if (!model || !model->ui())
        co_return false;
    // A link could aim the password of the sign-in screen at any host: the
    // user sees the host and decides.
    const QString title = QCoreApplication::translate("DeepLinkHandler", "Unknown server");
    const QString text = QCoreApplication::translate("DeepLinkHandler",
                                                     "This link signs in at \"%1\", which is not a known Folvane X server. Continue only if you trust it.").arg(host);
    const bool yes = co_await model->ui()->confirm(title, text);
    // The model may have gone while the question was open; a yes then counts as a refusal.
    co_return yes && model;
}

// With nobody signed in, the link leads to the dialog once its host is accepted. With a stored
// user, it either joins that user to the workgroup or, after two consents, signs the user out and
// opens the dialog for the invited one.
QCoro::Task<> DeepLinkHandler::_appSignUp(QUrl uri)
{
    QPointer<GlobalModel> model(_model);
    if (!model || !model->ui() || kioskHolds())
        co_return;
    const auto invitation = query(uri, "invitationcode");
    const auto email = query(uri, "email");
    const QString server = linkServer(uri);
    const auto linkLabel = serverLabel(uri.host());
    const auto defaultLabel = serverLabel(ApiService::defaultServerUrl());
    const SessionService::StoredSignIn stored = co_await SessionService::storedSignIn();
    if (!model || !model->ui())
        co_return;
    // The label chooses the dialog's state: if the default server's label is "app", a link to
    // "app.folvanex.example.com" signs up with the invitation code, one to
    // "team.folvanex.example.com" goes through login_with_coordinator.
    const LoginState invitedState =
        linkLabel == defaultLabel ? LoginState::sign_up_with_invitation_code : LoginState::login_with_coordinator;

    if (!stored.userId) {
        const bool accepted = co_await acceptServer(uri.host());
        if (!accepted || !model || !model->ui() || kioskHolds())
            co_return;
        model->ui()->popToRoot();
        // A link without invitation code or email still opens the plain sign-up; the invited state
        // needs both.
        const LoginState state = (!invitation || !email) ? LoginState::sign_up : invitedState;
        model->ui()->showLoginDialog(LoginRequest{state, email, server, invitation, std::nullopt});
        co_return;
    }
    // For a stored user only a complete invitation has a meaning; other sign-up links leave the
    // session as it is.
    if (!invitation || !email)
        co_return;
    const std::optional<UserBean> &user = stored.user;
    if (user && user->userName == email && serverLabel(stored.serverUrl) == linkLabel) {
        const bool join = co_await model->ui()->confirm(
            QCoreApplication::translate("DeepLinkHandler",
                                        "Please confirm you want to join that Workgroup."), QString());
        if (!join || !model || kioskHolds())
            co_return;
        // The invitation is accepted first, then the page is switched, and the switch is left out
        // if the model has gone meanwhile.
        co_await SessionService::acceptInvitation(*invitation);
        if (model)
            model->logic().setSelection(QStringLiteral("Workgroup"));
        co_return;
    }
    const QString title = QCoreApplication::translate("DeepLinkHandler", "The user '%1' is invited by Invitation Code.")
                              .arg(*email);
    const QString text = QCoreApplication::translate("DeepLinkHandler",
                                                     "Do you want to logout and sign up with this Invitation Code?");
    const bool yes = co_await model->ui()->confirm(title, text);
    if (!yes || !model)
        co_return;
    // Both questions come before the logout, so a refusal of either leaves the user signed in.
    const bool accepted = co_await acceptServer(uri.host());
    if (!accepted || !model || kioskHolds())
        co_return;
    // Awaited, so that the dialog opens only after the old session has ended.
    co_await AccountLogic::of(*model).logout();
    if (!model || !model->ui())
        co_return;
    model->ui()->popToRoot();
    model->ui()->showLoginDialog(LoginRequest{invitedState, email, server, invitation, std::nullopt});
}

QCoro::Task<> DeepLinkHandler::addAccessCode(std::optional<QString> code)
{
    QPointer<GlobalModel> model(_model);
    if (!model || !GlobalConfig::exists())
        co_return;
    if (kioskHolds())
        co_return;
    GlobalConfig &config = GlobalConfig::getInitilazedInstance();
    // No account is changed without a signed-in user, a well-formed code
    // and the user's consent.
    if (!config.user() || !config.user()->userName) {
        LoadingManager::showErrorSync(QCoreApplication::translate("DeepLinkHandler", "Sign in to add an access code."));
        co_return;
    }
    if (!code || !validAccessCode(*code)) {
        LoadingManager::showErrorSync(QCoreApplication::translate("DeepLinkHandler",
                                                                  "The link holds no valid access code."));
        co_return;
    }
    // A code the account already holds ends the call quietly, without a question or a request.
    if (config.user()->accessCodes && config.user()->accessCodes->contains(*code))
        co_return;
    if (!model->ui())
        co_return;
    const bool yes = co_await model->ui()->confirm(
        QCoreApplication::translate("DeepLinkHandler", "Access Code"),
        QCoreApplication::translate("DeepLinkHandler", "Add the access code \"%1\" to your account?").arg(*code));
    if (!yes || !model || !GlobalConfig::exists())
        co_return;
    // Fetched anew, since the configuration or its user may have changed during the question; the
    // code is added to the user record as it is now.
    GlobalConfig &after = GlobalConfig::getInitilazedInstance();
    if (!after.user())
        co_return;
    const std::optional<UserBean> updated = co_await AccessCodes::add(*after.user(), *code);
    const bool reply = updated.has_value();
    // Without a reply the user record stays as it was; the refresh below runs either way.
    if (updated && GlobalConfig::exists())
        GlobalConfig::getInitilazedInstance().assignUser(*updated);
    if (model)
        model->refresh();
    // The code may bring books: the list is loaded again (same account, same
    // page, so nothing else would reload it).
    if (reply && model && model->ui())
        model->ui()->reloadBooks();
}
