#include "server/attempt_log.h"

int AttemptLog::count(const QString &key, const QDateTime &now, std::chrono::seconds window)
{
    const auto it = _times.find(key);
    if (it == _times.end())
        return 0;
    // Attempts older than the window no longer count, nor are they kept.
    const QDateTime from = now.addSecs(-window.count());
    it->removeIf([&](const QDateTime &at) { return at <= from; });
    if (it->isEmpty()) {
        _times.erase(it);
        return 0;
    }
    return int(it->size());
}

void AttemptLog::note(const QString &key, const QDateTime &now) { _times[key].append(now); }

void AttemptLog::forget(const QString &key) { _times.remove(key); }
