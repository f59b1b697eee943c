#include "account/user_cache.h"

#include "account/current_user.h"
#include "base/file_util.h"
#include "base/path_safety.h"

std::optional<QString> UserCache::cacheFiles()
{
    if (FileUtil::filesPath.isEmpty())
        return std::nullopt;
    const QString userId = CurrentUser::id();
    // The id comes from the server: it must name exactly one folder.
    if (!PathSafety::isSafeName(userId))
        return std::nullopt;
    return FileUtil::filesPath + QLatin1Char('/') + userId;
}
