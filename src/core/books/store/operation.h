#pragma once

#include "base/json.h"

#include <QString>

#include <optional>

// One entry of the operation log: a book or section opened or closed,
// stored in the Log table until the server has accepted it.
class Operation {
public:
    Operation() = default;
    Operation(std::optional<QString> operation, std::optional<QString> operationTime,
              std::optional<QString> targetId, std::optional<QString> targetName)
        : operation(std::move(operation))
        , operationTime(std::move(operationTime))
        , targetId(std::move(targetId))
        , targetName(std::move(targetName))
    {
    }

    // "OPEN" or "CLOSE".
    std::optional<QString> operation;
    std::optional<QString> operationTime;
    // The book id, or the book id and section id joined by the navigation.
    std::optional<QString> targetId;
    std::optional<QString> targetName;

    // {"operation", "operationTime", "targetId", "targetName", "platform"},
    // every key present; "platform" is made now, not stored in the record.
    Json toJson() const;
    // Reads the four record keys; "platform" and a row's "id" are ignored.
    // A value of the wrong type fails the read (none, the reason in *error).
    static std::optional<Operation> fromJson(const Json &json, QString *error = nullptr);

    // "FVX <version>.<build> / win / Windows <OS version>".
    static QString platform();

    bool operator==(const Operation &) const = default;
};
