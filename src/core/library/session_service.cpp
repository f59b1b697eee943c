#include "library/session_service.h"

#include "account/current_user.h"
#include "base/stack_trace.h"
#include "books/store/sqlite_service.h"
#include "net/api_service.h"

#include <QUrl>

#include <algorithm>
#include <map>

namespace {
const QString userIdKey = QStringLiteral("coordinatorUserIdKey");
const QString serverUrlKey = QStringLiteral("coordinatorUrlKey");

SQLIteService &sessionStore() { return SQLIteService::getInstance(); }

QString hostOf(const QString &hostOrUrl) { return QUrl::fromUserInput(hostOrUrl).host().toLower(); }

// The server's lists merged into the stored tabs: a stored tab that is still
// a workgroup keeps its place and its book order (books new to it first), a
// workgroup new to the list comes after them in the server's order; of two
// listings of one workgroup the later wins, in the place of the first.
std::vector<ManagedUserGroup> mergeTabs(const std::vector<ManagedUserGroup> &stored,
                                        const std::vector<ManagedUserGroup> &serverList)
{
    std::vector<QString> order;
    std::map<QString, ManagedUserGroup> index;
    for (const ManagedUserGroup &group : serverList) {
        const QString id = group.workgroupId.value_or(QString());
        if (!index.count(id))
            order.push_back(id);
        index[id] = group;
    }
    std::vector<ManagedUserGroup> tabs;
    for (const ManagedUserGroup &tab : stored) {
        const QString id = tab.workgroupId.value_or(QString());
        auto it = index.find(id);
        if (it == index.end())
            continue;
        ManagedUserGroup group = it->second;
        index.erase(it);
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

QCoro::Task<SessionService::StoredSignIn> SessionService::storedSignIn()
{
    const SQLIteService::ConfigMap stored = co_await sessionStore().getConfigs({userIdKey, serverUrlKey});
    StoredSignIn signIn;
    signIn.userId = stored.value(userIdKey);
    signIn.serverUrl = stored.value(serverUrlKey).value_or(QString());
    if (!signIn.userId || signIn.userId->isEmpty()) {
        signIn.userId.reset();
        co_return signIn;
    }
    try {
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
    auto stillAsking = [asking] { return CurrentUser::signedInId() == asking; };
    ApiService &api = ApiService::_getInstance();
    const auto own = co_await api.getManagedUserGroups(false, false, true, false);
    const auto joined = co_await api.getManagedUserGroups(true, true, true, false);
    if (!stillAsking())
        co_return std::nullopt;
    std::vector<ManagedUserGroup> stored = co_await sessionStore().getTabs();
    if (!stillAsking())
        co_return std::nullopt;
    if (!own || !joined)
        co_return stored;
    std::vector<ManagedUserGroup> serverList = *own;
    for (const ManagedUserGroup &group : *joined) {
        const bool member = std::any_of(group.members.begin(), group.members.end(), [&](const ManagedUser &m) {
            return m.userName == userName
                && (m.state == QStringLiteral("accepted") || m.state == QStringLiteral("join-approved"));
        });
        if (member)
            serverList.push_back(group);
    }
    std::vector<ManagedUserGroup> tabs = mergeTabs(stored, serverList);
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
    UserBean change;
    change.userName = account.userName;
    change.accessCodes = account.accessCodes;
    const std::optional<UserBean> reply = co_await ApiService::_getInstance().modifyUser(change);
    if (!reply)
        co_return std::nullopt;
    co_return account;
}
