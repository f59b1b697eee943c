#include "booklist_fixture.h"

#include "app/booklist/book_list_model.h"
#include "app/booklist/book_cover_cache.h"
#include "app/booklist/book_list_view.h"
#include "app/booklist/book_tile_delegate.h"
#include "db/book_folder_tree.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {
QString writePicture(const QString &path, QSize size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QDir().mkpath(QFileInfo(path).absolutePath());
    EXPECT_TRUE(image.save(path));
    return path;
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
}

TEST_F(BookListTest, TileProgressMarksAndCreator)
{
    BookPtr b = storedBook(QStringLiteral("P"), 1, 2, true);
    runTask(logic().getBookListWithoutSync());
    BookWrapperPtr entry = shown(*b->id);
    BookWrapperItemDataController &controller = model->controllerFor(*b->id);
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
    EXPECT_THROW(model->controllerFor(QStringLiteral("gone")).book(), std::runtime_error);
}

TEST_F(BookListTest, ViewTapsKeysAndDownloadButton)
{
    BookPtr a = storedBook(QStringLiteral("A"), 1, 1, true);
    BookPtr b = storedBook(QStringLiteral("B"), 2);
    runTask(logic().getBookListWithoutSync());
    std::vector<BookWrapperPtr> opened;
    logic().services.openEntry = [&](BookWrapperPtr entry) -> QCoro::Task<> {
        opened.push_back(entry);
        co_return;
    };
    BookListView view(*model);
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
