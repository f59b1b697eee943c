#include "app/account/account_logic.h"

#include "app/session/global_config.h"
#include "library/session_service.h"
#include "l10n/app_localizations.h"
#include "app/session/global_model.h"
#include "base/async.h"
#include "base/file_util.h"
#include "base/loading_manager.h"
#include "base/path_safety.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSysInfo>
#include <QUrl>

namespace {
GlobalConfig *config() { return GlobalConfig::exists() ? &GlobalConfig::getInitilazedInstance() : nullptr; }

// Keeps the busy overlay up while it lives: an account call shows it until
// it ends, whether it returns or throws.
struct LoadingScope {
    LoadingScope() { LoadingManager::show(); }
    ~LoadingScope() { LoadingManager::dismiss(); }
    LoadingScope(const LoadingScope &) = delete;
    LoadingScope &operator=(const LoadingScope &) = delete;
};

// What the user is told when secure storage refused to let a secret go:
// everything else of the action was done.
void secretsLeftMessage()
{
    LoadingManager::showErrorSync(QCoreApplication::translate("AccountLogic",
                                                              "The saved sign-in could not be deleted from the system's secure storage."));
}

std::optional<QString> signedInId()
{
    GlobalConfig *cfg = config();
    return cfg && cfg->user() ? cfg->user()->userId : std::nullopt;
}

// Whether a reply about the account `userId` may still change the
// signed-in state: only while that account is the one signed in. A late
// reply of an account signed out or switched from meanwhile is dropped.
bool stillSignedIn(const std::optional<QString> &userId) { return userId && signedInId() == userId; }

// A record the server answered for the signed-in account (it names no
// server) becomes the signed-in user, keeping the server it signed in to:
// without it the account would look like one of no known server. A record
// of any other account (a reply that arrived after a switch) changes
// nothing.
void assignServerRecord(GlobalConfig &cfg, UserBean record)
{
    if (!stillSignedIn(record.userId))
        return;
    if (!record.url || record.url->isEmpty())
        record.url = cfg.user()->url;
    cfg.assignUser(std::move(record));
}

} // namespace

AccountLogic &AccountLogic::of(GlobalModel &model)
{
    if (auto *installed = dynamic_cast<AccountLogic *>(model.account()))
        return *installed;
    auto made = std::make_unique<AccountLogic>(&model);
    AccountLogic &logic = *made;
    model.setAccount(std::move(made));
    return logic;
}

QString AccountLogic::backgroundPath(const QString &userId)
{
    // The id names a folder: only an id that is a plain name may do so.
    if (!PathSafety::isSafeName(userId))
        return QString();
    return PathSafety::resolveInside(FileUtil::appSupportPath, userId + QStringLiteral("/background.png"))
        .value_or(QString());
}

std::optional<HttpSession> AccountLogic::pendingFor(const std::optional<QString> &userName) const
{
    if (!_pending || !userName || userName->compare(_pending->userName, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return _pending->session;
}

void AccountLogic::adoptPending(const HttpSession &session)
{
    SessionService::useSession(session);
    _pending.reset();
}

QCoro::Task<int> AccountLogic::login(QString url, QString userName, QString password)
{
    QPointer<GlobalModel> model(_model);
    // A new sign-in replaces one still setting up.
    _pending.reset();
    const SessionService::HeldSignIn reply = co_await SessionService::signInHeld(url, userName, password);
    const std::optional<UserBean> &user = reply.user;
    if (!user || !reply.session || !model)
        co_return 2;
    if (user->userId)
        fireAndForget(SessionService::keepPassword(password, *user->userId));
    const bool mustChange = user->pwNeedsChanged.value_or(false);
    if (mustChange || user->verified != true) {
        // Not signed in: whoever is signed in keeps their session and server
        // while this account verifies or changes its password in its own.
        _pending = PendingSignIn{userName, *reply.session};
        co_return mustChange ? 3 : 1;
    }
    SessionService::useSession(*reply.session);
    co_await setUser(*user);
    fireAndForget(downloadBackground());
    co_return 0;
}

QCoro::Task<> AccountLogic::setUser(UserBean user)
{
    QPointer<GlobalModel> model(_model);
    GlobalConfig *cfg = config();
    if (!cfg)
        co_return;
    const QString url = cfg->server.url();
    user.url = url;
    cfg->assignUser(user);
    co_await SessionService::storeSignIn(user, url);

    // The follow-ups belong to this account: each is applied only while it
    // is still the signed-in one (a switch meanwhile has its own).
    const QString userId = user.userId.value_or(QString());
    fireAndForget([](QString id) -> QCoro::Task<> {
        const UserBean row = co_await SessionService::knownUser(id);
        if (stillSignedIn(id))
            config()->ignoreTabs = row.ignoreTabs.value_or(QStringList());
    }(userId));
    fireAndForget([](QString id) -> QCoro::Task<> {
        const auto org = co_await SessionService::organization();
        if (stillSignedIn(id))
            config()->organization = org.value_or(Organization());
    }(userId));
    cfg->countUnread(userId);
    if (model)
        model->refresh();
}

QCoro::Task<> AccountLogic::getUser()
{
    const std::optional<QString> asked = signedInId();
    const auto user = co_await SessionService::serverUser();
    // A reply that arrives after another account has signed in (a switch,
    // an offline sign-in) belongs to the previous session: it must not
    // replace the account now signed in.
    if (!user || signedInId() != asked || (asked && user->userId != asked))
        co_return;
    co_await setUser(*user);
}

QCoro::Task<bool> AccountLogic::signUp(QString url, UserBean user)
{
    co_return co_await SessionService::signUp(url, user);
}

QCoro::Task<bool> AccountLogic::verify(UserBean user)
{
    QPointer<GlobalModel> model(_model);
    const std::optional<HttpSession> session = pendingFor(user.userName);
    const auto verified = co_await SessionService::verify(user, session);
    if (!verified || !model)
        co_return false;
    if (session)
        adoptPending(*session);
    co_await setUser(*verified);
    co_return true;
}

void AccountLogic::reVerified()
{
    const std::optional<HttpSession> session = _pending ? std::optional<HttpSession>(_pending->session) : std::nullopt;
    fireAndForget(SessionService::resendVerification(session));
}

void AccountLogic::forgetPassword(QString url, QString userName) { fireAndForget(SessionService::sendPasswordReset(url, userName)); }

QCoro::Task<bool> AccountLogic::invitationLogin(QString url, Json invite)
{
    const LoadingScope busy;
    const SessionService::HeldSignIn reply = co_await SessionService::invitationSignInHeld(url, invite);
    const std::optional<UserBean> &user = reply.user;
    // An account that is not signed in by it leaves the session as it was.
    if (!user || !reply.session || user->verified != true)
        co_return false;
    SessionService::useSession(*reply.session);
    const auto password = invite.find("newPassword");
    if (user->userId && password != invite.end() && password->is_string())
        fireAndForget(SessionService::keepPassword(fromStd(password->get<std::string>()), *user->userId));
    co_await setUser(*user);
    co_return true;
}

QCoro::Task<bool> AccountLogic::changePassword(QString userName, QString password, QString newPassword)
{
    UserBean change;
    change.userName = userName;
    change.password = password;
    change.newPassword = newPassword;
    QPointer<GlobalModel> model(_model);
    // The forced change of a sign-in still setting up runs in its session
    // and, once done, ends that sign-in signed in; any other change is the
    // signed-in account's.
    const std::optional<HttpSession> session = pendingFor(userName);
    const auto user = co_await SessionService::modifyServerUser(change, session);
    if (!user)
        co_return false;
    if (session && model) {
        adoptPending(*session);
        if (GlobalConfig *cfg = config())
            cfg->assignUser(*user);
    } else if (GlobalConfig *cfg = config()) {
        assignServerRecord(*cfg, *user);
    }
    if (user->userId)
        co_await SessionService::keepPassword(newPassword, *user->userId);
    co_return true;
}

QCoro::Task<bool> AccountLogic::modifyUser(UserBean user)
{
    const LoadingScope busy;
    const auto reply = co_await SessionService::modifyServerUser(user);
    if (!reply)
        co_return false;
    // The server took the edit; it becomes the signed-in user (and the
    // stored last account) only while its account is still signed in.
    if (stillSignedIn(user.userId))
        co_await setUser(user);
    co_return true;
}

QCoro::Task<> AccountLogic::changeAccess()
{
    GlobalConfig *cfg = config();
    if (!cfg || !cfg->user())
        co_return;
    UserBean change;
    change.userName = cfg->user()->userName;
    change.accessCodes = cfg->user()->accessCodes.value_or(QStringList());
    const auto reply = co_await SessionService::modifyServerUser(change);
    if (reply) {
        if (GlobalConfig *after = config())
            assignServerRecord(*after, *reply);
    }
}

QCoro::Task<> AccountLogic::uploadBackground(std::optional<QString> path) { co_await SessionService::uploadBackground(path); }

QCoro::Task<> AccountLogic::downloadBackground()
{
    QPointer<GlobalModel> model(_model);
    GlobalConfig *cfg = config();
    if (!cfg || !cfg->user() || !cfg->user()->userId)
        co_return;
    const QString path = backgroundPath(*cfg->user()->userId);
    if (path.isEmpty())
        co_return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const auto image = co_await SessionService::downloadBackground();
    if (!image) {
        QFile::remove(path);
    } else {
        co_await FileUtil::saveWithBytes(QByteArray::fromBase64(image->toLatin1()), path);
    }
    if (model)
        model->refresh();
}

QCoro::Task<> AccountLogic::logout()
{
    QPointer<GlobalModel> model(_model);
    GlobalConfig *cfg = config();
    if (!cfg || !cfg->user() || !cfg->user()->userId)
        co_return;
    fireAndForget(SessionService::endServerSession());
    const bool cookieGone = co_await SessionService::forgetSignIn(false);
    if (GlobalConfig *after = config()) {
        after->assignUser(std::nullopt);
        after->clearUnreadCount();
    }
    if (!cookieGone)
        secretsLeftMessage();
    if (model)
        model->refresh();
}

QCoro::Task<bool> AccountLogic::removeAccount()
{
    QPointer<GlobalModel> model(_model);
    GlobalConfig *cfg = config();
    if (!cfg || !cfg->user())
        co_return false;
    const UserBean user = *cfg->user();
    const bool confirmed = co_await SessionService::removeServerAccount(user);
    if (!confirmed) {
        // Local data (unsynced edits included) goes only when the server
        // has removed the account.
        LoadingManager::showErrorSync(QCoreApplication::translate("AccountLogic",
                                                                  "The account could not be removed. Nothing was deleted."));
        co_return false;
    }
    // The server has removed the account: everything here goes, even when
    // secure storage refuses to let a secret go (that is said, not hidden).
    const bool cookieGone = co_await SessionService::forgetSignIn(true);
    const bool passwordGone = co_await removeLocalAccount(user);
    if (GlobalConfig *after = config())
        after->assignUser(std::nullopt);
    if (!cookieGone || !passwordGone)
        secretsLeftMessage();
    if (model)
        model->refresh();
    co_return true;
}

QCoro::Task<> AccountLogic::deleteUser(UserBean user)
{
    const bool removed = co_await removeLocalAccount(user);
    if (!removed)
        secretsLeftMessage();
}

QCoro::Task<bool> AccountLogic::removeLocalAccount(UserBean user)
{
    if (!user.userId)
        co_return true;
    co_return co_await SessionService::removeLocalAccount(*user.userId);
}

QString AccountLogic::feedbackUserAgent(const QString &version, const QString &buildNumber)
{
    return QStringLiteral("Folvane X ") + version + QStringLiteral(" (")
        + (buildNumber.isEmpty() ? QStringLiteral("0") : buildNumber) + QStringLiteral(")/")
        + QSysInfo::productVersion();
}

QString AccountLogic::feedbackBody(const QString &comment)
{
    // The comment is one form field: "&" or "=" in it must not end it or
    // add fields.
    return QStringLiteral("subject=Folvane X/Windows User Feedback&comments=")
        + QString::fromLatin1(QUrl::toPercentEncoding(comment));
}

QCoro::Task<bool> AccountLogic::feedback(QString comment)
{
    QString version = QStringLiteral("Unknown");
    QString build;
    if (GlobalConfig *cfg = config()) {
        version = cfg->appInfo.packageInfo().version;
        build = cfg->appInfo.packageInfo().buildNumber;
    }
    co_return co_await SessionService::sendFeedback(feedbackBody(comment), feedbackUserAgent(version, build));
}
