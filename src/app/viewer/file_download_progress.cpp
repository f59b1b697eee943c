/*
 * Shows the state of a MissingFileDownload as a bar, or as a message with Retry once it has
 * failed. The download's changed signal leads to redraw, which reads phase and progress afresh,
 * and its completion calls the owner's callback. The download is a child of this widget and is
 * destroyed with it.
 */
#include "app/viewer/file_download_progress.h"

#include "app/viewer/missing_file_download.h"
#include "l10n/app_localizations.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

FileDownloadProgress::FileDownloadProgress(FilePtr file, std::function<void()> onComplete, QWidget *parent)
    : QWidget(parent), _download(new MissingFileDownload(std::move(file), this)), _onComplete(std::move(onComplete))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(48, 0, 48, 0);
    column->addStretch();
    _bar = new QProgressBar(this);
    _bar->setObjectName(QStringLiteral("downloadProgress"));
    _bar->setTextVisible(false);
    _bar->setFixedHeight(6);
    column->addWidget(_bar);
    _error = new QLabel(tr("The file could not be downloaded."), this);
    _error->setObjectName(QStringLiteral("downloadError"));
    _error->setAlignment(Qt::AlignCenter);
    _error->setWordWrap(true);
    column->addWidget(_error);
    _retry = new QPushButton(tr("Retry"), this);
    _retry->setObjectName(QStringLiteral("downloadRetry"));
    column->addWidget(_retry, 0, Qt::AlignCenter);
    column->addStretch();

    // Retry starts the same download object again, so the connections below serve later attempts
    // too.
    connect(_retry, &QPushButton::clicked, _download, &MissingFileDownload::start);
    connect(_download, &MissingFileDownload::changed, this, &FileDownloadProgress::redraw);
    connect(_download, &MissingFileDownload::completed, this, [this] {
        if (_onComplete)
            _onComplete();
    });
    redraw();
    // Started last, so a signal sent from within start() already finds its receivers.
    _download->start();
}

void FileDownloadProgress::redraw()
{
    // Every phase but Failed shows the bar; message and button appear and vanish together.
    const bool failed = _download->phase() == MissingFileDownload::Phase::Failed;
    _bar->setVisible(!failed);
    _error->setVisible(failed);
    _retry->setVisible(failed);
    if (const auto progress = _download->progress()) {
        // The progress is taken as a fraction: 0.25 sets the bar to 250 of 1000.
        _bar->setRange(0, 1000);
        _bar->setValue(int(*progress * 1000));
    } else {
        _bar->setRange(0, 0); // busy: no size to measure against
    }
}
