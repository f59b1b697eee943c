#pragma once

#include "app/session/book_list_port.h"
#include "account/managed_user_group.h"
#include "account/organization.h"
#include "account/user_bean.h"
#include "net/records/server_model.h"
#include "books/book.h"
#include "base/app_info.h"
#include "base/live_instance.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BookModel;
class GlobalModel;
class QWidget;

// The program's configuration: the signed-in user, the display settings
// restored from the Config table, the server URL holder, the workgroup tabs,
// the books loaded for navigation and the unread message count.
//
// The program's start-up makes and owns the one configuration (a test makes
// its own). While it lives it is the one the screens read, and the provider
// of the signed-in user, server URL, device id and platform text; when it
// goes it takes those providers back, so nothing is left to reset.
class GlobalConfig : public QObject, public LiveInstance<GlobalConfig> {
    Q_OBJECT
public:
    // Installs the providers; reads nothing yet.
    GlobalConfig();
    ~GlobalConfig() override;

    // From the next turn of the event loop: reads the stored settings and
    // restores the stored user (start-up makes the global model in this turn,
    // and the restore may open the sign-in dialog on it).
    void start();

    // The configuration that lives now; throws "GlobalConfig instance not
    // initialized" while none does.
    static GlobalConfig &getInitilazedInstance();
    static bool exists() { return live() != nullptr; }

    // The keys read at start, in order.
    static const QStringList initConfigList;

    // ---- settings ----
    bool showCreator = false;
    bool autoDownload = false;
    QString sort = QStringLiteral("Manually");
    QString sectionSort = QStringLiteral("Manually");
    QString defaultTitle = QStringLiteral("filename");
    bool asc = true;
    bool sectionAsc = true;
    bool sectionGridView = true;
    int bookSize = 3;
    int sectionSize = 3;
    std::optional<Organization> organization;
    std::vector<BookPtr> books;
    std::vector<ManagedUserGroup> workgroupTabs;
    QString tabName = QStringLiteral("All");
    QStringList ignoreTabs;
    std::optional<QString> currentBookId;
    std::optional<QString> currentSectionId;
    int unreadMessageCount = 0;
    // Clears the badge and makes every count asked before it stale: a count
    // that was on its way when the session failed or ended does not bring the
    // badge back.
    void clearUnreadCount()
    {
        unreadMessageCount = 0;
        ++unreadCountRound;
    }
    // Asks unreadMessageCounter for the account's count and shows it when it
    // comes, if the account is still the signed-in one and the badge was not
    // cleared meanwhile.
    void countUnread(const QString &userId);
    ServerModel server;
    AppInfo appInfo;
    std::optional<QString> locale;

    // Applies the stored settings: each key on its own, a missing or
    // unreadable value keeping its default. Writes "defaultTitle" when it
    // is missing. The values are the store's ConfigMap, spelled out so that
    // the screens, which all include this header, do not see the store.
    void applySettings(const QMap<QString, std::optional<QString>> &values);
    // The stored settings have been applied.
    bool settingsApplied() const { return _settingsApplied; }

    // ---- the global model ----
    GlobalModel *globalModel() const { return _globalModel; }
    GlobalModel &getGlobal();
    void setShowCreator(bool value);
    void refresh();
    // Sends the feedback dialog's text through the account actions; false
    // when none are installed.
    QCoro::Task<bool> feedback(QString text);

    // ---- the signed-in user ----
    const std::optional<UserBean> &user() const { return _user; }
    // The only way the signed-in user changes: a different user id (none
    // counts as an id) first empties every transfer queue.
    void assignUser(std::optional<UserBean> user);
    // Sets the user and writes its row (not awaited); nothing for none.
    static void setUser(std::optional<UserBean> user);
    // Restores the user signed in last (start-up).
    QCoro::Task<> checkUser();
    // Silent re-login of the given user; the server's record or none.
    static QCoro::Task<std::optional<UserBean>> refreshUser(std::optional<UserBean> user);
    // The renewal of an expired session (the core's renewLogin port): the
    // silent re-login of `userId` while it is the signed-in account; true
    // when it has a new session.
    static QCoro::Task<bool> renewLogin(QString userId);
    // The server refused a sign-in of `refused` with "may be deleted". Only
    // when that is the signed-in account is it signed out (through the
    // account actions installed on the global model); its unsynced data
    // stays on the machine.
    QCoro::Task<> userRemoved(UserBean refused);
    // "windows/", the OS version text, "/", version, " (", build, ")".
    QString platformInfo() const;

    // ---- workgroup tabs ----
    QCoro::Task<> getTabs();
    void setTabs(std::vector<ManagedUserGroup> tabs, QStringList hidden);
    void setIgnoreTabs(const QStringList &hidden);
    void setTabName(const QString &name);

    // ---- the book list's model ----
    // Made when none is held; kept while the book list is shown.
    BookModel &getBook();
    bool hasBook() const;
    // The book list went away: its model is disposed and forgotten, so the
    // next showing makes a new one.
    void disposeBook();

    // The book list is a feature, which the session does not know: the
    // shell installs what keeps the book list's model when it builds the
    // main page. Before that no book list is held, and getBook throws.
    BookListPort *bookList() const { return _bookList.get(); }
    void setBookList(std::unique_ptr<BookListPort> keeper) { _bookList = std::move(keeper); }

    // ---- books loaded for navigation ----
    BookPtr book() const;
    SectionsPtr section() const;

    // Where the unread message count comes from (the message store); none
    // installed: 0.
    std::function<QCoro::Task<int>(QString userId)> unreadMessageCounter;
    // Raised by clearUnreadCount: a count asked before it is not shown.
    int unreadCountRound = 0;
    // Replaces what fetches the queues' clearing (tests observe it).
    std::function<void()> clearAllQueues;

signals:
    void userChanged();

private:
    // The installed keeper of the book list's model; throws when none is.
    BookListPort &installedBookList() const;

    std::optional<UserBean> _user;
    GlobalModel *_globalModel = nullptr;
    std::unique_ptr<BookListPort> _bookList;
    bool _settingsApplied = false;
};
