#pragma once

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>

// Which of many paths name no file. A section or book of thousands of files
// costs tens of milliseconds of system calls to check, more on a cold disk:
// long lists are checked on a worker so the event loop keeps running; short
// ones at once, without a turn of the loop.
class FilePresence {
public:
    // What a path must name to count as present.
    enum Kind { AnyEntry, RegularFile };
    static QCoro::Task<QSet<QString>> missing(QStringList paths, Kind kind = AnyEntry);
    // Whether a path names an existing entry (a bare stat), or a regular
    // file (following links, as QFileInfo::isFile does).
    static bool exists(const QString &path, Kind kind = AnyEntry);
    // Lists at most this long are checked on the calling thread.
    static constexpr qsizetype inlineChecks = 256;
    // How many workers a longer list of `count` look-ups is split between
    // (about a thousand each, at most four); part i of n items covers
    // [n * i / parts, n * (i + 1) / parts).
    static qsizetype workerParts(qsizetype count) { return std::clamp<qsizetype>(count / 1024, 1, 4); }
    // Tests: called on the calling thread once a long list is being checked
    // on the worker, before the result is awaited (a change made meanwhile).
    // Empty: none.
    static void setCheckHookForTests(std::function<void()> hook);
};
