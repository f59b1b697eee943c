#pragma once

#include "base/live_instance.h"
#include "base/workers/worker_task.h"

#include <QCache>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPromise>
#include <QString>

#include <QCoroTask>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// JPEG thumbnails of files (at most 500 pixels on the longer side), each
// stored in the thumbnail folder as "<MD5 of the content>.jpg", so one content
// is reduced only once, across runs too. Requests are served newest first,
// at most five generations at a time, on worker threads: the event loop only
// keeps the books. The program's CoreServices owns the one generator; a test
// that wants a fresh one makes its own, which is current while it lives.
class ThumbnailUtil : public QObject, public LiveInstance<ThumbnailUtil> {
    Q_OBJECT
public:
    static constexpr int maxRunning = 5;

    ThumbnailUtil();
    // Answers every waiter with none. A generation not started yet is not
    // made, and one under way is waited for: nothing of a generator that is
    // gone runs on, whatever it uses (the PDF library, the video player).
    ~ThumbnailUtil() override;

    // The generator that lives now (a CoreServices holds it).
    static ThumbnailUtil &instance();

    // The digest naming the thumbnail of the file at the path, or none when
    // no thumbnail can be made. A path already queued or being generated is
    // not queued again: every caller waiting for it gets the same answer.
    QCoro::Task<std::optional<QString>> addFile(QString path);
    // A requester of the path went away: the path stops counting against the
    // limit at once. A queued path is still generated when its turn comes,
    // and its waiters are answered then.
    void dispose(const QString &path);

    // The thumbnail file named by a digest; none unless the digest is 32
    // lower-case hexadecimal digits (it may come from a stored record) or
    // while the thumbnail folder is unknown.
    static std::optional<QString> thumbnailFile(const QString &digest);

    // What a worker does for one path: make the thumbnail file and return
    // its digest, or none. Runs on a worker thread. Empty: makeThumbnail.
    using Make = std::function<std::optional<QString>(const QString &path)>;
    void setMakeForTesting(Make make);

    // The default Make: picks the renderer by the file's type, names the
    // result by the content's digest and writes it (a thumbnail already
    // stored for that content is kept, not made again).
    static std::optional<QString> makeThumbnail(const QString &path, const QString &thumbnailFolder,
                                                const QString &tempFolder);

    // The pictures screens decoded from thumbnails and picture files, kept
    // across controls (keyed by file, version and size; the cost is in KiB).
    // They go with the generator, and so with the core whose files they show.
    QCache<QString, QImage> &decodedPictures() { return _decoded; }

    int runningCount() const { return int(_running.size()); }
    int waitingCount() const { return int(_queue.size()); }
    bool isPending(const QString &path) const { return _pending.count(path) > 0; }

private:
    using Waiter = std::shared_ptr<QPromise<std::optional<QString>>>;
    static void answer(std::vector<Waiter> &waiters, const std::optional<QString> &name);
    // One chain: generates the newest queued path, then the next ones.
    QCoro::Task<> generateFile();

    Make _make;
    // The generations handed to the pool, let go of when the generator goes.
    WorkerJobs _jobs;
    // Path -> the callers waiting for it; an entry exists exactly while the
    // path is queued or being generated.
    std::map<QString, std::vector<Waiter>> _pending;
    std::set<QString> _running;
    std::deque<QString> _queue;
    QCache<QString, QImage> _decoded{48 * 1024};
};
