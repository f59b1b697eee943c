// The pictures the lists paint for files: a text file's text and a web
// file's page drawn once per content, a page that may load nothing from files
// or the network, an Office file without rendition through the preview
// service (or the PDF icon without one), and a missing digest written back.

#include "app/kit/debounce_clock.h"
#include "app/kit/thumbnails/document_preview_service.h"
#include "app/kit/thumbnails/file_preview_render.h"
#include "app/kit/thumbnails/tile_thumbnails.h"
#include "books/book_folder_tree.h"
#include "books/file.h"
#include "books/store/sqlite_service.h"
#include "base/core_ports.h"
#include "base/file_util.h"
#include "support/app/thumbnail_test.h"
#include "support/fixtures.h"
#include "support/office_document.h"
#include "support/run_task.h"
#include "support/thumbnail_fixtures.h"
#include "sync/sync_env.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QTest>
#include <QUuid>

using namespace ThumbnailFixtures;

namespace tile_thumbnails_test {

QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// How many pixels of the picture are near the colour.
int pixelsNear(const QImage &image, const QColor &colour)
{
    int n = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c = rgb.pixelColor(x, y);
            n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                    + std::abs(c.blue() - colour.blue()) < 60;
        }
    return n;
}

// How many pixels are ink rather than paper.
int darkPixels(const QImage &image)
{
    int n = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            n += qGray(rgb.pixel(x, y)) < 160;
    return n;
}

// The same picture, whatever its pixel format (a pixmap's may differ).
bool same(const QImage &a, const QImage &b)
{
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

QByteArray pngOf(const QColor &colour) { return fixtures::png(40, 40, colour); }

class TilePictures : public ThumbnailTest {
protected:
    FilePtr record(const QString &name, const QString &type, const QByteArray &content)
    {
        File::Args args;
        args.id = uuid();
        args.originalFileName = name;
        args.attachmentType = type;
        args.attachmentPath = BookFolderTree::attachmentPath(uuid(), uuid(), uuid());
        FilePtr made = File::create(args);
        writeBytes(*BookFolderTree::filePath(*made->attachmentPath, name), content);
        return made;
    }
    // The picture the list paints once it has come.
    QImage shown(TileThumbnails &tiles, const FilePtr &file, const QString &type)
    {
        const QImage placeholder = ThumbnailWidget::placeholder(type);
        QImage image;
        const bool came = waitUntil([&] {
            image = tiles.picture(file, QSize(160, 160)).toImage();
            return !same(image, placeholder);
        });
        EXPECT_TRUE(came) << file->originalFileName->toStdString();
        return image;
    }
    int repaints = 0;
};

TEST_F(TilePictures, TextAndWebFilesShowTheirContentDrawnOncePerContent)
{
    TileThumbnails tiles([this] { ++repaints; });
    const FilePtr text = record(QStringLiteral("notes.txt"), QStringLiteral("Text"),
                                QByteArray("A text file shows its own words\n").repeated(40));
    const QByteArray html = "<html><body bgcolor='#00c000'><h1>Page</h1></body></html>";
    const FilePtr page = record(QStringLiteral("page.html"), QStringLiteral("html"), html);
    text->md5 = md5Of(QByteArray("A text file shows its own words\n").repeated(40));
    page->md5 = md5Of(html);

    // Until drawn: the type's icon.
    EXPECT_TRUE(same(tiles.picture(text, QSize(160, 160)).toImage(), ThumbnailWidget::placeholder(QStringLiteral("Text"))));
    const int before = FilePreviewRender::renderCount();
    const QImage words = shown(tiles, text, QStringLiteral("Text"));
    const QImage green = shown(tiles, page, QStringLiteral("html"));
    EXPECT_GT(repaints, 0);
    // Dark letters on white, and the page's own background.
    EXPECT_GT(pixelsNear(words, Qt::white), words.width() * words.height() / 2);
    EXPECT_GT(darkPixels(words), 50);
    EXPECT_GT(pixelsNear(green, QColor(0, 0xc0, 0)), green.width() * green.height() / 2);
    EXPECT_EQ(FilePreviewRender::renderCount(), before + 2);
    EXPECT_TRUE(QFile::exists(FilePreviewRender::storedPicture(FileUtil::thumbnailPath, *text->md5,
                                                               FilePreviewRender::Kind::text)));

    // The same content elsewhere, in another list: found, not drawn again.
    const FilePtr copy = record(QStringLiteral("copy.html"), QStringLiteral("html"), html);
    TileThumbnails other([] {});
    EXPECT_GT(pixelsNear(shown(other, copy, QStringLiteral("html")), QColor(0, 0xc0, 0)), 1000);
    EXPECT_EQ(FilePreviewRender::renderCount(), before + 2);
}

TEST_F(TilePictures, APageLoadsNothingFromFilesOrTheNetworkAndRunsNoScript)
{
    const QString red = inputPath(QStringLiteral("red.png"));
    writeBytes(red, pngOf(Qt::red));
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        ++connections;
        delete listener.nextPendingConnection();
    });
    const QByteArray html =
        "<html><head><link rel='stylesheet' href='file://" + red.toUtf8() + "'></head><body>"
        "<img src='file://" + red.toUtf8() + "' width=300 height=100>"
        "<img src='red.png' width=300 height=100>"
        "<img src='http://127.0.0.1:" + QByteArray::number(listener.serverPort()) + "/x.png' width=300 height=100>"
        "<script>document.write(\"<p style='background:red'>script</p>\");</script>"
        "<img src='data:image/png;base64," + pngOf(Qt::blue).toBase64() + "' width=300 height=60>"
        "</body></html>";
    const QString path = inputPath(QStringLiteral("page.html"));
    writeBytes(path, html);
    const QString target = inputPath(QStringLiteral("page.png"));
    ASSERT_TRUE(FilePreviewRender::renderInto(path, FilePreviewRender::Kind::html, target));
    const QImage image(target);
    // The picture written into the page is shown; nothing else came.
    EXPECT_GT(pixelsNear(image, Qt::blue), 2000);
    EXPECT_EQ(pixelsNear(image, Qt::red), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(connections, 0);
}

TEST_F(TilePictures, AMissingDigestIsComputedOnceAndStoredInTheRecordAndItsRow)
{
    const CoreHost nobodySignedIn;
    const QByteArray content = "plain words";
    const FilePtr text = record(QStringLiteral("n.txt"), QStringLiteral("Text"), content);
    runTask(SQLIteService::getInstance().insertFile(text));
    ASSERT_FALSE(text->md5);
    TileThumbnails tiles([] {});
    // Painting does not wait for it.
    tiles.picture(text, QSize(100, 100));
    tiles.picture(text, QSize(100, 100));
    ASSERT_TRUE(waitUntil([&] { return text->md5.has_value(); }));
    EXPECT_EQ(*text->md5, md5Of(content));
    ASSERT_TRUE(waitUntil([&] {
        const FilePtr row = runTask(SQLIteService::getInstance().getFileFromId(*text->id));
        return row && row->md5 == md5Of(content);
    }));

    // A file that is not on the machine gets no digest, and its icon.
    File::Args args;
    args.id = uuid();
    args.originalFileName = QStringLiteral("gone.txt");
    args.attachmentType = QStringLiteral("Text");
    args.attachmentPath = BookFolderTree::attachmentPath(uuid(), uuid(), uuid());
    const FilePtr gone = File::create(args);
    EXPECT_TRUE(same(tiles.picture(gone, QSize(100, 100)).toImage(), ThumbnailWidget::placeholder(QStringLiteral("Text"))));
    QTest::qWait(50);
    EXPECT_FALSE(gone->md5);
}

// An Office file without its PDF rendition, through the local server's
// document preview.
class OfficeTile : public ::testing::Test {
protected:
    void TearDown() override { DocumentPreviewService::setAddress(QString()); }
    SyncEnv env;
    std::unique_ptr<ThumbnailUtil> generator = std::make_unique<ThumbnailUtil>();
};

TEST_F(OfficeTile, WithoutServiceThePdfIconWithTheLocalServerItsPage)
{
    const BookPtr book = env.makeBook(QStringLiteral("B"), 1);
    const SectionsPtr section = env.addSection(book, QStringLiteral("S"), 1);
    const QByteArray docx = wordDocument({QStringLiteral("MEMO MEMO MEMO MEMO MEMO MEMO MEMO MEMO")});
    const AttachmentsPtr item = env.addFile(book, section, QStringLiteral("memo.docx"), docx, 1);
    const FilePtr file = item->file;
    file->attachmentType = QStringLiteral("Word");
    file->md5 = md5Of(docx);
    env.repo.putBook(env.userId, Json{{"id", book->id->toStdString()}, {"title", "B"}});
    env.server.putBlob(FolvanexServer::storageKey(*file->attachmentPath, QStringLiteral("memo.docx")), docx);
    const QImage pdfIcon = ThumbnailWidget::placeholder(QStringLiteral("PDF"));

    {
        TileThumbnails tiles([] {});
        EXPECT_TRUE(same(tiles.picture(file, QSize(160, 160)).toImage(), pdfIcon));
        QTest::qWait(100);
        EXPECT_TRUE(same(tiles.picture(file, QSize(160, 160)).toImage(), pdfIcon));
        EXPECT_EQ(env.server.requestCount(QStringLiteral("/gview")), 0);
        EXPECT_EQ(env.server.requestCount(QStringLiteral("/api/getDownloadRepositoryContentUrl")), 0);
    }

    DocumentPreviewService::setAddress(env.server.baseUrl());
    TileThumbnails tiles([] {});
    QImage image;
    ASSERT_TRUE(waitUntil([&] {
        image = tiles.picture(file, QSize(160, 160)).toImage();
        return !same(image, pdfIcon);
    }, 20000));
    EXPECT_EQ(env.server.requestCount(QStringLiteral("/gview")), 1);
    EXPECT_GT(darkPixels(image), 30);
    // Drawn once per content: another list finds it without asking.
    TileThumbnails again([] {});
    ASSERT_TRUE(waitUntil([&] { return !same(again.picture(file, QSize(160, 160)).toImage(), pdfIcon); }, 20000));
    EXPECT_EQ(env.server.requestCount(QStringLiteral("/gview")), 1);
}


// A newly added Office file is not on the server yet: its first page cannot
// be had. The tile asks again (and no more often) when the file's upload
// completes, when its rendition arrives, or after a while.
TEST_F(OfficeTile, AFailedPageIsAskedForAgainWhenTheFileChangesOrAfterAWhile)
{
    const BookPtr book = env.makeBook(QStringLiteral("B"), 1);
    const SectionsPtr section = env.addSection(book, QStringLiteral("S"), 1);
    env.repo.putBook(env.userId, Json{{"id", book->id->toStdString()}, {"title", "B"}});
    // Each of its own content: a page is drawn once per content.
    const auto officeFile = [&](const QString &name) {
        const QByteArray docx = wordDocument({QStringLiteral("MEMO MEMO MEMO MEMO MEMO MEMO MEMO ") + name});
        const FilePtr file = env.addFile(book, section, name, docx, 1)->file;
        file->attachmentType = QStringLiteral("Word");
        file->md5 = md5Of(docx);
        file->isUploaded = false;
        return std::pair{file, docx};
    };
    const auto upload = [&](const FilePtr &file, const QByteArray &bytes) {
        env.server.putBlob(FolvanexServer::storageKey(*file->attachmentPath, *file->originalFileName), bytes);
    };
    const QImage pdfIcon = ThumbnailWidget::placeholder(QStringLiteral("PDF"));
    DocumentPreviewService::setAddress(env.server.baseUrl());
    auto clock = std::make_shared<ManualDebounceClock>();
    int readies = 0;
    TileThumbnails tiles([&] { ++readies; }, nullptr, clock);
    const auto shows = [&](const FilePtr &file) { return tiles.picture(file, QSize(160, 160)).toImage(); };
    const auto failsFirst = [&](const FilePtr &file) {
        const int before = readies;
        EXPECT_TRUE(same(shows(file), pdfIcon));
        EXPECT_TRUE(waitUntil([&] { return readies > before; }, 20000));
        EXPECT_TRUE(same(shows(file), pdfIcon));
    };
    const auto pages = [&] { return env.server.requestCount(QStringLiteral("/gview")); };

    // Its upload completes: asked again at the next paint.
    auto [uploaded, uploadedBytes] = officeFile(QStringLiteral("uploaded.docx"));
    failsFirst(uploaded);
    const int asked = pages();
    QTest::qWait(100);
    EXPECT_TRUE(same(shows(uploaded), pdfIcon));
    EXPECT_EQ(pages(), asked); // a failure is not asked for at every paint
    upload(uploaded, uploadedBytes);
    uploaded->isUploaded = true;
    ASSERT_TRUE(waitUntil([&] { return !same(shows(uploaded), pdfIcon); }, 20000));
    EXPECT_GT(darkPixels(shows(uploaded)), 30);

    // Nothing seen to change: asked again once the while has passed.
    auto [later, laterBytes] = officeFile(QStringLiteral("later.docx"));
    failsFirst(later);
    upload(later, laterBytes);
    QTest::qWait(100);
    EXPECT_TRUE(same(shows(later), pdfIcon));
    const int before = readies;
    clock->advance(TileThumbnails::kRetryMs);
    EXPECT_GT(readies, before); // the list is told to paint again
    ASSERT_TRUE(waitUntil([&] { return !same(shows(later), pdfIcon); }, 20000));

    // Its rendition arrives: its first page, at the next paint.
    auto [rendered, renderedBytes] = officeFile(QStringLiteral("rendered.docx"));
    failsFirst(rendered);
    writePdf(*BookFolderTree::pdfRenditionPath(*rendered->attachmentPath, *rendered->originalFileName), QSizeF(400, 300),
             QColor(0x20, 0x60, 0xc0), QStringLiteral("Rendition"));
    ASSERT_TRUE(waitUntil([&] { return !same(shows(rendered), pdfIcon); }, 20000));
    EXPECT_GT(pixelsNear(shows(rendered), QColor(0x20, 0x60, 0xc0)), 30);
}

} // namespace tile_thumbnails_test
