/*
 * Empties the work queues in a fixed order, downloads, API transfers, synchronisation and then
 * digests, by asking the owner of each.
 */
#include "sync/queue_manager.h"

#include "net/download_layer.h"
#include "net/transfer_queue.h"
#include "sync/synchronization_service.h"
#include "base/log.h"
#include "base/workers/md5_queue_manager.h"

#include <exception>

QueueManager &QueueManager::instance()
{
    static QueueManager manager;
    return manager;
}

void QueueManager::clearAllQueues()
{
    Log::debug(QStringLiteral("clearing all transfer queues"));
    _clearHttpDownloadQueues();
    _clearApiQueues();
    _clearSynchronizationQueues();
    _clearMD5Queue();
    Log::debug(QStringLiteral("transfer queues cleared"));
}

void QueueManager::_clearHttpDownloadQueues()
{
    DownloadLayer::clearHttpDownloadQueues();
}

void QueueManager::_clearApiQueues()
{
    // Cover downloads already queued are left to run.
    TransferQueue::_getInstance()->clearApiQueues();
}

void QueueManager::_clearSynchronizationQueues()
{
    SynchronizationService::getInstance().clearQueues();
}

void QueueManager::_clearMD5Queue()
{
    // A std::exception from the digest queue is logged and stops here, so clearAllQueues() still
    // reaches its end. The steps before it let theirs through, which would end the clearing at
    // that step.
    try {
        MD5QueueManager::instance().clearQueue();
    } catch (const std::exception &e) {
        Log::debug(QStringLiteral("clearing the digest queue failed: ") + QString::fromUtf8(e.what()));
    }
}
