#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

class QObject;
class QThreadPool;

// Work leaves the event loop one way: `co_await onWorker<T>(work, pool)`
// (base/worker_task.h), or `runOnWorker(work, pool)` (base/async.h) for work
// nobody waits for. Each kind of work with a limit of its own runs on its
// named pool, made once with that limit; everything else shares the Shared
// pool. Qt's global pool is left to Qt's own short parallel parts (picture
// scaling and conversion), which a paint on the UI thread waits for.
enum class WorkerPool {
    // One thread per core: work with no limit of its own.
    Shared,
    // File digests: two at a time.
    Md5,
    // Large server replies decoded, masked and parsed, and the bodies of
    // book uploads built: one at a time, in the order they were asked for.
    ListParse,
    // The background index of PDF text: one run writing caches, and a
    // worker per core extracting pages for it.
    PdfText,
    // Large batches committed on the book store's writer connection: one
    // commit at a time, and the connection used by one thread at a time.
    DbBatch,
    // Whole-library reads of the question store: one at a time, in order.
    QuestionRead,
    // The content reads of file searches: mostly waiting for the disk, so a
    // few at once (half the cores, at least two).
    ContentRead,
    // Thumbnail generation: five counted at a time, with room for as many
    // released ones still finishing.
    Thumbnails,
    // Text and web files drawn as tile previews: two at a time, on threads
    // that are kept. Drawing text loads each thread's fonts under Qt's
    // font lock, which a list's paint on the UI thread takes too: few
    // threads, loaded once, keep that lock free for the paint.
    PreviewRender,
    // Book covers decoded at display size for the tile lists: two at a time.
    Covers,
    // Pictures of the thumbnail controls decoded at display size: two at a
    // time.
    PictureDecode,
    // The JSON text of book snapshots: one at a time.
    BookText,
    // Pages of the PDF viewers rendered; each renderer has one render under
    // way at a time, so a page view never waits for its strip.
    PdfRender,
    // The write-ahead logs of the stores folded back into their files, off
    // the threads that commit: one checkpoint at a time.
    DbCheckpoint,
    // The log writer: one thread keeps the single-writer rule and the order
    // of the lines.
    Log,
};

namespace WorkerPools {
// The pool of that name, made on first use with its limit; it lives as long
// as the process.
QThreadPool &pool(WorkerPool which);

// A piece of work for start().
class Job {
public:
    virtual ~Job() = default;
    virtual void run() = 0;
};
// Runs `job` on a worker of `which` and frees it there. What the calling
// thread did before the call is there for the job: the job itself goes to
// the worker through a queue under a lock of ours, while the pool's queue
// carries only a runnable without data. The pool's own locks are inside Qt,
// so a hand-over through them alone is one that no code of ours states (and
// one the race checker, which sees only the code built with it, cannot
// follow).
void start(WorkerPool which, std::unique_ptr<Job> job);
// The same for any callable, which may be move-only.
template <typename Work>
void start(WorkerPool which, Work work)
{
    struct Held final : Job {
        explicit Held(Work w) : work(std::move(w)) {}
        void run() override { work(); }
        Work work;
    };
    start(which, std::unique_ptr<Job>(new Held(std::move(work))));
}
// Calls `call` on `context`'s thread in a later turn of its event loop;
// nothing when `context` is gone by then. What the calling thread did before
// is there for the call: it is handed over under a lock of ours, not only
// through Qt's event queue.
void postTo(QObject *context, std::function<void()> call);
// Calls `each(i)` for every i below `count` on the workers of the shared
// pool and on the calling thread, and returns once every call has; the
// calls' writes are the caller's then. For work already on a worker that
// splits into independent parts: the caller takes parts too, so it never
// waits for a pool that is full.
void forEach(std::size_t count, const std::function<void(std::size_t)> &each);
// Whether the calling thread is a worker's rather than the application's
// (the event loop's).
bool onWorkerThread();
} // namespace WorkerPools
