// A section's files in the map view's areas and its section chooser are the
// same collage as in every other list: three files are two above one that
// spans the width, not three in a row.

#include "app/kit/thumbnails/tile_thumbnails.h"
#include "app/kit/thumbnails/web_page_pictures.h"
#include "app/mapview/section_preview_painter.h"
#include "books/attachments.h"
#include "books/book_folder_tree.h"
#include "books/file.h"
#include "books/sections.h"
#include "support/app/thumbnail_test.h"
#include "support/fixtures.h"
#include "support/run_task.h"
#include "support/thumbnail_fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QUuid>

namespace {

QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

class SectionPreviewCollage : public ThumbnailTest {
protected:
    // A picture file of one colour, `size` big, as an item of the section.
    void addPicture(Sections &section, const QString &name, const QColor &colour, const QSize &size)
    {
        File::Args args;
        args.id = uuid();
        args.originalFileName = name;
        args.attachmentType = QStringLiteral("Image");
        args.attachmentPath = BookFolderTree::attachmentPath(uuid(), uuid(), uuid());
        FilePtr file = File::create(args);
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        ThumbnailFixtures::writeBytes(*BookFolderTree::filePath(*file->attachmentPath, name), [&] {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            return bytes;
        }());
        Attachments::Args item;
        item.file = file;
        section.attachments.push_back(Attachments::create(item));
    }
};

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
}

TEST_F(SectionPreviewCollage, ThreeFilesAreTwoAboveOneSpanningTheWidth)
{
    SectionsPtr section = Sections::create();
    // Wide pictures: each fills its cell's width.
    addPicture(*section, QStringLiteral("a.png"), Qt::red, QSize(400, 100));
    addPicture(*section, QStringLiteral("b.png"), Qt::green, QSize(400, 100));
    addPicture(*section, QStringLiteral("c.png"), Qt::blue, QSize(800, 100));
    TileThumbnails tiles([] {});
    const QRectF box(0, 0, 302, 202);
    QImage shot;
    const auto paint = [&] {
        shot = QImage(302, 202, QImage::Format_RGB32);
        shot.fill(Qt::white);
        QPainter painter(&shot);
        paintSectionPreview(painter, box, *section, &tiles, false);
    };
    // Rows 100 high, 2 apart: the first row's halves, then the one below.
    ASSERT_TRUE(waitUntil([&] {
        paint();
        return near(shot.pixelColor(5, 50), Qt::red) && near(shot.pixelColor(296, 50), Qt::green)
            && near(shot.pixelColor(150, 151), Qt::blue);
    })) << "first row " << shot.pixelColor(5, 50).name().toStdString() << " " << shot.pixelColor(296, 50).name().toStdString()
        << " second row " << shot.pixelColor(150, 151).name().toStdString();
    // The third spans the width of the collage.
    EXPECT_TRUE(near(shot.pixelColor(5, 151), Qt::blue));
    EXPECT_TRUE(near(shot.pixelColor(296, 151), Qt::blue));
}

// A web section's area shows the picture kept of its page.
TEST_F(SectionPreviewCollage, AWebSectionShowsThePictureOfItsPageOnceItIsKept)
{
    SectionsPtr section = Sections::create();
    section->bookId = uuid();
    section->webUrl = QStringLiteral("https://example.org/news");
    TileThumbnails tiles([] {});
    const QRectF box(0, 0, 200, 150);
    QImage shot;
    const auto paint = [&] {
        shot = QImage(200, 150, QImage::Format_RGB32);
        shot.fill(Qt::white);
        QPainter painter(&shot);
        paintSectionPreview(painter, box, *section, &tiles, false);
    };
    const std::optional<QString> kept = WebPagePictures::picturePath(*section);
    ASSERT_TRUE(kept);
    QImage page(512, 384, QImage::Format_RGB32);
    page.fill(QColor(0x12, 0xa0, 0x5b));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(*kept).absolutePath()));
    ASSERT_TRUE(page.save(*kept, "PNG"));
    ASSERT_TRUE(waitUntil([&] {
        paint();
        return near(shot.pixelColor(100, 75), QColor(0x12, 0xa0, 0x5b));
    })) << shot.pixelColor(100, 75).name().toStdString();
    EXPECT_TRUE(near(shot.pixelColor(2, 2), QColor(0x12, 0xa0, 0x5b)));
    EXPECT_TRUE(near(shot.pixelColor(197, 147), QColor(0x12, 0xa0, 0x5b)));

    // A link that gives no page: its text stands for it on its ground.
    section->webUrl = QStringLiteral("ftp://example.org/news");
    paint();
    EXPECT_TRUE(near(shot.pixelColor(2, 2), QColor(0xFA, 0xFA, 0xFA)));
    EXPECT_FALSE(near(shot.pixelColor(100, 75), QColor(0x12, 0xa0, 0x5b)));
}

} // namespace
