#pragma once

#include "app/viewer/file_viewer.h"
#include "app/viewer/media/vlc_player.h"
#include "base/live_instance.h"

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

struct libvlc_instance_t;
class QLabel;
class QSlider;
class QStackedLayout;
class QToolButton;
class ViewerErrorView;

// Where players come from while one lives: a test's headless libVLC. While
// none does, pages play through the program's libVLC instance (made on a
// worker the first time one is asked for).
class VlcInstanceSource : public LiveInstance<VlcInstanceSource> {
public:
    using Source = std::function<QFuture<libvlc_instance_t *>()>;
    explicit VlcInstanceSource(Source source) : _source(std::move(source)) {}
    QFuture<libvlc_instance_t *> instance() const { return _source(); }

private:
    Source _source;
};

// The video and audio page of the file viewer: plays the file with libVLC at
// once, with play/pause, a position bar and the time below the picture (an
// audio file shows a note and its name instead of a picture). In thumbnail
// mode it shows a silent still frame near the start, without controls.
//
// The page takes a player id when it is made and gives it back once, when
// the player fails or when the page closes, whichever comes first; the
// player is released exactly once the same way. A file libVLC cannot play
// shows the error view.
class VlcViewerPage : public QWidget {
    Q_OBJECT
public:
    explicit VlcViewerPage(const MediaPageArgs &args, QWidget *parent = nullptr);
    ~VlcViewerPage() override;

    // The id this page holds; none once given back.
    std::optional<int> playerId() const { return _playerId; }
    // Null until the player is made, and again once it failed.
    VlcPlayer *player() const { return _player; }
    bool showsError() const;
    bool thumbnailMode() const { return _thumbnailMode; }

signals:
    // The player is made and the file opened.
    void started();
    // Playback reached the end (an autoplay run moves on).
    void playbackCompleted();
    // The file could not be played; the error view is shown.
    void failed();

private:
    QCoro::Task<> start();
    void fail();
    void giveBack();
    void updateControls();

    QString _path;
    bool _thumbnailMode;
    std::optional<int> _playerId;
    QPointer<VlcPlayer> _player;
    QWidget *_surface;
    QWidget *_controls = nullptr;
    QToolButton *_playButton = nullptr;
    QSlider *_position = nullptr;
    QLabel *_time = nullptr;
    ViewerErrorView *_error;
    QStackedLayout *_stack;
};
