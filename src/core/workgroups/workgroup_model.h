#pragma once

#include "account/managed_user.h"
#include "account/managed_user_group.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class WorkgroupLogic;

// The workgroup page's tab.
enum class WorkgroupState { owned, joined };

// What the workgroup page asks of the program: who is signed in and what
// follows a change of the user's workgroups. Every member has a default
// that works alone: the core's signed-in user, and no tab refresh.
struct WorkgroupPorts {
    WorkgroupPorts();
    // The signed-in user's name; none while nobody is signed in.
    std::function<std::optional<QString>()> userName;
    // Who a fetch is made for: a reply that comes back after this changed
    // belongs to somebody else and is dropped.
    std::function<QString()> userKey;
    // The user's workgroups changed (created, deleted, joined, left): the
    // book list's workgroup tabs are fetched again.
    std::function<QCoro::Task<>()> refreshTabs;
};

// The workgroup page's model, made anew each time the page opens. `changed`
// is the notification: the page rebuilds and fetches the current tab's list
// again. `listsApplied` tells that a fetch filled the lists (the page
// rebuilds without fetching).
class WorkgroupModel : public QObject {
    Q_OBJECT
public:
    explicit WorkgroupModel(WorkgroupPorts ports = {}, QObject *parent = nullptr);
    ~WorkgroupModel() override;

    WorkgroupLogic &logic() { return *_logic; }

    QSize size;
    std::vector<ManagedUser> joinedUsers;
    std::vector<ManagedUserGroup> ownedGroups;
    QStringList collapsedIds;
    WorkgroupState tab = WorkgroupState::joined;
    // userName -> base64 picture; emptied at each build, the first picture
    // met during a build wins.
    QHash<QString, QString> avatarCache;
    bool isDedicatedServer = false;

    void notify() { emit changed(); }

signals:
    void changed();
    void listsApplied();
    // A member record changed in place (a resend or a role change): only its
    // row is redrawn.
    void memberChanged(const QString &workgroupId, const QString &userName);

private:
    std::unique_ptr<WorkgroupLogic> _logic;
};
