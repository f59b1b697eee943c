#pragma once

#include "net/records/file_download_request.h"
#include "net/records/file_upload_request.h"
#include "net/transfer_callback.h"
#include "books/book.h"
#include "books/file.h"
#include "base/live_instance.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Every queued transfer carries the account it was queued for (the account
// whose copy of the book it serves), named by the caller when its operation
// began: it is asked for, sent, fetched or written only while that account
// is signed in, never in another account's session nor into another
// account's copy. Dropped once another has signed in; that account's next
// synchronisation queues again what is still missing.

// One queued file download.
struct QueuedDownload {
    FileDownloadRequest request;
    QString account;
};

// One queued cover download: the book whose cover is fetched and the address
// of its cover (`filePath` the book id, `fileName` "Cover.png").
struct CoverDownloadRequest {
    BookPtr book;
    FileDownloadRequest request;
    QString account;
};

// One queued upload of a file item's content.
struct QueuedUpload {
    FilePtr file;
    QString account;
};

// The work lists through which the API client moves file content: file
// downloads (at most 5 pre-signed URL requests at once; the transfers
// themselves go through the download layer, DownloadLayer), cover
// downloads (at most 3 at once) and uploads (at most 10 at once), with the
// per-path progress callbacks and the retry counts of failed URL requests.
//
// Each runner is a chain: a run takes one element, and its end starts the
// next while elements wait; a new element starts a chain only while its list
// is below its limit. Everything runs on the user-interface event loop and
// the lists are touched only between waits.
//
// Nothing is shown to the user: downloads report through their callbacks,
// uploads through `onDone` and the daily log, covers through the debug
// console and the `coverDownloaded` signal.
//
// The program's core (CoreServices) owns the queue. When it goes, the
// chains still running stop at their next step (each holds the queue only
// through a guard) and nothing they queued runs.
class TransferQueue : public QObject, public LiveInstance<TransferQueue> {
    Q_OBJECT
public:
    static constexpr int maxRunningDownloads = 5;
    static constexpr int maxRunningCoverDownloads = 3;
    static constexpr int maxRunningUploads = 10;
    // A failed URL request is retried this many times, then dropped.
    static constexpr int maxUploadRetries = 10;

    explicit TransferQueue(QObject *parent = nullptr);

    // The live core's queue.
    static TransferQueue *_getInstance();

    // Elements are held by pointer: a request is recognised by identity (a
    // cancelled request and a new one for the same path are different).
    QList<std::shared_ptr<QueuedDownload>> waitingDownloads;
    QList<std::shared_ptr<QueuedDownload>> runningDownloads;
    QList<std::shared_ptr<CoverDownloadRequest>> waitingCoverDownloads;
    QList<std::shared_ptr<CoverDownloadRequest>> runningCoverDownloads;
    QList<std::shared_ptr<QueuedUpload>> waitingUploads;
    QList<std::shared_ptr<QueuedUpload>> runningUploads;
    // Entries of each attachment path in the two upload queues.
    QHash<QString, int> _queuedUploadPaths;
    // Attachment path -> callback; the first registration for a path stays
    // until the transfer that takes it.
    QHash<QString, TransferCallback> transferCallbacks;
    // Failed URL requests so far: by attachment path for files, by book id
    // for covers.
    QHash<QString, int> uploadRetries;
    // Requests for a path whose upload already waits or runs, by attachment
    // path: they share its outcome instead of sending the content again.
    QHash<QString, QList<std::pair<FilePtr, TransferCallback>>> joinedUploads;
    // Covers by book id and update time: on their way, and sent by this
    // session (forgotten when the user changes).
    QSet<QString> coversOnTheirWay;
    QSet<QString> sentCovers;

    // The unit of the cover-upload retry delay ((count + 1) x unit); 10 s.
    std::chrono::milliseconds coverRetryUnit{10000};
    // Schedules a cover-upload retry; a single-shot timer unless replaced.
    std::function<void(std::chrono::milliseconds, std::function<void()>)> scheduleRetry;

    // `account` below: the account whose copy the transfer serves. A
    // transfer for an account that is not signed in is not queued.
    //
    // Queues a file download; `callback` hears (1, 1) after a saved file and
    // (0, 1) after a failed download.
    void downloadFile(const FileDownloadRequest &request, QString account, TransferCallback callback = {});
    // Queues a cover download. The cover is written into the account's copy
    // only while that copy is the live one and its account signed in;
    // otherwise it is dropped, and the account's next synchronisation finds
    // it missing and fetches it again.
    void downloadCover(BookPtr book, const FileDownloadRequest &request, QString account);
    // Queues the upload of a file item's content. Does nothing when the
    // content file is missing. A path already waiting or running is not
    // queued again: the request joins that upload, and its record and
    // callback hear the same outcome.
    void uploadFile(FilePtr file, QString account, TransferCallback onDone = {});
    // Uploads the cover of `account`'s copy of the book now; a failed URL
    // request is retried after (count + 1) x 10 seconds, 10 times at most.
    // When another account is signed in by the time it (or a retry) would
    // go, or the account's copy is not the live one, it is not sent and
    // `leftUnsent` is told, so that its own account sends it later.
    QCoro::Task<bool> uploadCover(BookPtr book, FileUploadRequest request, QString account,
                                  std::function<void()> leftUnsent = {});
    // Withdraws the queued downloads of one attachment path. A download
    // already handed to the download layer goes on.
    void cancelDownload(const QString &attachmentPath);
    // A single-shot download into folder + "/" + name.
    QCoro::Task<bool> downloadFileDirectly(QString url, QString folder, QString name);

    // The queue runners (each one step of its chain).
    QCoro::Task<> runDownload();
    QCoro::Task<> runCoverDownload();
    QCoro::Task<> runUpload();

    // ---- what a finished transfer writes back ----
    // Only the columns a transfer owns are written, never the whole row of
    // the record queued earlier: the item may have been renamed, moved or
    // edited while its content was on the way.
    //
    // A verified upload: isUploaded is set in the record and in its File
    // row (the upload queue does this itself before calling onDone).
    static QCoro::Task<> markUploaded(FilePtr file);
    // A downloaded file whose record has no digest yet: computes it, sets it
    // in the record and writes the md5 column of its File row. None when the
    // record already had one or the file is not there.
    static QCoro::Task<std::optional<QString>> storeDownloadedMd5(FilePtr file);

    // Empties the file-download lists, the callbacks, the upload lists and
    // the retry counts (when the signed-in user changes). Cover downloads
    // are left alone: those already queued still run.
    void clearApiQueues();

signals:
    // A cover was saved into the book's folder: the book list redraws its
    // tile.
    void coverDownloaded(const QString &bookId);
    // A queued upload ended, by attachment path.
    void uploadFinished(const QString &attachmentPath, bool ok);

private:
    // Keeps `callback` as the listener for `path` unless one is kept already.
    void keepCallback(const QString &path, TransferCallback callback);

    // Counts the clearings: a chain that was running when its lists were
    // emptied finishes its own element but neither re-queues it nor starts
    // another, so no work of the previous user goes on under the next.
    int _generation = 0;
};
