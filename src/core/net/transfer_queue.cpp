#include "net/transfer_queue.h"

#include "books/book_copy_files.h"
#include "books/book_folder_tree.h"
#include "books/store/sqlite_service.h"
#include "account/current_user.h"
#include "net/api_service.h"
#include "net/http_service.h"
#include "net/download_layer.h"
#include "net/records/response_bean.h"
#include "net/transfer_support.h"
#include "base/async.h"
#include "media/common_util.h"
#include "base/error_capture.h"
#include "base/file_util.h"
#include "base/log.h"
#include "base/format_util.h"
#include "base/path_safety.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

const QString coverFileName = QStringLiteral("Cover.png");

using TransferSupport::callSafely;
using TransferSupport::takeNextToRun;

// The local folder of a storage address, or none when the address (server
// data) would lead outside the application-support folder.
std::optional<QString> localFolder(const QString &filePath)
{
    if (filePath.isEmpty())
        return std::nullopt;
    if (!PathSafety::resolveInside(FileUtil::appSupportPath, filePath))
        return std::nullopt;
    return FileUtil::appSupportPath + QLatin1Char('/') + filePath;
}

// The content file of a file item, or none when its stored path does not
// name a file folder of the book tree.
std::optional<QString> contentPath(const File &file)
{
    return BookFolderTree::filePath(file.attachmentPath.value_or(QString()), file.originalFileName.value_or(QString()));
}

using UrlReply = ApiService::ContentUrl;

bool isSignedIn(const QString &account) { return CurrentUser::isSignedIn(account); }

// Whether `folder` is `account`'s own copy of the book and that account is
// signed in: only then may a transfer write into, or read from, that folder
// for it.
bool holdsBookFolder(const QString &bookId, const QString &account, const QString &folder)
{
    return isSignedIn(account) && BookCopyFiles::folderOf(bookId, account) == folder;
}

} // namespace

TransferQueue::TransferQueue(QObject *parent) : QObject(parent)
{
    scheduleRetry = [](std::chrono::milliseconds delay, std::function<void()> action) {
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(action));
    };
}

TransferQueue *TransferQueue::_getInstance()
{
    TransferQueue *queue = requireLive("TransferQueue");
    return queue;
}

// The first listener for a path is the one that hears the end of its
// transfer; one queued again for the same path keeps it.
void TransferQueue::keepCallback(const QString &path, TransferCallback callback)
{
    if (callback && !transferCallbacks.contains(path))
        transferCallbacks.insert(path, std::move(callback));
}

// ---------------------------------------------------------------------------
// File downloads

void TransferQueue::downloadFile(const FileDownloadRequest &request, QString account, TransferCallback callback)
{
    if (!isSignedIn(account))
        return;
    waitingDownloads.append(std::make_shared<QueuedDownload>(QueuedDownload{request, std::move(account)}));
    keepCallback(request.filePath.value_or(QString()), std::move(callback));
    if (runningDownloads.size() < maxRunningDownloads)
        fireAndForget(runDownload());
}

QCoro::Task<> TransferQueue::runDownload()
{
    const auto next = takeNextToRun(waitingDownloads, runningDownloads);
    if (!next)
        co_return;
    const auto queued = *next;
    // Holds the instance across the wait: the queue goes with its core, and
    // this chain must not write into a deleted object then.
    QPointer<TransferQueue> self(this);
    const int generation = _generation;

    std::optional<QString> url;
    if (isSignedIn(queued->account)) {
        try {
            const FileDownloadRequest address = queued->request;
            const QString account = queued->account;
            url = co_await ApiService::_getInstance().getDownloadRepositoryContentUrl(address, account);
        } catch (...) {
            ErrorCapture::report(std::current_exception());
        }
    }
    if (!self)
        co_return;

    if (url && runningDownloads.contains(queued) && isSignedIn(queued->account)) {
        const QString path = queued->request.filePath.value_or(QString());
        const QString name = queued->request.fileName.value_or(QString());
        const TransferCallback callback = transferCallbacks.take(path);
        const auto folder = localFolder(path);
        if (folder && PathSafety::isSafeName(name))
            DownloadLayer::httpDownload(*url, *folder, name, callback);
        else
            callSafely(callback, 0, 1);
    }

    if (generation != _generation)
        co_return;
    runningDownloads.removeOne(queued);
    if (!waitingDownloads.isEmpty())
        fireAndForget(runDownload());
}

void TransferQueue::cancelDownload(const QString &attachmentPath)
{
    auto matches = [&](const std::shared_ptr<QueuedDownload> &r) {
        return r->request.filePath.value_or(QString()) == attachmentPath;
    };
    waitingDownloads.removeIf(matches);
    runningDownloads.removeIf(matches);
    transferCallbacks.remove(attachmentPath);
}

QCoro::Task<bool> TransferQueue::downloadFileDirectly(QString url, QString folder, QString name)
{
    co_return co_await HttpService::download(url, folder, name);
}

// ---------------------------------------------------------------------------
// Cover downloads

void TransferQueue::downloadCover(BookPtr book, const FileDownloadRequest &request, QString account)
{
    if (!isSignedIn(account))
        return;
    waitingCoverDownloads.append(
        std::make_shared<CoverDownloadRequest>(CoverDownloadRequest{std::move(book), request, std::move(account)}));
    if (runningCoverDownloads.size() < maxRunningCoverDownloads)
        fireAndForget(runCoverDownload());
}

QCoro::Task<> TransferQueue::runCoverDownload()
{
    const auto next = takeNextToRun(waitingCoverDownloads, runningCoverDownloads);
    if (!next)
        co_return;
    const auto cover = *next;
    QPointer<TransferQueue> self(this);
    const QString bookId = cover->book ? cover->book->id.value_or(QString()) : QString();

    try {
        // Cover downloads outlive a clearing of the queues, but not a change
        // of account: one queued for another account is left for that
        // account's next synchronisation, which finds the cover missing.
        const QString account = cover->account;
        std::optional<QString> url;
        if (isSignedIn(account)) {
            const FileDownloadRequest address = cover->request;
            url = co_await ApiService::_getInstance().getDownloadRepositoryContentUrl(address, account);
        }
        // Into the files of the copy it was asked for (its account's own),
        // and only while that account is signed in, when the download
        // begins and when the picture is written.
        const auto folder = BookCopyFiles::folderOf(bookId, account);
        if (url && folder && holdsBookFolder(bookId, account, *folder)) {
            const QString target = *folder;
            const std::function<bool()> stillItsCopy = [bookId, account, target] {
                return holdsBookFolder(bookId, account, target);
            };
            const bool saved = co_await HttpService::download(*url, target, coverFileName, stillItsCopy);
            if (saved && self)
                emit coverDownloaded(bookId);
        }
    } catch (const std::exception &error) {
        Log::debug(QStringLiteral("封面下载失败: ") + bookId + QStringLiteral(" - ") + QString::fromUtf8(error.what()));
    } catch (...) {
        Log::debug(QStringLiteral("封面下载失败: ") + bookId + QStringLiteral(" - unknown error"));
    }
    if (!self)
        co_return;

    runningCoverDownloads.removeOne(cover);
    if (!waitingCoverDownloads.isEmpty())
        fireAndForget(runCoverDownload());
}

// ---------------------------------------------------------------------------
// Uploads

void TransferQueue::uploadFile(FilePtr file, QString account, TransferCallback onDone)
{
    if (!file || !isSignedIn(account))
        return;
    const QString path = file->attachmentPath.value_or(QString());
    // Two runs of the synchronisation (or a save and a run) may both find
    // the same file not uploaded yet while its upload is on its way: the
    // content is sent once.
    // Looked up by path, not by walking the queues: a section of thousands
    // of files queues thousands of uploads in one go, and the merge that
    // follows asks for all of them again. The disk is asked only about a
    // file that is not on its way yet.
    if (_queuedUploadPaths.value(path) > 0) {
        joinedUploads[path].append({file, std::move(onDone)});
        return;
    }
    const auto content = contentPath(*file);
    if (!content || !QFileInfo(*content).isFile())
        return;
    waitingUploads.append(std::make_shared<QueuedUpload>(QueuedUpload{file, std::move(account)}));
    ++_queuedUploadPaths[path];
    Log::writeLogLine(path + QStringLiteral(" Added to WaitingQueue"));
    keepCallback(path, std::move(onDone));
    if (runningUploads.size() < maxRunningUploads)
        fireAndForget(runUpload());
}

QCoro::Task<> TransferQueue::runUpload()
{
    const auto next = takeNextToRun(waitingUploads, runningUploads);
    if (!next)
        co_return;
    const auto queued = *next;
    const FilePtr file = queued->file;
    QPointer<TransferQueue> self(this);
    const int generation = _generation;
    const QString path = file->attachmentPath.value_or(QString());
    const QString name = file->originalFileName.value_or(QString());
    Log::writeLogLine(path + QStringLiteral(" Added to RunningQueue"));

    FileUploadRequest request;
    request.filePath = path;
    request.fileName = name;
    request.mimeType = FileUtil::getMineType(name);

    UrlReply reply;
    if (isSignedIn(queued->account)) {
        try {
            const QString account = queued->account;
            const UrlReply granted = co_await ApiService::_getInstance().getUploadRepositoryContentUrl(request, account);
            reply = granted;
        } catch (...) {
            ErrorCapture::report(std::current_exception());
        }
    }
    if (!self)
        co_return;
    // False when the lists were emptied meanwhile (another user signed in):
    // this upload then touches nothing of theirs.
    const bool current = generation == _generation && runningUploads.contains(queued);
    // Another account signed in: the content is not sent. Its own account's
    // next synchronisation finds it not uploaded and queues it again.
    const bool mayGo = isSignedIn(queued->account);

    if (reply.granted && mayGo) {
        TransferCallback callback;
        if (current) {
            callback = transferCallbacks.take(path);
            uploadRetries.remove(path);
        }
        std::optional<QString> verified;
        const auto content = contentPath(*file);
        if (content && reply.url) {
            const std::optional<QString> md5 = co_await HttpService::uploadVerified(*reply.url, *content);
            verified = md5;
        }
        const bool ok = verified.has_value();
        if (ok) {
            try {
                co_await markUploaded(file);
                // The server's ETag vouched for this digest: the record can
                // now tell a later check which side holds the true content.
                if (!file->md5) {
                    file->md5 = *verified;
                    if (file->id)
                        co_await SQLIteService::getInstance().setFileMd5(*file->id, *verified);
                }
            } catch (...) {
                // The content is on the server all the same; the next merge
                // sees the flag unset and uploads it again.
                ErrorCapture::report(std::current_exception());
            }
        }
        callSafely(callback, ok ? 1 : 0, 1);
        if (current && self) {
            for (auto &[joined, joinedCallback] : self->joinedUploads.take(path)) {
                if (ok) {
                    joined->isUploaded = true;
                    if (!joined->md5)
                        joined->md5 = file->md5;
                }
                callSafely(joinedCallback, ok ? 1 : 0, 1);
            }
        }
        Log::writeLogLine(path + QStringLiteral(" Uploaded  ") + (ok ? QStringLiteral("Success") : QStringLiteral("Failed"))
                + QStringLiteral("  "));
        if (self)
            emit uploadFinished(path, ok);
    } else if (current && !mayGo) {
        // Dropped, as a clearing would have dropped it.
        uploadRetries.remove(path);
        transferCallbacks.remove(path);
        joinedUploads.remove(path);
    } else if (current) {
        const int count = uploadRetries.value(path, 0);
        if (count >= maxUploadRetries) {
            uploadRetries.remove(path);
            transferCallbacks.remove(path);
            joinedUploads.remove(path);
        } else {
            waitingUploads.append(queued);
            ++_queuedUploadPaths[path];
            uploadRetries.insert(path, count + 1);
        }
    }
    if (!self || generation != _generation || !runningUploads.contains(queued))
        co_return;

    runningUploads.removeOne(queued);
    if (--_queuedUploadPaths[path] <= 0)
        _queuedUploadPaths.remove(path);
    if (!waitingUploads.isEmpty())
        fireAndForget(runUpload());
}

QCoro::Task<bool> TransferQueue::uploadCover(BookPtr book, FileUploadRequest request, QString account,
                                             std::function<void()> leftUnsent)
{
    if (!book)
        co_return false;
    // Told once, when the cover is left for its account's next run.
    const auto leave = [&leftUnsent] {
        if (leftUnsent)
            leftUnsent();
    };
    const QString bookId = book->id.value_or(QString());
    const auto bookFolder = BookCopyFiles::folderOf(bookId, account);
    if (!bookFolder)
        co_return false;
    if (!holdsBookFolder(bookId, account, *bookFolder)) {
        leave();
        co_return false;
    }
    QPointer<TransferQueue> self(this);
    // A cover is named by its book and its update time: the same cover is
    // sent once, however many runs and saves ask for it meanwhile.
    const QString version = bookId + QLatin1Char('\n') + book->coverUpdateTime.value_or(QString());
    if (sentCovers.contains(version))
        co_return true;
    if (coversOnTheirWay.contains(version))
        co_return false;
    coversOnTheirWay.insert(version);
    struct OnTheirWay {
        QPointer<TransferQueue> queue;
        QString version;
        ~OnTheirWay()
        {
            if (queue)
                queue->coversOnTheirWay.remove(version);
        }
    } onTheirWay{self, version};
    UrlReply reply;
    try {
        const UrlReply granted = co_await ApiService::_getInstance().getUploadRepositoryContentUrl(request, account);
        reply = granted;
    } catch (...) {
        ErrorCapture::report(std::current_exception());
    }
    if (!self)
        co_return false;
    // The picture sent is the one in the account's own copy, read only while
    // that account is signed in (the file is opened before anything else is
    // awaited).
    if (!holdsBookFolder(bookId, account, *bookFolder)) {
        leave();
        co_return false;
    }

    if (reply.granted) {
        uploadRetries.remove(bookId);
        if (!reply.url)
            co_return false;
        const bool ok = co_await HttpService::upload(*reply.url, *bookFolder + QLatin1Char('/') + coverFileName);
        if (ok && self)
            sentCovers.insert(version);
        if (ok) {
            fireAndForget(ApiService::_getInstance().updateBookCoverCache(
                bookId, request.filePath.value_or(QString()), request.fileName.value_or(QString()), account));
        }
        co_return ok;
    }

    const int count = uploadRetries.value(bookId, 0);
    if (count >= maxUploadRetries) {
        uploadRetries.remove(bookId);
        co_return false;
    }
    uploadRetries.insert(bookId, count + 1);
    scheduleRetry(coverRetryUnit * (count + 1), [self, book, request, account, leftUnsent] {
        if (self)
            fireAndForget(self->uploadCover(book, request, account, leftUnsent));
    });
    co_return false;
}

// ---------------------------------------------------------------------------
// Write-back

QCoro::Task<> TransferQueue::markUploaded(FilePtr file)
{
    if (!file)
        co_return;
    file->isUploaded = true;
    if (!file->id)
        co_return;
    co_await SQLIteService::getInstance().setFileUploaded(*file->id);
}

QCoro::Task<std::optional<QString>> TransferQueue::storeDownloadedMd5(FilePtr file)
{
    if (!file || file->md5)
        co_return std::nullopt;
    const auto content = contentPath(*file);
    if (!content || !QFileInfo(*content).isFile())
        co_return std::nullopt;
    const QString md5 = co_await CommonUtil::getFileMD5(*content);
    file->md5 = md5;
    if (file->id)
        co_await SQLIteService::getInstance().setFileMd5(*file->id, md5);
    co_return md5;
}

// ---------------------------------------------------------------------------

void TransferQueue::clearApiQueues()
{
    ++_generation;
    runningDownloads.clear();
    waitingDownloads.clear();
    transferCallbacks.clear();
    runningUploads.clear();
    waitingUploads.clear();
    _queuedUploadPaths.clear();
    joinedUploads.clear();
    sentCovers.clear();
    uploadRetries.clear();
}
