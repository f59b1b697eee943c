#include "viewer/media_fixture.h"

#include "app/viewer/viewer_error_view.h"
#include "app/viewer/media/vlc_player.h"
#include "app/viewer/media/vlc_view_page_util.h"
#include "app/viewer/media/vlc_viewer_page.h"
#include "server/demo_media.h"
#include "support/fixtures.h"
#include "support/run_task.h"
#include "support/thumbnail_fixtures.h"

#include <gtest/gtest.h>

#include <QSlider>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace {

// Pages in these tests play through one headless libVLC: no window, no sound.
class MediaPageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(_players.ready()); }

    QString write(const QString &name, const QByteArray &bytes) { return fixtures::writeFile(_dir.filePath(name), bytes); }
    QString clip(const QColor &colour = QColor(30, 160, 40))
    {
        const QString path = _dir.filePath(QStringLiteral("clip.avi"));
        ThumbnailFixtures::writeMjpegAvi(path, QSize(160, 120), colour, 6);
        return path;
    }

    std::unique_ptr<VlcViewerPage> show(const QString &path, bool thumbnailMode = false,
                                        std::function<int()> drawPlayerId = {})
    {
        auto page = std::make_unique<VlcViewerPage>(MediaPageArgs{path, thumbnailMode, std::move(drawPlayerId)});
        page->resize(480, 360);
        page->show();
        return page;
    }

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
    QObject::connect(page.get(), &VlcViewerPage::playbackCompleted, [&] {
        completed = true;
        threads << QThread::currentThread();
    });
    ASSERT_TRUE(waitUntil([&] { return page->player() != nullptr; }));
    QObject::connect(page->player(), &VlcPlayer::playingChanged, [&] { threads << QThread::currentThread(); });
    ASSERT_TRUE(waitUntil([&] { return !page->player()->frame().isNull(); }));
    const QImage frame = page->player()->frame();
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
    QObject::connect(page->player(), &VlcPlayer::playingChanged, [&](bool playing) { played |= playing; });
    ASSERT_TRUE(waitUntil([&] { return played && !page->player()->isPlaying(); }, 20000));
    EXPECT_FALSE(page->showsError());
}

TEST_F(MediaPageTest, AClipThatCannotBePlayedShowsTheErrorViewAndGivesBackPlayerAndIdOnce)
{
    // The failing page and the next page draw the same id: closing the failed
    // page must not take it away from the next one.
    const auto draw = [] { return 4242; };
    const int releasedBefore = VlcPlayer::releasedCount();
    auto broken = show(write(QStringLiteral("broken.mp4"), QByteArray(4096, '\x5a')), false, draw);
    ASSERT_TRUE(waitUntil([&] { return broken->showsError(); }, 20000));
    EXPECT_NE(broken->findChild<ViewerErrorView *>(), nullptr);
    EXPECT_EQ(broken->player(), nullptr);
    EXPECT_FALSE(broken->playerId().has_value());
    EXPECT_EQ(VlcPlayer::releasedCount(), releasedBefore + 1);
    EXPECT_FALSE(VlcViewPageUtil::isUsed(4242));

    auto next = show(clip(), false, draw);
    ASSERT_EQ(next->playerId(), std::optional<int>(4242));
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
    QList<int> draws{7, 7, 7, 8};
    const auto draw = [&] { return draws.takeFirst(); };
    const int first = VlcViewPageUtil::getId(draw);
    const int second = VlcViewPageUtil::getId(draw);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, 8);
    VlcViewPageUtil::freeId(first);
    VlcViewPageUtil::freeId(first);
    EXPECT_FALSE(VlcViewPageUtil::isUsed(7));
    EXPECT_TRUE(VlcViewPageUtil::isUsed(8));
    draws = {7};
    EXPECT_EQ(VlcViewPageUtil::getId(draw), 7);
    VlcViewPageUtil::freeId(7);
    VlcViewPageUtil::freeId(8);
}
