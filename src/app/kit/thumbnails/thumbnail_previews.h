#pragma once

#include "base/records/record_ptr.h"
#include "net/records/file_download_request.h"

#include <QLabel>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>

#include <QCoroTask>

#include <functional>

// A web page as a file preview. Local files are untrusted (they come with
// books from other people): they are shown with scripts off and without
// access to other local files or to the network. The online document preview
// shows a file's download URL inside the preview service and takes no
// pointer input.
class ThumbnailWebPreview : public QWebEngineView {
    Q_OBJECT
public:
    enum class Mode { localFile, onlineDocument };
    ThumbnailWebPreview(const QString &pathOrUrl, Mode mode, QWidget *parent = nullptr);

    // The address loaded for a path or URL in a mode.
    static QUrl addressFor(const QString &pathOrUrl, Mode mode);

    Mode mode() const { return _mode; }

private:
    Mode _mode;
};

// A text file as a preview: its text, read as UTF-8 once when first shown
// (on a worker thread), or the reason it could not be read.
class ThumbnailTextPreview : public QLabel {
    Q_OBJECT
public:
    explicit ThumbnailTextPreview(QString path, QWidget *parent = nullptr);
    bool loaded() const { return _loaded; }

signals:
    void textLoaded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> load();
    QString _path;
    bool _started = false;
    bool _loaded = false;
};

// The previews of file records: one file's preview control, and the collage
// of up to six of them.
class ThumbnailPreviews {
public:
    // Where an online preview gets its file's address ("" for none); empty:
    // the server (FileAddresses::previewUrl).
    using UrlSource = std::function<QCoro::Task<QString>(FileDownloadRequest)>;

    // The preview of the record, or none (nullptr): a thumbnail for PDF,
    // picture, video and Office files with a PDF rendition, the online
    // preview of other Office files, the text of text files, the page of
    // "html" files, the type's icon when the file is not on the machine.
    static QWidget *getFileImage(const FilePtr &file, QWidget *parent = nullptr, UrlSource urlSource = {});
    // The previews of the first six files in two rows, `sizeWidth` pixels
    // apart.
    static QWidget *getFiles(const QList<FilePtr> &files, int sizeWidth = 2, QWidget *parent = nullptr,
                             const UrlSource &urlSource = {});
    // The icon control of an attachment type; none for a type without icon.
    static QWidget *iconFor(const QString &type, QWidget *parent = nullptr);
};
