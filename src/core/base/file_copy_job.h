#pragma once

#include <QCoroTask>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// One file to copy to a new place.
struct FileCopy {
    QString source;
    QString destination;
    // The source is a scratch copy the caller throws away afterwards (an
    // unpacked archive): it may be moved into place, a rename where both
    // lie on one disk, instead of copied byte by byte.
    bool movable = false;
};
using FileCopies = std::vector<FileCopy>;

// Copies a list of files on a worker thread, so the event loop (and the busy
// overlay) keeps running while a book of videos is duplicated; the caller's
// thread only receives the progress and then commits the records. A source
// that is not there is skipped, as a plain copy of a missing file skips it.
// A copy that fails or is cancelled removes every file it wrote before it
// reports, so the caller finds either all of the copies or none of them; a
// file it moved goes back to its source. A movable source that several
// copies name is copied for all but the last of them.
class FileCopyJob {
public:
    struct Result {
        bool ok = true;
        bool cancelled = false;
        // What failed, with the path; empty when ok.
        QString error;
    };
    // Bytes copied and bytes to copy, called on the calling thread.
    using Progress = std::function<void(qint64 done, qint64 total)>;
    using CancelFlag = std::shared_ptr<std::atomic_bool>;

    static QCoro::Task<Result> run(FileCopies copies, Progress progress = {}, CancelFlag cancel = {});
    // The same work on the calling thread (tests and the worker itself).
    static Result runSync(const FileCopies &copies, const std::function<void(qint64, qint64)> &progress = {},
                          const CancelFlag &cancel = {});

    // Tests: a copy for which this answers true fails after its first
    // chunk was written, as a full disk would fail it. Empty: no fault.
    static void setFaultForTest(std::function<bool(const FileCopy &)> fault);
};
