/*
 * Tests media playback on three levels: viewer pages that play through a headless libVLC, the
 * register of player ids, and what reaches standard error from the program's own instance. The
 * page tests poll with waitUntil, because playback advances on its own while the test looks on.
 * The register and the count of released players are static and outlive a test, so tests compare
 * against a starting count and free the ids they drew. The last test works without a page: it
 * calls MediaPlayback::init() and then drives the libVLC C interface directly, under a redirected
 * standard error and then under a message handler.
 */
#include "viewer/media_fixture.h"

#include "app/session/media_playback.h"
#include "app/viewer/viewer_error_view.h"
#include "app/viewer/media/vlc_player.h"
#include "app/viewer/media/vlc_view_page_util.h"
#include "app/viewer/media/vlc_viewer_page.h"
#include "server/demo_media.h"
#include "support/fixtures.h"
#include "support/run_task.h"
#include "support/thumbnail_fixtures.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Pages in these tests play through one headless libVLC: no window, no sound.
class MediaPageTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no page is built without a
    // libVLC instance.
    void SetUp() override { ASSERT_TRUE(_players.ready()); }

    QString write(const QString &name, const QByteArray &bytes) { return fixtures::writeFile(_dir.filePath(name), bytes); }
    // The name is fixed, so a second call within one test writes to the same path again.
    QString clip(const QColor &colour = QColor(30, 160, 40))
    {
        const QString path = _dir.filePath(QStringLiteral("clip.avi"));
        ThumbnailFixtures::writeMjpegAvi(path, QSize(160, 120), colour, 6);
        return path;
    }

    // The caller owns the page; resetting the pointer is how a test closes it.
    std::unique_ptr<VlcViewerPage> show(const QString &path, bool thumbnailMode = false,
                                        std::function<int()> drawPlayerId = {})
    {
        auto page = std::make_unique<VlcViewerPage>(MediaPageArgs{path, thumbnailMode, std::move(drawPlayerId)});
        page->resize(480, 360);
        page->show();
        return page;
    }

    // Pages are locals of the test body, so they are gone before the fixture's members: the clip's
    // directory outlasts its player.
    HeadlessPlayers _players;
    QTemporaryDir _dir;
};

} // namespace

TEST_F(MediaPageTest, PlaysAVideoToItsEndShowingItsFrames)
{
    const QColor green(30, 160, 40);
    auto page = show(clip(green));
    bool completed = false;
    QList<QThread *> threads;
    // Connected without a context object, the lambda runs directly on whichever thread emits, so
    // currentThread() names the emitter.
    QObject::connect(page.get(), &VlcViewerPage::playbackCompleted, [&] {
        completed = true;
        threads << QThread::currentThread();
    });
    ASSERT_TRUE(waitUntil([&] { return page->player() != nullptr; }));
    QObject::connect(page->player(), &VlcPlayer::playingChanged, [&] { threads << QThread::currentThread(); });
    ASSERT_TRUE(waitUntil([&] { return !page->player()->frame().isNull(); }));
    const QImage frame = page->player()->frame();
    // The clip's frames are lossy JPEG, hence the wide margin: green may be 120 to 200 and red up
    // to 70, which a black frame fails.
    const QColor middle = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    EXPECT_NEAR(middle.green(), green.green(), 40);
    EXPECT_NEAR(middle.red(), green.red(), 40);
    ASSERT_TRUE(waitUntil([&] { return completed; }, 20000));
    EXPECT_FALSE(page->showsError());
    // libVLC's events reached the page on the event loop's thread.
    ASSERT_FALSE(threads.isEmpty());
    for (QThread *thread : threads)
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());
    EXPECT_NE(page->findChild<QSlider *>(), nullptr);
}

TEST_F(MediaPageTest, PlaysASoundFile)
{
    auto page = show(write(QStringLiteral("tone.wav"), DemoMedia::wav(0.5)));
    bool completed = false;
    QObject::connect(page.get(), &VlcViewerPage::playbackCompleted, [&] { completed = true; });
    // Waiting for either outcome lets a failed page end the wait at once instead of using up the
    // 20 seconds.
    ASSERT_TRUE(waitUntil([&] { return completed || page->showsError(); }, 20000));
    EXPECT_TRUE(completed);
    EXPECT_FALSE(page->showsError());
    EXPECT_TRUE(page->player()->frame().isNull());
    EXPECT_GT(page->player()->length(), 0);
}

TEST_F(MediaPageTest, ThumbnailModeStopsOnAStillFrameWithoutControls)
{
    auto page = show(clip(), true);
    EXPECT_EQ(page->findChild<QSlider *>(), nullptr);
    bool played = false;
    ASSERT_TRUE(waitUntil([&] { return page->player() != nullptr; }));
    // A player that has not started is not playing either; the latch tells "stopped after playing"
    // from "not yet begun".
    QObject::connect(page->player(), &VlcPlayer::playingChanged, [&](bool playing) { played |= playing; });
    ASSERT_TRUE(waitUntil([&] { return played && !page->player()->isPlaying(); }, 20000));
    EXPECT_FALSE(page->showsError());
}

TEST_F(MediaPageTest, AClipThatCannotBePlayedShowsTheErrorViewAndGivesBackPlayerAndIdOnce)
{
    // The failing page and the next page draw the same id: closing the failed
    // page must not take it away from the next one.
    const auto draw = [] { return 4242; };
    // Earlier tests in the same process raise this count too, so only the difference means
    // anything.
    const int releasedBefore = VlcPlayer::releasedCount();
    auto broken = show(write(QStringLiteral("broken.mp4"), QByteArray(4096, '\x5a')), false, draw);
    ASSERT_TRUE(waitUntil([&] { return broken->showsError(); }, 20000));
    EXPECT_NE(broken->findChild<ViewerErrorView *>(), nullptr);
    // Player and id are given back at the failure itself, while the page is still open.
    EXPECT_EQ(broken->player(), nullptr);
    EXPECT_FALSE(broken->playerId().has_value());
    EXPECT_EQ(VlcPlayer::releasedCount(), releasedBefore + 1);
    EXPECT_FALSE(VlcViewPageUtil::isUsed(4242));

    auto next = show(clip(), false, draw);
    // Checked without a wait: the page must hold its id as soon as show() returns.
    ASSERT_EQ(next->playerId(), std::optional<int>(4242));
    // Closing the failed page releases nothing more: the count stays at one above the start, and
    // 4242 still belongs to the next page.
    broken.reset();
    EXPECT_EQ(VlcPlayer::releasedCount(), releasedBefore + 1);
    EXPECT_TRUE(VlcViewPageUtil::isUsed(4242));
    ASSERT_TRUE(waitUntil([&] { return next->player() && !next->player()->frame().isNull(); }, 20000));
    next.reset();
    EXPECT_EQ(VlcPlayer::releasedCount(), releasedBefore + 2);
    EXPECT_FALSE(VlcViewPageUtil::isUsed(4242));
}

TEST(VlcViewPageUtil, TwoPagesNeverShareAnId)
{
    // The first getId takes 7. The second draws 7 and 7, both in use, and settles on 8, which
    // empties the list; it is refilled before the next draw.
    QList<int> draws{7, 7, 7, 8};
    const auto draw = [&] { return draws.takeFirst(); };
    const int first = VlcViewPageUtil::getId(draw);
    const int second = VlcViewPageUtil::getId(draw);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, 8);
    VlcViewPageUtil::freeId(first);
    // Freeing an id twice has no further effect, and 8 stays in use.
    VlcViewPageUtil::freeId(first);
    EXPECT_FALSE(VlcViewPageUtil::isUsed(7));
    EXPECT_TRUE(VlcViewPageUtil::isUsed(8));
    draws = {7};
    EXPECT_EQ(VlcViewPageUtil::getId(draw), 7);
    VlcViewPageUtil::freeId(7);
    VlcViewPageUtil::freeId(8);
}

namespace {

// What the process writes to its console (standard error) while it lives.
class ConsoleCapture {
public:
    // Redirects the file descriptor rather than the stream, so text that C libraries write is
    // caught too. The flush first sends older buffered text to the real console.
    explicit ConsoleCapture(const QString &path) : _path(path)
    {
        std::fflush(stderr);
        _saved = dup(STDERR_FILENO);
        const int file = open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, STDERR_FILENO);
        close(file);
    }
    ~ConsoleCapture() { stop(); }
    // Can be called again: once _saved is -1 the console is left alone and the file is just read
    // anew, as happens when the destructor follows an explicit stop.
    QString stop()
    {
        if (_saved >= 0) {
            std::fflush(stderr);
            dup2(_saved, STDERR_FILENO);
            close(_saved);
            _saved = -1;
        }
        QFile file(_path);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

private:
    QString _path;
    int _saved = -1;
};

// Plays the clip on the program's own player instance to its end (or its
// failure).
void playOnTheProgramsInstance(const QString &clip)
{
    QFuture<libvlc_instance_t *> made = MediaPlayback::instance();
    made.waitForFinished();
    libvlc_instance_t *vlc = made.result();
    // On failure this leaves only the helper; the calling test carries on.
    ASSERT_TRUE(vlc);
    libvlc_media_t *media = libvlc_media_new_path(vlc, clip.toLocal8Bit().constData());
    libvlc_media_player_t *player = libvlc_media_player_new_from_media(media);
    // The player keeps its own reference to the media.
    libvlc_media_release(media);
    libvlc_media_player_play(player);
    const QDeadlineTimer deadline(30000);
    libvlc_state_t state = libvlc_NothingSpecial;
    while (!deadline.hasExpired()) {
        state = libvlc_media_player_get_state(player);
        if (state == libvlc_Ended || state == libvlc_Error)
            break;
        QThread::msleep(20);
    }
    // The state was read before this call, so the check below judges how playback ended and not
    // the stop. After a timeout it is neither ended nor failed, and the check prints its number.
    libvlc_media_player_stop(player);
    libvlc_media_player_release(player);
    EXPECT_TRUE(state == libvlc_Ended || state == libvlc_Error) << int(state);
}

} // namespace

// On a machine without a sound card the sound system complains at every
// clip; the console hears none of it unless the media lines are asked for.
TEST(MediaPlayback, TheSoundSystemsComplaintsStayOffTheConsoleUnlessAskedFor)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("tone.wav"));
    {
        // The inner scope closes the file, so the whole clip is on disk before a player opens it.
        QFile out(clip);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(DemoMedia::wav(0.3));
    }
    MediaPlayback::init();
    {
        ConsoleCapture console(dir.filePath(QStringLiteral("console.txt")));
        playOnTheProgramsInstance(clip);
        const QString written = console.stop();
        EXPECT_FALSE(written.contains(QStringLiteral("ALSA lib"))) << written.left(400).toStdString();
        EXPECT_FALSE(written.contains(QStringLiteral("audio output"))) << written.left(400).toStdString();
    }

    // Asked for, the player's lines reach the debug output.
    QLoggingCategory::setFilterRules(QStringLiteral("folvanex.media.debug=true"));
    // From VLC's threads.
    static std::mutex mutex;
    // Static because a Qt message handler is a plain function pointer: its lambda cannot capture
    // locals.
    static int heard = 0;
    const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context,
                                                              const QString &) {
        if (QByteArray(context.category) == "folvanex.media") {
            const std::lock_guard lock(mutex);
            ++heard;
        }
    });
    playOnTheProgramsInstance(clip);
    qInstallMessageHandler(before);
    QLoggingCategory::setFilterRules(QString());
    // A VLC thread may still be inside the handler after it has been replaced, so the count is
    // read under the lock.
    const std::lock_guard lock(mutex);
    EXPECT_GT(heard, 0);
}
