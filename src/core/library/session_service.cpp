/*
 * Carries a sign-in between three places: the local store, secure storage behind it, and the
 * server API. The methods are static coroutines over the two singletons, with no state kept in the
 * class. A held sign-in is obtained from the server first, adopted through useSession, and written
 * down by storeSignIn, after which storedSignIn can read it back on a later run. forgetSignIn
 * undoes the stored part, and removeLocalAccount clears what belongs to one account. Workgroup
 * tabs are fetched from the server, merged with the stored ones and written back, provided the
 * same account is still signed in.
 */
#include "library/session_service.h"

#include "account/current_user.h"
#include "base/async.h"
#include "base/error_capture.h"
#include "base/log.h"
#include "base/stack_trace.h"
#include "books/store/sqlite_service.h"
#include "library/book_service.h"
#include "net/api_service.h"
#include "platform/secure_storage.h"

#include <QDateTime>
#include <QUrl>

#include <algorithm>
#include <map>

namespace {
// hasStoredSignIn and storedSignIn look these rows up by key, while storeSignIn writes through the
// store's own setters. The strings therefore have to agree with the keys the store uses.
const QString userIdKey = QStringLiteral("coordinatorUserIdKey");
const QString serverUrlKey = QStringLiteral("coordinatorUrlKey");

SQLIteService &sessionStore() { return SQLIteService::getInstance(); }
ApiService &sessionApi() { return ApiService::_getInstance(); }

// Called where a refusal by secure storage must not stop a removal: the exception ends here as a
// log line, and the caller tells of it through its bool result.
void logSecretsLeft(const SecureStorageException &e)
{
    Log::writeString(QStringLiteral("Secure storage: ") + QString::fromUtf8(e.what()));
}

SessionService::HeldSignIn heldFrom(ApiService::SignInReply reply)
{
    return SessionService::HeldSignIn{std::move(reply.user), std::move(reply.session)};
}

QString hostOf(const QString &hostOrUrl) { return QUrl::fromUserInput(hostOrUrl).host().toLower(); }

// The server's lists merged into the stored tabs: a stored tab that is still
// a workgroup keeps its place and its book order (books new to it first), a
// workgroup new to the list comes after them in the server's order; of two
// listings of one workgroup the later wins, in the place of the first.
std::vector<ManagedUserGroup> mergeTabs(const std::vector<ManagedUserGroup> &stored,
                                        const std::vector<ManagedUserGroup> &serverList)
{
    // The map sorts by id, so the server's order has to be kept separately: each id is listed
    // once, at its first appearance.
    std::vector<QString> order;
    std::map<QString, ManagedUserGroup> index;
    for (const ManagedUserGroup &group : serverList) {
        const QString id = group.workgroupId.value_or(QString());
        if (!index.count(id))
            order.push_back(id);
        // A repeat replaces the content but not the position. A server list of A, B, A' gives the
        // order A, B with A' standing for A.
        index[id] = group;
    }
    std::vector<ManagedUserGroup> tabs;
    for (const ManagedUserGroup &tab : stored) {
        const QString id = tab.workgroupId.value_or(QString());
        auto it = index.find(id);
        // A stored tab the server no longer lists is dropped here, which is how a workgroup that
        // was left or deleted disappears.
        if (it == index.end())
            continue;
        ManagedUserGroup group = it->second;
        // Taking the entry out leaves only new workgroups for the last loop, and a second stored
        // tab with the same id finds nothing and is dropped.
        index.erase(it);
        // Two passes build the order: first the server's books the tab lacks, then the tab's books
        // the server still shares. Stored [b, a, x] with server [a, b, c] gives [c, b, a]; x is
        // gone because it is no longer shared.
        QStringList books;
        for (const QString &book : group.sharedBooks)
            if (!tab.sharedBooks.contains(book))
                books << book;
        for (const QString &book : tab.sharedBooks)
            if (group.sharedBooks.contains(book))
                books << book;
        group.sharedBooks = books;
        tabs.push_back(group);
    }
    for (const QString &id : order) {
        auto it = index.find(id);
        if (it != index.end()) {
            tabs.push_back(it->second);
            index.erase(it);
        }
    }
    return tabs;
}
} // namespace

QCoro::Task<bool> SessionService::hasStoredSignIn()
{
    const std::optional<DBConfigEntry> row = co_await sessionStore().getConfig(userIdKey);
    // A row alone is not enough: one whose value is null counts as no sign-in.
    co_return row && row->value;
}

QCoro::Task<> SessionService::storeUser(UserBean user) { co_await sessionStore().insertUser(std::move(user)); }

QCoro::Task<QList<UserBean>> SessionService::knownUsers()
{
    QList<UserBean> users = co_await sessionStore().getUsers();
    co_return users;
}

QCoro::Task<std::optional<UserBean>> SessionService::knownUserByEmail(QString email)
{
    co_return co_await sessionStore().getUserByEmail(std::move(email));
}

QCoro::Task<QString> SessionService::keptPassword(QString userId)
{
    co_return co_await sessionStore().getPassword(std::move(userId));
}

QCoro::Task<> SessionService::forgetAccessToken() { co_await sessionStore().deleteCoordinatorAccessToken(); }

QCoro::Task<UserBean> SessionService::knownUser(QString userId)
{
    co_return co_await sessionStore().getUser(std::move(userId));
}

QCoro::Task<> SessionService::keepPassword(QString password, QString userId)
{
    co_await sessionStore().setPassword(std::move(password), std::move(userId));
}

QCoro::Task<> SessionService::storeSignIn(UserBean user, QString serverUrl)
{
    SQLIteService &store = sessionStore();
    // Set on the local copy before insertUser, so the inserted row already carries the server.
    user.url = serverUrl;
    co_await store.setCoordinatorUrl(serverUrl);
    // The id has to be stored, and the row inserted, before setUrl and setLastAPICall below: those
    // take no account and work on the signed-in one's row. A user without an id is stored as an
    // empty string, which storedSignIn reads as nobody signed in.
    co_await store.setCoordinatorUserId(user.userId.value_or(QString()));
    co_await store.setCoordinatorLastAPICall(QDateTime::currentMSecsSinceEpoch());
    co_await store.insertUser(user);
    // The account's row is the signed-in one's from here: its server and the
    // time of the sign-in go on it.
    co_await store.setUrl(serverUrl);
    co_await store.setLastAPICall();
    co_await store.resetUserBookClick();
    co_await store.resetUserSectionClick();
}

QCoro::Task<bool> SessionService::forgetSignIn(bool awaitCounters)
{
    SQLIteService &store = sessionStore();
    bool cookieGone = true;
    // No request from now on carries the session, whatever the store does.
    HttpService::clearLoginCookie();
    try {
        // Only a secure storage refusal is absorbed. Any other exception leaves the coroutine
        // here, with the time, server and id still stored.
        co_await store.deleteCoordinatorAccessToken();
    } catch (const SecureStorageException &e) {
        logSecretsLeft(e);
        cookieGone = false;
    }
    co_await store.deleteCoordinatorLastAPICall();
    co_await store.deleteCoordinatorUrl();
    co_await store.deleteCoordinatorUserId();
    // When not awaited, the resets may still be running after this returns, and the caller doesn't
    // learn how they ended.
    if (awaitCounters) {
        co_await store.resetUserBookClick();
        co_await store.resetUserSectionClick();
    } else {
        fireAndForget(store.resetUserBookClick());
        fireAndForget(store.resetUserSectionClick());
    }
    co_return cookieGone;
}

QCoro::Task<bool> SessionService::removeLocalAccount(QString userId)
{
    bool passwordGone = true;
    try {
        // The rows go first, the stored password last.
        co_await sessionStore().deleteUser(userId);
    } catch (const SecureStorageException &e) {
        logSecretsLeft(e);
        passwordGone = false;
    }
    // Runs even when secure storage kept the password, since that exception has already been
    // handled above.
    co_await sessionStore().dropTab(userId);
    try {
        co_await BookService::removeAccountBooks(userId);
    } catch (...) {
        // Rows and folders stay together; the rest of the removal goes on.
        ErrorCapture::report(std::current_exception());
    }
    // The result speaks for the password only. A failure to remove books or folders is reported
    // above and doesn't turn it false.
    co_return passwordGone;
}

QCoro::Task<SessionService::StoredSignIn> SessionService::storedSignIn()
{
    // Both values come from one read, so the id and the server are not fetched with a suspension
    // between them.
    const SQLIteService::ConfigMap stored = co_await sessionStore().getConfigs({userIdKey, serverUrlKey});
    StoredSignIn signIn;
    signIn.userId = stored.value(userIdKey);
    signIn.serverUrl = stored.value(serverUrlKey).value_or(QString());
    // Null and empty are brought to one form, so callers only need to test whether userId is set.
    // The server address stays filled in even then.
    if (!signIn.userId || signIn.userId->isEmpty()) {
        signIn.userId.reset();
        co_return signIn;
    }
    try {
        // An AppError leaves the id set and the user unset, which lets the caller tell a missing
        // row from no sign-in at all. Other exceptions pass through.
        signIn.user = co_await sessionStore().getUser(*signIn.userId);
    } catch (const AppError &) {
        // The row is gone (an interrupted removal): the id names nobody.
        signIn.user.reset();
    }
    co_return signIn;
}

QCoro::Task<bool> SessionService::isKnownServerHost(QString host)
{
    host = host.toLower();
    // An address without a usable host also comes out of hostOf as an empty string, so an empty
    // host would otherwise match it.
    if (host.isEmpty())
        co_return false;
    if (host == hostOf(ApiService::defaultServerUrl()))
        co_return true;
    if (hostOf(co_await sessionStore().getCoordinatorUrl()) == host)
        co_return true;
    const QList<UserBean> users = co_await sessionStore().getUsers();
    co_return std::any_of(users.begin(), users.end(),
                          [&](const UserBean &user) { return user.url && hostOf(*user.url) == host; });
}

QCoro::Task<std::optional<std::vector<ManagedUserGroup>>> SessionService::workgroupTabs(QString userName)
{
    // The tabs are the asking account's: lists that arrive after another
    // account signed in are neither answered nor stored as that account's.
    const std::optional<QString> asking = CurrentUser::signedInId();
    // The id is captured by value as it was at the start, while the right-hand side is read afresh
    // at each call. The check is repeated after the awaits because the account can change while
    // this coroutine is suspended.
    auto stillAsking = [asking] { return CurrentUser::signedInId() == asking; };
    ApiService &api = ApiService::_getInstance();
    const auto own = co_await api.getManagedUserGroups(false, false, true, false);
    const auto joined = co_await api.getManagedUserGroups(true, true, true, false);
    if (!stillAsking())
        co_return std::nullopt;
    std::vector<ManagedUserGroup> stored = co_await sessionStore().getTabs();
    if (!stillAsking())
        co_return std::nullopt;
    // Both lists are needed for a merge. With one missing, mergeTabs would take its workgroups for
    // gone and drop their tabs, so the stored tabs are returned untouched.
    if (!own || !joined)
        co_return stored;
    std::vector<ManagedUserGroup> serverList = *own;
    for (const ManagedUserGroup &group : *joined) {
        // The joined listing is filtered by this user's own membership: a group where the user has
        // any other state, or isn't among the members, gets no tab.
        const bool member = std::any_of(group.members.begin(), group.members.end(), [&](const ManagedUser &m) {
            return m.userName == userName
                && (m.state == QStringLiteral("accepted") || m.state == QStringLiteral("join-approved"));
        });
        if (member)
            serverList.push_back(group);
    }
    // Joined groups were appended after the owned ones, so a workgroup present in both takes the
    // joined listing's content in the owned one's place.
    std::vector<ManagedUserGroup> tabs = mergeTabs(stored, serverList);
    // Nothing suspends between the last stillAsking check and this call, so the tabs are written
    // for the account that asked.
    co_await sessionStore().updateTabs(tabs);
    co_return tabs;
}

QCoro::Task<> SessionService::storeWorkgroupTabs(std::vector<ManagedUserGroup> tabs)
{
    co_await sessionStore().updateTabs(std::move(tabs));
}

QCoro::Task<std::optional<UserBean>> SessionService::serverUser()
{
    std::optional<UserBean> user = co_await ApiService::_getInstance().getUser();
    co_return user;
}

QCoro::Task<bool> SessionService::acceptInvitation(QString invitationCode)
{
    const bool accepted = co_await ApiService::_getInstance().acceptInvitation(std::move(invitationCode));
    co_return accepted;
}

QCoro::Task<std::optional<UserBean>> SessionService::addAccessCode(UserBean account, QString code)
{
    account.setAccessCode(code);
    // Only the user name and the access codes are filled in, so the account's other fields are not
    // part of the requested change.
    UserBean change;
    change.userName = account.userName;
    change.accessCodes = account.accessCodes;
    const std::optional<UserBean> reply = co_await ApiService::_getInstance().modifyUser(change);
    if (!reply)
        co_return std::nullopt;
    // The answer is the local copy with the code added, not the server's reply, which only serves
    // as confirmation.
    co_return account;
}

QCoro::Task<SessionService::HeldSignIn> SessionService::signInHeld(QString serverUrl, QString userName, QString password)
{
    UserBean credentials;
    credentials.userName = std::move(userName);
    credentials.password = std::move(password);
    // The program's session is not touched here; the caller decides whether to pass the held one
    // to useSession.
    co_return heldFrom(co_await sessionApi().loginHeld(std::move(serverUrl), std::move(credentials)));
}

QCoro::Task<SessionService::HeldSignIn> SessionService::invitationSignInHeld(QString serverUrl, Json invite)
{
    co_return heldFrom(co_await sessionApi().invitationLoginHeld(std::move(serverUrl), std::move(invite)));
}

void SessionService::useSession(const HttpSession &session) { ApiService::useSession(session); }

QCoro::Task<bool> SessionService::signUp(QString serverUrl, UserBean user)
{
    const std::optional<UserBean> created = co_await sessionApi().signUp(std::move(serverUrl), std::move(user));
    co_return created.has_value();
}

QCoro::Task<std::optional<UserBean>> SessionService::verify(UserBean user, std::optional<HttpSession> session)
{
    co_return co_await sessionApi().verified(std::move(user), std::move(session));
}

QCoro::Task<> SessionService::resendVerification(std::optional<HttpSession> session)
{
    co_await sessionApi().reVerified(std::move(session));
}

QCoro::Task<> SessionService::sendPasswordReset(QString serverUrl, QString userName)
{
    co_await sessionApi().forgotPassword(std::move(serverUrl), std::move(userName));
}

QCoro::Task<std::optional<UserBean>> SessionService::modifyServerUser(UserBean change, std::optional<HttpSession> session)
{
    co_return co_await sessionApi().modifyUser(std::move(change), std::move(session));
}

QCoro::Task<std::optional<Organization>> SessionService::organization()
{
    co_return co_await sessionApi().getOrganization();
}

QCoro::Task<> SessionService::uploadBackground(std::optional<QString> picturePath)
{
    co_await sessionApi().uploadBackground(std::move(picturePath));
}

QCoro::Task<std::optional<QString>> SessionService::downloadBackground()
{
    co_return co_await sessionApi().downloadBackground();
}

QCoro::Task<bool> SessionService::endServerSession() { co_return co_await sessionApi().logout(); }

QCoro::Task<bool> SessionService::removeServerAccount(UserBean user)
{
    // The returned record only matters by its presence. The local rows are left alone;
    // removeLocalAccount clears those.
    const std::optional<UserBean> confirmed = co_await sessionApi().deleteAccount(std::move(user));
    co_return confirmed.has_value();
}

QCoro::Task<bool> SessionService::sendFeedback(QString body, QString userAgent)
{
    co_return co_await sessionApi().sendFeedBack(std::move(body), std::move(userAgent));
}
