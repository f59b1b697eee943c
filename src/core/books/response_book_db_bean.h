#pragma once

#include "base/records/db_row.h"
#include "base/json.h"

#include <QString>

#include <optional>

// The Item row: the last known server state of one repository item for one
// account on this machine.
class ResponseBookDBBean {
public:
    std::optional<QString> uuid;
    std::optional<bool> deleted;
    std::optional<QString> createTime;
    std::optional<QString> updateTime;
    std::optional<QString> ownerId;
    // The account the row belongs to (row form only).
    std::optional<QString> userId;
    // The server revision the local copy is based on.
    std::optional<qint64> baseRevision;

    // From a server item; "userId" is not read. Wrong types fail the read.
    static std::optional<ResponseBookDBBean> fromJson(const Json &json, QString *error = nullptr);
    // uuid, deleted, createTime, updateTime, ownerId, baseRevision; nulls
    // included.
    Json toJson() const;
    // Every column in order, nulls included; "deleted" 1 when true, else 0.
    DbRow toDBJson() const;
    static ResponseBookDBBean fromDBJson(const DbRow &row);

    bool operator==(const ResponseBookDBBean &) const = default;
};
