#pragma once

// Empties the transfer, upload and digest queues that hold work on behalf of
// the signed-in user, so that none of it goes on under the next user. Called
// when the signed-in user's id changes.
class QueueManager {
public:
    static QueueManager &instance();

    void clearAllQueues();

    void _clearHttpDownloadQueues();
    void _clearApiQueues();
    void _clearSynchronizationQueues();
    void _clearMD5Queue();

private:
    QueueManager() = default;
};
