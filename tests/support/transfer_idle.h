#pragma once

#include "support/run_task.h"

#include "net/download_layer.h"
#include "net/transfer_queue.h"
#include "sync/synchronization_service.h"

#include <QTest>

#include <functional>

namespace testing_support {

// How many uploads are being prepared where no queue shows them yet: the
// screens build a book's text on a worker before its upload is queued. The
// app's test support installs the count when it is linked; a program of
// core tests has no such preparation and leaves it empty.
inline std::function<int()> &pendingUploadPreparations()
{
    static std::function<int()> count;
    return count;
}

// True when no upload run is going or being prepared and no transfer waits
// or runs in any queue.
inline bool transfersIdle()
{
    auto *queue = TransferQueue::_getInstance();
    const std::function<int()> &preparing = pendingUploadPreparations();
    return (!preparing || preparing() == 0) && !SynchronizationService::getInstance().uploading
        && queue->waitingUploads.isEmpty()
        && queue->runningUploads.isEmpty() && queue->waitingDownloads.isEmpty() && queue->runningDownloads.isEmpty()
        && queue->waitingCoverDownloads.isEmpty() && queue->runningCoverDownloads.isEmpty()
        && DownloadLayer::instance()->waitingDownloadQueue.isEmpty() && DownloadLayer::instance()->runningDownloadQueue.isEmpty();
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
