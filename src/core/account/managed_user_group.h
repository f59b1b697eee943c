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
    // A workgroup read from the server is named by its owner's user name.
    std::optional<QString> name;
    std::optional<bool> isPublic;
    std::optional<bool> autoApprove;
    std::optional<QString> workgroupId;
    std::vector<ManagedUser> members;
    // Ids of the books shared with the workgroup, in order.
    QStringList sharedBooks;

    // One entry of the workgroup listing: "owner" (object) and "workgroupId"
    // (text) are required; members get the group's id and owner name. A
    // missing required key or a wrong type fails the read.
    static std::optional<ManagedUserGroup> fromJson(const Json &json, QString *error = nullptr);
    static ManagedUserGroup readJson(const Json &json);
    // "name", "workgroupId", "isPublic", "autoApprove", only when set.
    Json toJson() const;

    // "workgroupName" (the owner's user name), "manualOrder", "workgroupId",
    // "sharedBooks" (the ids joined with ",").
    DbRow toDBJson() const;
    static ManagedUserGroup fromDBJson(const DbRow &row);
};
