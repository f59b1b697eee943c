#include "app/session/global_config.h"

#include "app/kit/thumbnails/document_preview_service.h"

#include "books/store/sqlite_service.h"

#include "account/current_user.h"
#include "net/api_service.h"
#include "net/http_service.h"
#include "library/library_settings.h"
#include "library/session_service.h"
#include "app/session/global_logic.h"
#include "app/session/global_model.h"
#include "account/record_context.h"
#include "platform/device_info.h"
#include "sync/queue_manager.h"
#include "base/async.h"
#include "base/log.h"

#include <QSysInfo>
#include <QTimer>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace {
const QString userIdKey = QStringLiteral("coordinatorUserIdKey");

std::optional<QString> valueOf(const SQLIteService::ConfigMap &values, const QString &key)
{
    const auto it = values.find(key);
    if (it == values.end() || !it.value())
        return std::nullopt;
    return *it.value();
}

// A size step: a decimal integer, else the default stays (and the bad row is
// logged, not fatal to the keys after it).
void readInt(const SQLIteService::ConfigMap &values, const QString &key, int &target)
{
    const auto text = valueOf(values, key);
    if (!text)
        return;
    bool ok = false;
    const int parsed = text->trimmed().toInt(&ok, 10);
    if (ok)
        target = parsed;
    else
        Log::writeString(QStringLiteral("Config \"%1\" is not an integer: %2").arg(key, *text));
}
} // namespace

const QStringList GlobalConfig::initConfigList = {
    QStringLiteral("sort"),        QStringLiteral("asc"),         QStringLiteral("creatorName"),
    QStringLiteral("autoDownload"), QStringLiteral("bookSize"),   QStringLiteral("sectionSize"),
    QStringLiteral("sectionSort"), QStringLiteral("tabName"),     QStringLiteral("defaultTitle"),
    QStringLiteral("previewService"),
};

GlobalConfig::GlobalConfig()
{
    clearAllQueues = [] { QueueManager::instance().clearAllQueues(); };
}

GlobalConfig::~GlobalConfig() = default;

GlobalConfig &GlobalConfig::getInitilazedInstance()
{
    if (!live())
        throw std::runtime_error("GlobalConfig instance not initialized");
    return *live();
}

void GlobalConfig::start()
{
    QTimer::singleShot(0, this, [this] {
        fireAndForget([](GlobalConfig *self) -> QCoro::Task<> {
            QPointer<GlobalConfig> guard(self);
            const auto values = co_await LibrarySettings::read(initConfigList);
            if (guard)
                guard->applySettings(values);
        }(this));
        fireAndForget(checkUser());
    });
}

BookListPort &GlobalConfig::installedBookList() const
{
    if (!_bookList)
        throw std::logic_error("GlobalConfig: no book list installed");
    return *_bookList;
}

BookModel &GlobalConfig::getBook() { return installedBookList().book(); }

bool GlobalConfig::hasBook() const { return _bookList && _bookList->hasBook(); }

void GlobalConfig::disposeBook()
{
    if (_bookList)
        _bookList->disposeBook();
}

void GlobalConfig::applySettings(const SQLIteService::ConfigMap &values)
{
    if (const auto v = valueOf(values, QStringLiteral("sort")))
        sort = *v;
    const auto ascText = valueOf(values, QStringLiteral("asc"));
    asc = !ascText || *ascText == QLatin1String("true");
    showCreator = valueOf(values, QStringLiteral("creatorName")) == QStringLiteral("true");
    autoDownload = valueOf(values, QStringLiteral("autoDownload")) == QStringLiteral("true");
    readInt(values, QStringLiteral("bookSize"), bookSize);
    readInt(values, QStringLiteral("sectionSize"), sectionSize);
    if (const auto v = valueOf(values, QStringLiteral("sectionSort")))
        sectionSort = *v;
    tabName = valueOf(values, QStringLiteral("tabName")).value_or(QStringLiteral("All"));
    if (const auto v = valueOf(values, QStringLiteral("defaultTitle")))
        defaultTitle = *v;
    else
        fireAndForget(LibrarySettings::storeDefaultTitle(defaultTitle));
    // The preview service the user chose; without a stored choice the one
    // the program was started with (none unless named) stays.
    if (const auto v = valueOf(values, QStringLiteral("previewService")))
        DocumentPreviewService::setAddress(*v);
    _settingsApplied = true;
    // A book list built before the settings arrived is drawn again with the
    // stored order and size.
    if (_bookList)
        _bookList->settingsApplied();
}

GlobalModel &GlobalConfig::getGlobal()
{
    if (!_globalModel) {
        _globalModel = new GlobalModel(this, [this] { return _user; }, this);
        _globalModel->_logic = std::make_shared<GlobalLogic>(_globalModel);
    }
    return *_globalModel;
}

void GlobalConfig::setShowCreator(bool value)
{
    if (value == showCreator)
        return;
    showCreator = value;
    refresh();
}

void GlobalConfig::refresh()
{
    if (_globalModel)
        _globalModel->refresh();
}

QCoro::Task<bool> GlobalConfig::feedback(QString text)
{
    AccountPort *account = _globalModel ? _globalModel->account() : nullptr;
    if (!account)
        co_return false;
    co_return co_await account->feedback(text);
}

// ---------------------------------------------------------------- user

void GlobalConfig::assignUser(std::optional<UserBean> user)
{
    const std::optional<QString> oldId = _user ? _user->userId : std::nullopt;
    const std::optional<QString> newId = user ? user->userId : std::nullopt;
    if (oldId != newId && clearAllQueues)
        clearAllQueues();
    // The former account's workgroup tabs are not shown to the next one:
    // they are loaded again for whoever signs in.
    if (oldId && oldId != newId)
        workgroupTabs.clear();
    _user = std::move(user);
    emit userChanged();
}

void GlobalConfig::setUser(std::optional<UserBean> user)
{
    if (!user || !exists())
        return;
    live()->assignUser(*user);
    fireAndForget(SessionService::storeUser(*user));
}

QString GlobalConfig::platformInfo() const
{
    const PackageInfo info = appInfo.packageInfo();
    return QStringLiteral("windows/") + QSysInfo::productVersion() + QLatin1Char('/') + info.version
        + QStringLiteral(" (") + info.buildNumber + QLatin1Char(')');
}

void GlobalConfig::countUnread(const QString &userId)
{
    if (!unreadMessageCounter)
        return;
    fireAndForget([](QPointer<GlobalConfig> guard, QString id, int round) -> QCoro::Task<> {
        const int count = co_await guard->unreadMessageCounter(id);
        if (guard && guard->_user && guard->_user->userId == id && guard->unreadCountRound == round)
            guard->unreadMessageCount = count;
    }(QPointer<GlobalConfig>(this), userId, unreadCountRound));
}

QCoro::Task<> GlobalConfig::checkUser()
{
    QPointer<GlobalConfig> self(this);
    SQLIteService &store = SQLIteService::getInstance();
    const std::optional<DBConfigEntry> stored = co_await store.getConfig(userIdKey);
    if (!self)
        co_return;
    if (!stored || !stored->value || stored->value->isEmpty()) {
        refresh();
        co_return;
    }
    // A stored id whose User row is gone (an interrupted removal): nobody
    // is signed in, and the sign-in dialog opens.
    std::optional<UserBean> row;
    try {
        row = co_await store.getUser(*stored->value);
    } catch (const AppError &) {
        row.reset();
    }
    if (!self)
        co_return;
    if (!row) {
        co_await store.deleteCoordinatorUserId();
        if (self)
            refresh();
        co_return;
    }
    const UserBean storedUser = *row;
    assignUser(storedUser);
    if (storedUser.ignoreTabs)
        ignoreTabs = *storedUser.ignoreTabs;
    refresh();

    // Each reply below is applied only while the restored account is still
    // the signed-in one: a switch or a logout during a slow start stands.
    const std::optional<QString> restoredId = storedUser.userId;
    auto stillRestored = [self, restoredId] { return self && self->_user && self->_user->userId == restoredId; };
    std::optional<UserBean> current = co_await ApiService::_getInstance().getUser();
    if (!stillRestored())
        co_return;
    // A session of another account (a cookie some sign-in left behind) does
    // not answer for this one: its login is renewed instead.
    if (current && current->userId != restoredId)
        current.reset();
    if (!current) {
        current = co_await refreshUser(storedUser);
        if (!stillRestored())
            co_return;
        if (current) {
            fireAndForget([](UserBean renewed) -> QCoro::Task<> {
                const auto again = co_await ApiService::_getInstance().getUser();
                if (!again || !exists())
                    co_return;
                const auto &now = live()->_user;
                if (!now || now->userId != renewed.userId || again->userId != renewed.userId)
                    co_return;
                // The server's record names no server: keep the one in use.
                renewed.url = now->url;
                setUser(renewed);
            }(*current));
        }
    }
    if (current)
        setUser(*current);
    clearUnreadCount();
    if (_user) {
        // The server's record carries no server URL: the stored one.
        std::optional<QString> url = storedUser.url;
        if (!url || url->isEmpty()) {
            const QString storedUrl = co_await store.getCoordinatorUrl();
            if (!stillRestored())
                co_return;
            if (!storedUrl.isEmpty())
                url = storedUrl;
        }
        _user->url = url;
        const QString userId = _user->userId.value_or(QString());
        fireAndForget([](QPointer<GlobalConfig> guard, QString id) -> QCoro::Task<> {
            const auto org = co_await ApiService::_getInstance().getOrganization();
            if (guard && guard->_user && guard->_user->userId == id)
                guard->organization = org;
        }(self, userId));
        countUnread(userId);
    }
    refresh();
}

QCoro::Task<std::optional<UserBean>> GlobalConfig::refreshUser(std::optional<UserBean> user)
{
    if (!user)
        co_return std::nullopt;
    const QString userId = user->userId.value_or(QString());
    // The renewal is the given account's only while it is still the
    // signed-in one and no sign-out has ended its session (a sign-out keeps
    // the account shown until it has finished).
    const std::optional<QString> accountId = user->userId;
    auto stillSignedIn = [accountId] {
        return accountId && !accountId->isEmpty() && exists() && live()->_user && live()->_user->userId == accountId
            && !HttpService::sessionEndedFor(*accountId);
    };
    QString password;
    if (!userId.isEmpty()) {
        // Read back whole or not at all: a password the secure storage could
        // not give (a failure, a secret missing under its row) is never sent
        // as an empty or partial one; the account is not renewed.
        const std::optional<QString> stored = co_await SQLIteService::getInstance().readPassword(userId);
        if (!stored) {
            Log::writeString(QStringLiteral("Sign-in not renewed: the stored password could not be read"));
            co_return std::nullopt;
        }
        password = *stored;
    }
    QString url = user->url.value_or(QString());
    if (url.isEmpty())
        url = co_await ApiService::getServerUrl();
    // Only the signed-in account is signed in again, with its own
    // credentials: one that signed out while they were read sends nothing.
    if (!stillSignedIn())
        co_return std::nullopt;
    ApiService::SignInReply reply;
    if (!password.isEmpty()) {
        UserBean login;
        login.userName = user->userName;
        login.password = password;
        login.userId = user->userId;
        reply = co_await ApiService::_getInstance().loginHeld(url, login, false);
    } else {
        // No Google sign-in on this platform: a record without tokens.
        const UserBean noTokens;
        reply = co_await ApiService::_getInstance().googleLoginHeld(url, noTokens);
    }
    // Adopted only when the server signed that same account in; otherwise
    // its session is dropped and nothing here changes.
    if (!stillSignedIn())
        co_return std::nullopt;
    std::optional<UserBean> result = reply.user;
    if (result && result->userId && result->userId != user->userId)
        result.reset();
    GlobalConfig &config = *live();
    if (!result) {
        config.clearUnreadCount();
        co_return std::nullopt;
    }
    if (reply.session)
        ApiService::useSession(*reply.session);
    if (result->userId)
        config.countUnread(*result->userId);
    co_return result;
}

QCoro::Task<bool> GlobalConfig::renewLogin(QString userId)
{
    if (!exists() || !live()->_user || live()->_user->userId != userId)
        co_return false;
    const std::optional<UserBean> signedIn = live()->_user;
    const std::optional<UserBean> renewed = co_await refreshUser(signedIn);
    co_return renewed.has_value();
}

QCoro::Task<> GlobalConfig::userRemoved(UserBean refused)
{
    if (!_user || !_globalModel)
        co_return;
    // The refusal may concern another account (a sign-in attempt in the
    // account dialog): only the signed-in account is signed out, found by
    // id or, for a sign-in record without one, by user name.
    const bool sameId = refused.userId && _user->userId && *refused.userId == *_user->userId;
    const bool sameName = !refused.userId && refused.userName && _user->userName
        && refused.userName->compare(*_user->userName, Qt::CaseInsensitive) == 0;
    if (!sameId && !sameName)
        co_return;
    // Signed out, but its books with their unsynced edits stay: the server
    // may be wrong, and nothing that was not uploaded is thrown away.
    AccountPort *account = _globalModel->account();
    if (!account)
        co_return;
    co_await account->logout();
}

// ---------------------------------------------------------------- tabs

QCoro::Task<> GlobalConfig::getTabs()
{
    QPointer<GlobalConfig> self(this);
    const QString me = _user ? _user->userName.value_or(QString()) : QString();
    std::optional<std::vector<ManagedUserGroup>> tabs = co_await SessionService::workgroupTabs(me);
    // None: another account signed in meanwhile, whose tabs these are not.
    if (self && tabs)
        self->workgroupTabs = std::move(*tabs);
}

void GlobalConfig::setTabs(std::vector<ManagedUserGroup> tabs, QStringList hidden)
{
    workgroupTabs = std::move(tabs);
    fireAndForget(SessionService::storeWorkgroupTabs(workgroupTabs));
    setIgnoreTabs(hidden);
    refresh();
    // The book page shows the saved tabs at once, not at its next load.
    if (_bookList)
        _bookList->tabsChanged();
}

void GlobalConfig::setIgnoreTabs(const QStringList &hidden)
{
    QStringList a = hidden;
    QStringList b = ignoreTabs;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a == b)
        return;
    ignoreTabs = hidden;
    if (_user && _user->userId) {
        UserBean row;
        row.userId = _user->userId;
        row.ignoreTabs = hidden;
        fireAndForget(SessionService::storeUser(row));
    }
}

void GlobalConfig::setTabName(const QString &name)
{
    tabName = name;
    fireAndForget(LibrarySettings::storeTabName(name));
}

// ---------------------------------------------------------------- books

BookPtr GlobalConfig::book() const
{
    if (!currentBookId)
        return nullptr;
    for (const BookPtr &b : books)
        if (b && b->id == currentBookId)
            return b;
    return nullptr;
}

SectionsPtr GlobalConfig::section() const
{
    const BookPtr b = book();
    if (!b || !b->sections || !currentSectionId)
        return nullptr;
    for (const SectionsPtr &s : *b->sections)
        if (s && s->id == currentSectionId)
            return s;
    return nullptr;
}
