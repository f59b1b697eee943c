#pragma once

class QThreadPool;

// Work leaves the event loop one way: `co_await onWorker<T>(work, pool)`
// (base/worker_task.h), or `runOnWorker(work, pool)` (base/async.h) for work
// nobody waits for. Each kind of work with a limit of its own runs on its
// named pool, made once with that limit; everything else shares Qt's global
// pool.
enum class WorkerPool {
    // Qt's global pool (one thread per core): work with no limit of its own.
    Shared,
    // File digests: two at a time.
    Md5,
    // Large server replies decoded, masked and parsed, and the bodies of
    // book uploads built: one at a time, in the order they were asked for.
    ListParse,
    // The background index of PDF text: one PDF at a time.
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
    // The log writer: one thread keeps the single-writer rule and the order
    // of the lines.
    Log,
};

namespace WorkerPools {
// The pool of that name, made on first use with its limit; it lives as long
// as the process.
QThreadPool &pool(WorkerPool which);
// Whether the calling thread is a worker's rather than the application's
// (the event loop's).
bool onWorkerThread();
} // namespace WorkerPools
