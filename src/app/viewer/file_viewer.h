#pragma once

#include "app/kit/debounce_clock.h"
#include "app/viewer/file_viewer_model.h"
#include "app/viewer/web/web_viewer_logic.h"
#include "books/auto_play_list.h"
#include "books/file_or_web_section.h"
#include "base/event_bus.h"
#include "platform/web_engine_start.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class NavigationControls;
class PdfNavigationControls;

// ---- The page kinds the file viewer builds from other files ----
//
// The viewer builds a page per item. The PDF, web and video/audio pages are
// made through these factories, so each kind of page stays in its own files
// and the viewer only knows its arguments. A factory returns a new widget
// without a parent (the viewer takes it over) or null, and an empty factory
// or a null result shows an empty page.
//
// What a page may rely on and must do:
//   - a page that zooms in steps implements ZoomController on its widget
//     (app/viewer/zoom_controller.h); the viewer registers it when it is the
//     page on screen and holds it only through a QPointer;
//   - a page that scrolls sideways fires ViewerScrollPhysicsChangeEvent
//     (app/viewer/viewer_events.h) on EventBus::instance(), with `path` the
//     path it was given, whenever its edge flags change;
//   - the control sets are the viewer's, made once per item and kept for the
//     viewer's life: the page binds itself to them every time it is built.

// The PDF page: a PDF item, or an Office document shown through the PDF
// rendition beside it.
struct PdfPageArgs {
    // The PDF file shown (the page opens it itself, a page at a time); also
    // the path of the events the page fires.
    QString path;
    // "Vertical" scrolls vertically; any other value horizontally.
    QString userDirection;
    // "Single" shows one page at a time; any other value continuous pages.
    QString userMode;
    // This item's controls in the app bar; never null.
    PdfNavigationControls *navigationControls = nullptr;
    // The viewer's full-screen toggle.
    std::function<void()> onFullScreen;
    // The page (from 0) shown once the document is open.
    int initialPage = 0;
};

// The web page: a web link, a local HTML file or the online preview of an
// Office document without a PDF rendition.
struct WebPageArgs {
    // The address, the local file path, or the document URL to preview.
    QString url;
    // Show `url` through the online document preview service.
    bool officePreview = false;
    // `url` is a path on this machine.
    bool localFile = false;
    // The file id of an Office preview (its key), else empty.
    QString previewKey;
    // This item's web controls (web link items only; null otherwise).
    NavigationControls *navigationControls = nullptr;
    // A video link played by an autoplay run.
    std::optional<WebViewerLogic::AutoPlay> autoPlay = std::nullopt;
    // Why no web view may be made in this process; empty when one may.
    std::function<QString()> engineRefusal = WebEngineStart::cannotStartReason;
};

// The video and audio page.
struct MediaPageArgs {
    QString path;
    // A muted still frame without controls (previews elsewhere).
    bool thumbnailMode = false;
    // Draws the player's id; empty: at random (VlcViewPageUtil::getId).
    std::function<int()> drawPlayerId = {};
};

struct ViewerPageKinds {
    std::function<QWidget *(const PdfPageArgs &)> pdf;
    std::function<QWidget *(const WebPageArgs &)> web;
    std::function<QWidget *(const MediaPageArgs &)> media;

    // The program's own pages of these kinds.
    static ViewerPageKinds defaults();
};

// ---- The file viewer ----


class FileDownloadProgress;
class QLabel;
class QStackedWidget;
class QToolButton;
class ViewerLaserLayer;
class ViewerPageSlot;

// The full-window page on which the items of a book are read, one item per
// page: pictures, text, PDF, Office documents, video and audio, web links
// and local HTML, turned by swiping. Its app bar shows "Title(i/n)" (the
// item's place among the items) and the controls of the page on screen (a
// PDF's show its page); Escape and a triple tap in the corner leave full
// screen; Ctrl with "=", "-" and "0" zooms the page on screen; Left/Right,
// Page Up/Down and Home/End turn a PDF's pages, then the items; a
// laser pointer can be laid over the pages. When the item it opens on is a
// file that is not on the machine, it fetches it first.
class FileViewer : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // Opened by the autoplay runner already in full screen.
        bool fullScreen = false;
        std::shared_ptr<DebounceClock> clock;
        std::function<qint64()> now;
        // Defaults to ViewerPageKinds::defaults().
        std::optional<ViewerPageKinds> kinds;
        // Opened by an autoplay run for one entry of this list (the entry
        // before its index): the viewer reports when the entry is done and
        // records full-screen switches in the list.
        AutoPlayListPtr autoPlayList;
        // The first entry of an autoplay run (its exit hint shows a while).
        bool firstOfRun = false;
        // Opens an address outside the program (an Office document with
        // the system's application) and says whether anything took it;
        // empty: the desktop's own.
        std::function<bool(const QUrl &)> openExternal;
    };

    // `initial` is a position in `items`; any other value opens the first.
    FileViewer(std::vector<FileOrWebSection> items, int initial, Options options, QWidget *parent = nullptr);
    FileViewer(std::vector<FileOrWebSection> items, int initial, QWidget *parent = nullptr)
        : FileViewer(std::move(items), initial, Options{}, parent)
    {
    }
    ~FileViewer() override;

    FileViewerModel *model() const { return _model; }
    QString pageTitle() const;
    void invertFullScreen();
    void changePage(int index);

    // The page widget of the item on screen (its content once built); null
    // while the download view is shown.
    QWidget *currentPage() const;
    // Built pages by position (neighbours of the current one included).
    QWidget *pageAt(int index) const;
    QWidget *pageArea() const { return _pageArea; }
    FileDownloadProgress *downloadView() const;
    QWidget *controlsOf(int index) const;
    QWidget *appBar() const { return _appBar; }
    QWidget *exitArea() const;
    QToolButton *laserButton() const { return _laserButton; }
    QWidget *laserLayer() const;

    const AutoPlayListPtr &autoPlayList() const { return _autoPlayList; }

signals:
    // The back control: the caller closes the page.
    void closeRequested();
    // The autoplay entry shown is done (once per viewer).
    void autoPlayEntryDone();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildAppBar();
    void refresh();
    bool showsDownload() const;
    void syncPages();
    ViewerPageSlot *buildPage(int index);
    void fillPage(ViewerPageSlot *slot, int index);
    void showPdf(ViewerPageSlot *slot, const QString &path, const QString &direction, const QString &mode, int index);
    void showOfficePreview(ViewerPageSlot *slot, int index);
    void registerZoomLater(int index);
    void layoutOverlays();
    bool handlePointer(QWidget *target, QEvent *event);
    // Left/Right, Page Up/Down, Home/End on a PDF turn its pages; true when
    // the key was taken.
    bool handleMoveKey(FileViewerModel::Key key);
    bool isInside(QObject *object) const;
    // Autoplay: a picture stays for its entry's seconds (at least one); a
    // video or a video link until the page says it ended.
    void startPictureWait();
    void watchForEnd(QWidget *content, const char *endSignal);
    void finishAutoPlayEntry();

private slots:
    void onEntryEnded() { finishAutoPlayEntry(); }

private:

    FileViewerModel *_model;
    ViewerPageKinds _kinds;
    std::function<bool(const QUrl &)> _openExternal;
    AutoPlayListPtr _autoPlayList;
    std::shared_ptr<DebounceClock> _clock;
    quint64 _pictureWait = 0;
    bool _pictureWaitStarted = false;
    bool _autoPlayDone = false;
    std::map<QString, QString> _viewerSettings;
    // The viewer's listening for its pages' events; cancelled when it goes.
    EventSubscription _viewerEventSubscription;

    QWidget *_appBar = nullptr;
    QLabel *_title = nullptr;
    QStackedWidget *_controls = nullptr;
    std::vector<QWidget *> _navigationActions;
    QStackedWidget *_body = nullptr;
    QWidget *_pageArea = nullptr;
    QPointer<FileDownloadProgress> _download;
    int _initialIndex = 0;
    std::map<int, QPointer<ViewerPageSlot>> _pages;
    int _shownIndex = -1;
    QWidget *_hint = nullptr;
    QWidget *_exitArea = nullptr;
    ViewerLaserLayer *_laser = nullptr;
    QToolButton *_laserButton = nullptr;

    struct PointerStamp {
        int type;
        quint64 timestamp;
        QPointF global;
        bool operator==(const PointerStamp &) const = default;
    };
    std::optional<PointerStamp> _lastPointer;
    std::optional<QPointF> _pressPos;
    QPointF _lastPos;
};
