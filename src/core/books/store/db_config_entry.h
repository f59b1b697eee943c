#pragma once

#include "base/records/db_row.h"

#include <QString>

#include <optional>

// One row of the Config table, the settings store: a key and its value,
// always stored as text.
class DBConfigEntry {
public:
    DBConfigEntry() = default;
    DBConfigEntry(std::optional<QString> id, std::optional<QString> value)
        : id(std::move(id))
        , value(std::move(value))
    {
    }

    std::optional<QString> id;
    std::optional<QString> value;

    // {"id": id, "value": value}
    DbRow toDBJson() const;
    static DBConfigEntry fromDBJson(const DbRow &row);

    bool operator==(const DBConfigEntry &) const = default;
};
