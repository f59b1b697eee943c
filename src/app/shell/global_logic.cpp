#include "app/shell/global_logic.h"

#include "app/shell/global_config.h"
#include "db/book_folder_tree.h"
#include "db/sqlite_service.h"
#include "http/api_service.h"
#include "l10n/app_localizations.h"
#include "platform/secure_storage.h"
#include "app/shell/global_model.h"
#include "app/shell/shell_ui.h"
#include "sync/synchronization_service.h"
#include "util/async.h"
#include "util/file_util.h"
#include "util/loading_manager.h"
#include "util/path_safety.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSysInfo>
#include <QUrl>

namespace {
GlobalConfig *config() { return GlobalConfig::exists() ? &GlobalConfig::getInitilazedInstance() : nullptr; }
SQLIteService &store() { return SQLIteService::getInstance(); }
ApiService &api() { return ApiService::_getInstance(); }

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
    LoadingManager::showErrorSync(tr2("The saved sign-in could not be deleted from the system's secure storage.",
                                      "システムの安全な保管場所に保存されたサインイン情報を削除できませんでした。"));
}

void logSecretsLeft(const SecureStorageException &e)
{
    FileUtil::writeString(QStringLiteral("Secure storage: ") + QString::fromUtf8(e.what()));
}

// A record the server answered for the signed-in account (it names no
// server) becomes the signed-in user, keeping the server it signed in to:
// without it the account would look like one of no known server.
void assignServerRecord(GlobalConfig &cfg, UserBean record)
{
    if ((!record.url || record.url->isEmpty()) && cfg.user() && cfg.user()->userId == record.userId)
        record.url = cfg.user()->url;
    cfg.assignUser(std::move(record));
}

// The Config rows a sign-out removes, and the click counters it resets.
// A secure storage that fails does not stop the rest: false when the cookie
// could not be deleted.
QCoro::Task<bool> forgetSignIn(bool awaitCounters)
{
    bool cookieGone = true;
    try {
        co_await store().deleteCoordinatorAccessToken();
    } catch (const SecureStorageException &e) {
        logSecretsLeft(e);
        cookieGone = false;
    }
    co_await store().deleteCoordinatorLastAPICall();
    co_await store().deleteCoordinatorUrl();
    co_await store().deleteCoordinatorUserId();
    if (awaitCounters) {
        co_await store().resetUserBookClick();
        co_await store().resetUserSectionClick();
    } else {
        fireAndForget(store().resetUserBookClick());
        fireAndForget(store().resetUserSectionClick());
    }
    co_return cookieGone;
}
} // namespace

QString GlobalLogic::backgroundPath(const QString &userId)
{
    // The id names a folder: only an id that is a plain name may do so.
    if (!PathSafety::isSafeName(userId))
        return QString();
    return PathSafety::resolveInside(FileUtil::appSupportPath, userId + QStringLiteral("/background.png"))
        .value_or(QString());
}

QCoro::Task<int> GlobalLogic::login(QString url, QString userName, QString password)
{
    UserBean credentials;
    credentials.userName = userName;
    credentials.password = password;
    const std::optional<UserBean> user = co_await api().login(url, credentials);
    if (!user)
        co_return 2;
    if (user->userId)
        fireAndForget(store().setPassword(password, *user->userId));
    if (user->pwNeedsChanged.value_or(false))
        co_return 3;
    if (user->verified != true)
        co_return 1;
    co_await setUser(*user);
    fireAndForget(downloadBackground());
    co_return 0;
}

QCoro::Task<> GlobalLogic::setUser(UserBean user)
{
    QPointer<GlobalModel> model(_model);
    GlobalConfig *cfg = config();
    if (!cfg)
        co_return;
    const QString url = cfg->server.url();
    user.url = url;
    cfg->assignUser(user);
    co_await store().setCoordinatorUrl(url);
    co_await store().setCoordinatorUserId(user.userId.value_or(QString()));
    co_await store().setCoordinatorLastAPICall(QDateTime::currentMSecsSinceEpoch());
    co_await store().insertUser(user);
    co_await store().setUrl(url);
    co_await store().setLastAPICall();
    co_await store().resetUserBookClick();
    co_await store().resetUserSectionClick();

    const QString userId = user.userId.value_or(QString());
    fireAndForget([](QString id) -> QCoro::Task<> {
        const UserBean row = co_await store().getUser(id);
        if (GlobalConfig *c = config())
            c->ignoreTabs = row.ignoreTabs.value_or(QStringList());
    }(userId));
    fireAndForget([]() -> QCoro::Task<> {
        const auto org = co_await api().getOrganization();
        if (GlobalConfig *c = config())
            c->organization = org.value_or(Organization());
    }());
    if (cfg->unreadMessageCounter) {
        fireAndForget([](QString id) -> QCoro::Task<> {
            GlobalConfig *c = config();
            if (!c || !c->unreadMessageCounter)
                co_return;
            const int count = co_await c->unreadMessageCounter(id);
            if (GlobalConfig *after = config())
                after->unreadMessageCount = count;
        }(userId));
    }
    if (model)
        model->refresh();
}

QCoro::Task<> GlobalLogic::getUser()
{
    auto signedInId = [] {
        GlobalConfig *cfg = config();
        return cfg && cfg->user() ? cfg->user()->userId : std::optional<QString>();
    };
    const std::optional<QString> asked = signedInId();
    const auto user = co_await api().getUser();
    // A reply that arrives after another account has signed in (a switch,
    // an offline sign-in) belongs to the previous session: it must not
    // replace the account now signed in.
    if (!user || signedInId() != asked || (asked && user->userId != asked))
        co_return;
    co_await setUser(*user);
}

QCoro::Task<bool> GlobalLogic::signUp(QString url, UserBean user)
{
    const auto created = co_await api().signUp(url, user);
    co_return created.has_value();
}

QCoro::Task<bool> GlobalLogic::verify(UserBean user)
{
    const auto verified = co_await api().verified(user);
    if (!verified)
        co_return false;
    co_await setUser(*verified);
    co_return true;
}

void GlobalLogic::reVerified() { fireAndForget(api().reVerified()); }

void GlobalLogic::forgetPassword(QString url, QString userName) { fireAndForget(api().forgotPassword(url, userName)); }

QCoro::Task<bool> GlobalLogic::invitationLogin(QString url, Json invite)
{
    const LoadingScope busy;
    const auto user = co_await api().invitationLogin(url, invite);
    if (!user || user->verified != true)
        co_return false;
    const auto password = invite.find("newPassword");
    if (user->userId && password != invite.end() && password->is_string())
        fireAndForget(store().setPassword(fromStd(password->get<std::string>()), *user->userId));
    co_await setUser(*user);
    co_return true;
}

QCoro::Task<bool> GlobalLogic::changePassword(QString userName, QString password, QString newPassword)
{
    UserBean change;
    change.userName = userName;
    change.password = password;
    change.newPassword = newPassword;
    const auto user = co_await api().modifyUser(change);
    if (!user)
        co_return false;
    if (GlobalConfig *cfg = config())
        assignServerRecord(*cfg, *user);
    if (user->userId)
        co_await store().setPassword(newPassword, *user->userId);
    co_return true;
}

QCoro::Task<bool> GlobalLogic::modifyUser(UserBean user)
{
    const LoadingScope busy;
    const auto reply = co_await api().modifyUser(user);
    if (!reply)
        co_return false;
    co_await setUser(user);
    co_return true;
}

QCoro::Task<> GlobalLogic::changeAccess()
{
    GlobalConfig *cfg = config();
    if (!cfg || !cfg->user())
        co_return;
    UserBean change;
    change.userName = cfg->user()->userName;
    change.accessCodes = cfg->user()->accessCodes.value_or(QStringList());
    const auto reply = co_await api().modifyUser(change);
    if (reply) {
        if (GlobalConfig *after = config())
            assignServerRecord(*after, *reply);
    }
}

QCoro::Task<> GlobalLogic::uploadBackground(std::optional<QString> path) { co_await api().uploadBackground(path); }

QCoro::Task<> GlobalLogic::downloadBackground()
{
    QPointer<GlobalModel> model(_model);
    GlobalConfig *cfg = config();
    if (!cfg || !cfg->user() || !cfg->user()->userId)
        co_return;
    const QString path = backgroundPath(*cfg->user()->userId);
    if (path.isEmpty())
        co_return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const auto image = co_await api().downloadBackground();
    if (!image) {
        QFile::remove(path);
    } else {
        co_await FileUtil::saveWithBytes(QByteArray::fromBase64(image->toLatin1()), path);
    }
    if (model)
        model->refresh();
}

QCoro::Task<> GlobalLogic::logout()
{
    QPointer<GlobalModel> model(_model);
    GlobalConfig *cfg = config();
    if (!cfg || !cfg->user() || !cfg->user()->userId)
        co_return;
    fireAndForget(api().logout());
    const bool cookieGone = co_await forgetSignIn(false);
    if (GlobalConfig *after = config()) {
        after->assignUser(std::nullopt);
        after->unreadMessageCount = 0;
    }
    if (!cookieGone)
        secretsLeftMessage();
    if (model)
        model->refresh();
}

QCoro::Task<bool> GlobalLogic::removeAccount()
{
    QPointer<GlobalModel> model(_model);
    GlobalConfig *cfg = config();
    if (!cfg || !cfg->user())
        co_return false;
    const UserBean user = *cfg->user();
    const auto confirmed = co_await api().deleteAccount(user);
    if (!confirmed) {
        // Local data (unsynced edits included) goes only when the server
        // has removed the account.
        LoadingManager::showErrorSync(tr2("The account could not be removed. Nothing was deleted.",
                                          "アカウントを削除できませんでした。何も削除されていません。"));
        co_return false;
    }
    // The server has removed the account: everything here goes, even when
    // secure storage refuses to let a secret go (that is said, not hidden).
    const bool cookieGone = co_await forgetSignIn(true);
    const bool passwordGone = co_await removeLocalAccount(user);
    if (GlobalConfig *after = config())
        after->assignUser(std::nullopt);
    if (!cookieGone || !passwordGone)
        secretsLeftMessage();
    if (model)
        model->refresh();
    co_return true;
}

QCoro::Task<> GlobalLogic::deleteUser(UserBean user)
{
    const bool removed = co_await removeLocalAccount(user);
    if (!removed)
        secretsLeftMessage();
}

QCoro::Task<bool> GlobalLogic::removeLocalAccount(UserBean user)
{
    if (!user.userId)
        co_return true;
    const QString userId = *user.userId;
    bool passwordGone = true;
    try {
        // The rows go first, the stored password last.
        co_await store().deleteUser(userId);
    } catch (const SecureStorageException &e) {
        logSecretsLeft(e);
        passwordGone = false;
    }
    co_await store().dropTab(userId);
    const std::vector<BookPtr> books = co_await store().getBooks(userId);
    for (const BookPtr &book : books) {
        if (!book || !book->id)
            continue;
        // Through the folder tree: a book id that is not a plain id never
        // names a folder to delete.
        BookFolderTree::removeBookFolder(*book->id);
        fireAndForget(store().deleteBook(book));
        fireAndForget(store().deleteItemsById(QStringList{*book->id}));
    }
    co_return passwordGone;
}

QString GlobalLogic::feedbackUserAgent(const QString &version, const QString &buildNumber)
{
    return QStringLiteral("Folvane X ") + version + QStringLiteral(" (")
        + (buildNumber.isEmpty() ? QStringLiteral("0") : buildNumber) + QStringLiteral(")/")
        + QSysInfo::productVersion();
}

QString GlobalLogic::feedbackBody(const QString &comment)
{
    // The comment is one form field: "&" or "=" in it must not end it or
    // add fields.
    return QStringLiteral("subject=Folvane X/Windows User Feedback&comments=")
        + QString::fromLatin1(QUrl::toPercentEncoding(comment));
}

QCoro::Task<bool> GlobalLogic::feedback(QString comment)
{
    QString version = QStringLiteral("Unknown");
    QString build;
    if (GlobalConfig *cfg = config()) {
        version = cfg->appInfo.packageInfo().version;
        build = cfg->appInfo.packageInfo().buildNumber;
    }
    co_return co_await api().sendFeedBack(feedbackBody(comment), feedbackUserAgent(version, build));
}

void GlobalLogic::showLogin()
{
    ShellUi *ui = _model ? _model->ui() : nullptr;
    if (!ui)
        return;
    if (ui->popToLoginOrRoot())
        return;
    ui->showLoginDialog(LoginRequest{});
}

void GlobalLogic::setSelection(const QString &page)
{
    _model->selection = page;
    _model->refresh();
}

void GlobalLogic::openDrawer()
{
    if (ShellUi *ui = _model ? _model->ui() : nullptr)
        ui->openDrawer();
}

QCoro::Task<> GlobalLogic::updateBooks(std::vector<BookPtr> books)
{
    QPointer<GlobalModel> model(_model);
    std::vector<BookUploadRequest> requests;
    for (const BookPtr &book : books) {
        if (!book || !book->id)
            continue;
        // Marked changed, so that a failed upload is retried by the next
        // synchronisation instead of being lost.
        if (book->sections)
            for (const SectionsPtr &section : *book->sections)
                if (section && section->status == 0) {
                    section->status = 1;
                    co_await store().updateSection(section);
                }
        const qint64 base = co_await store().getBaseRevisionById(*book->id);
        requests.push_back(SynchronizationService::requestFor(*book, base, book->updateTime));
    }
    if (!requests.empty())
        co_await SynchronizationService::getInstance().uploadBooks(requests);
    if (model)
        model->refresh();
}
