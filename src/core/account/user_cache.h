#pragma once

#include <QString>

#include <optional>

// The signed-in user's share of the file cache.
class UserCache {
public:
    // The per-user cache of files fetched for viewing: FileUtil::filesPath +
    // "/" + the signed-in user's id ("null" while nobody is signed in); none
    // while filesPath is unset (or when the id could not name a folder).
    static std::optional<QString> cacheFiles();
};
