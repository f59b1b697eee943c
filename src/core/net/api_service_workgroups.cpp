#include "net/api_service.h"

#include "net/api_service_requests.h"

using namespace ApiServiceRequests;

// ================================================================ workgroups

QCoro::Task<std::optional<std::vector<ManagedUserGroup>>> ApiService::getManagedUserGroups(bool users, bool joined,
                                                                                            bool books, bool loading,
                                                                                            std::shared_ptr<QString> failure)
{
    Json json = Json::object();
    json["orderBy"] = "state";
    json["orderRule"] = "asc";
    json["listUsers"] = users;
    json["listJoined"] = joined;
    json["listSharedBooks"] = books;
    const QString body = dump(json);
    HttpPostOptions options;
    options.loading = loading;
    // Read straight into the records (on the parse worker for a large
    // listing): an owner's listing can hold a hundred thousand members.
    auto listing = std::make_shared<WorkgroupListingReader>();
    options.bodyReader = [listing](const QByteArray &text) { return listing->read(text); };
    const ResponseBean reply = co_await post("/api/listWorkgroup", body, options);
    // The reason is written only for a listing that failed: a caller may
    // hand one reason to several listings, and a later one that succeeds
    // must not overwrite why an earlier one failed.
    std::optional<std::vector<ManagedUserGroup>> groups;
    if (!listing->hasGroups())
        groups = listOf<ManagedUserGroup>(reply);
    else if (reply.ok())
        groups = std::move(listing->groups());
    if (!groups && failure)
        *failure = failureText(reply);
    co_return groups;
}

QCoro::Task<ResponseBean> ApiService::addWorkgroup(ManagedUserGroup group)
{
    const QString body = dump(group.toJson());
    co_return co_await post("/api/createWorkgroupEx", body);
}

QCoro::Task<ResponseBean> ApiService::modifyWorkgroup(ManagedUserGroup group)
{
    const QString body = dump(group.toJson());
    const ResponseBean reply = co_await post("/api/modifyWorkgroup", body);
    if (!reply.ok())
        errorToast(reply);
    co_return reply;
}

QCoro::Task<ResponseBean> ApiService::deleteWorkgroup(ManagedUserGroup group)
{
    const QString body = dump(group.toJson());
    const ResponseBean reply = co_await post("/api/deleteWorkgroup", body);
    if (!reply.ok())
        errorToast(reply);
    co_return reply;
}

QCoro::Task<std::optional<ManagedUser>> ApiService::addManagedUser(ManagedUser member)
{
    const QString body = dump(member.toJson());
    const ResponseBean reply = co_await post("/api/addManagedUser", body);
    auto record = recordOf<ManagedUser>(reply);
    if (!record)
        errorToast(reply);
    co_return record;
}

QCoro::Task<std::optional<ManagedUser>> ApiService::modifyManagedUser(ManagedUser member)
{
    const QString body = dump(member.toJson());
    const ResponseBean reply = co_await post("/api/modifyManagedUser", body);
    auto record = recordOf<ManagedUser>(reply);
    if (!record)
        errorToast(reply);
    co_return record;
}

QCoro::Task<bool> ApiService::deleteManagedUser(ManagedUser member)
{
    const QString body = dump(member.toJson());
    const ResponseBean reply = co_await post("/api/deleteManagedUser", body);
    if (!reply.ok())
        errorToast(reply);
    co_return reply.ok();
}

QCoro::Task<std::optional<ManagedUser>> ApiService::approveManagedUserJoin(ManagedUser member)
{
    const QString body = dump(member.toJson());
    const ResponseBean reply = co_await post("/api/approveManagedUserJoin", body);
    auto record = recordOf<ManagedUser>(reply);
    if (!record)
        errorToast(reply);
    co_return record;
}

QCoro::Task<std::optional<ManagedUser>> ApiService::rejectManagedUserJoin(ManagedUser member)
{
    const QString body = dump(member.toJson());
    const ResponseBean reply = co_await post("/api/rejectManagedUserJoin", body);
    auto record = recordOf<ManagedUser>(reply);
    if (!record)
        errorToast(reply);
    co_return record;
}

QCoro::Task<bool> ApiService::acceptInvitation(QString invitationCode)
{
    const QString body = dump(Json{{"invitationCode", toStd(invitationCode)}});
    const ResponseBean reply = co_await post("/api/acceptManagedUser", body);
    if (!reply.ok())
        errorToast(reply);
    co_return reply.ok();
}

QCoro::Task<bool> ApiService::rejectInvitation(QString workgroupId)
{
    // The workgroup is named: with several invitations pending, declining
    // one must leave the others.
    const QString body = dump(Json{{"workgroupId", toStd(workgroupId)}});
    const ResponseBean reply = co_await post("/api/rejectManagedUser", body);
    if (!reply.ok())
        errorToast(reply);
    co_return reply.ok();
}

QCoro::Task<ResponseBean> ApiService::requestWorkgroupInvite(QString workgroupId)
{
    const QString body = dump(Json{{"workgroupId", toStd(workgroupId)}});
    const ResponseBean reply = co_await post("/api/requestReinvitation", body);
    if (!reply.ok())
        errorToast(reply);
    co_return reply;
}

QCoro::Task<bool> ApiService::joinWorkgroup(QString joinUrl)
{
    // A link to another host is never requested: it would learn that this
    // user follows it, and the request must not depend on the HTTP layer
    // holding the cookie back.
    // The pasted text only names a workgroup: what goes out is the server's
    // own join route with that id and name, so a link to any other route of
    // this server never travels with the sign-in cookie.
    const QString base = co_await getServerUrl();
    const std::optional<WorkgroupJoinLink::Parts> parts = WorkgroupJoinLink::parse(joinUrl, base);
    if (!parts) {
        LoadingManager::showErrorSync(QCoreApplication::translate("ApiService", "This is not a workgroup link."));
        co_return false;
    }
    if (!WorkgroupJoinLink::sameServer(joinUrl, base)) {
        LoadingManager::showErrorSync(
            QCoreApplication::translate("ApiService", "This link is not a workgroup link of the current server."));
        co_return false;
    }
    const HttpGetOptions options;
    const QString request = WorkgroupJoinLink::compose(base, parts->id, parts->name);
    const std::optional<Json> reply = co_await HttpService::httpGet(request, options);
    const ResponseBean bean = reply ? envelopeOf(*reply) : ResponseBean();
    if (!bean.ok())
        errorToast(bean);
    co_return bean.ok();
}
