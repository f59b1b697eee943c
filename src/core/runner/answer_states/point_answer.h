#pragma once

#include <QString>

// One item of a Connect column: "l_<answer id>" on the left, "r_<answer id>"
// on the right.
struct PointAnswer {
    QString key;
    QString text;
    int index = 0;
    bool operator==(const PointAnswer &) const = default;
};
