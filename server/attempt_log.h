#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>

// Recent attempts by key ("login:<address>", "signup:<peer>", ...), so the
// server can answer "too many attempts" once a key has used up its share of
// a window. Kept in memory only: a restart forgets them.
class AttemptLog {
public:
    // The attempts of `key` within `window` before `now`.
    int count(const QString &key, const QDateTime &now, std::chrono::seconds window);
    // Keys whose attempts have all left `window` are dropped now and then,
    // and no key keeps more attempts than any limit needs.
    void note(const QString &key, const QDateTime &now, std::chrono::seconds window);
    void forget(const QString &key);

private:
    static constexpr qsizetype kKeptPerKey = 1024;
    QHash<QString, QList<QDateTime>> _times;
    qsizetype _notesSincePrune = 0;
};
