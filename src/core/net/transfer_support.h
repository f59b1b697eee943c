#pragma once

#include "net/transfer_callback.h"

#include <QList>
#include <QString>

#include <optional>

// What the transfer queues and the API client share: how a finished transfer
// is reported, where its file goes, and how a queue picks its next entry.
namespace TransferSupport {

// Calls `callback` (when set) with (received, total); what it throws is
// reported and goes no further, so a listener never breaks a queue.
void callSafely(const TransferCallback &callback, int received, int total);

// Joins a folder and a file name with exactly one "/" (callers pass folders
// that end in "/").
QString joinPath(const QString &folder, const QString &name);

// Moves the first waiting entry to the running list and gives it; none when
// nothing waits.
template <typename T>
std::optional<T> takeNextToRun(QList<T> &waiting, QList<T> &running)
{
    if (waiting.isEmpty())
        return std::nullopt;
    T next = waiting.takeFirst();
    running.append(next);
    return next;
}

} // namespace TransferSupport
