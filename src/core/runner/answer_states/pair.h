#pragma once

#include "base/json.h"

#include <QString>

// A link the user drew between a left and a right item.
struct Pair {
    QString rightKey;
    QString leftKey;
    bool operator==(const Pair &) const = default;

    // {"rightKey", "leftKey"}; reading needs both as texts (SavedValueError).
    Json toJson() const;
    static Pair fromJson(const Json &json);
};
