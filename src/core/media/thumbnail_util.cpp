#include "media/thumbnail_util.h"

#include "books/book_folder_tree.h"
#include "base/async.h"
#include "base/file_util.h"
#include "base/workers/md5_queue_manager.h"
#include "base/path_safety.h"
#include "base/workers/worker_task.h"
#include "media/thumbnail_render.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>

#include <QCoroFuture>

// The generations run on the thumbnail pool, which has room beyond the five
// counted ones: a released path stops counting at once but still finishes on
// its thread.
ThumbnailUtil::ThumbnailUtil() = default;

ThumbnailUtil::~ThumbnailUtil()
{
    // Nobody may wait for ever on a generator that is gone.
    for (auto &entry : _pending)
        answer(entry.second, std::nullopt);
    _pending.clear();
    _queue.clear();
    _jobs.stop();
    // The thumbnail pictures of CommonUtil share the pool: they end too.
    WorkerPools::pool(WorkerPool::Thumbnails).waitForDone();
}

ThumbnailUtil &ThumbnailUtil::instance()
{
    ThumbnailUtil *util = requireLive("ThumbnailUtil");
    return *util;
}

void ThumbnailUtil::setMakeForTesting(Make make) { _make = std::move(make); }

void ThumbnailUtil::answer(std::vector<Waiter> &waiters, const std::optional<QString> &name)
{
    for (const Waiter &waiter : waiters) {
        waiter->addResult(name);
        waiter->finish();
    }
    waiters.clear();
}

std::optional<QString> ThumbnailUtil::thumbnailFile(const QString &digest)
{
    static const QRegularExpression md5(QStringLiteral("\\A[0-9a-f]{32}\\z"));
    if (FileUtil::thumbnailPath.isEmpty() || !md5.match(digest).hasMatch())
        return std::nullopt;
    return PathSafety::resolveInside(FileUtil::thumbnailPath, digest + QStringLiteral(".jpg"));
}

QCoro::Task<std::optional<QString>> ThumbnailUtil::addFile(QString path)
{
    auto waiter = std::make_shared<QPromise<std::optional<QString>>>();
    waiter->start();
    QFuture<std::optional<QString>> future = waiter->future();
    if (auto it = _pending.find(path); it != _pending.end()) {
        // Queued or being generated already: this caller waits for the same
        // generation. Earlier callers keep waiting too and get the answer.
        it->second.push_back(waiter);
    } else {
        _queue.push_front(path);
        _pending[path].push_back(waiter);
    }
    if (int(_running.size()) < maxRunning)
        fireAndForget(generateFile());
    co_return co_await future;
}

void ThumbnailUtil::dispose(const QString &path)
{
    // The waiters stay: each requester holds a guard and ignores an answer
    // that comes after it went away, while another control showing the same
    // file still gets its thumbnail. Every waiter is answered when the
    // generation ends.
    _running.erase(path);
}

QCoro::Task<> ThumbnailUtil::generateFile()
{
    QPointer<ThumbnailUtil> self(this);
    while (!_queue.empty() && int(_running.size()) < maxRunning) {
        const QString path = _queue.front();
        _queue.pop_front();
        _running.insert(path);

        // The folders as they are now, read here on the event loop.
        const QString thumbnails = FileUtil::thumbnailPath;
        const QString temp = FileUtil::tempPath;
        const Make make = _make ? _make : Make([thumbnails, temp](const QString &p) {
            return makeThumbnail(p, thumbnails, temp);
        });
        auto attempt = [make, path] {
            try {
                return make(path);
            } catch (...) {
                // A file that cannot be made into a thumbnail is no error.
                return std::optional<QString>();
            }
        };
        auto work = _jobs.wrap(std::move(attempt), std::optional<QString>());
        const std::optional<QString> name =
            co_await onWorker<std::optional<QString>>(std::move(work), WorkerPool::Thumbnails);
        if (!self)
            co_return;

        if (auto it = _pending.find(path); it != _pending.end()) {
            std::vector<Waiter> waiters = std::move(it->second);
            _pending.erase(it);
            answer(waiters, name);
        }
        _running.erase(path);
    }
}

std::optional<QString> ThumbnailUtil::makeThumbnail(const QString &path, const QString &thumbnailFolder,
                                                    const QString &tempFolder)
{
    if (thumbnailFolder.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    const QString type = FileUtil::getAttachmentType(path).value_or(QString());
    QString source = path;
    if (type == QLatin1String("Excel") || type == QLatin1String("Word") || type == QLatin1String("PPT")) {
        // An Office file is shown by its PDF rendition, kept beside it.
        const std::optional<QString> rendition = BookFolderTree::existingRendition(path);
        if (!rendition)
            return std::nullopt;
        source = *rendition;
    } else if (type != QLatin1String("PDF") && type != QLatin1String("Image") && type != QLatin1String("Video")) {
        return std::nullopt;
    }

    // The digest of the file asked for (for an Office file, the document,
    // not its rendition) names the thumbnail; the same content already
    // reduced once is not reduced again.
    const QString digest = MD5QueueManager::_computeMD5Chunk(path);
    const std::optional<QString> target =
        PathSafety::resolveInside(thumbnailFolder, digest + QStringLiteral(".jpg"));
    if (!target)
        return std::nullopt;
    if (QFileInfo(*target).size() > 0)
        return digest;

    std::optional<QByteArray> bytes;
    if (type == QLatin1String("Image"))
        bytes = ThumbnailRender::imageThumbnail(source);
    else if (type == QLatin1String("Video"))
        bytes = ThumbnailRender::videoThumbnail(source, tempFolder);
    else
        bytes = ThumbnailRender::pdfThumbnail(source);
    if (!bytes)
        return std::nullopt;

    QDir().mkpath(thumbnailFolder);
    // Written whole or not at all: a reader never finds half a picture.
    QSaveFile file(*target);
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
        return std::nullopt;
    return digest;
}
