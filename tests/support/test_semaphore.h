#pragma once

#include <condition_variable>
#include <mutex>

// A counting semaphore for tests that hold a worker at a point and let it go.
// Its waits and wake-ups go through the standard library's locks, which the
// thread sanitizer follows; QSemaphore and QWaitCondition block and wake
// inside Qt, where it does not, and a test using them there reads to it as a
// race (or as one thread locking a mutex another still holds).
class TestSemaphore {
public:
    void release()
    {
        const std::lock_guard lock(_mutex);
        ++_count;
        _changed.notify_all();
    }
    void acquire()
    {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] { return _count > 0; });
        --_count;
    }
    int available()
    {
        const std::lock_guard lock(_mutex);
        return _count;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    int _count = 0;
};
