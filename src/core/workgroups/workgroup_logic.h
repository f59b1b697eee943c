#pragma once

#include "workgroups/workgroup_ports.h"
#include "account/managed_user.h"
#include "account/managed_user_group.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QObject>
#include <QPointer>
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

// The workgroup page's model, made anew each time the page opens. `changed`
// is the notification: the page rebuilds and fetches the current tab's list
// again. `listsApplied` tells that a fetch filled the lists (the page
// rebuilds without fetching).
class WorkgroupModel : public QObject {
    Q_OBJECT
public:
    explicit WorkgroupModel(WorkgroupPorts ports, QObject *parent = nullptr);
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
    // base64 picture -> the picture decoded at row size (null when it is not
    // a picture or too large); decoded off the event loop, each once.
    QHash<QString, QImage> avatarPictures;
    bool isDedicatedServer = false;
    // Why the last fetch of the tab failed, for the user; empty when it went
    // through.
    QString loadFailure;

    void notify() { emit changed(); }

signals:
    void changed();
    void listsApplied();
    // A member record changed in place (a resend or a role change): only its
    // row is redrawn.
    void memberChanged(const QString &workgroupId, const QString &userName);
    // The picture of this base64 text is in avatarPictures now.
    void avatarDecoded(const QString &base64);

private:
    std::unique_ptr<WorkgroupLogic> _logic;
};

// The workgroup page's operations. Each ends, where it says so, by
// notifying the model (the page then fetches its list again).
class WorkgroupLogic {
public:
    WorkgroupLogic(WorkgroupModel &model, WorkgroupPorts ports);

    const WorkgroupPorts &ports() const { return _ports; }
    QString userName() const;

    // ---- the lists ----
    // Fetches the current tab's list. One fetch runs at a time: asked while
    // one runs, one more follows it with what is current then. A reply made
    // for another signed-in user is dropped. Owned: a failure empties the
    // list; Joined: a failure keeps the rows. Either failure is kept in the
    // model's loadFailure with its reason, which the page shows until a fetch
    // goes through. On a dedicated server the Owned tab fetches nothing.
    void fetch();
    bool fetching() const { return _running; }
    // Completes when no fetch runs (tests, benchmarks).
    QCoro::Task<> settled();

    // Selects a tab; notifies only when it changes.
    void setWorkgroupState(WorkgroupState tab);

    // ---- member pictures ----
    // The picture of a member's base64 text at row size: the decoded one, or
    // null while it is decoded on a worker (started here once; the model's
    // avatarDecoded says when it is ready). Only the header is read before a
    // picture above the pixel cap is refused, so a hostile picture costs no
    // memory and never holds up the event loop.
    QImage avatarPicture(const QString &base64);
    static constexpr int avatarSide = 80;

    // ---- cards ----
    // Creates the workgroup; notifies on success, else shows the server's
    // message. True when created.
    QCoro::Task<bool> addWorkgroup(ManagedUserGroup group);
    // Sends the group (the participation switch) and notifies, whatever
    // the reply.
    QCoro::Task<> modifyGroup(ManagedUserGroup group);
    // Deletes the workgroup and notifies, whatever the reply.
    QCoro::Task<> deleteGroup(QString workgroupId);
    void itemOpen(const QString &workgroupId);
    // Collapses the card; notifies when it was open.
    void itemClose(const QString &workgroupId);
    void saveAvatar(const ManagedUser &member);

    // ---- members ----
    // The invitation: the new member on success (the model notified), else
    // none with the server's message shown.
    QCoro::Task<std::optional<ManagedUser>> addManagedUser(ManagedUser member);
    // Removes a member, cancels an invitation or leaves a workgroup;
    // notifies on success.
    QCoro::Task<bool> deleteManagedUser(ManagedUser member);
    // Approve or refuse a join request; notifies whatever the reply.
    QCoro::Task<> approveJoin(ManagedUser member);
    QCoro::Task<> rejectJoin(ManagedUser member);
    // Accept or decline the signed-in user's invitation; notifies on
    // success.
    QCoro::Task<bool> acceptInvitation(QString code);
    QCoro::Task<bool> rejectInvitation(QString workgroupId);
    // Asks the owner for a new invitation; nothing follows.
    QCoro::Task<> requestInvitation(QString workgroupId);
    // Sends the invitation again (state "inviting") or changes the role;
    // on success the model's record changes in place and memberChanged is
    // emitted, without a fetch. The changed record, or none.
    QCoro::Task<std::optional<ManagedUser>> resend(ManagedUser member);
    QCoro::Task<std::optional<ManagedUser>> setRole(ManagedUser member, QString role);
    // Requests a join link; notifies on success.
    QCoro::Task<bool> joinWorkgroup(QString link);

private:
    QCoro::Task<> runFetches();
    void changeInPlace(const ManagedUser &changed);
    void tabsChanged();
    QCoro::Task<> decodeAvatar(QString base64);

    WorkgroupModel &_model;
    WorkgroupPorts _ports;
    bool _running = false;
    bool _again = false;
    QSet<QString> _decoding;
};
