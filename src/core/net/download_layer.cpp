#include "net/download_layer.h"

#include "base/completion.h"

#include "net/cancel_token.h"
#include "net/http_certificate_overrides.h"
#include "net/http_service.h"
#include "net/reply_watchdog.h"
#include "net/transfer_support.h"
#include "base/async.h"
#include "base/error_capture.h"
#include "base/log.h"
#include "base/path_safety.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>

#include <QCoroNetworkReply>
#include <QCoroSignal>

#include <cstdio>
#include <memory>

const QString DownloadLayer::temporarySuffix = QStringLiteral(".download");

namespace {

using TransferSupport::callSafely;
using TransferSupport::joinPath;
using TransferSupport::takeNextToRun;

QNetworkAccessManager *sharedClient = nullptr;

bool fileExists(const QString &path) { return QFileInfo(path).isFile(); }

// A reply finishes inside its own signal, and the coroutine waiting for it
// resumes right there: it must not be deleted before that signal returns.
struct DeleteLater {
    void operator()(QObject *object) const
    {
        object->disconnect();
        object->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, DeleteLater>;

int statusOf(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// The first value of a reply header, however often the header was sent.
QByteArray firstHeaderValue(const QNetworkReply *reply, const QByteArray &name)
{
    for (const auto &pair : reply->rawHeaderPairs()) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second.split(',').first().trimmed();
    }
    return {};
}

// Moves a complete temporary file to its target. A target that appeared
// meanwhile is kept (an existing copy is never replaced) and the temporary
// file dropped.
bool moveIntoPlace(const QString &temporary, const QString &target)
{
    if (fileExists(target)) {
        QFile::remove(temporary);
        return true;
    }
    if (QFile::rename(temporary, target))
        return true;
    QFile::remove(temporary);
    return false;
}

} // namespace

DownloadLayer::DownloadLayer() = default;
DownloadLayer::~DownloadLayer() = default;

DownloadLayer *DownloadLayer::instance()
{
    DownloadLayer *layer = requireLive("DownloadLayer");
    return layer;
}

QNetworkAccessManager *DownloadLayer::client()
{
    if (!sharedClient)
        sharedClient = HttpCertificateOverrides::createHttpClient(QCoreApplication::instance());
    return sharedClient;
}

// ---------------------------------------------------------------------------
// Guarding target paths

QCoro::Task<bool> DownloadLayer::claimPath(QPointer<DownloadLayer> layer, QString targetPath)
{
    // One wake-up per wait: several paths released in one turn of the event
    // loop must not resume this frame more than once. The layer going wakes
    // it too.
    while (layer && layer->writingPaths.contains(targetPath)) {
        Completion<bool> released;
        const QMetaObject::Connection connection = QObject::connect(
            layer, &DownloadLayer::pathReleased, layer, [released](const QString &) { released.complete(true); });
        const QMetaObject::Connection gone =
            QObject::connect(layer, &QObject::destroyed, [released] { released.complete(false); });
        co_await released;
        QObject::disconnect(connection);
        QObject::disconnect(gone);
    }
    if (!layer)
        co_return false;
    layer->writingPaths.insert(targetPath);
    co_return true;
}

void DownloadLayer::releasePath(const QString &targetPath)
{
    if (writingPaths.remove(targetPath))
        emit pathReleased(targetPath);
}

bool DownloadLayer::isTargetQueued(const QString &targetPath) const
{
    if (writingPaths.contains(targetPath))
        return true;
    for (const QString &url : std::as_const(waitingDownloadQueue)) {
        if (filePathMap.value(url) == targetPath)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The download layer

void DownloadLayer::httpDownload(const QString &url, const QString &folder, const QString &fileName,
                                TransferCallback callback)
{
    if (!PathSafety::isSafeName(fileName)) {
        callSafely(callback, 0, 1);
        return;
    }
    DownloadLayer *layer = instance();
    const QString target = joinPath(folder, fileName);
    if (fileExists(target) || layer->runningDownloadQueue.contains(url) || layer->waitingDownloadQueue.contains(url))
        return;
    // Pre-signed URLs differ from request to request: a second URL for the
    // same file must not write the same target at the same time.
    if (layer->isTargetQueued(target))
        return;
    layer->waitingDownloadQueue.append(url);
    if (!layer->callbackMap.contains(url))
        layer->callbackMap.insert(url, std::move(callback));
    if (!layer->filePathMap.contains(url))
        layer->filePathMap.insert(url, target);
    if (layer->runningDownloadQueue.size() < maxRunningDownloads)
        fireAndForget(layer->runDownload());
}

QCoro::Task<> DownloadLayer::runDownload()
{
    const std::optional<QString> next = takeNextToRun(waitingDownloadQueue, runningDownloadQueue);
    if (!next)
        co_return;
    // Across the waits the layer is reached only through this guard: it goes
    // with its core, and the download then ends alone.
    const QPointer<DownloadLayer> self(this);
    const QString url = *next;
    const int started = generation;
    const QString target = filePathMap.take(url);
    const TransferCallback callback = callbackMap.take(url);

    bool ok = false;
    if (!target.isEmpty()) {
        const bool claimed = co_await claimPath(self, target);
        if (!claimed)
            co_return;
        if (fileExists(target)) {
            ok = true;
        } else {
            const QString temporary = target + temporarySuffix;
            ProgressCallback progress = [self, target](qint64 received, qint64 total) {
                if (self)
                    emit self->downloadProgress(target, received, total);
            };
            QPointer<CancelToken> noToken;
            const bool complete = co_await downloadFile(url, temporary, noToken, std::move(progress));
            ok = complete && fileExists(temporary) && moveIntoPlace(temporary, target);
            if (!ok)
                QFile::remove(temporary);
        }
        if (!self)
            co_return;
        releasePath(target);
    }

    callSafely(callback, ok ? 1 : 0, 1);
    if (!self)
        co_return;
    emit downloadFinished(target, ok);
    if (started != generation)
        co_return;
    runningDownloadQueue.removeOne(url);
    if (!waitingDownloadQueue.isEmpty())
        fireAndForget(runDownload());
}

// ---------------------------------------------------------------------------
// Streamed download

QCoro::Task<bool> DownloadLayer::downloadFile(QString url, QString savePath, QPointer<CancelToken> cancelToken,
                                             ProgressCallback onReceiveProgress)
{
    if (cancelToken && cancelToken->isCancelled())
        co_return false;

    QDir().mkpath(QFileInfo(savePath).absolutePath());
    QFile file(savePath);
    bool opened = false;
    bool writeFailed = false;
    bool statusRefused = false;
    qint64 written = 0;

    QNetworkRequest request{QUrl(url)};
    ReplyPtr reply(client()->get(request));
    QNetworkReply *raw = reply.get();
    // A storage host that falls silent fails the transfer (and its partial
    // file goes), so the next request for the file can try again.
    const std::shared_ptr<bool> silent = ReplyWatchdog::watch(raw, HttpService::receiveTimeout());

    auto drain = [&] {
        if (writeFailed)
            return;
        if (statusRefused) {
            raw->readAll();
            return;
        }
        const int status = statusOf(raw);
        if (status < 200 || status > 299) {
            // An error page is never the file: its bytes are dropped.
            statusRefused = true;
            raw->readAll();
            return;
        }
        if (!opened) {
            opened = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            if (!opened) {
                writeFailed = true;
                raw->abort();
                return;
            }
        }
        const QByteArray chunk = raw->readAll();
        if (file.write(chunk) != chunk.size()) {
            writeFailed = true;
            raw->abort();
            return;
        }
        written += chunk.size();
    };
    QObject::connect(raw, &QNetworkReply::readyRead, raw, drain);
    if (onReceiveProgress) {
        QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [onReceiveProgress](qint64 received, qint64 total) {
            try {
                onReceiveProgress(received, total);
            } catch (...) {
                ErrorCapture::report(std::current_exception());
            }
        });
    }
    if (cancelToken)
        QObject::connect(cancelToken.data(), &CancelToken::cancelled, raw, [raw] { raw->abort(); });

    co_await raw;
    if (raw->error() == QNetworkReply::NoError && raw->bytesAvailable() > 0)
        drain();

    const int status = statusOf(raw);
    if (*silent)
        Log::debug(QStringLiteral("download failed: ") + ReplyWatchdog::message(HttpService::receiveTimeout()));
    bool ok = !*silent && raw->error() == QNetworkReply::NoError && status >= 200 && status <= 299 && !writeFailed
        && !statusRefused && !(cancelToken && cancelToken->isCancelled());
    // A body cut short without a transport error still is not the file.
    const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
    if (ok && length.isValid() && firstHeaderValue(raw, "content-encoding").isEmpty() && length.toLongLong() != written)
        ok = false;
    if (ok && !opened)
        ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate); // an empty body is an empty file
    if (ok && !file.flush())
        ok = false;
    file.close();
    if (!ok)
        QFile::remove(savePath);
    co_return ok;
}

// ---------------------------------------------------------------------------

void DownloadLayer::clearHttpDownloadQueues()
{
    DownloadLayer *layer = instance();
    ++layer->generation;
    layer->runningDownloadQueue.clear();
    layer->waitingDownloadQueue.clear();
    layer->callbackMap.clear();
    layer->filePathMap.clear();
    // The single-shot downloads' list belongs to the same layer.
    HttpService::clearDownloadingUrls();
}
