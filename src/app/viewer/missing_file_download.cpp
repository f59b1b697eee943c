#include "app/viewer/missing_file_download.h"

#include "app/viewer/viewer_paths.h"
#include "net/records/file_download_request.h"
#include "books/book_folder_tree.h"
#include "library/file_addresses.h"
#include "net/cancel_token.h"
#include "net/download_layer.h"
#include "base/async.h"

#include <QFile>
#include <QFileInfo>

const QString MissingFileDownload::partialSuffix = QStringLiteral(".download");

namespace {

bool isOffice(const File &file)
{
    const QString type = file.attachmentType.value_or(QString());
    return type == QLatin1String("Word") || type == QLatin1String("PPT") || type == QLatin1String("Excel");
}

} // namespace

MissingFileDownload::MissingFileDownload(FilePtr file, QObject *parent) : QObject(parent), _file(std::move(file)) {}

MissingFileDownload::~MissingFileDownload()
{
    // Cancelling reports progress at once; whoever listens may be going
    // too (the progress view that owns this download is half gone when its
    // children go), so nothing is told from here on.
    disconnect(this, &MissingFileDownload::changed, nullptr, nullptr);
    disconnect(this, &MissingFileDownload::completed, nullptr, nullptr);
    if (_token) {
        _token->cancel(CancelToken::viewerCloseReason);
        // The token outlives this object until its download has ended.
        _token->deleteLater();
    }
}

std::optional<QString> MissingFileDownload::shownTarget() const
{
    if (!_file || !_file->originalFileName)
        return std::nullopt;
    const QString name = isOffice(*_file) ? BookFolderTree::pdfRenditionName(*_file->originalFileName)
                                          : *_file->originalFileName;
    return ViewerPaths::cachePath(*_file, name);
}

void MissingFileDownload::setPhase(Phase phase)
{
    _phase = phase;
    emit changed();
}

void MissingFileDownload::start()
{
    if (_phase == Phase::Downloading || _phase == Phase::Done)
        return;
    if (_token) {
        _token->cancel(CancelToken::viewerCloseReason);
        _token->deleteLater();
    }
    _token = new CancelToken;
    _progress.reset();
    _received = 0;
    setPhase(Phase::Waiting);
    fireAndForget(run());
}

QCoro::Task<> MissingFileDownload::run()
{
    QPointer<MissingFileDownload> self(this);
    const FilePtr file = _file;
    const QPointer<CancelToken> token = _token;
    const int run = ++_run;
    if (!file || !file->originalFileName) {
        setPhase(Phase::Failed);
        co_return;
    }
    bool ok = true;
    if (isOffice(*file)) {
        // The document and its rendition are asked for side by side; the
        // bar follows the rendition.
        // The rendition is a convenience: a document the server has no
        // rendition of is shown through the online preview, so only the
        // document itself must arrive.
        QCoro::Task<bool> document = fetch(*file->originalFileName, token, false);
        const QString renditionName = BookFolderTree::pdfRenditionName(*file->originalFileName);
        const bool rendition = co_await fetch(renditionName, token, true);
        Q_UNUSED(rendition);
        ok = co_await std::move(document);
    } else {
        ok = co_await fetch(*file->originalFileName, token, true);
    }
    if (!self || run != _run || (token && token->isCancelled()))
        co_return;
    setPhase(ok ? Phase::Done : Phase::Failed);
    if (ok)
        emit completed();
}

QCoro::Task<bool> MissingFileDownload::fetch(QString name, QPointer<CancelToken> token, bool withProgress)
{
    QPointer<MissingFileDownload> self(this);
    const FilePtr file = _file;
    const std::optional<QString> target = ViewerPaths::cachePath(*file, name);
    if (!target)
        co_return false;
    if (QFileInfo::exists(*target))
        co_return true;
    // No address (no connection, a refusal): the view reports it with Retry.
    const std::optional<QString> url = co_await FileAddresses::downloadUrl(FileDownloadRequest(file->attachmentPath, name));
    if (!self || !url || (token && token->isCancelled()))
        co_return false;
    if (withProgress) {
        _progress = 0.0;
        setPhase(Phase::Downloading);
    }
    ProgressCallback onProgress;
    if (withProgress)
        onProgress = [self](qint64 received, qint64 total) {
            if (!self)
                return;
            self->_received = received;
            // Without a size there is no fraction to show: the bar moves
            // without a value until the layer reports the end.
            self->_progress = total > 0 ? std::optional<double>(double(received) / double(total)) : std::nullopt;
            emit self->changed();
        };
    const QString partial = *target + partialSuffix;
    const bool saved = co_await DownloadLayer::downloadFile(*url, partial, token, onProgress);
    if (!saved)
        co_return false;
    QFile::remove(*target);
    if (!QFile::rename(partial, *target)) {
        QFile::remove(partial);
        co_return false;
    }
    co_return true;
}
