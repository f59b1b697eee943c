/*
 * Drives ThumbnailWidget over real PDF and JPEG inputs to settle when it shows a stored thumbnail,
 * the picture itself, a placeholder icon or a newly generated thumbnail. Thumbnails are filed
 * under the MD5 of the file's content, so a test can plant one with storeThumbnail() before
 * building the control, or work out afterwards where a generated one must be. Requests go through
 * the shared ThumbnailUtil instance, whose pending and running state the tests read. Pictures
 * arrive while the event loop runs, so the state before that is checked first and the rest after
 * waitUntil().
 */
#include "app/kit/thumbnails/document_preview_service.h"
#include "app/kit/thumbnails/thumbnail_widget.h"
#include "books/book_folder_tree.h"
#include "account/current_user.h"
#include "books/store/sqlite_service.h"
#include "account/record_context.h"
#include "books/file.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/app/thumbnail_test.h"
#include "support/thumbnail_fixtures.h"
#include "base/file_util.h"
#include "base/workers/md5_queue_manager.h"
#include "media/thumbnail_util.h"
#include "base/core_ports.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <memory>

using namespace ThumbnailFixtures;

namespace {

// Lower-case hex of the digest over the whole content, the form that thumbnailFile() and the
// control are given here.
QString md5Of(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex());
}

class ThumbnailControl : public ThumbnailTest {
protected:
    // Stores a picture of one colour as the thumbnail of a digest.
    void storeThumbnail(const QString &digest, const QColor &colour)
    {
        QImage image(100, 80, QImage::Format_RGB32);
        image.fill(colour);
        // QImage::save() creates no directories, so the folder must exist first.
        QDir().mkpath(FileUtil::thumbnailPath);
        // A failed ASSERT leaves only this helper; the calling test would run on.
        ASSERT_TRUE(image.save(*ThumbnailUtil::thumbnailFile(digest), "JPG"));
    }
};

TEST_F(ThumbnailControl, AStoredThumbnailIsShownWithoutAsking)
{
    const QString pdf = inputPath(QStringLiteral("doc.pdf"));
    writePdf(pdf, QSizeF(595, 842));
    storeThumbnail(md5Of(pdf), Qt::blue);
    ThumbnailWidget control(pdf, md5Of(pdf));
    control.resize(200, 160);
    control.show();
    EXPECT_FALSE(control.askedForThumbnail());
    EXPECT_FALSE(ThumbnailUtil::instance().isPending(pdf));
    ASSERT_TRUE(waitUntil([&] { return control.showsPicture(); }));
    // JPEG is lossy, so the colour is held to a threshold instead of an exact 255.
    EXPECT_GT(control.picture().pixelColor(50, 40).blue(), 200);
}

TEST_F(ThumbnailControl, AMissingFileShowsItsPlaceholderAndAsksNothing)
{
    ThumbnailWidget control(inputPath(QStringLiteral("gone.mp4")));
    EXPECT_FALSE(control.askedForThumbnail());
    EXPECT_FALSE(control.showsPicture());
    const QImage shot = control.grab().toImage();
    const QImage icon = ThumbnailWidget::placeholder(QStringLiteral("Video"));
    ASSERT_FALSE(icon.isNull());
    // Drawn at its own size, centred.
    control.resize(300, 300);
    const QImage big = control.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QPoint origin((300 - icon.width()) / 2, (300 - icon.height()) / 2);
    // Samples the middle column, 20 rows above the icon's bottom edge. An icon 100 wide would
    // start at x = 100 in the 300-wide control. Both images are read as ARGB32 so that the values
    // compare directly.
    EXPECT_EQ(big.pixelColor(origin + QPoint(icon.width() / 2, icon.height() - 20)).rgb(),
              icon.convertToFormat(QImage::Format_ARGB32).pixelColor(icon.width() / 2, icon.height() - 20).rgb());
    EXPECT_TRUE(ThumbnailWidget::placeholder(QStringLiteral("Unknown")).isNull());
    for (const char *type : {"PDF", "Image", "Video", "Audio", "Excel", "Word", "PPT", "Text", "html"})
        EXPECT_FALSE(ThumbnailWidget::placeholder(QString::fromLatin1(type)).isNull()) << type;
}

TEST_F(ThumbnailControl, APictureShowsItselfEvenWithAThumbnail)
{
    const QString photo = inputPath(QStringLiteral("photo.jpg"));
    writeJpeg(photo, QSize(400, 300), Qt::red);
    // Blue is filed under the red photo's own digest, so the colour shown tells which of the two
    // was used.
    storeThumbnail(md5Of(photo), Qt::blue);
    ThumbnailWidget control(photo, md5Of(photo));
    control.resize(400, 300);
    control.show();
    ASSERT_TRUE(waitUntil([&] { return control.showsPicture(); }));
    const QColor centre = control.picture().pixelColor(control.picture().width() / 2, control.picture().height() / 2);
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.blue(), 80);
}

TEST_F(ThumbnailControl, WithoutThumbnailItAsksAndShowsTheAnswer)
{
    const QString pdf = inputPath(QStringLiteral("wide.pdf"));
    writePdf(pdf, QSizeF(1000, 500), Qt::red);
    // No digest is passed, yet the result must be filed under the content's MD5, as checked below.
    ThumbnailWidget control(pdf);
    control.resize(250, 125);
    control.show();
    EXPECT_TRUE(control.askedForThumbnail());
    EXPECT_FALSE(control.showsPicture());
    ASSERT_TRUE(waitUntil([&] { return control.showsPicture(); }, 30000));
    EXPECT_EQ(control.thumbnailPath(), ThumbnailUtil::thumbnailFile(md5Of(pdf)));
    EXPECT_TRUE(QFileInfo::exists(*control.thumbnailPath()));
    // Decoded at the size it is shown, not at the thumbnail's 500 x 250.
    EXPECT_EQ(control.picture().size(), QSize(250, 125));
}

// A 12-megapixel photo in a small tile is never decoded at full size.
TEST_F(ThumbnailControl, BigPicturesAreDecodedAtDisplaySize)
{
    const QString photo = inputPath(QStringLiteral("big.jpg"));
    // Orientation 6 turns 4000 x 3000 into 3000 x 4000. Fitting that into 200 x 200 scales by 200
    // / 4000, giving 150 x 200; without the turn it would be 200 x 150.
    writeJpeg(photo, QSize(4000, 3000), Qt::red, 6);
    ThumbnailWidget control(photo);
    control.resize(200, 200);
    control.show();
    ASSERT_TRUE(waitUntil([&] { return control.showsPicture(); }, 30000));
    // Upright (the EXIF orientation turns it) and within the tile.
    EXPECT_EQ(control.picture().size(), QSize(150, 200));
}

TEST_F(ThumbnailControl, AControlThatGoesAwayReleasesItsRequest)
{
    // The sleep keeps the generation going while the control is built and destroyed, so both
    // counts are read in the middle of it. The empty optional stands for a file that yields no
    // thumbnail.
    ThumbnailUtil::instance().setMakeForTesting([](const QString &) {
        QThread::msleep(300);
        return std::optional<QString>();
    });
    const QString pdf = inputPath(QStringLiteral("slow.pdf"));
    writePdf(pdf, QSizeF(100, 100));
    {
        ThumbnailWidget control(pdf);
        // Construction alone places the request; the control is never shown.
        EXPECT_EQ(ThumbnailUtil::instance().runningCount(), 1);
    }
    // Its place is free at once; the generation still finishes.
    EXPECT_EQ(ThumbnailUtil::instance().runningCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return !ThumbnailUtil::instance().isPending(pdf); }));
}

// Two controls show one file; the first goes away before the thumbnail is
// made: the one still on screen gets it.
TEST_F(ThumbnailControl, TheControlThatStaysGetsTheSharedThumbnail)
{
    const QString pdf = inputPath(QStringLiteral("shared.pdf"));
    writePdf(pdf, QSizeF(400, 400), Qt::red);
    // Really makes the thumbnail, but late enough for the first control to be gone by then.
    ThumbnailUtil::instance().setMakeForTesting([](const QString &path) {
        QThread::msleep(200);
        return ThumbnailUtil::makeThumbnail(path, FileUtil::thumbnailPath, FileUtil::tempPath);
    });
    auto first = std::make_unique<ThumbnailWidget>(pdf);
    ThumbnailWidget second(pdf);
    second.resize(100, 100);
    second.show();
    // The first control asked first, so its departure must not take the shared request with it.
    first.reset();
    ASSERT_TRUE(waitUntil([&] { return second.showsPicture(); }, 30000));
    EXPECT_EQ(second.thumbnailPath(), ThumbnailUtil::thumbnailFile(md5Of(pdf)));
}

} // namespace
