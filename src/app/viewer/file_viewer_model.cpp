/*
 * Keeps the page position, full-screen state, zoom target and swipe ownership of an open viewer as
 * plain state that input calls change. Keys are first mapped by keyFor() and then carried out by
 * handleKey(), which goes through changePage(), invertFullScreen() or the current zoom controller.
 * Pointer calls and edge reports together decide whether a horizontal drag belongs to the page
 * view or to the inner viewer. Changes are announced through changed(), after which a listener
 * reads the getters. The clock and the time source can be passed in, so the hint timer and tap
 * timing need not depend on real time.
 */
#include "app/viewer/file_viewer_model.h"

#include "app/kit/debounce_clock.h"
#include "app/viewer/viewer_events.h"
#include "app/viewer/viewer_paths.h"
#include "books/file.h"
#include "library/file_addresses.h"
#include "net/records/file_download_request.h"

#include <QDateTime>

#include <algorithm>

FileViewerModel::FileViewerModel(std::vector<FileOrWebSection> items, int initial, Options options, QObject *parent)
    : QObject(parent), _items(std::move(items)), _clock(options.clock ? options.clock : DebounceClock::system()),
      _now(options.now ? options.now : [] { return QDateTime::currentMSecsSinceEpoch(); })
{
    // The list is never left empty: currentItem() indexes it without a check, so position 0 has to
    // exist.
    if (_items.empty())
        _items.push_back(FileOrWebSection::fromWeb(std::nullopt, std::nullopt));
    // A caller's position outside the list opens the first item rather than
    // nothing at all.
    _current = initial >= 0 && initial < int(_items.size()) ? initial : 0;
    _lastTapTime = _now();
    // Only the state is set here, without fullScreenRequested, because the window is already in
    // full screen in this case.
    if (options.fullScreen) {
        _fullScreen = true;
        if (options.hintShown)
            _showHint = false;
        else
            scheduleHintHide();
    }
}

// The timer's callback holds a bare this, so a pending one has to be cancelled before the object
// goes.
FileViewerModel::~FileViewerModel()
{
    if (_hintPending)
        _clock->cancel(_hintTimer);
}

QString FileViewerModel::pageTitle() const { return ViewerPaths::pageTitle(currentItem(), _current, count()); }

QString FileViewerModel::currentFilePath() const { return ViewerPaths::pathOf(currentItem()); }

void FileViewerModel::changePage(int index)
{
    if (index < 0 || index >= count() || index == _current)
        return;
    _current = index;
    // Null when the new page is not in the cache, so zoom keys cannot reach the page just left.
    _currentZoom = cachedZoomPage(index);
    emit changed();
}

// Restarts the full 5000 ms on each call; at most one hint timer is pending.
void FileViewerModel::scheduleHintHide()
{
    if (_hintPending)
        _clock->cancel(_hintTimer);
    _hintPending = true;
    _hintTimer = _clock->schedule(fullScreenHintMs, [this] {
        // Cleared first, since a timer that has fired must not be cancelled later.
        _hintPending = false;
        if (_fullScreen && _showHint) {
            _showHint = false;
            emit changed();
        }
    });
}

void FileViewerModel::invertFullScreen()
{
    _fullScreen = !_fullScreen;
    if (_fullScreen) {
        scheduleHintHide();
    } else {
        // The hint is made ready for the next entry into full screen, and the old timer is dropped
        // so that it cannot cut that showing short.
        _showHint = true;
        if (_hintPending) {
            _clock->cancel(_hintTimer);
            _hintPending = false;
        }
    }
    emit changed();
    emit fullScreenRequested(_fullScreen);
}

// Counts quick gaps, not taps. Taps at 1000, 1200 and 1400 ms give counts 0, 1 and 2 when the
// first follows a pause, so the third leaves full screen. A gap of exactly 300 ms already starts
// over.
void FileViewerModel::tapExitArea()
{
    const qint64 now = _now();
    if (now - _lastTapTime >= quickTapMs) {
        _tapCount = 0;
    } else {
        ++_tapCount;
        if (_tapCount >= 2 && _fullScreen)
            invertFullScreen();
    }
    _lastTapTime = now;
}

void FileViewerModel::toggleLaserPointer()
{
    _laser = !_laser;
    emit changed();
}

FileViewerModel::Key FileViewerModel::keyFor(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Escape)
        return Key::Escape;
    // Shift and the keypad flag are not tested, so Shift with Left still means Previous. Ctrl with
    // an arrow falls through to the zoom switch and ends as Other.
    if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        switch (key) {
        case Qt::Key_Left:
        case Qt::Key_PageUp:
            return Key::Previous;
        case Qt::Key_Right:
        case Qt::Key_PageDown:
            return Key::Next;
        case Qt::Key_Home:
            return Key::First;
        case Qt::Key_End:
            return Key::Last;
        default:
            return Key::Other;
        }
    }
    if (!(modifiers & Qt::ControlModifier))
        return Key::Other;
    switch (key) {
    case Qt::Key_Minus:
        return Key::ZoomOut;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        // "+" is what the keypad's plus (and Shift with "=") sends.
        return Key::ZoomIn;
    case Qt::Key_0:
        return Key::ResetZoom;
    default:
        return Key::Other;
    }
}

// False leaves the key unused: a move past either end, a move to the page already shown, or a zoom
// key without a live zoom controller.
bool FileViewerModel::handleKey(Key key)
{
    if (key == Key::Escape) {
        // Outside full screen it does nothing: the viewer is left by its
        // back control, not by a key pressed to leave full screen once more.
        if (_fullScreen)
            invertFullScreen();
        return true;
    }
    switch (key) {
    case Key::Previous:
    case Key::Next:
    case Key::First:
    case Key::Last: {
        // With three items, Previous on the first gives -1 and Next on the last gives 3; both fail
        // the range check below.
        const int target = key == Key::Previous ? _current - 1
            : key == Key::Next                  ? _current + 1
            : key == Key::First                 ? 0
                                                : count() - 1;
        if (target < 0 || target >= count() || target == _current)
            return false;
        changePage(target);
        return true;
    }
    default:
        break;
    }
    ZoomController *zoom = currentZoomController();
    if (!zoom || key == Key::Other)
        return false;
    if (key == Key::ZoomIn)
        zoom->zoomIn();
    else if (key == Key::ZoomOut)
        zoom->zoomOut();
    else
        zoom->resetZoom();
    return true;
}

// Pages that offer no zoom controller are ignored. An index already cached gets its page replaced
// but keeps its place in the order.
void FileViewerModel::addZoomController(int index, QObject *page)
{
    if (!zoomControllerOf(page))
        return;
    auto it = std::find_if(_zoomCache.begin(), _zoomCache.end(), [index](const auto &e) { return e.first == index; });
    if (it != _zoomCache.end()) {
        it->second = page;
    } else {
        // The front is the index added longest ago, not the one least recently shown: after 0, 1
        // and 2, adding 3 drops 0.
        if (int(_zoomCache.size()) >= zoomCacheSize)
            _zoomCache.erase(_zoomCache.begin());
        _zoomCache.emplace_back(index, page);
    }
    if (index == _current)
        _currentZoom = page;
}

ZoomController *FileViewerModel::currentZoomController() const { return zoomControllerOf(_currentZoom.data()); }

QObject *FileViewerModel::cachedZoomPage(int index) const
{
    // An entry outlives its page; the QPointer then yields null, the same answer as for an unknown
    // index.
    for (const auto &[i, page] : _zoomCache)
        if (i == index)
            return page.data();
    return nullptr;
}

void FileViewerModel::pointerDown(int id)
{
    _activePointers.push_back(id);
    if (_activePointers.size() >= 2) {
        _ignorePointerMoves = true;
        _multiTouch = true;
        emit changed();
    }
}

void FileViewerModel::pointerUp(int id)
{
    auto it = std::find(_activePointers.begin(), _activePointers.end(), id);
    if (it != _activePointers.end())
        _activePointers.erase(it);
    if (_activePointers.size() < 2) {
        // After a pinch the last finger left down must not swipe.
        _ignorePointerMoves = _activePointers.size() == 1;
        _multiTouch = false;
        emit changed();
    }
    if (_activePointers.empty())
        _dragDeltaX = 0.0;
}

void FileViewerModel::pointerMove(double dx)
{
    // The distance is not summed either while moves are ignored, so a pinch leaves no trace in
    // _dragDeltaX.
    if (_ignorePointerMoves)
        return;
    _dragDeltaX += dx;
    if (_innerScrollLock) {
        // Pulling further past an edge the inner viewer has reached hands the drag to the page
        // view: right at the start, left at the end.
        if ((_innerAtStart && dx > 0) || (_innerAtEnd && dx < 0)) {
            _innerScrollLock = false;
            emit changed();
        }
        return;
    }
    // At the start, a move of -5 from rest locks paging so that the inner content scrolls. After
    // +20 the same move leaves the sum at +15 and does not lock, as the finger is still undoing a
    // page drag. Content at both edges at once has nothing to scroll and takes neither branch.
    if (_innerAtStart && !_innerAtEnd && dx < 0 && _dragDeltaX <= 0) {
        _innerScrollLock = true;
        emit changed();
    } else if (!_innerAtStart && _innerAtEnd && dx > 0 && _dragDeltaX >= 0) {
        _innerScrollLock = true;
        emit changed();
    }
}

void FileViewerModel::scrollPhysicsChanged(const QString &path, int flags)
{
    // Reports from other pages must not change the lock of the page shown.
    if (path != currentFilePath())
        return;
    _innerAtEnd = flags & ViewerScrollPhysicsChangeEvent::atEnd;
    _innerAtStart = flags & ViewerScrollPhysicsChangeEvent::atStart;
    _innerScrollLock = ViewerScrollPhysicsChangeEvent(path, flags).shouldDisableScroll();
    emit changed();
}

// The file is dereferenced at once, so it must not be null.
QCoro::Task<std::optional<QString>> FileViewerModel::officePreviewUrl(FilePtr file)
{
    // Without an address the page stays empty.
    std::optional<QString> url =
        co_await FileAddresses::downloadUrl(FileDownloadRequest(file->attachmentPath, file->originalFileName));
    co_return url;
}
