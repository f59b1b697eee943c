#pragma once

#include "support/run_task.h"

#include "app/sections/book_json_snapshot.h"
#include "net/download_layer.h"
#include "net/transfer_queue.h"
#include "sync/synchronization_service.h"

#include <QTest>

namespace testing_support {

// True when no upload run is going or being prepared (a book's text built
// on its worker) and no transfer waits or runs in any queue.
inline bool transfersIdle()
{
    auto *queue = TransferQueue::_getInstance();
    return BookJsonSnapshot::pending() == 0 && !SynchronizationService::getInstance().uploading
        && queue->waitingUploads.isEmpty()
        && queue->runningUploads.isEmpty() && queue->waitingDownloads.isEmpty() && queue->runningDownloads.isEmpty()
        && queue->waitingCoverDownloads.isEmpty() && queue->runningCoverDownloads.isEmpty()
        && DownloadLayer::waitingDownloadQueue.isEmpty() && DownloadLayer::runningDownloadQueue.isEmpty();
}

// Waits until the upload run and every transfer it queued are done. The
// completion actions (File rows, digests) run right after the queues empty
// and may queue more, hence the short pause and the second wait.
inline void settleTransfers(int timeoutMs, int pauseMs)
{
    waitUntil([] { return transfersIdle(); }, timeoutMs);
    QTest::qWait(pauseMs);
    waitUntil([] { return transfersIdle(); }, timeoutMs);
}

} // namespace testing_support

using testing_support::settleTransfers;
using testing_support::transfersIdle;
