#pragma once

#include "base/json.h"

#include <QString>
#include <QStringList>

#include <optional>

// The query for repository items changed since a time, or for chosen items.
class BookRequestBean {
public:
    BookRequestBean() = default;
    BookRequestBean(std::optional<QString> since, QStringList uuids) : since(std::move(since)), uuids(std::move(uuids)) {}

    // A server time; only items changed since then are listed.
    std::optional<QString> since;
    // The ids wanted; empty for all.
    QStringList uuids;

    // {"since", "uuids"}, both always present.
    Json toJson() const;
};
