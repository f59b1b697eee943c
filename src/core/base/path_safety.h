#pragma once

#include <QString>

#include <optional>

// Every path built from outside text (server records, archive entries, file
// names picked or dropped) goes through these checks, so nothing from outside
// can climb out of the folder it belongs to.
class PathSafety {
public:
    // A UUID in 8-4-4-4-12 hexadecimal form, either case.
    static bool isUuid(const QString &id);
    // One path component: not empty, not "." or "..", no "/", "\", NUL or
    // other control characters.
    static bool isSafeName(const QString &name);
    // Whether `path`, once cleaned, lies inside `folder` (or is the folder).
    static bool isInside(const QString &folder, const QString &path);
    // folder + "/" + relative, cleaned; none when the result would leave the
    // folder (absolute paths, ".." climbing, drive letters, either slash).
    static std::optional<QString> resolveInside(const QString &folder, const QString &relative);
};
