/*
 * Sends the workgroup page's requests through ApiService and puts the outcome into the
 * WorkgroupModel, which owns the logic. An edit does not patch the lists: it ends in notify(), on
 * which the page calls fetch() again. The exceptions are resend and setRole, which alter the
 * loaded record and emit memberChanged. The model can be destroyed while a request is out, and the
 * logic goes with it, so a coroutine that touches either after its co_await first tests a QPointer
 * taken before it. Tab refreshes and picture decoding are started without being waited for.
 */
#include "workgroups/workgroup_logic.h"

#include "workgroups/workgroup_rules.h"


#include "base/async.h"
#include "base/loading_manager.h"
#include "net/api_service.h"
#include "sharing/avatar_cache.h"
#include "base/workers/worker_task.h"

#include <QCoreApplication>
#include <QCoroTimer>

#include <chrono>

// The logic is handed a reference to a model still being built. That holds because _logic is
// declared last, after the fields it works on, and its constructor just stores the reference.
WorkgroupModel::WorkgroupModel(WorkgroupPorts ports, QObject *parent)
    : QObject(parent), _logic(std::make_unique<WorkgroupLogic>(*this, std::move(ports)))
{
}

// Defaulted here because unique_ptr can delete WorkgroupLogic only where that class is complete.
WorkgroupModel::~WorkgroupModel() = default;

WorkgroupLogic::WorkgroupLogic(WorkgroupModel &model, WorkgroupPorts ports) : _model(model), _ports(std::move(ports)) {}

QString WorkgroupLogic::userName() const
{
    // An unset port and a signed-out user both end as the empty string.
    const std::optional<QString> name = _ports.userName ? _ports.userName() : std::nullopt;
    return name.value_or(QString());
}

// ---------------------------------------------------------------- lists

void WorkgroupLogic::fetch()
{
    if (_running) {
        // Several calls during one run set the same flag, so they lead to one further pass, not
        // one each.
        _again = true;
        return;
    }
    fireAndForget(runFetches());
}

QCoro::Task<> WorkgroupLogic::runFetches()
{
    // This copy lives in the coroutine frame and stays readable after the model is gone, when
    // _model, _running and _again no longer are.
    QPointer<WorkgroupModel> model(&_model);
    _running = true;
    do {
        // Cleared before the request goes out, so that a fetch() made during the wait sets it
        // again and is not lost.
        _again = false;
        const WorkgroupState tab = _model.tab;
        if (tab == WorkgroupState::owned && _model.isDedicatedServer)
            break;
        // The key and the tab are noted before the wait, to be compared with the current ones when
        // the reply arrives.
        const QString key = _ports.userKey ? _ports.userKey() : QString();
        const bool joined = tab == WorkgroupState::joined;
        auto failure = std::make_shared<QString>();
        auto groups = co_await ApiService::_getInstance().getManagedUserGroups(true, joined, false, true, failure);
        if (!model)
            co_return;
        const QString now = _ports.userKey ? _ports.userKey() : QString();
        if (now != key || _model.tab != tab) {
            // Made for another user or another tab: the reply is dropped and
            // the list fetched again for what is current.
            _again = true;
            // In a do-while, continue jumps to the condition and not to the top, so the flag just
            // set is what brings the next pass.
            continue;
        }
        _model.loadFailure = groups ? QString()
                                    : QCoreApplication::translate("WorkgroupLogic", "The workgroups could not be loaded: %1")
                                          .arg(*failure);
        if (tab == WorkgroupState::owned) {
            _model.ownedGroups = groups ? std::move(*groups) : std::vector<ManagedUserGroup>();
        } else if (groups) {
            _model.joinedUsers = WorkgroupRules::joinedRows(*groups, userName());
        }
        emit _model.listsApplied();
    } while (_again);
    _running = false;
}

QCoro::Task<> WorkgroupLogic::settled()
{
    QPointer<WorkgroupModel> model(&_model);
    // Polls every 5 ms. The model is tested first, since _running must not be read once the logic
    // has been destroyed.
    while (model && _running)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
}

void WorkgroupLogic::setWorkgroupState(WorkgroupState tab)
{
    // Selecting the same tab again must not notify, as that would make the page fetch once more.
    if (_model.tab == tab)
        return;
    _model.tab = tab;
    _model.notify();
}

void WorkgroupLogic::tabsChanged()
{
    if (_ports.refreshTabs)
        fireAndForget(_ports.refreshTabs());
}

// ---------------------------------------------------------------- cards

QCoro::Task<bool> WorkgroupLogic::addWorkgroup(ManagedUserGroup group)
{
    QPointer<WorkgroupModel> model(&_model);
    const ResponseBean reply = co_await ApiService::_getInstance().addWorkgroup(group);
    if (!reply.ok()) {
        // Shown even when the page has closed meanwhile, since the message does not need the
        // model.
        LoadingManager::showErrorSync(ApiService::failureText(reply));
        co_return false;
    }
    if (model) {
        tabsChanged();
        _model.notify();
    }
    co_return true;
}

QCoro::Task<> WorkgroupLogic::modifyGroup(ManagedUserGroup group)
{
    QPointer<WorkgroupModel> model(&_model);
    // The reply is not looked at: the fetch that follows the notification shows what the server
    // kept.
    co_await ApiService::_getInstance().modifyWorkgroup(group);
    if (model)
        _model.notify();
}

QCoro::Task<> WorkgroupLogic::deleteGroup(QString workgroupId)
{
    QPointer<WorkgroupModel> model(&_model);
    ManagedUserGroup group;
    group.workgroupId = workgroupId;
    const ResponseBean reply = co_await ApiService::_getInstance().deleteWorkgroup(group);
    if (!model)
        co_return;
    // The tabs change only when the workgroup is really gone, whereas the page is notified after a
    // refusal too.
    if (reply.ok())
        tabsChanged();
    _model.notify();
}

// Emits nothing, unlike itemClose, so opening a card causes no fetch through the model.
void WorkgroupLogic::itemOpen(const QString &workgroupId) { _model.collapsedIds.removeAll(workgroupId); }

void WorkgroupLogic::itemClose(const QString &workgroupId)
{
    // Keeps each id in the list once and spares a notification for a card that is already
    // collapsed.
    if (_model.collapsedIds.contains(workgroupId))
        return;
    _model.collapsedIds << workgroupId;
    _model.notify();
}

void WorkgroupLogic::saveAvatar(const ManagedUser &member)
{
    if (!member.profileImage || !member.userName || _model.avatarCache.contains(*member.userName))
        return;
    _model.avatarCache.insert(*member.userName, *member.profileImage);
}

QImage WorkgroupLogic::avatarPicture(const QString &base64)
{
    // Pictures are looked up by their whole text, so members with the same picture share one
    // decoding. A stored null counts as found and is returned without another try.
    if (base64.isEmpty())
        return QImage();
    const auto found = _model.avatarPictures.constFind(base64);
    if (found != _model.avatarPictures.constEnd())
        return found.value();
    if (!_decoding.contains(base64)) {
        // Marked before the coroutine starts, so repeated calls during a redraw do not decode the
        // same text twice.
        _decoding.insert(base64);
        fireAndForget(decodeAvatar(base64));
    }
    return QImage();
}

QCoro::Task<> WorkgroupLogic::decodeAvatar(QString base64)
{
    QPointer<WorkgroupModel> model(&_model);
    // Base64 is plain ASCII, so Latin-1 loses nothing. The worker gets its own bytes and touches
    // neither the model nor the logic.
    QByteArray bytes = base64.toLatin1();
    auto work = [bytes = std::move(bytes)] { return AvatarCache::decode(bytes, avatarSide); };
    // Execution resumes on the caller's thread, so _decoding and avatarPictures need no lock.
    const QImage picture = co_await onWorker<QImage>(std::move(work));
    if (!model)
        co_return;
    _decoding.remove(base64);
    // A text that is no picture is kept as null too: it is not tried again.
    _model.avatarPictures.insert(base64, picture);
    // Emitted after the insert, so that a listener calling avatarPicture at once finds the result.
    emit _model.avatarDecoded(base64);
}

// ---------------------------------------------------------------- members

QCoro::Task<std::optional<ManagedUser>> WorkgroupLogic::addManagedUser(ManagedUser member)
{
    QPointer<WorkgroupModel> model(&_model);
    std::optional<ManagedUser> added = co_await ApiService::_getInstance().addManagedUser(member);
    if (added && model)
        _model.notify();
    // The new member is returned even if the page closed during the request; only the notification
    // is left out.
    co_return added;
}

QCoro::Task<bool> WorkgroupLogic::deleteManagedUser(ManagedUser member)
{
    QPointer<WorkgroupModel> model(&_model);
    // Decided before the request, because the signed-in user may change while it runs. Removing
    // one's own record means leaving, which alters the user's tabs; removing somebody else does
    // not.
    const bool leaving = member.userName && *member.userName == userName();
    const bool ok = co_await ApiService::_getInstance().deleteManagedUser(member);
    if (!ok || !model)
        co_return ok;
    if (leaving)
        tabsChanged();
    _model.notify();
    co_return true;
}

QCoro::Task<> WorkgroupLogic::approveJoin(ManagedUser member)
{
    QPointer<WorkgroupModel> model(&_model);
    co_await ApiService::_getInstance().approveManagedUserJoin(member);
    if (model)
        _model.notify();
}

QCoro::Task<> WorkgroupLogic::rejectJoin(ManagedUser member)
{
    QPointer<WorkgroupModel> model(&_model);
    co_await ApiService::_getInstance().rejectManagedUserJoin(member);
    if (model)
        _model.notify();
}

QCoro::Task<bool> WorkgroupLogic::acceptInvitation(QString code)
{
    QPointer<WorkgroupModel> model(&_model);
    const bool ok = co_await ApiService::_getInstance().acceptInvitation(code);
    if (ok && model) {
        // Accepting adds a workgroup to the user's own, hence the tab refresh that
        // rejectInvitation does without.
        tabsChanged();
        _model.notify();
    }
    co_return ok;
}

QCoro::Task<bool> WorkgroupLogic::rejectInvitation(QString workgroupId)
{
    QPointer<WorkgroupModel> model(&_model);
    const bool ok = co_await ApiService::_getInstance().rejectInvitation(workgroupId);
    if (ok && model)
        _model.notify();
    co_return ok;
}

QCoro::Task<> WorkgroupLogic::requestInvitation(QString workgroupId)
{
    // Nothing of the logic is used after the wait, so no QPointer is needed.
    co_await ApiService::_getInstance().requestWorkgroupInvite(workgroupId);
}

void WorkgroupLogic::changeInPlace(const ManagedUser &changed)
{
    // Id and name must both match, as the same user can be listed in several workgroups.
    const auto same = [&changed](const ManagedUser &m) {
        return m.workgroupId == changed.workgroupId && m.userName == changed.userName;
    };
    for (ManagedUserGroup &group : _model.ownedGroups)
        for (ManagedUser &m : group.members)
            if (same(m)) {
                // Only the fields that are set get copied: resend sets the state and leaves the
                // role alone, setRole the reverse.
                if (changed.state)
                    m.state = changed.state;
                if (changed.role)
                    m.role = changed.role;
            }
    // Emitted even if no record matched, for example when a fetch replaced the list during the
    // request. Only ownedGroups is searched; joinedUsers stays as it is.
    emit _model.memberChanged(changed.workgroupId.value_or(QString()), changed.userName.value_or(QString()));
}

QCoro::Task<std::optional<ManagedUser>> WorkgroupLogic::resend(ManagedUser member)
{
    QPointer<WorkgroupModel> model(&_model);
    // A fresh record carries just the two identifying fields and the new state, so no other field
    // of the member is sent or applied.
    ManagedUser request;
    request.userName = member.userName;
    request.workgroupId = member.workgroupId;
    request.state = QStringLiteral("inviting");
    const std::optional<ManagedUser> reply = co_await ApiService::_getInstance().modifyManagedUser(request);
    // None can also mean that the server agreed but the page had closed.
    if (!reply || !model)
        co_return std::nullopt;
    changeInPlace(request);
    co_return request;
}

QCoro::Task<std::optional<ManagedUser>> WorkgroupLogic::setRole(ManagedUser member, QString role)
{
    QPointer<WorkgroupModel> model(&_model);
    // The state stays unset here, so changeInPlace does not overwrite it.
    ManagedUser request;
    request.userName = member.userName;
    request.workgroupId = member.workgroupId;
    request.role = role;
    const std::optional<ManagedUser> reply = co_await ApiService::_getInstance().modifyManagedUser(request);
    if (!reply || !model)
        co_return std::nullopt;
    changeInPlace(request);
    co_return request;
}

QCoro::Task<bool> WorkgroupLogic::joinWorkgroup(QString link)
{
    QPointer<WorkgroupModel> model(&_model);
    const bool ok = co_await ApiService::_getInstance().joinWorkgroup(link);
    if (ok && model) {
        tabsChanged();
        _model.notify();
    }
    co_return ok;
}
