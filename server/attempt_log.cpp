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

void AttemptLog::note(const QString &key, const QDateTime &now, std::chrono::seconds window)
{
    QList<QDateTime> &times = _times[key];
    times.append(now);
    if (times.size() > kKeptPerKey)
        times.removeFirst();
    // Made-up names each leave a key: those that no longer count go, at a
    // cost spread over the notes since the last sweep.
    if (++_notesSincePrune >= qMax<qsizetype>(1024, _times.size())) {
        _notesSincePrune = 0;
        const QDateTime from = now.addSecs(-window.count());
        _times.removeIf([&](const auto &entry) { return entry.value().isEmpty() || entry.value().last() <= from; });
    }
}

void AttemptLog::forget(const QString &key) { _times.remove(key); }
