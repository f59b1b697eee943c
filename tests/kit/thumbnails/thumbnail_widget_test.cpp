#include "app/kit/thumbnails/document_preview_service.h"
#include "app/kit/thumbnails/thumbnail_previews.h"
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
#include <QUrlQuery>
#include <QUuid>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <memory>

using namespace ThumbnailFixtures;

namespace {

QString md5Of(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex());
}

QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

class ThumbnailControl : public ThumbnailTest {
protected:
    // Stores a picture of one colour as the thumbnail of a digest.
    void storeThumbnail(const QString &digest, const QColor &colour)
    {
        QImage image(100, 80, QImage::Format_RGB32);
        image.fill(colour);
        QDir().mkpath(FileUtil::thumbnailPath);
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
    ThumbnailUtil::instance().setMakeForTesting([](const QString &) {
        QThread::msleep(300);
        return std::optional<QString>();
    });
    const QString pdf = inputPath(QStringLiteral("slow.pdf"));
    writePdf(pdf, QSizeF(100, 100));
    {
        ThumbnailWidget control(pdf);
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
    ThumbnailUtil::instance().setMakeForTesting([](const QString &path) {
        QThread::msleep(200);
        return ThumbnailUtil::makeThumbnail(path, FileUtil::thumbnailPath, FileUtil::tempPath);
    });
    auto first = std::make_unique<ThumbnailWidget>(pdf);
    ThumbnailWidget second(pdf);
    second.resize(100, 100);
    second.show();
    first.reset();
    ASSERT_TRUE(waitUntil([&] { return second.showsPicture(); }, 30000));
    EXPECT_EQ(second.thumbnailPath(), ThumbnailUtil::thumbnailFile(md5Of(pdf)));
}

// ---------------------------------------------------------------- records

class FilePreviews : public ThumbnailControl {
protected:
    // The previews' file addresses: the test's answer, and the names asked.
    ThumbnailPreviews::UrlSource urlSource = [this](FileDownloadRequest request) -> QCoro::Task<QString> {
        asked << request.fileName.value_or(QString());
        const QString answer = url;
        co_return answer;
    };
    // A record whose file lies in the book folder tree (written when
    // content is given).
    FilePtr record(const QString &name, const QString &type, const std::optional<QByteArray> &content = {})
    {
        File::Args args;
        args.originalFileName = name;
        args.attachmentType = type;
        args.attachmentPath = BookFolderTree::attachmentPath(uuid(), uuid(), uuid());
        FilePtr made = File::create(args);
        made->md5 = QStringLiteral("0123456789abcdef0123456789abcdef");
        if (content)
            writeBytes(*BookFolderTree::filePath(*made->attachmentPath, name), *content);
        return made;
    }
    QString url;
    QStringList asked;
};

template <typename T>
bool is(QWidget *widget)
{
    return dynamic_cast<T *>(widget) != nullptr;
}

TEST_F(FilePreviews, EachTypeGetsItsPreview)
{
    std::unique_ptr<QWidget> holder(new QWidget);
    QWidget *h = holder.get();
    EXPECT_EQ(ThumbnailPreviews::getFileImage(nullptr, h), nullptr);

    // Not on the machine: the type's icon, or nothing without one.
    EXPECT_TRUE(is<QLabel>(ThumbnailPreviews::getFileImage(record("clip.mp4", "Video"), h)));
    EXPECT_EQ(ThumbnailPreviews::getFileImage(record("thing.xyz", ""), h), nullptr);
    // A name that is not one safe path component is never looked up.
    EXPECT_TRUE(is<QLabel>(ThumbnailPreviews::getFileImage(record("../../x.pdf", "PDF"), h)));

    const QByteArray pdfBytes = [&] {
        const QString tmp = inputPath(QStringLiteral("p.pdf"));
        writePdf(tmp, QSizeF(200, 100));
        QFile f(tmp);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_TRUE(is<ThumbnailWidget>(ThumbnailPreviews::getFileImage(record("a.pdf", "PDF", pdfBytes), h)));
    EXPECT_TRUE(is<ThumbnailWidget>(ThumbnailPreviews::getFileImage(record("b.jpg", "Image", jpegBytes({40, 30})), h)));
    QWidget *audio = ThumbnailPreviews::getFileImage(record("s.mp3", "Audio", "ID3"), h);
    EXPECT_TRUE(is<QLabel>(audio) && !is<ThumbnailTextPreview>(audio));
    EXPECT_TRUE(is<ThumbnailTextPreview>(ThumbnailPreviews::getFileImage(record("n.txt", "Text", "hello"), h)));
    EXPECT_EQ(ThumbnailPreviews::getFileImage(record("z.zip", "", "PK"), h), nullptr);

    // Office: by its PDF rendition when it has one.
    const FilePtr withRendition = record("r.docx", "Word", "PK");
    writeBytes(*BookFolderTree::pdfRenditionPath(*withRendition->attachmentPath, "r.docx"), pdfBytes);
    EXPECT_TRUE(is<ThumbnailWidget>(ThumbnailPreviews::getFileImage(withRendition, h)));
}

// A record without digest gets one in the background, kept in its row so the
// next preview finds the thumbnail by it.
TEST_F(FilePreviews, AMissingDigestIsComputedAndStored)
{
    const CoreHost nobodySignedIn;
    const FilePtr pdf = record("a.pdf", "PDF", jpegBytes({10, 10}));
    pdf->md5.reset();
    runTask(SQLIteService::getInstance().insertFile(pdf));
    std::unique_ptr<QWidget> preview(ThumbnailPreviews::getFileImage(pdf));
    const QString expected = md5Of(*BookFolderTree::filePath(*pdf->attachmentPath, "a.pdf"));
    ASSERT_TRUE(waitUntil([&] { return pdf->md5.has_value(); }));
    EXPECT_EQ(*pdf->md5, expected);
    ASSERT_TRUE(waitUntil([&] {
        const FilePtr row = runTask(SQLIteService::getInstance().getFileFromId(*pdf->id));
        return row && row->md5 == expected;
    }));
}

TEST_F(FilePreviews, OfficeWithoutRenditionShowsThePdfIconUnlessAUrlComes)
{
    // No service set: the document's address is not even asked for.
    url = QStringLiteral("http://127.0.0.1:9/file?x=1");
    std::unique_ptr<QWidget> unset(ThumbnailPreviews::getFileImage(record("memo.docx", "Word", "PK"), nullptr, urlSource));
    ASSERT_TRUE(unset);
    QTest::qWait(20);
    EXPECT_FALSE(asked.contains(QStringLiteral("memo.docx")));
    EXPECT_TRUE(unset->findChildren<ThumbnailWebPreview *>().isEmpty());

    DocumentPreviewService::setAddress(QStringLiteral("https://docs.example.com/"));
    struct Unset {
        ~Unset() { DocumentPreviewService::setAddress(QString()); }
    } unsetLater;
    url.clear();
    std::unique_ptr<QWidget> none(ThumbnailPreviews::getFileImage(record("plan.xlsx", "Excel", "PK"), nullptr, urlSource));
    ASSERT_TRUE(none);
    ASSERT_TRUE(waitUntil([&] { return asked.contains(QStringLiteral("plan.xlsx")); }));
    QTest::qWait(20);
    EXPECT_TRUE(none->findChildren<ThumbnailWebPreview *>().isEmpty());
    EXPECT_FALSE(none->findChildren<QLabel *>().isEmpty());

    url = QStringLiteral("http://127.0.0.1:9/file?x=1&y=2");
    std::unique_ptr<QWidget> online(ThumbnailPreviews::getFileImage(record("talk.pptx", "PPT", "PK"), nullptr, urlSource));
    ASSERT_TRUE(waitUntil([&] { return !online->findChildren<ThumbnailWebPreview *>().isEmpty(); }));
    ThumbnailWebPreview *web = online->findChildren<ThumbnailWebPreview *>().first();
    EXPECT_EQ(web->mode(), ThumbnailWebPreview::Mode::onlineDocument);
    EXPECT_TRUE(web->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The document's URL travels whole, as one parameter of the service.
    const QUrl address = ThumbnailWebPreview::addressFor(url, web->mode());
    EXPECT_TRUE(address.toString().startsWith(QStringLiteral("https://docs.example.com/gview?embedded=true&url=")))
        << address.toString().toStdString();
    EXPECT_EQ(QUrlQuery(address).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded).toStdString(),
              url.toStdString());
}

TEST_F(FilePreviews, TextShowsItsContentOrTheError)
{
    std::unique_ptr<QWidget> text(ThumbnailPreviews::getFileImage(record("n.txt", "Text", "日本語 text")));
    auto *label = dynamic_cast<ThumbnailTextPreview *>(text.get());
    ASSERT_TRUE(label);
    label->show();
    ASSERT_TRUE(waitUntil([&] { return label->loaded(); }));
    EXPECT_EQ(label->text(), QStringLiteral("日本語 text"));

    ThumbnailTextPreview unreadable(QDir(home.path()).filePath(QStringLiteral("nothing.txt")));
    unreadable.show();
    ASSERT_TRUE(waitUntil([&] { return unreadable.loaded(); }));
    EXPECT_TRUE(unreadable.text().startsWith(QStringLiteral("Error loading file: "))) << unreadable.text().toStdString();
}

TEST_F(FilePreviews, CollageOfFiveIsThreeAboveTwo)
{
    QList<FilePtr> files;
    for (int i = 0; i < 5; ++i)
        files << record(QStringLiteral("f%1.pdf").arg(i), "PDF");
    std::unique_ptr<QWidget> collage(ThumbnailPreviews::getFiles(files, 2));
    collage->resize(302, 202);
    collage->show();
    QApplication::processEvents();
    QList<QWidget *> cells;
    for (QObject *child : collage->children())
        if (auto *w = qobject_cast<QWidget *>(child))
            cells << w;
    ASSERT_EQ(cells.size(), 5);
    const QRect a = cells[0]->geometry(), b = cells[1]->geometry(), c = cells[2]->geometry();
    const QRect d = cells[3]->geometry(), e = cells[4]->geometry();
    EXPECT_EQ(a.top(), b.top());
    EXPECT_EQ(b.top(), c.top());
    EXPECT_EQ(d.top(), e.top());
    EXPECT_EQ(d.top(), a.bottom() + 1 + 2);
    EXPECT_EQ(b.left(), a.right() + 1 + 2);
    EXPECT_EQ(e.left(), d.right() + 1 + 2);
    EXPECT_NEAR(d.width(), 150, 1);
    EXPECT_NEAR(a.width(), 99, 1);
    EXPECT_NEAR(a.height(), 100, 1);

    // One file fills everything; two share the first row only.
    std::unique_ptr<QWidget> one(ThumbnailPreviews::getFiles({files[0]}, 2));
    one->resize(300, 200);
    one->show();
    QApplication::processEvents();
    EXPECT_EQ(one->findChildren<QLabel *>().first()->geometry(), QRect(0, 0, 300, 200));
    // A missing preview takes no width: the other one spans the row.
    std::unique_ptr<QWidget> gap(ThumbnailPreviews::getFiles({files[0], record("x.xyz", "")}, 2));
    gap->resize(300, 200);
    gap->show();
    QApplication::processEvents();
    EXPECT_EQ(gap->findChildren<QLabel *>().first()->geometry(), QRect(0, 0, 300, 200));
}

// ---------------------------------------------------------------- html

// What a local page managed to do: whether its script ran and whether a
// picture from elsewhere on the disk loaded.
struct PageOutcome {
    QString title;
    int foreignPictureWidth = -1;
};

PageOutcome loadHostile(QWebEngineView &view, const QString &page)
{
    if (!page.isEmpty())
        view.load(QUrl::fromLocalFile(page));
    // Done once the page itself has loaded and its picture had its chance.
    bool loaded = false;
    QObject::connect(view.page(), &QWebEnginePage::loadFinished, &view, [&](bool) {
        if (view.url().isLocalFile())
            loaded = true;
    });
    EXPECT_TRUE(waitUntil([&] { return loaded; }, 30000)) << view.url().toString().toStdString();
    QTest::qWait(300);
    PageOutcome outcome;
    outcome.title = view.page()->title();
    bool done = false;
    view.page()->runJavaScript(QStringLiteral("document.getElementById('pic').naturalWidth"),
                               QWebEngineScript::ApplicationWorld, [&](const QVariant &v) {
                                   outcome.foreignPictureWidth = v.isValid() ? v.toInt() : -2;
                                   done = true;
                               });
    waitUntil([&] { return done; }, 10000);
    return outcome;
}

TEST_F(FilePreviews, ALocalPageCannotReadOtherFilesOrRunScripts)
{
    const QString secretDir = QDir(home.path()).filePath(QStringLiteral("private"));
    QDir().mkpath(secretDir);
    QImage secret(64, 48, QImage::Format_RGB32);
    secret.fill(Qt::green);
    ASSERT_TRUE(secret.save(secretDir + "/secret.png"));
    writeBytes(secretDir + "/secret.txt", "the user's secret");

    const QString secretPng = QUrl::fromLocalFile(secretDir + "/secret.png").toString();
    const QString secretTxt = QUrl::fromLocalFile(secretDir + "/secret.txt").toString();
    const QByteArray html = QStringLiteral(
        "<html><head><title>plain</title></head><body>"
        "<img id='pic' src='%1'>"
        "<script>document.title = 'script ran';"
        "var x = new XMLHttpRequest(); x.open('GET', '%2', false);"
        "try { x.send(); document.title = 'read: ' + x.responseText; } catch (e) {}</script>"
        "</body></html>").arg(secretPng, secretTxt).toUtf8();

    const FilePtr page = record("page.html", "html", html);
    std::unique_ptr<QWidget> preview(ThumbnailPreviews::getFileImage(page));
    auto *web = dynamic_cast<ThumbnailWebPreview *>(preview.get());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->mode(), ThumbnailWebPreview::Mode::localFile);
    web->resize(400, 300);
    web->show();
    const PageOutcome guarded = loadHostile(*web, QString());
    EXPECT_EQ(guarded.title.toStdString(), "plain");
    EXPECT_EQ(guarded.foreignPictureWidth, 0);

    // The same page in a web view with its defaults does both: the checks
    // above can tell.
    QWebEngineView open;
    open.resize(400, 300);
    open.show();
    const PageOutcome unguarded =
        loadHostile(open, *BookFolderTree::filePath(*page->attachmentPath, *page->originalFileName));
    EXPECT_EQ(unguarded.title.toStdString(), "read: the user's secret");
    EXPECT_EQ(unguarded.foreignPictureWidth, 64);
}

} // namespace
