/*
 * Converts a workgroup between the server's JSON, its own short JSON form and a database row.
 * Reading the listing also hands the group's details down to its members, so each can be shown
 * without the group. The row form holds less: only the owner's user name survives of the people.
 */
#include "account/managed_user_group.h"

#include "base/records/record_json.h"

ManagedUserGroup ManagedUserGroup::readJson(const Json &json)
{
    RecordJson::requireObject(json, "workgroup");
    ManagedUserGroup g;
    // The owner is checked and read first, because the members below copy its user name.
    const auto ownerIt = json.find("owner");
    if (ownerIt == json.end() || !ownerIt->is_object())
        throw RecordReadError(QStringLiteral("workgroup: \"owner\" must be an object"));
    g.owner = ManagedUser::readJson(*ownerIt);
    g.isPublic = RecordJson::optBool(json, "isPublic");
    g.autoApprove = RecordJson::optBool(json, "autoApprove");
    g.workgroupId = RecordJson::optText(json, "workgroupId");
    if (!g.workgroupId)
        throw RecordReadError(QStringLiteral("workgroup: \"workgroupId\" is required"));
    g.name = RecordJson::optText(json, "name");
    // The owner gets the id only; its ownerName and groupName stay unset.
    g.owner->workgroupId = g.workgroupId;
    // A missing or null "members" leaves the list empty; any other type but an array fails the
    // read.
    if (const auto it = json.find("members"); it != json.end() && !it->is_null()) {
        if (!it->is_array())
            throw RecordReadError(QStringLiteral("workgroup: \"members\" must be an array"));
        for (const Json &m : *it) {
            // A member that cannot be read throws out of the loop, so the whole group fails rather
            // than losing one entry.
            ManagedUser member = ManagedUser::readJson(m);
            member.workgroupId = g.workgroupId;
            member.ownerName = g.owner->userName;
            member.groupName = g.name;
            g.members.push_back(std::move(member));
        }
    }
    g.sharedBooks = RecordJson::optTextList(json, "sharedBooks").value_or(QStringList());
    return g;
}

QString ManagedUserGroup::title() const
{
    if (name && !name->trimmed().isEmpty())
        return *name;
    return owner ? owner->userName.value_or(QString()) : QString();
}

// Turns a RecordReadError from the group, its owner or a member into an empty result.
std::optional<ManagedUserGroup> ManagedUserGroup::fromJson(const Json &json, QString *error)
{
    return RecordJson::guarded([&] { return readJson(json); }, error);
}

Json ManagedUserGroup::toJson() const
{
    Json out = Json::object();
    if (name)
        out["name"] = name->toStdString();
    if (workgroupId)
        out["workgroupId"] = workgroupId->toStdString();
    if (isPublic)
        out["isPublic"] = *isPublic;
    if (autoApprove)
        out["autoApprove"] = *autoApprove;
    return out;
}

DbRow ManagedUserGroup::toDBJson() const
{
    // The ids are stored as one text, so an id must not contain a comma: "a" and "b" become "a,b",
    // which fromDBJson splits again.
    return DbRow{{QStringLiteral("workgroupName"), RecordRow::value(owner ? owner->userName : std::nullopt)},
                 {QStringLiteral("groupName"), RecordRow::value(name)},
                 {QStringLiteral("manualOrder"), RecordRow::value(manualOrder)},
                 {QStringLiteral("workgroupId"), RecordRow::value(workgroupId)},
                 {QStringLiteral("sharedBooks"), sharedBooks.join(QLatin1Char(','))}};
}

ManagedUserGroup ManagedUserGroup::fromDBJson(const DbRow &row)
{
    // An owner is set even when the row has no user name. manualOrder is not taken from the row
    // here.
    ManagedUserGroup g;
    ManagedUser owner;
    owner.userName = RecordRow::text(row, QStringLiteral("workgroupName"));
    g.owner = owner;
    g.name = RecordRow::text(row, QStringLiteral("groupName"));
    g.workgroupId = RecordRow::text(row, QStringLiteral("workgroupId"));
    const QString books = RecordRow::text(row, QStringLiteral("sharedBooks")).value_or(QString());
    // Splitting an empty text would give a list with one empty id instead of no ids.
    if (!books.isEmpty())
        g.sharedBooks = books.split(QLatin1Char(','));
    return g;
}
