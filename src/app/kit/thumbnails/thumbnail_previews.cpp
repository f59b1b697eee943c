/*
 * Builds the control that stands for a file record, and lays out up to six of them as a collage.
 * getFiles calls getFileImage for the records it shows; that one looks for the file on disk first,
 * then picks by attachment type between a thumbnail, an icon, a text label, a local page and an
 * online document. The text label reads its file when first shown, and the online document waits
 * for its URL behind an icon. Either widget may be deleted during its wait, so both check a
 * QPointer before touching themselves again. Web views are made only after
 * WebEngineStart::canStart() agrees.
 */
#include "app/kit/thumbnails/thumbnail_previews.h"

#include "app/kit/thumbnails/document_preview_service.h"
#include "app/kit/thumbnails/thumbnail_widget.h"
#include "books/book_folder_tree.h"
#include "l10n/app_localizations.h"
#include "library/file_addresses.h"
#include "books/file.h"
#include "media/file_preview_data.h"
#include "net/records/file_download_request.h"
#include "base/async.h"
#include "base/path_safety.h"
#include "base/workers/worker_task.h"

#include "platform/web_engine_start.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>

#include <QCoroFuture>

// ---------------------------------------------------------------- web

QUrl ThumbnailWebPreview::addressFor(const QString &pathOrUrl, Mode mode)
{
    // fromLocalFile takes the string as a path, so a name such as "a#1.html" keeps its "#" instead
    // of having the rest read as a fragment.
    if (mode == Mode::localFile)
        return QUrl::fromLocalFile(pathOrUrl);
    return DocumentPreviewService::viewerAddress(pathOrUrl);
}

ThumbnailWebPreview::ThumbnailWebPreview(const QString &pathOrUrl, Mode mode, QWidget *parent)
    : QWebEngineView(parent), _mode(mode)
{
    // These settings belong to this view's page alone. They have to be in place before load() at
    // the end, or the document could start loading under the defaults.
    QWebEngineSettings *settings = page()->settings();
    if (mode == Mode::localFile) {
        // A page from a book is somebody else's file: it may not read the
        // user's files, reach the network or run code.
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    } else {
        // Clicks and wheel turns go to the widget underneath, and the keyboard focus never lands
        // here, so the document acts as a still picture.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    setContextMenuPolicy(Qt::NoContextMenu);
    load(addressFor(pathOrUrl, mode));
}

// ---------------------------------------------------------------- text

ThumbnailTextPreview::ThumbnailTextPreview(QString path, QWidget *parent) : QLabel(parent), _path(std::move(path))
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(true);
    // Without this QLabel guesses the format, and a text file holding markup would be rendered
    // instead of shown as written.
    setTextFormat(Qt::PlainText);
    setMargin(6);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    colours.setColor(QPalette::WindowText, QColor(0x33, 0x33, 0x33));
    setPalette(colours);
    // The text's own size is left out of the layout; otherwise a long file would stretch the
    // preview and whatever holds it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void ThumbnailTextPreview::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    if (!_started) {
        // Set before the read starts, so hiding and showing the label again does not read the file
        // a second time.
        _started = true;
        fireAndForget(load());
    }
}

QCoro::Task<> ThumbnailTextPreview::load()
{
    QPointer<ThumbnailTextPreview> self(this);
    const QString path = _path;
    // The worker gets its own copy of the path and not the widget, which may be deleted while the
    // file is being read.
    auto work = [path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return tr("Error loading file: ")
                   + file.errorString();
        // Bytes that are not valid UTF-8 become replacement characters, so a file in another
        // encoding still gives text.
        return QString::fromUtf8(file.readAll());
    };
    const QString text = co_await onWorker<QString>(std::move(work));
    if (!self)
        co_return;
    setText(text);
    // Also set when the text is the error message: it means the read has ended, not that it
    // succeeded.
    _loaded = true;
    emit textLoaded();
}

// ---------------------------------------------------------------- records

namespace {

// A centred icon of the type, at its own size.
class TypeIcon : public QLabel {
public:
    TypeIcon(const QImage &icon, QWidget *parent) : QLabel(parent)
    {
        setAlignment(Qt::AlignCenter);
        setPixmap(QPixmap::fromImage(icon));
        // A label otherwise demands at least its pixmap's size, and an icon would push its
        // neighbours in the collage aside. Ignored lets the cell decide; an icon larger than its
        // cell is cropped.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
};

// The online preview of an Office file without rendition: the PDF icon
// until the file's URL is known, then the document in the preview service.
class OnlineDocumentPreview : public QWidget {
public:
    OnlineDocumentPreview(FileDownloadRequest request, ThumbnailPreviews::UrlSource urlSource, QWidget *parent)
        : QWidget(parent), _urlSource(std::move(urlSource))
    {
        _stack = new QStackedLayout(this);
        _stack->setContentsMargins(0, 0, 0, 0);
        _stack->addWidget(new TypeIcon(ThumbnailWidget::placeholder(QStringLiteral("PDF")), this));
        // Started last: a QCoro task runs at once up to its first real wait, so with a source that
        // answers immediately fetch() already needs _stack and _urlSource here.
        fireAndForget(fetch(std::move(request)));
    }

private:
    QCoro::Task<> fetch(FileDownloadRequest request)
    {
        QPointer<OnlineDocumentPreview> self(this);
        // Without a service the document's address goes nowhere.
        if (!DocumentPreviewService::isSet())
            co_return;
        // Kept in this frame: the preview may go while the source answers.
        const ThumbnailPreviews::UrlSource source = _urlSource;
        QString url;
        if (source)
            url = co_await source(std::move(request));
        else
            url = co_await FileAddresses::previewUrl(std::move(request));
        // Without a web engine the icon stays: making a web view would end
        // the program.
        if (!self || url.isEmpty() || !WebEngineStart::canStart())
            co_return;
        // Adding a page to a filled stack does not bring it to the front, hence the explicit
        // switch below. The icon stays in the stack behind it.
        auto *web = new ThumbnailWebPreview(url, ThumbnailWebPreview::Mode::onlineDocument, this);
        _stack->addWidget(web);
        _stack->setCurrentWidget(web);
    }
    const ThumbnailPreviews::UrlSource _urlSource;
    QStackedLayout *_stack;
};

} // namespace

QWidget *ThumbnailPreviews::iconFor(const QString &type, QWidget *parent)
{
    const QImage icon = ThumbnailWidget::placeholder(type);
    // A type without an icon gives no control at all, so that callers can tell it from an empty
    // label.
    if (icon.isNull())
        return nullptr;
    return new TypeIcon(icon, parent);
}

QWidget *ThumbnailPreviews::getFileImage(const FilePtr &file, QWidget *parent, UrlSource urlSource)
{
    if (!file)
        return nullptr;
    const QString type = file->attachmentType.value_or(QString());
    const std::optional<QString> location = FilePreviewData::fileLocation(*file);
    if (!location || !QFileInfo(*location).isFile())
        return iconFor(type, parent);

    // Not awaited, so the control below may be built without a digest. ThumbnailWidget then cannot
    // name a stored thumbnail and asks ThumbnailUtil for it.
    if (!file->md5)
        fireAndForget(FilePreviewData::storeDigest(file, *location));

    if (type == QLatin1String("PDF") || type == QLatin1String("Image") || type == QLatin1String("Video"))
        return new ThumbnailWidget(*location, file->md5, parent);
    if (type == QLatin1String("Audio"))
        return iconFor(type, parent);
    if (type == QLatin1String("Excel") || type == QLatin1String("Word") || type == QLatin1String("PPT")) {
        // The rendition only decides which control is used; the thumbnail widget is still given
        // the Office file's own path.
        if (BookFolderTree::existingRendition(*location))
            return new ThumbnailWidget(*location, file->md5, parent);
        return new OnlineDocumentPreview(FileDownloadRequest(file->attachmentPath, file->originalFileName),
                                         std::move(urlSource), parent);
    }
    if (type == QLatin1String("Text"))
        return new ThumbnailTextPreview(*location, parent);
    // Has to come before the branch that makes the web view, since making one without a web engine
    // ends the program.
    if (type == QLatin1String("html") && !WebEngineStart::canStart())
        return iconFor(type, parent);
    if (type == QLatin1String("html"))
        return new ThumbnailWebPreview(*location, ThumbnailWebPreview::Mode::localFile, parent);
    // Types not named above, an empty one included, have no preview when their file is on disk.
    return nullptr;
}

QWidget *ThumbnailPreviews::getFiles(const QList<FilePtr> &files, int sizeWidth, QWidget *parent,
                                     const UrlSource &urlSource)
{
    auto *collage = new QWidget(parent);
    auto *rows = new QVBoxLayout(collage);
    rows->setContentsMargins(0, 0, 0, 0);
    const int n = int(files.size());
    rows->setSpacing(n > 2 ? sizeWidth : 0);
    // Five or six files go three to a row, fewer go two to a row. With 5 files, 0 to 2 are in the
    // first row and 3 and 4 in the second; with 3 files, 0 and 1 are above and 2 is below. One or
    // two files leave the second row empty, so it gets neither spacing nor stretch. An empty list
    // gives an empty collage, not a null one.
    const int perRow = n >= 5 ? 3 : 2;
    auto *first = new QHBoxLayout;
    auto *second = new QHBoxLayout;
    for (QHBoxLayout *row : {first, second}) {
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(sizeWidth);
    }
    for (int i = 0; i < std::min(n, 6); ++i) {
        QHBoxLayout *row = i < perRow ? first : second;
        if (i >= 2 * perRow)
            break;
        // A missing preview leaves its cell empty: it takes no width.
        if (QWidget *preview = getFileImage(files[i], collage, urlSource))
            row->addWidget(preview, 1);
    }
    rows->addLayout(first, 1);
    // The second row takes its share only when there are more than two.
    rows->addLayout(second, n > 2 ? 1 : 0);
    return collage;
}
