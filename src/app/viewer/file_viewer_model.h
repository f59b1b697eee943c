#pragma once

#include "app/viewer/picture/zoom_controller.h"
#include "books/file_or_web_section.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class DebounceClock;

// The state of one open file viewer and the rules that move it: the page
// shown and its title, full screen and its exit hint, the laser pointer, the
// hand-over of horizontal swipes between the pages and an inner viewer, and
// the zoomable pages the keyboard zooms. The widget draws it and forwards
// input to it.
class FileViewerModel : public QObject {
    Q_OBJECT
public:
    // How long the hint to leave full screen stays up, and the most time
    // between the taps of a triple tap.
    static constexpr int fullScreenHintMs = 5000;
    static constexpr int quickTapMs = 300;
    // Zoomable pages remembered for the keyboard.
    static constexpr int zoomCacheSize = 3;

    struct Options {
        // The autoplay runner opened the viewer already in full screen.
        bool fullScreen = false;
        // A later entry of an autoplay run: the exit hint was shown when the
        // run started and is not shown again.
        bool hintShown = false;
        std::shared_ptr<DebounceClock> clock;
        // Milliseconds since the epoch.
        std::function<qint64()> now;
    };

    // An `initial` that is no position of `items` starts at the first item.
    FileViewerModel(std::vector<FileOrWebSection> items, int initial, Options options, QObject *parent = nullptr);
    FileViewerModel(std::vector<FileOrWebSection> items, int initial, QObject *parent = nullptr)
        : FileViewerModel(std::move(items), initial, Options{}, parent)
    {
    }
    ~FileViewerModel() override;

    const std::vector<FileOrWebSection> &items() const { return _items; }
    int count() const { return int(_items.size()); }
    int currentPageIndex() const { return _current; }
    const FileOrWebSection &currentItem() const { return _items[std::size_t(_current)]; }
    QString pageTitle() const;
    // The path the pages of the current item report in their events.
    QString currentFilePath() const;

    // ---- pages ----
    void changePage(int index);

    // ---- full screen ----
    bool isFullScreen() const { return _fullScreen; }
    bool showFullScreenHint() const { return _showHint; }
    void invertFullScreen();
    // A release in the exit area; three quick ones leave full screen.
    void tapExitArea();

    // ---- laser pointer ----
    bool laserPointerOn() const { return _laser; }
    void toggleLaserPointer();

    // ---- keyboard zoom ----
    enum class Key { Other, Escape, ZoomIn, ZoomOut, ResetZoom, Previous, Next, First, Last };
    // What a key press asks for: Ctrl with "=", "-", "0" (keypad ones too)
    // zoom; Left or Page Up, Right or Page Down, Home and End (without
    // Ctrl, Alt or Meta) move as the page buttons and swipes do.
    static Key keyFor(int key, Qt::KeyboardModifiers modifiers);
    // True when the key did something. Previous, Next, First and Last move
    // between the items (the viewer first lets a PDF turn its own pages).
    bool handleKey(Key key);
    // A zoomable page built as the current page of `index`.
    void addZoomController(int index, QObject *page);
    ZoomController *currentZoomController() const;
    QObject *cachedZoomPage(int index) const;
    int zoomCacheCount() const { return int(_zoomCache.size()); }

    // ---- swipe hand-over ----
    void pointerDown(int id);
    void pointerUp(int id);
    void pointerMove(double dx);
    // An inner viewer's edge report; ignored unless it is the current page's.
    void scrollPhysicsChanged(const QString &path, int flags);
    // The page view may turn pages by a swipe.
    bool pageViewScrolls() const { return !_multiTouch && !_innerScrollLock; }
    bool innerScrollLock() const { return _innerScrollLock; }
    bool innerAtStart() const { return _innerAtStart; }
    bool innerAtEnd() const { return _innerAtEnd; }
    bool multiTouchActive() const { return _multiTouch; }
    double dragDeltaX() const { return _dragDeltaX; }

    // ---- online preview ----
    // The address of an Office file without PDF rendition that the web
    // page shows; none when the server gives none or cannot be reached.
    static QCoro::Task<std::optional<QString>> officePreviewUrl(FilePtr file);

signals:
    void changed();
    // The window should enter (true) or leave full screen.
    void fullScreenRequested(bool on);

private:
    void scheduleHintHide();

    std::vector<FileOrWebSection> _items;
    int _current = 0;
    bool _fullScreen = false;
    bool _showHint = true;
    bool _laser = false;
    std::shared_ptr<DebounceClock> _clock;
    std::function<qint64()> _now;
    quint64 _hintTimer = 0;
    bool _hintPending = false;
    qint64 _lastTapTime = 0;
    int _tapCount = 0;

    std::vector<std::pair<int, QPointer<QObject>>> _zoomCache;
    QPointer<QObject> _currentZoom;

    std::vector<int> _activePointers;
    bool _multiTouch = false;
    bool _ignorePointerMoves = false;
    bool _innerScrollLock = false;
    bool _innerAtStart = true;
    bool _innerAtEnd = true;
    double _dragDeltaX = 0.0;
};
