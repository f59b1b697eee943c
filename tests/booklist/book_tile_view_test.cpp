#include "booklist_fixture.h"

#include "app/booklist/book_list_model.h"
#include "app/kit/thumbnails/book_cover_cache.h"
#include "app/booklist/book_list_view.h"
#include "app/booklist/book_tile_delegate.h"
#include "app/booklist/info_data.h"
#include "app/kit/dialogs/common_alert_dialog.h"
#include "app/kit/controls/control_icon.h"
#include "app/kit/navigator.h"
#include "account/record_context.h"
#include "base/format_util.h"
#include "books/book_folder_tree.h"
#include "app/shell/wiring/core_wiring.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
QString writePicture(const QString &path, QSize size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QDir().mkpath(QFileInfo(path).absolutePath());
    EXPECT_TRUE(image.save(path));
    return path;
}
// The first tile of the view painted alone on white, at a pixel ratio.
QImage paintFirstTile(BookListView &view, qreal dpr)
{
    const QModelIndex index = view.rows().index(0);
    const QRect cell = view.visualRect(index);
    QImage painted(cell.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    painted.setDevicePixelRatio(dpr);
    painted.fill(Qt::white);
    QPainter p(&painted);
    p.translate(-cell.topLeft());
    QStyleOptionViewItem option;
    option.rect = cell;
    view.tiles().paint(&p, option, index);
    return painted;
}
} // namespace

TEST(BookCoverCacheTest, DecodesOffTheUiThreadAtDisplaySizeWithinItsBound)
{
    QTemporaryDir dir;
    const QString big = writePicture(dir.filePath(QStringLiteral("big.jpg")), QSize(2400, 1200), Qt::darkGreen);
    const QSize shown(400, 300);
    BookCoverCache cache(3 * 400 * 300 * 4);
    QSignalSpy ready(&cache, &BookCoverCache::coverReady);
    // The first paint gets nothing and does not wait for the decode.
    EXPECT_TRUE(cache.cover(big, QStringLiteral("v1"), shown).isNull());
    EXPECT_EQ(cache.pending(), 1);
    EXPECT_TRUE(cache.cover(big, QStringLiteral("v1"), shown).isNull()); // one decode per picture
    cache.waitForDone();
    ASSERT_TRUE(ready.wait(2000) || ready.count() == 1);
    const QImage image = cache.cover(big, QStringLiteral("v1"), shown);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), shown); // covered and cropped, not stretched, not full size
    const QColor centre(image.pixel(200, 150));
    EXPECT_NEAR(centre.green(), QColor(Qt::darkGreen).green(), 4); // JPEG rounding
    EXPECT_LE(centre.red(), 4);

    // A new version of the same file is decoded again; the cache never
    // holds more than its bound.
    for (int v = 2; v < 8; ++v) {
        cache.cover(big, QStringLiteral("v%1").arg(v), shown);
        cache.waitForDone();
        QCoreApplication::processEvents();
    }
    EXPECT_LE(cache.cachedBytes(), cache.maxBytes());
    EXPECT_FALSE(cache.cover(big, QStringLiteral("v7"), shown).isNull());

    // A file that is no picture is tried once, not on every paint.
    QFile bad(dir.filePath(QStringLiteral("bad.png")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    EXPECT_TRUE(cache.cover(bad.fileName(), {}, shown).isNull());
    cache.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(cache.cover(bad.fileName(), {}, shown).isNull());
    EXPECT_EQ(cache.pending(), 0);
}

// The built-in covers leave the strip under the tile's title band plain:
// a drawing there would run across the title.
TEST(BookCoverCacheTest, BuiltInCoversKeepTheTitleBandPlain)
{
    QStringList covers{QStringLiteral(":/covers/cover_question_book.svg")};
    for (int i = 1; i <= 12; ++i)
        covers << QStringLiteral(":/covers/cover_default_%1.svg").arg(i);
    for (const QSize shown : {QSize(366, 275), QSize(171, 128)}) {
        for (const QString &path : covers) {
            const QImage image = BookCoverCache::decode(path, shown);
            ASSERT_EQ(image.size(), shown) << path.toStdString();
            const QRgb background = image.pixel(shown.width() - 2, 2);
            const int band = int(shown.width() / 5.71875);
            int marked = 0;
            // Right of the spine, across the band's height.
            for (int y = shown.height() - band; y < shown.height(); ++y)
                for (int x = shown.width() * 30 / 240; x < shown.width(); ++x)
                    marked += qAbs(qGray(image.pixel(x, y)) - qGray(background)) > 8;
            EXPECT_EQ(marked, 0) << path.toStdString() << " at " << shown.width();
        }
    }
}

TEST_F(BookListTest, TileCoverRulesAndTitles)
{
    BookPtr b = env->makeBook(QStringLiteral("A<br>B"), 1);
    NormalBookWrapper entry(b);
    EXPECT_EQ(BookTileDelegate::gridTitle(entry), QStringLiteral("AB"));
    EXPECT_EQ(BookTileDelegate::listTitle(entry), QStringLiteral("A<br>B"));
    EXPECT_EQ(BookTileDelegate::coverPath(entry), QStringLiteral(":/covers/cover_default_2.svg"));
    // Each of the twelve default covers has its own picture.
    b->defaultCover = QStringLiteral("DefaultCover12");
    EXPECT_EQ(BookTileDelegate::coverPath(entry), QStringLiteral(":/covers/cover_default_12.svg"));
    EXPECT_TRUE(QFileInfo::exists(BookTileDelegate::coverPath(entry)));
    b->defaultCover = QStringLiteral("DefaultCover13");
    EXPECT_EQ(BookTileDelegate::coverPath(entry), QStringLiteral(":/covers/cover_default_2.svg"));
    b->defaultCover = QStringLiteral("DefaultCover3");
    EXPECT_EQ(BookTileDelegate::coverPath(entry), QStringLiteral(":/covers/cover_default_3.svg"));
    // A cover time without the file falls back; with the file it is used.
    b->coverUpdateTime = SyncEnv::t(5);
    EXPECT_EQ(BookTileDelegate::coverPath(entry), QStringLiteral(":/covers/cover_default_3.svg"));
    writePicture(b->cover(), QSize(40, 30), Qt::red);
    EXPECT_EQ(BookTileDelegate::coverPath(entry), b->cover());
    b->setTitle(QString());
    EXPECT_EQ(BookTileDelegate::gridTitle(entry), QStringLiteral("Title"));
    // The book's own picture stands before its default cover, in the tile
    // and in the information dialog alike.
    EXPECT_TRUE(b->defaultCover.has_value());
    EXPECT_EQ(InfoData::setData(b).imagePath, b->cover());
}

// A question book's cover name comes from the server: only a plain name
// inside its folder is shown, never one that climbs out of it.
TEST_F(BookListTest, QuestionBookCoverNameFromTheServerStaysInItsFolder)
{
    QTemporaryDir root;
    CorePorts ports = CoreWiring::session();
    ports.publishedRoot = [path = root.path()] { return path; };
    const CoreHost host(std::move(ports));
    auto book = std::make_shared<PublishedQuestionBook>();
    book->id = FormatUtil::getUUID();
    book->coverUpdateTime = SyncEnv::t(3);
    QuestionBookWrapper entry(book);
    const QString folder = book->baseDirPath();
    ASSERT_FALSE(folder.isEmpty());
    writePicture(folder + QStringLiteral("/cover.png"), QSize(20, 20), Qt::blue);
    writePicture(QDir(folder).filePath(QStringLiteral("../outside.png")), QSize(20, 20), Qt::blue);
    struct Case {
        const char *name;
        bool shown;
    };
    for (const Case &c : {Case{"cover.png", true}, Case{"../outside.png", false}, Case{"..", false},
                          Case{"a\\..\\outside.png", false}}) {
        book->additionalValues["coverFileName"] = c.name;
        const QString path = BookTileDelegate::coverPath(entry);
        EXPECT_EQ(QDir::cleanPath(path).startsWith(folder + QLatin1Char('/')), c.shown) << c.name << " -> " << path.toStdString();
        EXPECT_EQ(InfoData::setData(book).imagePath, path) << c.name;
    }
}

TEST_F(BookListTest, TileProgressMarksAndCreator)
{
    BookPtr b = storedBook(QStringLiteral("P"), 1, 2, true);
    runTask(logic().getBookListWithoutSync());
    BookWrapperPtr entry = shown(*b->id);
    BookWrapperItemDataController &controller = BookWrapperItemDataController::controllerFor(*model, *b->id);
    // Both files present and uploaded.
    auto progress = BookWrapperItemDataController::calculateProgress(*entry);
    EXPECT_EQ(progress.download, 1);
    EXPECT_EQ(progress.upload, 1);
    const BookPtr listed = std::static_pointer_cast<NormalBookWrapper>(entry)->book;
    const FilePtr first = listed->sections->front()->attachments.front()->file;
    QFile::remove(*BookFolderTree::filePath(*first->attachmentPath, *first->originalFileName));
    first->isUploaded = false;
    progress = BookWrapperItemDataController::calculateProgress(*entry);
    EXPECT_EQ(progress.download, 0.5);
    EXPECT_EQ(progress.upload, 0.5);
    // A deleted item does not count.
    listed->sections->front()->attachments.front()->status = -1;
    progress = BookWrapperItemDataController::calculateProgress(*entry);
    EXPECT_EQ(progress.download, 1);

    EXPECT_FALSE(controller.readOnly());
    listed->permission = 1;
    EXPECT_TRUE(controller.readOnly());
    listed->permission = 3;
    EXPECT_FALSE(controller.readOnly());

    global().showCreator = true;
    EXPECT_FALSE(controller.showCreator());
    listed->ownerId = env->otherId;
    EXPECT_TRUE(controller.showCreator());
    model->bookWidth = 300;
    EXPECT_EQ(controller.creatorWidth(), 188);
    model->bookWidth = 171;
    EXPECT_EQ(controller.creatorWidth(), 155);
    EXPECT_THROW(BookWrapperItemDataController::controllerFor(*model, QStringLiteral("gone")).book(),
                 std::runtime_error);
}

TEST_F(BookListTest, ViewTapsKeysAndDownloadButton)
{
    BookPtr a = storedBook(QStringLiteral("A"), 1, 1, true);
    BookPtr b = storedBook(QStringLiteral("B"), 2);
    runTask(logic().getBookListWithoutSync());
    std::vector<BookWrapperPtr> opened;
    // The opener the page hands its view.
    BookListView view(*model, nullptr, [&](BookWrapperPtr entry) -> QCoro::Task<> {
        opened.push_back(entry);
        co_return;
    });
    view.resize(700, 700);
    view.show();
    QApplication::processEvents();
    ASSERT_EQ(view.rows().rowCount(), 2);
    EXPECT_EQ(model->columns, 1); // 692 wide: one 366 card per row

    const QModelIndex first = view.rows().index(0);
    const QRect cell = view.visualRect(first);
    const QRect tile = view.tiles().tileRect(cell);
    ASSERT_FALSE(tile.isEmpty());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, tile.center() + QPoint(0, 40));
    QApplication::processEvents();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], view.rows().entryAt(0));

    view.setCurrentIndex(view.rows().index(1));
    QTest::keyClick(&view, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], view.rows().entryAt(1));

    // Edit mode: a tap toggles the selection instead of opening.
    logic().edit();
    QApplication::processEvents();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.tiles().tileRect(view.visualRect(first)).center());
    QApplication::processEvents();
    EXPECT_EQ(opened.size(), 2u);
    ASSERT_EQ(model->selectedBooks.size(), 1u);
    EXPECT_EQ(model->selectedBooks[0], view.rows().entryAt(0));
    logic().save();

    // The grid's download button asks first; the list's acts at once.
    int asked = -1;
    view.confirmDownload = [&](int row) { asked = row; };
    const BookWrapperPtr entryA = shown(*a->id);
    const int rowA = view.rows().rowOf(*a->id);
    const QRect button = view.tiles().downloadButtonRect(view.visualRect(view.rows().index(rowA)), entryA);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, button.center());
    EXPECT_EQ(asked, rowA);
    logic().changeView();
    QApplication::processEvents();
    const QRect listButton = view.tiles().downloadButtonRect(view.visualRect(view.rows().index(rowA)), entryA);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, listButton.center());
    const BookPtr listed = std::static_pointer_cast<NormalBookWrapper>(entryA)->book;
    EXPECT_FALSE(listed->download);
    EXPECT_EQ(opened.size(), 2u);
}

// A tile shows its own cover, rounded, and a replaced cover (a new version
// under the same path) once it is decoded, the old one until the new file is
// in; a book without one shows the card.
TEST_F(BookListTest, TileShowsItsCoverAndAReplacedOne)
{
    BookPtr a = storedBook(QStringLiteral("A"), 1);
    runTask(logic().getBookListWithoutSync());
    const BookPtr book = std::static_pointer_cast<NormalBookWrapper>(shown(*a->id))->book;
    book->coverUpdateTime = QStringLiteral("2026-01-01T00:00:00.000000Z");
    writePicture(book->cover(), QSize(800, 600), QColor(0x20, 0xA0, 0x40));
    BookListView view(*model);
    view.resize(700, 700);
    view.show();
    QApplication::processEvents();
    const QRect tile = view.tiles().tileRect(view.visualRect(view.rows().index(0)))
                           .translated(-view.visualRect(view.rows().index(0)).topLeft());
    const auto painted = [&] {
        paintFirstTile(view, 1);
        view.covers().waitForDone();
        QApplication::processEvents();
        return paintFirstTile(view, 1);
    };
    QImage first = painted();
    const QPoint inside = tile.topLeft() + QPoint(tile.width() / 2, tile.height() / 4);
    EXPECT_EQ(QColor(first.pixel(inside)), QColor(0x20, 0xA0, 0x40));
    // The corner outside the rounded card stays the background.
    EXPECT_EQ(QColor(first.pixel(tile.topLeft() + QPoint(1, 1))), QColor(Qt::white));
    // A newer cover on its way (the synchronisation removed the old file and
    // queued the download): the old picture stays, not the built-in cover.
    QFile::remove(book->cover());
    book->coverUpdateTime = QStringLiteral("2026-02-01T00:00:00.000000Z");
    EXPECT_EQ(QColor(painted().pixel(inside)), QColor(0x20, 0xA0, 0x40));
    writePicture(book->cover(), QSize(800, 600), QColor(0xC0, 0x30, 0x30));
    EXPECT_EQ(QColor(painted().pixel(inside)), QColor(0xC0, 0x30, 0x30));
}

// The tile's icons are drawn from their vector at the device's pixel ratio:
// at twice the pixels the icon matches the drawing made for those pixels,
// not a small picture scaled up.
TEST_F(BookListTest, TileIconsAreSharpAtTheDevicePixelRatio)
{
    BookPtr a = storedBook(QStringLiteral("A"), 1);
    runTask(logic().getBookListWithoutSync());
    const BookWrapperPtr entry = shown(*a->id);
    std::static_pointer_cast<NormalBookWrapper>(entry)->book->download = false;
    BookListView view(*model);
    view.resize(700, 700);
    view.show();
    QApplication::processEvents();
    const QRect cell = view.visualRect(view.rows().index(0));
    const qreal dpr = 2;
    const QImage painted = paintFirstTile(view, dpr);
    // The download icon, white on the solid blue button.
    const QRect button = view.tiles().downloadButtonRect(cell, entry).translated(-cell.topLeft());
    const QPoint origin = ((QPointF(button.center()) + QPointF(0.5, 0.5) - QPointF(8.5, 8.5)) * dpr).toPoint();
    QImage expected(QSize(34, 34), QImage::Format_ARGB32_Premultiplied);
    expected.setDevicePixelRatio(dpr);
    expected.fill(QColor(0xFF007AFF));
    {
        QPainter p(&expected);
        p.drawPixmap(QPointF(0, 0), controlIcon(QStringLiteral(":/icons/download.svg"), 17, Qt::white, dpr));
    }
    int differing = 0;
    for (int y = 0; y < 34; ++y)
        for (int x = 0; x < 34; ++x) {
            const QColor got(painted.pixel(origin.x() + x, origin.y() + y));
            const QColor want(expected.pixel(x, y));
            differing += qAbs(got.red() - want.red()) > 24 || qAbs(got.green() - want.green()) > 24;
        }
    EXPECT_LE(differing, 34 * 34 / 50) << differing;
}

// Emoji in a title that the text font lacks are drawn from the colour emoji
// font, not as boxes (lemons: yellow).
TEST_F(BookListTest, EmojiInATitleAreDrawnInColour)
{
    storedBook(QStringLiteral("Plan \U0001F34B\U0001F34B\U0001F34B"), 1);
    runTask(logic().getBookListWithoutSync());
    BookListView view(*model);
    view.resize(700, 700);
    view.show();
    QApplication::processEvents();
    const QImage painted = paintFirstTile(view, 1);
    int coloured = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x) {
            const QColor c(painted.pixel(x, y));
            coloured += c.hsvSaturation() > 120 && c.hsvHue() >= 25 && c.hsvHue() <= 70;
        }
    EXPECT_GT(coloured, 30);
}

// The grid's download button asks with texts that fit the book: one kept in
// the cloud is offered for download, one stored here for removal. The texts
// go into the awaited dialog call as named values (g++ 12 destroys the
// temporaries of a ?: inside an awaited call, made or not: the address
// sanitizer saw a write into a freed string here).
TEST_F(BookListTest, TheDownloadQuestionFitsWhereTheBookIs)
{
    BookPtr cloud = storedBook(QStringLiteral("Cloud"), 1);
    BookPtr local = storedBook(QStringLiteral("Local"), 2);
    runTask(logic().getBookListWithoutSync());
    std::static_pointer_cast<NormalBookWrapper>(shown(*cloud->id))->book->download = false;
    std::static_pointer_cast<NormalBookWrapper>(shown(*local->id))->book->download = true;
    BookListView view(*model);
    auto ownNavigator = std::make_unique<Navigator>();
    Navigator *navigator = ownNavigator.get();
    navigator->resize(800, 600);

    struct Case {
        QString id;
        QString title;
        QString content;
        QString sure;
    };
    const std::vector<Case> cases = {
        {*cloud->id, QStringLiteral("Download Now"),
         QStringLiteral("The book currently exists in the cloud, do you need to download it locally?"),
         QStringLiteral("Download")},
        {*local->id, QStringLiteral("Remove Download"),
         QStringLiteral("This book currently exists locally. Do you need to remove it?"), QStringLiteral("To Cloud")},
    };
    for (const Case &c : cases) {
        view.confirmDownload(view.rows().rowOf(c.id));
        CommonAlertDialog *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = qobject_cast<CommonAlertDialog *>(navigator->topDialog())); }))
            << c.title.toStdString();
        EXPECT_EQ(dialog->titleLabel()->text(), c.title);
        EXPECT_EQ(dialog->contentLabel()->text(), c.content);
        EXPECT_EQ(dialog->okButton()->text(), c.sure);
        ASSERT_TRUE(dialog->cancelButton());
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return navigator->topDialog() == nullptr; }));
    }
    // Cancel leaves both books where they were.
    EXPECT_FALSE(std::static_pointer_cast<NormalBookWrapper>(shown(*cloud->id))->book->download);
    EXPECT_TRUE(std::static_pointer_cast<NormalBookWrapper>(shown(*local->id))->book->download);
    ownNavigator.reset();
}
