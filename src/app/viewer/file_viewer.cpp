/*
 * Shows files and web sections one page at a time, with a title bar, a laser pointer and a
 * full-screen mode. FileViewerModel holds the current index and the modes; its changed signal runs
 * refresh, which shows either the download view or the pages. syncPages keeps slots for the
 * current item and its neighbours, and fillPage puts the widget for the item's kind into a slot.
 * Keys and mouse events arrive through an application-wide filter and are passed to the model,
 * which answers through refresh again. In an autoplay run, a picture's time or a page's end signal
 * leads to finishAutoPlayEntry, which reports once.
 */
#include "app/viewer/file_viewer.h"
#include "books/book_folder_tree.h"

#include "account/storage_play_list.h"

#include "app/kit/controls/action_button.h"
#include "app/kit/thumbnails/document_preview_service.h"
#include "app/viewer/file_download_progress.h"
#include "app/viewer/picture/image_viewer_page.h"
#include "app/viewer/navigation_controls.h"
#include "app/viewer/picture/text_viewer_page.h"
#include "app/viewer/viewer_error_view.h"
#include "app/viewer/viewer_events.h"
#include "app/viewer/viewer_paths.h"
#include "questions/config_data_manager.h"
#include "l10n/app_localizations.h"
#include "base/async.h"
#include "base/workers/worker_task.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

// One position of the page view: holds the item's page, which for an Office
// preview arrives only once its address is known.
class ViewerPageSlot : public QWidget {
public:
    explicit ViewerPageSlot(QWidget *parent) : QWidget(parent) {}

    QWidget *content() const { return _content; }
    void setContent(QWidget *content)
    {
        // The old content is hidden at once but deleted only when control is back in the event
        // loop, so it may be replaced while it handles an event.
        if (_content) {
            _content->hide();
            _content->deleteLater();
        }
        _content = content;
        if (!content)
            return;
        // Setting a parent hides a widget, so show() has to come after it.
        content->setParent(this);
        content->setGeometry(rect());
        content->show();
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The slot has no layout, so it resizes its content itself.
        if (_content)
            _content->setGeometry(rect());
    }

private:
    // Turns null when the content is deleted elsewhere, so content() gives no stale pointer.
    QPointer<QWidget> _content;
};

// The layer of the laser pointer: while it lies over the pages, dragging
// moves a red dot instead of the pages.
class ViewerLaserLayer : public QWidget {
public:
    explicit ViewerLaserLayer(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("laserLayer"));
        // No background is painted, so the page beneath stays visible around the dot.
        setAttribute(Qt::WA_NoSystemBackground);
    }

    std::optional<QPointF> dot() const { return _dot; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Where the pointer holds the dot: beside a finger so the finger
        // does not hide it, close to a mouse pointer's tip.
        const bool touch = event->source() == Qt::MouseEventSynthesizedBySystem
            || event->source() == Qt::MouseEventSynthesizedByQt;
        // A press only chooses the offset; the dot appears with the first move. With the mouse
        // offset, a drag to (100, 60) puts the corner of the dot's box at (92, 52).
        _anchor = touch ? QPointF(18, 36) : QPointF(8, 8);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Moves without the left button leave the dot where the last drag put it.
        if (!(event->buttons() & Qt::LeftButton))
            return;
        _dot = event->position() - _anchor;
        update();
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!_dot)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(*_dot, QSizeF(12, 12));
        QColor glow(255, 0, 0, 64);
        // Five translucent discs lie on one another, from 26 pixels across (12 + 2 * 7) down to
        // 18, so the glow grows denser towards the middle.
        for (int i = 5; i > 0; --i) {
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(box.adjusted(-2 - i, -2 - i, 2 + i, 2 + i));
        }
        p.setBrush(Qt::NoBrush);
        // The ellipse is 8 pixels across and the pen 4 wide, so the ring fills the 12-pixel box
        // and leaves a hole of 4.
        p.setPen(QPen(Qt::red, 4));
        p.drawEllipse(box.adjusted(2, 2, -2, -2));
    }

private:
    QPointF _anchor{8, 8};
    std::optional<QPointF> _dot;
};

namespace {

// A page may be dropped while it is handling the very event that turned
// the page (a swipe released on it): it goes once that event is done.
void drop(ViewerPageSlot *slot)
{
    if (!slot)
        return;
    slot->hide();
    slot->deleteLater();
}

QToolButton *fullScreenButton(QWidget *parent, FileViewer *viewer)
{
    auto *b = viewerBarButton(parent, QStringLiteral("fullScreen"), QStringLiteral("icon_full_screen"),
                              QCoreApplication::translate("FileViewer", "Full screen"));
    QObject::connect(b, &QToolButton::clicked, viewer, &FileViewer::invertFullScreen);
    return b;
}

} // namespace

FileViewer::FileViewer(std::vector<FileOrWebSection> items, int initial, Options options, QWidget *parent)
    : QWidget(parent), _kinds(options.kinds ? *options.kinds : ViewerPageKinds::defaults()),
      _autoPlayList(options.autoPlayList), _clock(options.clock ? options.clock : DebounceClock::system())
{
    _openExternal = options.openExternal ? std::move(options.openExternal)
                                         : [](const QUrl &address) { return QDesktopServices::openUrl(address); };
    setObjectName(QStringLiteral("fileViewer"));
    FileViewerModel::Options modelOptions;
    modelOptions.fullScreen = options.fullScreen;
    // The later viewers of a run count the full-screen hint as already shown, so it is not
    // repeated for each entry.
    modelOptions.hintShown = options.autoPlayList && !options.firstOfRun;
    modelOptions.clock = options.clock;
    modelOptions.now = options.now;
    _model = new FileViewerModel(std::move(items), initial, modelOptions, this);
    // Kept apart from the current index, because the download view depends on this item even after
    // the page has changed.
    _initialIndex = _model->currentPageIndex();
    _viewerSettings = {{QStringLiteral("userDirection"), QStringLiteral("Horizontal")},
                       {QStringLiteral("userMode"), QStringLiteral("Multiple")}};

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildAppBar();
    column->addWidget(_appBar);
    _body = new QStackedWidget(this);
    column->addWidget(_body, 1);
    _pageArea = new QWidget(_body);
    _pageArea->setObjectName(QStringLiteral("pageArea"));
    // Able to take the focus, so that showEvent can give it the keyboard; the event filter accepts
    // keys only while the focus lies inside the viewer.
    _pageArea->setFocusPolicy(Qt::StrongFocus);
    _pageArea->setAutoFillBackground(true);
    _body->addWidget(_pageArea);

    _exitArea = new QWidget(_pageArea);
    _exitArea->setObjectName(QStringLiteral("exitArea"));
    // Taps here also reach the page below; the viewer counts them as they
    // pass (see eventFilter).
    _exitArea->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *hintBox = new QVBoxLayout(_exitArea);
    hintBox->setContentsMargins(0, 0, 0, 0);
    auto *hint = new QLabel(tr("Triple tap here to exit fullscreen"),
                            _exitArea);
    hint->setObjectName(QStringLiteral("fullScreenHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("QLabel { background: white; color: black; border: 1px solid #bdbdbd; "
                                       "border-radius: 8px; font-size: 22px; font-weight: bold; padding: 8px; }"));
    hintBox->addWidget(hint);
    _hint = hint;

    // Laser layer and button are children of the page area, not of a page, so they stay while
    // slots come and go.
    _laser = new ViewerLaserLayer(_pageArea);
    _laserButton = new QToolButton(_pageArea);
    _laserButton->setObjectName(QStringLiteral("laserButton"));
    _laserButton->setAutoRaise(true);
    _laserButton->setFixedSize(36, 36);
    _laserButton->setIconSize(QSize(36, 36));
    _laserButton->setToolTip(tr("Laser pointer"));
    _laserButton->setAccessibleName(_laserButton->toolTip());
    connect(_laserButton, &QToolButton::clicked, _model, &FileViewerModel::toggleLaserPointer);

    connect(_model, &FileViewerModel::changed, this, &FileViewer::refresh);
    connect(_model, &FileViewerModel::fullScreenRequested, this, [this](bool on) {
        // The next viewer of an autoplay run opens in the same state.
        if (_autoPlayList)
            _autoPlayList->fullScreen = on;
        // Only the full-screen bit is touched; a maximized window keeps that state for its return.
        QWidget *w = window();
        w->setWindowState(on ? (w->windowState() | Qt::WindowFullScreen) : (w->windowState() & ~Qt::WindowFullScreen));
    });
    // The edges of the page on screen, as its page fires them; the events
    // of other pages (another viewer's, a page no longer current) change
    // nothing.
    _viewerEventSubscription = EventBus::instance().on<ViewerScrollPhysicsChangeEvent>().listen(
        [model = QPointer<FileViewerModel>(_model)](const ViewerScrollPhysicsChangeEvent &event) {
            if (model)
                model->scrollPhysicsChanged(event.path, event.flags);
        });
    // Installed on the application, because keys and mouse events go to widgets deep inside the
    // pages, some of them built later. Events of other windows pass through as well, so
    // eventFilter has to check where each one belongs.
    qApp->installEventFilter(this);

    // The stored scroll direction and page mode of PDF pages; pages built
    // before they arrive use the defaults.
    fireAndForget([](QPointer<FileViewer> self) -> QCoro::Task<> {
        // The viewer comes in as a parameter, not as a capture: a parameter is copied into the
        // coroutine and survives a suspension, while a capture would die with the temporary
        // lambda.
        SQLIteService::SettingsMap settings;
        try {
            settings = co_await ConfigDataManager::instance().getSettings();
        } catch (...) {
            co_return; // no stored settings: the defaults stay
        }
        if (!self)
            co_return;
        // Only these two keys are taken over; one that is not stored keeps its default.
        for (const QString &key : {QStringLiteral("userDirection"), QStringLiteral("userMode")})
            if (const QString *value = settings.find(key))
                self->_viewerSettings[key] = *value;
    }(this));

    // Put off to the event loop: during construction the viewer may not be in its window yet, and
    // window() would then return the viewer itself.
    if (_model->isFullScreen())
        QTimer::singleShot(0, this, [this] { emit _model->fullScreenRequested(true); });
    // Comes last, since it uses the widgets made above; it builds the first pages or the download
    // view.
    refresh();
}

FileViewer::~FileViewer()
{
    // Cancelled first, so no scroll event is passed on while the viewer is being taken down.
    _viewerEventSubscription.cancel();
    qApp->removeEventFilter(this);
    // A picture's wait must not outlive its viewer.
    if (_pictureWait)
        _clock->cancel(_pictureWait);
}

void FileViewer::startPictureWait()
{
    // Called for each image page that is built, also for one built again; the flag lets only the
    // first start the wait.
    if (!_autoPlayList || _pictureWaitStarted)
        return;
    // The run's step moves the index on before it opens the viewer, so index 1 means that entry 0
    // is shown. An index of 0 gives -1 and starts no wait.
    const int shown = _autoPlayList->index - 1;
    if (shown < 0 || shown >= int(_autoPlayList->items.size()))
        return;
    _pictureWaitStarted = true;
    // Bounded, so the milliseconds stay an int whatever the list holds.
    const int seconds = StoragePlayList::boundSeconds(_autoPlayList->items[std::size_t(shown)]->duration);
    QPointer<FileViewer> self(this);
    // The clock takes milliseconds: 5 seconds become 5000.
    _pictureWait = _clock->schedule(seconds * 1000, [self] {
        if (!self)
            return;
        // Cleared before the entry is reported, so the destructor does not cancel a wait that has
        // already fired.
        self->_pictureWait = 0;
        self->finishAutoPlayEntry();
    });
}

void FileViewer::watchForEnd(QWidget *content, const char *endSignal)
{
    // Outside an autoplay run no end is watched; a page kind that made no content is skipped too.
    if (!_autoPlayList || !content)
        return;
    // The pages are plain QWidgets to this class, so the signal is looked up by its text, and
    // indexOfSignal needs that text in normalized form. Content without such a signal is left
    // unconnected.
    const QByteArray normalized = QMetaObject::normalizedSignature(endSignal);
    const int index = content->metaObject()->indexOfSignal(normalized.constData());
    if (index < 0)
        return;
    const QMetaMethod signal = content->metaObject()->method(index);
    // Found by name at run time: onEntryEnded has to stay a slot or invokable method without
    // arguments, as the compiler would not notice a rename.
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfMethod("onEntryEnded()"));
    connect(content, signal, this, slot);
}

void FileViewer::finishAutoPlayEntry()
{
    // An end reported twice, as by a video played again, must not start two steps; the viewer
    // emits once in its life.
    if (_autoPlayDone)
        return;
    _autoPlayDone = true;
    emit autoPlayEntryDone();
}

void FileViewer::buildAppBar()
{
    _appBar = new QWidget(this);
    _appBar->setObjectName(QStringLiteral("viewerAppBar"));
    auto *row = new QHBoxLayout(_appBar);
    row->setContentsMargins(4, 0, 8, 0);
    auto *back = actionButton(QStringLiteral(":/icons/back.svg"), tr("Back"));
    back->setParent(_appBar);
    back->setObjectName(QStringLiteral("back"));
    // The button only asks; closing the viewer is left to whoever listens to closeRequested.
    connect(back, &QToolButton::clicked, this, &FileViewer::closeRequested);
    row->addWidget(back);
    _title = new QLabel(_appBar);
    _title->setObjectName(QStringLiteral("viewerTitle"));
    QFont f = _title->font();
    f.setPointSize(15);
    f.setBold(true);
    _title->setFont(f);
    // Plain text, so a title with angle brackets is shown as written and not read as markup.
    _title->setTextFormat(Qt::PlainText);
    row->addWidget(_title, 1);
    _controls = new QStackedWidget(_appBar);
    row->addWidget(_controls);
    // One control set per item, made once: a page built again binds the
    // same set again.
    for (const FileOrWebSection &item : _model->items()) {
        QWidget *set = nullptr;
        // Web sections get the full-screen button and the navigation controls in one row; a
        // missing address becomes an empty string.
        if (!item.isFile) {
            set = new QWidget(_controls);
            auto *line = new QHBoxLayout(set);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(0);
            line->addWidget(fullScreenButton(set, this));
            line->addWidget(new NavigationControls(item.url.value_or(QString()), set));
        } else if (ViewerPaths::hasPdfControls(item)) {
            // Added as itself, not wrapped in a row: showPdf and handleMoveKey cast the item's set
            // to PdfNavigationControls.
            set = new PdfNavigationControls(_controls);
        } else {
            set = fullScreenButton(_controls, this);
        }
        // Each item adds one set to both, in item order, so a page index also finds its controls
        // in the stack and in _navigationActions.
        _controls->addWidget(set);
        _navigationActions.push_back(set);
    }
}

QString FileViewer::pageTitle() const { return _title->text(); }

void FileViewer::invertFullScreen() { _model->invertFullScreen(); }

void FileViewer::changePage(int index) { _model->changePage(index); }

QWidget *FileViewer::controlsOf(int index) const
{
    return index >= 0 && index < int(_navigationActions.size()) ? _navigationActions[std::size_t(index)] : nullptr;
}

QWidget *FileViewer::exitArea() const { return _exitArea; }

FileDownloadProgress *FileViewer::downloadView() const { return _download; }

QWidget *FileViewer::laserLayer() const { return _laser; }

QWidget *FileViewer::pageAt(int index) const
{
    const auto it = _pages.find(index);
    if (it == _pages.end() || !it->second)
        return nullptr;
    // Null as well while the slot is still empty, as with an Office page waiting for its address.
    return it->second->content();
}

QWidget *FileViewer::currentPage() const { return showsDownload() ? nullptr : pageAt(_model->currentPageIndex()); }

bool FileViewer::showsDownload() const
{
    // Only the item the viewer opened on is fetched; the pages wait for it.
    const FileOrWebSection &initial = _model->items()[std::size_t(_initialIndex)];
    // Asked again on each call instead of being remembered, so the refresh after a finished
    // download gets the new answer.
    return initial.isFile && initial.file && !ViewerPaths::isPresent(*initial.file);
}

void FileViewer::refresh()
{
    const bool full = _model->isFullScreen();
    _title->setText(_model->pageTitle());
    _appBar->setVisible(!full);
    // The sets were added in item order, so the page index picks the right one.
    _controls->setCurrentIndex(_model->currentPageIndex());
    QPalette palette = _pageArea->palette();
    palette.setColor(QPalette::Window, full ? Qt::black : Qt::white);
    _pageArea->setPalette(palette);
    _laserButton->setIcon(QIcon(QStringLiteral(":/icons/viewer/icon_laser_%1.svg")
                                    .arg(_model->laserPointerOn() ? QStringLiteral("on") : QStringLiteral("off"))));

    // Returns before syncPages, so no page is built while the opening file is missing.
    if (showsDownload()) {
        if (!_download) {
            const FileOrWebSection &initial = _model->items()[std::size_t(_initialIndex)];
            // Completion runs refresh again, which then finds the file present and goes on to the
            // pages.
            _download = new FileDownloadProgress(initial.file, [self = QPointer<FileViewer>(this)] {
                if (self)
                    self->refresh();
            }, _body);
            _body->addWidget(_download);
        }
        _body->setCurrentWidget(_download);
        return;
    }
    if (_download) {
        // Leaving the view cancels nothing that is still needed: the file
        // is here.
        _download->hide();
        // Deleted later, because this refresh may be running inside the view's own completion
        // callback.
        _download->deleteLater();
        _download = nullptr;
    }
    _body->setCurrentWidget(_pageArea);
    // Pages first: layoutOverlays then raises the overlays above any slot made just now.
    syncPages();
    layoutOverlays();
}

void FileViewer::syncPages()
{
    const int current = _model->currentPageIndex();
    const auto &items = _model->items();
    // Still the page of the last call; a negative value means that no page is there to leave.
    // Refreshes without a page change, such as switching the laser, keep the page as it is.
    if (_shownIndex != current && _shownIndex >= 0) {
        // The page left behind starts anew when it is visited again (zoom
        // at 1, media from the start); a web page keeps its view while it
        // stays next to the current one.
        const auto it = _pages.find(_shownIndex);
        if (it != _pages.end() && ViewerPaths::kindOf(items[std::size_t(_shownIndex)]) != ViewerPageKind::Web) {
            drop(it->second);
            _pages.erase(it);
        }
    }
    for (auto it = _pages.begin(); it != _pages.end();) {
        const int index = it->first;
        // With item 3 current, slots 2, 3 and 4 may stay and 5 goes; a neighbour that is to exist
        // only while current goes as well.
        const bool keep = it->second && std::abs(index - current) <= 1
            && (index == current || !ViewerPaths::isCurrentOnly(items[std::size_t(index)]));
        if (keep) {
            ++it;
        } else {
            drop(it->second);
            // erase returns the next position, so the iterator is advanced only for kept slots.
            it = _pages.erase(it);
        }
    }
    // The neighbours are built ahead so a swipe shows them at once, except
    // documents and players, which are built only to be seen.
    for (int index = std::max(0, current - 1); index <= std::min(_model->count() - 1, current + 1); ++index) {
        // The range is clamped to the items: at the first of five, only 0 and 1 are visited. A
        // slot that was kept is not built again.
        if (_pages.count(index))
            continue;
        if (index != current && ViewerPaths::isCurrentOnly(items[std::size_t(index)]))
            continue;
        _pages[index] = buildPage(index);
    }
    // All slots share the full area and only the current one is visible, so turning a page is a
    // change of visibility.
    for (const auto &[index, slot] : _pages) {
        slot->setGeometry(_pageArea->rect());
        slot->setVisible(index == current);
    }
    // Updated last, since the dropping above needs the old value; zoom is registered here only
    // when the page has changed.
    if (_shownIndex != current) {
        _shownIndex = current;
        registerZoomLater(current);
    }
}

ViewerPageSlot *FileViewer::buildPage(int index)
{
    auto *slot = new ViewerPageSlot(_pageArea);
    slot->setObjectName(QStringLiteral("page%1").arg(index));
    slot->setGeometry(_pageArea->rect());
    // A new child starts on top of its siblings; lowered, it does not cover the laser layer, its
    // button and the exit area.
    slot->lower();
    fillPage(slot, index);
    return slot;
}

void FileViewer::fillPage(ViewerPageSlot *slot, int index)
{
    const FileOrWebSection &item = _model->items()[std::size_t(index)];
    const QString path = ViewerPaths::pathOf(item);
    switch (ViewerPaths::kindOf(item)) {
    case ViewerPageKind::Web: {
        // Searched for inside the set, because a web section's controls sit in a row beside the
        // full-screen button.
        auto *controls = _navigationActions[std::size_t(index)]->findChild<NavigationControls *>();
        if (_kinds.web) {
            WebPageArgs args{path, false, false, QString(), controls};
            // The flag is true only when the run repeats and this is its sole entry; with two
            // entries it is false, and the run moves on.
            if (_autoPlayList)
                args.autoPlay = WebViewerLogic::AutoPlay{_autoPlayList->repeat && _autoPlayList->items.size() == 1};
            slot->setContent(_kinds.web(args));
            // Follows setContent, as the signal is looked up on the content now in the slot.
            watchForEnd(slot->content(), "videoEnded()");
        }
        break;
    }
    case ViewerPageKind::Pdf:
        // The direction and mode are read when the page is built; settings that arrive later apply
        // to pages built after that.
        showPdf(slot, path, _viewerSettings[QStringLiteral("userDirection")],
                _viewerSettings[QStringLiteral("userMode")], index);
        break;
    case ViewerPageKind::Image:
        slot->setContent(new ImageViewerPage(path));
        // The picture's time counts from the building of its page.
        startPictureWait();
        break;
    case ViewerPageKind::Text:
        slot->setContent(new TextViewerPage(path));
        break;
    case ViewerPageKind::LocalHtml:
        if (_kinds.web)
            slot->setContent(_kinds.web(WebPageArgs{path, false, true, QString(), nullptr}));
        break;
    case ViewerPageKind::Media:
        if (_kinds.media)
            slot->setContent(_kinds.media(MediaPageArgs{path, false}));
        // Without a media kind the slot has no content, and watchForEnd returns at once.
        watchForEnd(slot->content(), "playbackCompleted()");
        break;
    case ViewerPageKind::Office:
        // A rendition found for the document is shown as a PDF, always vertical with multiple
        // pages whatever settings are stored; only without one is the preview asked for.
        if (const auto rendition = BookFolderTree::existingRendition(path))
            showPdf(slot, *rendition, QStringLiteral("Vertical"), QStringLiteral("Multiple"), index);
        else
            showOfficePreview(slot, index);
        break;
    case ViewerPageKind::Empty:
        break;
    }
}

void FileViewer::showPdf(ViewerPageSlot *slot, const QString &path, const QString &direction, const QString &mode,
                         int index)
{
    if (!_kinds.pdf)
        return;
    // The PDF page opens the file itself, a page at a time: nothing is read
    // here. A file that is empty or cannot be opened says so on the page.
    const QFileInfo info(path);
    // Tested before the size: QFileInfo gives size 0 for a missing file too, which would then be
    // called empty.
    if (!info.isFile() || !info.isReadable()) {
        slot->setContent(new ViewerErrorView());
        return;
    }
    if (info.size() == 0) {
        slot->setContent(new ViewerErrorView(ViewerErrorView::emptyFileText()));
        return;
    }
    // Null when the item's set is of another type; the page is then given no controls.
    auto *controls = qobject_cast<PdfNavigationControls *>(_navigationActions[std::size_t(index)]);
    const int initialPage = _model->items()[std::size_t(index)].pdfPage.value_or(0);
    slot->setContent(_kinds.pdf(PdfPageArgs{path, direction, mode, controls,
                                            [self = QPointer<FileViewer>(this)] {
                                                // The page may call this after the viewer has gone,
                                                // so the viewer is held weakly.
                                                if (self)
                                                    self->invertFullScreen();
                                            },
                                            initialPage}));
    // Only the page on screen is registered; a neighbour built ahead gets its turn in syncPages
    // once it becomes current.
    if (index == _model->currentPageIndex())
        registerZoomLater(index);
}

void FileViewer::showOfficePreview(ViewerPageSlot *slot, int index)
{
    // Without a preview service the document's address would go nowhere:
    // the page says so and offers the system's application instead.
    if (!DocumentPreviewService::isSet()) {
        slot->setContent(new OfficeWithoutPreviewView(ViewerPaths::pathOf(_model->items()[std::size_t(index)]),
                                                      _openExternal));
        return;
    }
    if (!_kinds.web)
        return;
    const FilePtr file = _model->items()[std::size_t(index)].file;
    // While the address is awaited the page may be turned and its slot dropped, or the viewer
    // closed; both are held weakly and checked afterwards. The file is passed by value for the
    // coroutine to keep.
    fireAndForget([](QPointer<FileViewer> self, QPointer<ViewerPageSlot> slot, FilePtr file) -> QCoro::Task<> {
        const std::optional<QString> url = co_await FileViewerModel::officePreviewUrl(file);
        // Without an address the slot stays blank.
        if (!self || !slot || !url)
            co_return;
        slot->setContent(self->_kinds.web(WebPageArgs{*url, true, false, file->id.value_or(QString()), nullptr}));
    }(this, slot, file));
}

void FileViewer::registerZoomLater(int index)
{
    // After the page has been laid out once, as the keyboard then zooms it.
    QTimer::singleShot(0, this, [this, index] {
        // The page may have been turned before the timer fired; the new one has its own call.
        if (index != _model->currentPageIndex())
            return;
        if (QWidget *page = pageAt(index); zoomControllerOf(page))
            _model->addZoomController(index, page);
    });
}

void FileViewer::layoutOverlays()
{
    const QRect area = _pageArea->rect();
    for (const auto &[index, slot] : _pages)
        if (slot)
            slot->setGeometry(area);
    const bool full = _model->isFullScreen();
    // Held 16 pixels from the lower right corner: in an area of 1000 by 700 its own corner lies at
    // (744, 564).
    _exitArea->setGeometry(area.width() - 16 - 240, area.height() - 16 - 120, 240, 120);
    _exitArea->setVisible(full);
    // Hidden apart from its area, which goes on counting taps in full screen after the text has
    // gone.
    _hint->setVisible(_model->showFullScreenHint());
    _laser->setGeometry(area);
    _laser->setVisible(_model->laserPointerOn());
    _laserButton->move(area.width() - 18 - 36, area.height() - 36 - 36);
    // The order of these calls is the stacking: the laser layer covers pages and exit area, and
    // the button lies above the layer, so the laser can still be switched off.
    _exitArea->raise();
    _laser->raise();
    _laserButton->raise();
}

void FileViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutOverlays();
}

void FileViewer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Without the focus inside the viewer, its keys would do nothing until a click.
    _pageArea->setFocus();
}

bool FileViewer::isInside(QObject *object) const
{
    auto *widget = qobject_cast<QWidget *>(object);
    // isAncestorOf stays within one window, so the keys of a dialog opened over the viewer are not
    // taken.
    return widget && (widget == this || isAncestorOf(widget));
}

namespace {

bool isMoveKey(FileViewerModel::Key key)
{
    using Key = FileViewerModel::Key;
    return key == Key::Previous || key == Key::Next || key == Key::First || key == Key::Last;
}

bool insideWebView(QObject *watched)
{
    // The focus in a web page may lie on an inner child of the view, so the parents are searched
    // too; the class is compared by name, which needs no web engine header.
    for (QObject *at = watched; at; at = at->parent())
        if (at->inherits("QWebEngineView"))
            return true;
    return false;
}

} // namespace

bool FileViewer::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Keys go to the focus widget: one inside the viewer means the
        // viewer has the keyboard.
        if (!isInside(watched))
            break;
        auto *key = static_cast<QKeyEvent *>(event);
        const FileViewerModel::Key wanted = FileViewerModel::keyFor(key->key(), key->modifiers());
        if (isMoveKey(wanted) && insideWebView(watched))
            break; // a web page's own keys (a form, a scrolled text)
        // An open PDF has the first claim, then the model. A key that either takes is consumed and
        // does not reach the focused widget.
        if (handleMoveKey(wanted) || _model->handleKey(wanted))
            return true;
        break;
    }
    case QEvent::Resize:
        // The page area also changes size while the viewer does not, as when the app bar is hidden
        // or shown.
        if (watched == _pageArea)
            layoutOverlays();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto *widget = qobject_cast<QWidget *>(watched);
        // Only the pages and what lies over them count: the app bar is outside the area, and the
        // laser button's clicks are no drag or tap.
        if (!widget || widget == _laserButton || !(widget == _pageArea || _pageArea->isAncestorOf(widget)))
            break;
        // An event the page does not take travels up to its parents, and
        // this filter sees each step: count it once.
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The same event on its way up has the same type, time and global position at each parent,
        // while a new press differs in its time.
        const PointerStamp stamp{event->type(), mouse->timestamp(), mouse->globalPosition()};
        if (_lastPointer && *_lastPointer == stamp)
            break;
        _lastPointer = stamp;
        // Only watches: the result is not used and the event goes on, so the page still gets its
        // clicks and drags.
        handlePointer(widget, event);
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool FileViewer::handleMoveKey(FileViewerModel::Key key)
{
    using Key = FileViewerModel::Key;
    if (!isMoveKey(key))
        return false;
    // A PDF turns its own pages first, as its buttons do; past its first or
    // last page the keys move to the neighbouring item.
    auto *controls = qobject_cast<PdfNavigationControls *>(controlsOf(_model->currentPageIndex()));
    // No controls means another kind of page, and a count of 0 that no pages are known yet; in
    // both cases the model takes the key.
    if (!controls || controls->pageCount() <= 0 || showsDownload())
        return false;
    // Page numbers start at 1. In a PDF of five pages, Next on page 2 turns to page 3, while Next
    // on page 5 returns false and leaves the key to the model.
    const int page = controls->pageNumber();
    const int count = controls->pageCount();
    switch (key) {
    case Key::Previous:
        if (page <= 1)
            return false;
        controls->previousPage();
        return true;
    case Key::Next:
        if (page >= count)
            return false;
        controls->nextPage();
        return true;
    case Key::First:
        if (page <= 1)
            return false;
        controls->firstPage();
        return true;
    case Key::Last:
        if (page >= count)
            return false;
        controls->lastPage();
        return true;
    default:
        return false;
    }
}

bool FileViewer::handlePointer(QWidget *target, QEvent *event)
{
    auto *mouse = static_cast<QMouseEvent *>(event);
    // Mapped from the global position, since the event may come from any widget inside the area,
    // each with its own coordinates.
    const QPointF pos = _pageArea->mapFromGlobal(mouse->globalPosition());
    Q_UNUSED(target);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // The second press of quick presses on one spot arrives as a double
    // click: it is a press all the same (the exit area counts three).
    case QEvent::MouseButtonDblClick:
        // While one press is held, a second is ignored and keeps the first one's starting point.
        if (mouse->button() != Qt::LeftButton || _pressPos)
            return false;
        _pressPos = pos;
        _lastPos = pos;
        _model->pointerDown(0);
        return false;
    case QEvent::MouseMove:
        if (!_pressPos)
            return false;
        // Passes on only the way since the last event: positions 100, 130 and 125 give 30 and then
        // -5.
        _model->pointerMove(pos.x() - _lastPos.x());
        _lastPos = pos;
        return false;
    case QEvent::MouseButtonRelease: {
        if (!_pressPos || mouse->button() != Qt::LeftButton)
            return false;
        const QPointF from = *_pressPos;
        _pressPos.reset();
        // The place of the release decides, not that of the press.
        if (_model->isFullScreen() && _exitArea->geometry().contains(pos.toPoint()))
            _model->tapExitArea();
        const double dx = _model->dragDeltaX();
        const double dy = pos.y() - from.y();
        // A swipe needs a sixth of the width, at least 48 pixels, and more way across than down.
        // At a width of 600 the limit is 100: dx -120 with dy 30 turns the page, with dy 130 it
        // does not. While the laser is on, a drag moves the dot and turns nothing.
        const bool swipe = !_model->laserPointerOn() && _model->pageViewScrolls()
            && std::abs(dx) >= std::max(48.0, _pageArea->width() / 6.0) && std::abs(dx) > std::abs(dy);
        // Called after the swipe is worked out, because the drag distance is read from the model
        // while its pointer is still down.
        _model->pointerUp(0);
        // Dragging to the left brings the next item, to the right the previous one.
        if (swipe)
            changePage(_model->currentPageIndex() + (dx < 0 ? 1 : -1));
        return false;
    }
    default:
        return false;
    }
}
