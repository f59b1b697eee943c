#pragma once

#include "books/file.h"

#include <QWidget>

#include <functional>

class MissingFileDownload;
class QLabel;
class QProgressBar;
class QPushButton;

// What the file viewer shows while the file it was opened on is fetched: a
// progress bar (moving without a value while the size is unknown), and
// after a failure a message with Retry. Closing it cancels the download.
class FileDownloadProgress : public QWidget {
    Q_OBJECT
public:
    FileDownloadProgress(FilePtr file, std::function<void()> onComplete, QWidget *parent = nullptr);

    MissingFileDownload *download() const { return _download; }
    QProgressBar *bar() const { return _bar; }
    QPushButton *retryButton() const { return _retry; }

private:
    void redraw();

    MissingFileDownload *_download;
    std::function<void()> _onComplete;
    QProgressBar *_bar;
    QLabel *_error;
    QPushButton *_retry;
};
