/*
 * Exercises BookDialogState, which holds what the user enters for a new or an existing book,
 * without showing a dialog. Each block builds a state, sets a title or chooses a cover by
 * pickAlbum() or by the grid, and then runs save(), which carries the choices over to the book and
 * its cover file. Blocks within a test share one stored book, so later ones start from what
 * earlier ones saved, and their order matters.
 */
#include "booklist_fixture.h"

#include "app/booklist/book_dialog_state.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

namespace {
// Creates the parent folder first, as QImage::save() does not. EXPECT is used because ASSERT
// cannot stand in a function that returns a value, so the path comes back even when saving failed.
QString picture(const QString &path, const char *format, const QColor &colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    QDir().mkpath(QFileInfo(path).absolutePath());
    EXPECT_TRUE(image.save(path, format));
    return path;
}
// A file that cannot be opened gives an empty result, which differs from every real MD5, so
// comparing with an earlier digest also notices a cover that has vanished.
QByteArray digest(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5) : QByteArray();
}
} // namespace

TEST_F(BookListTest, NewBookGetsARandomDefaultCoverAndItsOpeningId)
{
    // The injected function replaces the random choice. Covers are numbered from 1, so its 4
    // becomes "DefaultCover5".
    BookDialogState state(nullptr, [] { return 4; });
    EXPECT_FALSE(state.editing);
    EXPECT_EQ(state.defaultCover, QStringLiteral("DefaultCover5"));
    EXPECT_EQ(state.book->userId, env->userId);
    // Kept from before the save, to show that saving does not give the book another id.
    const auto id = state.book->id;
    // Nothing, or blanks alone of any kind, is no title; a title may carry
    // blanks around it.
    for (const QString &blank : {QString(), QStringLiteral(" "), QStringLiteral("  \t\n"), QStringLiteral("\u3000 ")}) {
        // U+3000 is the ideographic space: a check that knew only ASCII blanks would accept the
        // last of these titles.
        state.title = blank;
        EXPECT_EQ(state.check(), QStringLiteral("Title can not be empty!")) << blank.toStdString();
        EXPECT_FALSE(runTask(state.save())) << blank.toStdString();
    }
    state.title = QStringLiteral(" A ");
    EXPECT_TRUE(runTask(state.save()));
    EXPECT_EQ(state.book->id, id);
    EXPECT_EQ(state.book->defaultCover, QStringLiteral("DefaultCover5"));
    // A default cover has no picture file of its own, so no cover time is set.
    EXPECT_FALSE(state.book->coverUpdateTime);
    EXPECT_TRUE(state.book->createTime && state.book->updateTime);
}

TEST_F(BookListTest, PickedJpegBecomesARealPngCoverAndABadPickChangesNothing)
{
    QTemporaryDir dir;
    BookPtr book = storedBook(QStringLiteral("Covered"), 1);
    picture(book->cover(), "PNG", Qt::blue);
    book->coverUpdateTime = SyncEnv::t(1);
    const QByteArray before = digest(book->cover());

    // Editing without touching the cover writes nothing and keeps its time.
    {
        BookDialogState state(book);
        EXPECT_EQ(state.coverFile, book->cover());
        state.title = QStringLiteral("Renamed");
        EXPECT_TRUE(runTask(state.save()));
        EXPECT_EQ(digest(book->cover()), before);
        // Still the old time, not the time of this save.
        EXPECT_EQ(book->coverUpdateTime, SyncEnv::t(1));
        EXPECT_EQ(book->title(), QStringLiteral("Renamed"));
    }
    // A file that is no picture: "Done" fails and nothing changes.
    {
        QFile bad(dir.filePath(QStringLiteral("bad.jpg")));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
        // Closing flushes the text to disk, so the state meets a file with wrong content, not an
        // empty one.
        bad.close();
        BookDialogState state(book);
        state.pickPicture = [&]() -> QCoro::Task<std::optional<QString>> { co_return bad.fileName(); };
        runTask(state.pickAlbum());
        state.title = QStringLiteral("Changed");
        // The title is valid, so the picture alone makes save() fail. The title must then stay
        // unsaved as well: a save is taken whole or not at all.
        EXPECT_FALSE(runTask(state.save()));
        EXPECT_EQ(digest(book->cover()), before);
        EXPECT_EQ(book->title(), QStringLiteral("Renamed"));
        EXPECT_EQ(book->coverUpdateTime, SyncEnv::t(1));
    }
    // A JPEG is re-encoded: "Cover.png" holds PNG data.
    const QString jpeg = picture(dir.filePath(QStringLiteral("photo.jpg")), "JPG", Qt::red);
    BookDialogState state(book);
    state.pickPicture = [&]() -> QCoro::Task<std::optional<QString>> { co_return jpeg; };
    runTask(state.pickAlbum());
    EXPECT_FALSE(state.defaultCover);
    // Until the save, the preview shows the picked file itself, not a copy.
    EXPECT_EQ(state.previewCover(), jpeg);
    EXPECT_TRUE(runTask(state.save()));
    // QImageReader looks at the content and not just the suffix, so JPEG bytes merely copied under
    // a .png name would be reported as "jpeg".
    QImageReader reader(book->cover());
    EXPECT_EQ(reader.format(), QByteArray("png"));
    EXPECT_NE(book->coverUpdateTime, SyncEnv::t(1));
}

TEST_F(BookListTest, CoverGridAndCancelRules)
{
    QTemporaryDir dir;
    const QString png = picture(dir.filePath(QStringLiteral("p.png")), "PNG", Qt::green);
    BookPtr book = storedBook(QStringLiteral("Grid"), 1);
    // Picking a picture, then taking a default cover: the default wins.
    {
        BookDialogState state(book);
        state.pickPicture = [&]() -> QCoro::Task<std::optional<QString>> { co_return png; };
        runTask(state.pickAlbum());
        state.openCoverGrid();
        // A tick is only a choice within the grid; takeTickedCover() is what makes it the cover.
        state.tickCover(QStringLiteral("DefaultCover7"));
        state.takeTickedCover();
        EXPECT_TRUE(runTask(state.save()));
        EXPECT_EQ(book->defaultCover, QStringLiteral("DefaultCover7"));
        EXPECT_FALSE(book->coverUpdateTime);
        // The picture picked first was never written to the cover's place.
        EXPECT_FALSE(QFileInfo::exists(book->cover()));
    }
    // The grid's Done without a tick while a picture is in use: neither.
    {
        BookDialogState state(book);
        state.pickPicture = [&]() -> QCoro::Task<std::optional<QString>> { co_return png; };
        runTask(state.pickAlbum());
        state.openCoverGrid();
        // The book has DefaultCover7 by now, and picking the picture cleared it in this state.
        // Leaving the grid without a tick must not bring it back.
        state.takeTickedCover();
        EXPECT_FALSE(state.defaultCover);
        EXPECT_FALSE(state.coverUpdateTime);
        EXPECT_EQ(state.previewCover(), png);
    }
    // A cancelled pick changes nothing; the state never touches the book
    // before "Done".
    BookDialogState state(book);
    state.pickPicture = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    runTask(state.pickAlbum());
    // Still the cover saved by the first block, since the second one never called save().
    EXPECT_EQ(state.defaultCover, QStringLiteral("DefaultCover7"));
    state.title = QStringLiteral("Typed");
    EXPECT_EQ(book->title(), QStringLiteral("Grid"));
}
