#pragma once

#include "account/managed_user.h"
#include "base/records/db_row.h"
#include "base/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A workgroup; also the row of the book list's workgroup-tab table.
class ManagedUserGroup {
public:
    ManagedUserGroup() = default;
    ManagedUserGroup(std::optional<QString> name, std::optional<QString> workgroupId)
        : name(std::move(name)), workgroupId(std::move(workgroupId))
    {
    }

    std::optional<ManagedUser> owner;
    // Position among the workgroup tabs; set by the tab store.
    std::optional<int> manualOrder;
    // The name the group was created with; absent for a group that has none
    // (the personal workgroup, groups made before groups had names).
    std::optional<QString> name;
    std::optional<bool> isPublic;
    std::optional<bool> autoApprove;
    std::optional<QString> workgroupId;
    std::vector<ManagedUser> members;
    // Ids of the books shared with the workgroup, in order.
    QStringList sharedBooks;

    // One owner may keep several groups, so a group is shown by its own name;
    // one without a name by its owner's user name, as before groups had names.
    QString title() const;

    // One entry of the workgroup listing: "owner" (object) and "workgroupId"
    // (text) are required, "name" is optional; members get the group's id,
    // name and owner name. A missing required key or a wrong type fails the
    // read.
    static std::optional<ManagedUserGroup> fromJson(const Json &json, QString *error = nullptr);
    static ManagedUserGroup readJson(const Json &json);
    // "name", "workgroupId", "isPublic", "autoApprove", only when set.
    Json toJson() const;

    // "workgroupName" (the owner's user name), "groupName" (the group's own
    // name), "manualOrder", "workgroupId", "sharedBooks" (the ids joined with
    // ","). A row stored before "groupName" existed reads without a name.
    DbRow toDBJson() const;
    static ManagedUserGroup fromDBJson(const DbRow &row);
};
