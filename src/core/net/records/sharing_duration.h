#pragma once

#include "net/records/permission.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The share dialog's sharing period: client only, turned into the sharing
// record's period fields when the dialog saves. Times are local.
class SharingDuration {
public:
    bool enabled = false;
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;
};

// The share dialog's access-code settings: client only, turned into the
// sharing record's access-code fields when the dialog saves.
class AccessCode {
public:
    bool enabled = false;
    std::optional<QString> code;
    // What holders of the code may do.
    Permission permission;
    // "none", "all" or the groupId of a workgroup; none counts as "none".
    std::optional<QString> sharableTo;
};
