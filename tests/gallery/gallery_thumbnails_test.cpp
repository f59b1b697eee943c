#include "app/kit/thumbnails/thumbnail_previews.h"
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
        File::Args args;
        args.originalFileName = name;
        args.attachmentType = type;
        args.attachmentPath = BookFolderTree::attachmentPath(uuid(), uuid(), uuid());
        FilePtr made = File::create(args);
        made->md5 = QStringLiteral("00000000000000000000000000000000");
        if (write) {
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
        if (auto *self = qobject_cast<ThumbnailWidget *>(&widget))
            controls << self;
        const QList<ThumbnailTextPreview *> texts = widget.findChildren<ThumbnailTextPreview *>();
        EXPECT_TRUE(waitUntil(
            [&] {
                for (ThumbnailWidget *c : controls)
                    if (!c->showsPicture())
                        return false;
                for (ThumbnailTextPreview *t : texts)
                    if (!t->loaded())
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
        const QString pdf = inputPath(Gallery::language() + QStringLiteral("/report.pdf"));
        writePdf(pdf, QSizeF(595, 842), QColor(0x2b, 0x5c, 0xb8), title);
        const QString photo = inputPath(Gallery::language() + QStringLiteral("/photo.jpg"));
        writeJpeg(photo, QSize(4000, 3000), QColor(0xe0, 0x8a, 0x1e), 6);

        for (int width : {160, 320}) {
            const int height = width * 3 / 4;
            ThumbnailWidget page(pdf);
            settle(page, width, height);
            Gallery::shoot(page, QStringLiteral("thumbnail-pdf"), width, height);

            ThumbnailWidget picture(photo);
            settle(picture, width, height);
            Gallery::shoot(picture, QStringLiteral("thumbnail-picture"), width, height);

            // Not on the machine: the placeholder of its type.
            ThumbnailWidget missing(inputPath(QStringLiteral("gone.mp4")));
            missing.setAutoFillBackground(true);
            Gallery::shoot(missing, QStringLiteral("thumbnail-placeholder"), width, height);
        }
    });
}

TEST_F(ThumbnailGallery, FileCollage)
{
    Gallery::inEachLanguage([&] {
        const QString title = sampleText(QStringLiteral("Safety manual"), QStringLiteral("安全マニュアル"));
        const QString note = sampleText(QStringLiteral("Meeting notes\n- budget approved\n- next review in May"),
                                        QStringLiteral("議事録\n・予算承認\n・次回レビューは5月"));
        const QList<FilePtr> files = {
            record("manual.pdf", "PDF", [&](const QString &f) { writePdf(f, QSizeF(842, 595), Qt::darkGreen, title); }),
            record("site.jpg", "Image", [&](const QString &f) { writeJpeg(f, QSize(1600, 1200), QColor(0x6a, 0x4c, 0xc2)); }),
            record("intro.mp4", "Video", {}),
            record("notes.txt", "Text", [&](const QString &f) { writeBytes(f, note.toUtf8()); }),
            record("talk.mp3", "Audio", [&](const QString &f) { writeBytes(f, "ID3"); }),
        };
        for (int width : {300, 600}) {
            std::unique_ptr<QWidget> collage(ThumbnailPreviews::getFiles(files, 2));
            collage->setAutoFillBackground(true);
            settle(*collage, width, width * 2 / 3);
            Gallery::shoot(*collage, QStringLiteral("file-collage"), width, width * 2 / 3);
        }
    });
}

} // namespace
