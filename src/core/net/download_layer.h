#pragma once

#include "net/transfer_callback.h"
#include "base/live_instance.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

class CancelToken;
class QNetworkAccessManager;

// The download layer of the HTTP layer: a queue of pre-signed URLs of which
// at most `maxRunningDownloads` are fetched at once, each streamed into its
// target name followed by ".download" and moved to the target only once the
// whole body has arrived. A target therefore never holds a partial or failed
// body, and a failed download is reported as a failure, never as done.
//
// Pre-signed URLs differ from request to request, so the layer also guards
// target paths: two queued downloads of one target never write it at once.
//
// All state lives on the user-interface event loop and is touched only
// between waits. The program's core (CoreServices) owns the layer; the
// static functions below act on the live one. When it goes, a download
// still running ends alone: it saves or drops its file and touches no list.
class DownloadLayer : public QObject, public LiveInstance<DownloadLayer> {
    Q_OBJECT
public:
    static constexpr int maxRunningDownloads = 10;
    static const QString temporarySuffix; // ".download"

    DownloadLayer();
    ~DownloadLayer() override;

    // ---- the queue, keyed by URL text ----
    QStringList waitingDownloadQueue;
    QStringList runningDownloadQueue;
    // URL -> the final path of its download.
    QHash<QString, QString> filePathMap;
    // URL -> the callback of its download.
    QHash<QString, TransferCallback> callbackMap;

    // Queues a download of `url` into folder + fileName (one "/" between
    // them). Ignored, the callback never called, when the target exists or
    // the URL, or another URL for the same target, is already waiting or
    // running. A file name that is not a plain name fails at once with
    // (0, 1).
    static void httpDownload(const QString &url, const QString &folder, const QString &fileName,
                             TransferCallback callback = {});

    // One step of the queue: takes the first waiting URL, downloads it,
    // reports (1, 1) when the target was saved and (0, 1) when not, and
    // starts the next.
    QCoro::Task<> runDownload();

    // Streamed GET of `url` into `savePath` with progress and cancellation.
    // No program headers are sent. On failure (connection, a status outside
    // 2xx, a short body, a write error) or cancellation the partial file is
    // removed and false returned; nothing is thrown. True when the whole
    // body was saved. Also used by the file viewer.
    static QCoro::Task<bool> downloadFile(QString url, QString savePath, QPointer<CancelToken> cancelToken = {},
                                          ProgressCallback onReceiveProgress = {});

    // Empties the waiting and running lists, both maps and the single-shot
    // downloads' URL list (HttpService::downloadingUrls()), in that order,
    // when the signed-in user changes. Downloads already running go on;
    // their targets stay guarded until they end.
    static void clearHttpDownloadQueues();

    // The live core's layer, which carries the signals.
    static DownloadLayer *instance();
    // The client of the streamed downloads: the program's proxy and
    // certificate rules apply.
    static QNetworkAccessManager *client();

signals:
    // Progress of a queued download, by target path.
    void downloadProgress(const QString &targetPath, qint64 received, qint64 total);
    // A queued download ended; the target exists afterwards exactly when
    // `ok`.
    void downloadFinished(const QString &targetPath, bool ok);
    // A target path is free again (wakes downloads waiting for it).
    void pathReleased(const QString &targetPath);

private:
    // Target paths being written now. Not part of the queues: emptying them
    // must not let a second writer in while the first still writes.
    QSet<QString> writingPaths;
    // Counts the clearings: a download running when the lists were emptied
    // finishes alone and starts no other.
    int generation = 0;
    QNetworkAccessManager *_client = nullptr;
    // False when the layer went while waiting.
    static QCoro::Task<bool> claimPath(QPointer<DownloadLayer> layer, QString targetPath);
    void releasePath(const QString &targetPath);
    bool isTargetQueued(const QString &targetPath) const;
};
