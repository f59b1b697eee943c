/*
 * Shows a media file with a picture area and, outside thumbnail mode, a control bar. The
 * constructor builds the widgets and launches start(), which waits for the libVLC instance,
 * creates the player, connects its signals and opens the file. Player signals then drive
 * repainting and updateControls(). Failures go through fail(), which returns the player and its id
 * by way of giveBack() and switches the stack to the error view. _player can be null before the
 * start, after a failure and during teardown, so code using it checks first.
 */
#include "app/viewer/media/vlc_viewer_page.h"

#include "app/session/media_playback.h"
#include "app/viewer/viewer_error_view.h"
#include "app/viewer/media/vlc_player.h"
#include "app/viewer/media/vlc_view_page_util.h"
#include "base/async.h"
#include "base/log.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoroFuture>

namespace {

// Drops the fraction of a second and treats negative times as zero: 65000 ms gives 1:05 and
// 3725000 ms gives 1:02:05.
QString clock(qint64 milliseconds)
{
    const qint64 seconds = std::max<qint64>(0, milliseconds) / 1000;
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The picture of the player: the frame fitted inside the page (or covering
// it, cropped, in thumbnail mode) on black; for a sound file a note and the
// file's name.
class MediaSurface : public QWidget {
public:
    // Takes the address of the page's pointer because the surface is built before the player
    // exists; each paint reads the current value.
    MediaSurface(QPointer<VlcPlayer> *player, bool cover, QString name, QWidget *parent)
        : QWidget(parent), _player(player), _cover(cover), _name(std::move(name))
    {
        // Qt then skips erasing the background, so paintEvent() has to fill the whole area itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        VlcPlayer *player = *_player;
        const QImage frame = player ? player->frame() : QImage();
        if (!frame.isNull()) {
            // A 1920x1080 frame on a 400x400 surface becomes 400x225 when fitted, with 87 pixels
            // of black above. In cover mode it becomes 711x400, and the negative left offset of
            // -155 crops both sides evenly.
            QSize size = frame.size().scaled(this->size(), _cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
            const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, frame);
            return;
        }
        // The note stands for sound that is playing or has a known length. Until then, and for
        // thumbnails or a video whose first frame is still to come, the area stays black.
        if (!player || _cover || player->hasVideoTrack() || (!player->isPlaying() && player->length() == 0))
            return;
        static const QImage note(QStringLiteral(":/icons/media/audio.svg"));
        const QRect icon(QPoint((width() - 96) / 2, height() / 2 - 96), QSize(96, 96));
        painter.drawImage(icon, note);
        painter.setPen(QColor(0xDD, 0xDD, 0xDD));
        painter.drawText(QRect(16, icon.bottom() + 16, width() - 32, 40), Qt::AlignHCenter | Qt::AlignTop, _name);
    }

private:
    QPointer<VlcPlayer> *_player;
    bool _cover;
    QString _name;
};

} // namespace

namespace {
// A live VlcInstanceSource takes precedence; otherwise the session's playback is initialised
// before its instance is requested.
QFuture<libvlc_instance_t *> playerInstance()
{
    if (const VlcInstanceSource *source = VlcInstanceSource::live())
        return source->instance();
    MediaPlayback::init();
    return MediaPlayback::instance();
}
} // namespace

VlcViewerPage::VlcViewerPage(const MediaPageArgs &args, QWidget *parent)
    : QWidget(parent),
      _path(args.path),
      _thumbnailMode(args.thumbnailMode),
      _playerId(VlcViewPageUtil::getId(args.drawPlayerId)),
      _surface(new MediaSurface(&_player, args.thumbnailMode, QFileInfo(args.path).fileName(), this)),
      _error(new ViewerErrorView(this))
{
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_surface, 1);
    if (!_thumbnailMode) {
        _controls = new QWidget(content);
        _controls->setAutoFillBackground(true);
        QPalette colours = _controls->palette();
        colours.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        colours.setColor(QPalette::WindowText, Qt::white);
        _controls->setPalette(colours);
        auto *row = new QHBoxLayout(_controls);
        row->setContentsMargins(8, 4, 12, 4);
        _playButton = new QToolButton(_controls);
        _playButton->setIconSize(QSize(24, 24));
        _playButton->setAutoRaise(true);
        _position = new QSlider(Qt::Horizontal, _controls);
        // An empty range keeps the slider at 0 until a length is reported.
        _position->setRange(0, 0);
        _time = new QLabel(_controls);
        row->addWidget(_playButton);
        row->addWidget(_position, 1);
        row->addWidget(_time);
        column->addWidget(_controls);
        connect(_playButton, &QToolButton::clicked, this, [this] {
            if (_player)
                _player->togglePause();
        });
        // sliderMoved comes from the user's dragging only, so the setValue() in updateControls()
        // does not trigger a seek.
        connect(_position, &QSlider::sliderMoved, this, [this](int at) {
            if (_player)
                _player->seek(at);
        });
    }
    _stack = new QStackedLayout(this);
    _stack->addWidget(content);
    _stack->addWidget(_error);
    updateControls();
    // Last, because the coroutine runs at once up to its first wait and may reach fail(), which
    // needs the stack and the error view.
    fireAndForget(start());
}

VlcViewerPage::~VlcViewerPage() { giveBack(); }

bool VlcViewerPage::showsError() const { return _stack->currentWidget() == _error; }

QCoro::Task<> VlcViewerPage::start()
{
    // The page can be destroyed during the wait, so no member may be touched afterwards until this
    // pointer has been checked.
    QPointer<VlcViewerPage> self(this);
    QFuture<libvlc_instance_t *> instance = playerInstance();
    libvlc_instance_t *vlc = nullptr;
    // An invalid future has nothing to wait for; vlc then stays null and the page shows its error.
    if (instance.isValid())
        vlc = co_await instance;
    // giveBack() clears the id, so a missing one means the page has already let go of its playback
    // and must not create a player.
    if (!self || !_playerId)
        co_return;
    if (!vlc) {
        fail();
        co_return;
    }
    _player = new VlcPlayer(vlc, this);
    connect(_player, &VlcPlayer::frameReady, _surface, qOverload<>(&QWidget::update));
    connect(_player, &VlcPlayer::playingChanged, this, &VlcViewerPage::updateControls);
    connect(_player, &VlcPlayer::timeChanged, this, &VlcViewerPage::updateControls);
    connect(_player, &VlcPlayer::lengthChanged, this, &VlcViewerPage::updateControls);
    connect(_player, &VlcPlayer::completed, this, &VlcViewerPage::playbackCompleted);
    connect(_player, &VlcPlayer::errorOccurred, this, [this] {
        Log::warning(QStringLiteral("libVLC error received."));
        fail();
    });
    if (_thumbnailMode) {
        // A still frame near the start: play muted, pause as soon as it
        // plays.
        _player->setVolume(0);
        connect(_player, &VlcPlayer::playingChanged, this, [this](bool playing) {
            if (playing)
                QTimer::singleShot(10, this, [this] {
                    // The page may have given the player back within these 10 ms.
                    if (_player)
                        _player->pause();
                });
        });
        if (!_player->open(_path, true, true)) {
            fail();
            co_return;
        }
        // Comes after open(), as the position applies to the media just started.
        _player->seek(10);
    } else if (!_player->open(_path, true)) {
        fail();
        co_return;
    }
    // Reports that the file was opened; playback can still fail later through errorOccurred.
    emit started();
}

void VlcViewerPage::fail()
{
    // Done first, so that listeners of failed() find the player released and the id free. Events
    // of that player still in the queue are ignored, so they cannot lead here again.
    giveBack();
    _stack->setCurrentWidget(_error);
    emit failed();
}

void VlcViewerPage::giveBack()
{
    if (VlcPlayer *player = _player) {
        // Cleared before release(), which may emit playingChanged and so run updateControls();
        // that call then sees no player and shows the stopped state.
        _player = nullptr;
        player->release();
        // Later: this may run inside one of the player's own signals. Its
        // queued events die with it.
        player->deleteLater();
    }
    // The id is held from construction, so it is returned even if no player was made. Resetting it
    // keeps a second call from freeing a number that another page has drawn since.
    if (_playerId) {
        VlcViewPageUtil::freeId(*_playerId);
        _playerId.reset();
    }
}

void VlcViewerPage::updateControls()
{
    if (!_controls)
        return;
    const bool playing = _player && _player->isPlaying();
    static const QIcon play(QStringLiteral(":/icons/media/play.svg"));
    static const QIcon pause(QStringLiteral(":/icons/media/pause.svg"));
    _playButton->setIcon(playing ? pause : play);
    const qint64 length = _player ? _player->length() : 0;
    const qint64 time = _player ? _player->time() : 0;
    // While the user holds the slider, playback progress must not pull it away.
    if (!_position->isSliderDown()) {
        // The slider counts in int, so milliseconds are capped at INT_MAX, close to 25 days. The
        // range goes first because setValue() clamps to it: with the initial range of 0 to 0, a
        // time of 5000 would become 0.
        _position->setRange(0, int(std::min<qint64>(length, INT_MAX)));
        _position->setValue(int(std::min<qint64>(time, INT_MAX)));
    }
    _time->setText(clock(time) + QStringLiteral(" / ") + clock(length));
}
