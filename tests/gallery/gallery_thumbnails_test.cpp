/*
 * Draws single-file thumbnails and whole collages into gallery shots, in each gallery language.
 * The pictures are decoded after the widgets are shown, so most shots are preceded by a poll that
 * ends when the pictures are there or 30 seconds have passed. One test writes a PDF and a photo
 * and hands their paths straight to ThumbnailWidget. The other makes File records whose files lie
 * in the book folder tree, and CollageView paints them through the same FileCollage and
 * TileThumbnails calls it later uses to tell whether it has settled.
 */
#include "app/kit/thumbnails/file_collage.h"
#include "app/kit/thumbnails/tile_thumbnails.h"
#include "app/kit/thumbnails/thumbnail_widget.h"
#include "books/book_folder_tree.h"
#include "l10n/app_localizations.h"
#include "books/file.h"
#include "support/app/gallery.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/app/thumbnail_test.h"
#include "support/thumbnail_fixtures.h"
#include "base/workers/md5_queue_manager.h"
#include "media/thumbnail_util.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QUuid>

#include <memory>

using namespace ThumbnailFixtures;

namespace {

QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

class ThumbnailGallery : public ThumbnailTest {
protected:
    // A record whose file is in the book folder tree.
    FilePtr record(const QString &name, const QString &type, const std::function<void(const QString &)> &write)
    {
        // Three fresh UUIDs go into the path at every call, so records never share a folder, even
        // in the second language when the same file names come round again.
        File::Args args;
        args.originalFileName = name;
        args.attachmentType = type;
        args.attachmentPath = BookFolderTree::attachmentPath(uuid(), uuid(), uuid());
        FilePtr made = File::create(args);
        made->md5 = QStringLiteral("00000000000000000000000000000000");
        // With an empty `write` the record keeps its path but nothing is put on the disk, which is
        // how the video of the collage test is made.
        if (write) {
            // The folder has to exist before `write` runs, because opening a file for writing does
            // not create its parent folders.
            const QString file = *BookFolderTree::filePath(*made->attachmentPath, name);
            QDir().mkpath(QFileInfo(file).absolutePath());
            write(file);
        }
        return made;
    }

    // Shows the widget at the size and waits until every picture in it is
    // decoded, so the shot shows what a user sees once it settled.
    static void settle(QWidget &widget, int width, int height)
    {
        widget.resize(width, height);
        widget.show();
        QList<ThumbnailWidget *> controls = widget.findChildren<ThumbnailWidget *>();
        // findChildren() returns descendants only, so a widget that is itself a thumbnail has to
        // be added by hand. Without this the list would be empty for a lone ThumbnailWidget and
        // the wait would end at once.
        if (auto *self = qobject_cast<ThumbnailWidget *>(&widget))
            controls << self;
        // EXPECT rather than ASSERT: after a timeout the test is marked failed, but it goes on and
        // the shot is still taken.
        EXPECT_TRUE(waitUntil(
            [&] {
                for (ThumbnailWidget *c : controls)
                    if (!c->showsPicture())
                        return false;
                return true;
            },
            30000));
    }
};

TEST_F(ThumbnailGallery, ThumbnailWidget)
{
    Gallery::inEachLanguage([&] {
        const QString title = sampleText(QStringLiteral("Quarterly report"), QStringLiteral("四半期報告書"));
        // The language is part of the path, so each language has its own PDF; the title drawn in
        // it differs.
        const QString pdf = inputPath(Gallery::language() + QStringLiteral("/report.pdf"));
        writePdf(pdf, QSizeF(595, 842), QColor(0x2b, 0x5c, 0xb8), title);
        const QString photo = inputPath(Gallery::language() + QStringLiteral("/photo.jpg"));
        writeJpeg(photo, QSize(4000, 3000), QColor(0xe0, 0x8a, 0x1e), 6);

        for (int width : {160, 320}) {
            // Keeps 4:3, the shape of the 4000 by 3000 photo: 160 gives 120 and 320 gives 240.
            const int height = width * 3 / 4;
            ThumbnailWidget page(pdf);
            settle(page, width, height);
            Gallery::shoot(page, QStringLiteral("thumbnail-pdf"), width, height);

            ThumbnailWidget picture(photo);
            settle(picture, width, height);
            Gallery::shoot(picture, QStringLiteral("thumbnail-picture"), width, height);

            // Not on the machine: the placeholder of its type.
            ThumbnailWidget missing(inputPath(QStringLiteral("gone.mp4")));
            // Shot without settle(), which waits for a picture, as this file was never written.
            // Filling the background paints the palette's window colour under whatever the
            // placeholder leaves uncovered.
            missing.setAutoFillBackground(true);
            Gallery::shoot(missing, QStringLiteral("thumbnail-placeholder"), width, height);
        }
    });
}

// The collage as the lists paint it, for one to six files, on a tile and at
// the bookmark list's size.
class CollageView : public QWidget {
public:
    // The callback repaints the view. update() only queues a paint event, so several calls before
    // the next one cost a single repaint.
    CollageView(std::vector<FilePtr> files, double sizeWidth)
        : _files(std::move(files)), _sizeWidth(sizeWidth), _tiles([this] { update(); }, this)
    {
    }
    // Every file whose picture can come shows it.
    bool settled()
    {
        // One flag per file in the order of _files, since cell.index is used below to look up the
        // file.
        std::vector<bool> present;
        for (const FilePtr &file : _files)
            present.push_back(TileThumbnails::hasPreview(*file));
        // Takes the same rectangle and size width that paintEvent() passes to getFiles(), so the
        // pictures asked for here are those of the layout on screen.
        for (const FileCollage::Cell &cell : FileCollage::cells(QRectF(rect()), present, _sizeWidth)) {
            const FilePtr &file = _files[size_t(cell.index)];
            const QString type = file->attachmentType.value_or(QString());
            // Sound and video are not waited for: in the test below the video has no file and the
            // sound file holds only three bytes.
            if (type == QLatin1String("Audio") || type == QLatin1String("Video"))
                continue;
            const QSize size(int(cell.rect.width()), int(cell.rect.height()));
            // A picture equal to the placeholder of its type counts as not there yet. QImages of
            // different formats compare unequal, so both sides are converted to ARGB32; otherwise
            // a placeholder could pass for a decoded picture and end the wait early.
            const QImage shown = _tiles.picture(file, size).toImage().convertToFormat(QImage::Format_ARGB32);
            if (shown == ThumbnailWidget::placeholder(type).convertToFormat(QImage::Format_ARGB32))
                return false;
        }
        return true;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Painted first, so the gaps between the cells show this grey.
        painter.fillRect(rect(), QColor(0xF5, 0xF5, 0xF5));
        FileCollage::getFiles(painter, QRectF(rect()), _files, _tiles, _sizeWidth);
    }

private:
    std::vector<FilePtr> _files;
    double _sizeWidth;
    // Declared last, so it is built after the files and destroyed before them.
    TileThumbnails _tiles;
};

TEST_F(ThumbnailGallery, FileCollage)
{
    Gallery::inEachLanguage([&] {
        const QString title = sampleText(QStringLiteral("Safety manual"), QStringLiteral("安全マニュアル"));
        const QString note = sampleText(QStringLiteral("Meeting notes\n- budget approved\n- next review in May"),
                                        QStringLiteral("議事録\n・予算承認\n・次回レビューは5月"));
        // Each shot takes the first `count` records, so this order decides what is seen: one is
        // the PDF alone, three ends with the video that has no file, five adds the sound and six
        // the upright photo.
        const std::vector<FilePtr> files = {
            record("manual.pdf", "PDF", [&](const QString &f) { writePdf(f, QSizeF(842, 595), Qt::darkGreen, title); }),
            record("site.jpg", "Image", [&](const QString &f) { writeJpeg(f, QSize(1600, 1200), QColor(0x6a, 0x4c, 0xc2)); }),
            record("intro.mp4", "Video", {}),
            record("notes.txt", "Text", [&](const QString &f) { writeBytes(f, note.toUtf8()); }),
            record("talk.mp3", "Audio", [&](const QString &f) { writeBytes(f, "ID3"); }),
            record("plan.jpg", "Image", [&](const QString &f) { writeJpeg(f, QSize(1200, 1600), QColor(0xc2, 0x4c, 0x6a)); }),
        };
        // `count` may not exceed the six records, as it is used as an iterator offset. The shot's
        // name is attached to the expectation, so a timeout tells which collage never settled.
        const auto shoot = [&](int count, double sizeWidth, int width, int height, const QString &name) {
            CollageView view(std::vector<FilePtr>(files.begin(), files.begin() + count), sizeWidth);
            view.resize(width, height);
            view.show();
            EXPECT_TRUE(waitUntil([&] { return view.settled(); }, 30000)) << name.toStdString();
            Gallery::shoot(view, name, width, height);
        };
        for (int count = 1; count <= 6; ++count)
            shoot(count, 2, 300, 200, QStringLiteral("file-collage-%1").arg(count));
        // The name of the five-file shot is used a second time, now at 600 by 400 instead of 300
        // by 200; only the size passed along tells the two apart.
        shoot(5, 2, 600, 400, QStringLiteral("file-collage-5"));
        // The bookmark list's preview: 57 by 43, one pixel apart.
        shoot(4, 1, 57, 43, QStringLiteral("file-collage-bookmark"));
    });
}

} // namespace
