// The question book header dialog's rules without its widgets, over the
// real question folder tree: what Save writes into the record and the
// book's folder, the cover kept when the picked picture is the book's own
// cover, the picture copied before anything is removed, and a save that
// fails leaving record and folder as they were.

#include "studio/studio_fixture.h"

#include "app/studio/books/question_book_basic_state.h"
#include "base/stack_trace.h"

#include <QImage>

#include <cstring>

namespace {

// Runs the state behind the header dialog with no dialog: a test builds a state on a record, or on
// none, sets its public fields, answers the picture picker through a hook and runs save() to its
// end. Until save() the choices live in the state, and the preview methods read them from there.
// The record is shared by pointer, so the tests look at the same QuestionBook that save() writes,
// and then at the files in its folder. Covers move in two steps, a pick that changes the preview
// and a save that touches the disk.
class QuestionBookBasicStateTest : public StudioFixture {
protected:
    // A picture file outside the tree, as a picker would give it.
    QString picture(const QString &name, QColor colour = Qt::red)
    {
        const QString path = home.path() + QStringLiteral("/pictures/") + name;
        // QImage::save creates no directories, so the folder has to exist first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    static QByteArray bytesOf(const QString &path)
    {
        QFile file(path);
        // A file that cannot be opened reads as empty, so a comparison tells something only when
        // one side is known to have content.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A book whose own cover is a picture in its folder.
    QuestionBookPtr bookWithCover(const QByteArray &bytes = "old cover")
    {
        auto book = std::make_shared<QuestionBook>(QStringLiteral("Safety"), QStringLiteral("Exam"), 20, std::nullopt);
        book->userId = annId;
        // With a creator the state opens as an edit, creating being false; the creatorless book in
        // the time test below opens as a new one.
        book->additionalValues["creator_firstName"] = "Ann";
        book->additionalValues["coverFileName"] = "0a1b2c3d-0000-4000-8000-0000000000c0.png";
        // cover() follows coverFileName, so the name must be set before the file is written.
        write(book->cover(), bytes);
        return book;
    }
    static void answerPick(QuestionBookBasicState &state, std::optional<QString> path)
    {
        // The captured path lives in the closure that pickPicture holds, not in the coroutine, so
        // the hook must not be replaced while a pick is running. An empty optional stands for a
        // cancelled picker.
        state.pickPicture = [path]() -> QCoro::Task<std::optional<QString>> { co_return path; };
    }
};

TEST_F(QuestionBookBasicStateTest, ANewBookSavedAsItOpened)
{
    QuestionBookBasicState state(nullptr, QStringLiteral("Ques"));
    EXPECT_TRUE(state.creating);
    EXPECT_EQ(state.typeBadge(), QStringLiteral("QUESTIONNAIRE"));
    EXPECT_EQ(state.previewDefaultCover(), QStringLiteral("DefaultCover2"));
    EXPECT_FALSE(state.previewFile());
    EXPECT_EQ(state.previewTitle(), QStringLiteral("Title"));
    EXPECT_EQ(state.previewLine(), QStringLiteral("Time: 0 Min  Question: 0"));
    ASSERT_TRUE(state.check());
    EXPECT_EQ(*state.check(), QStringLiteral("Title can not be empty!"));
    // save() makes the same check itself and throws, before anything is written: the type from the
    // constructor has not reached the record yet.
    EXPECT_THROW(runTask(state.save()), AppError);
    EXPECT_FALSE(state.book->type);

    // Two spaces pass, because the title is tested for emptiness without trimming, and they are
    // stored as typed.
    state.title = QStringLiteral("  ");
    runTask(state.save());
    const QuestionBook &book = *state.book;
    EXPECT_EQ(book.title, QStringLiteral("  "));
    EXPECT_EQ(book.type, QStringLiteral("Ques"));
    EXPECT_EQ(book.time, 0);
    EXPECT_FALSE(book.defaultCover);
    EXPECT_FALSE(book.coverFileName());
    EXPECT_FALSE(book.showResult());
    EXPECT_TRUE(book.additionalValues.contains("limitToOneResponse"));
    EXPECT_TRUE(book.id);
    EXPECT_TRUE(book.createTime);
}

TEST_F(QuestionBookBasicStateTest, TheRecordTakesTheFieldsAndAnEmptyTimeKeepsTheStoredOne)
{
    auto book = std::make_shared<QuestionBook>(QStringLiteral("Old"), QStringLiteral("Exam"), 45, QStringLiteral("DefaultCover7"));
    // Without a type argument the badge comes from the record's own type.
    QuestionBookBasicState state(book, std::nullopt);
    EXPECT_TRUE(state.creating); // no creator yet
    EXPECT_EQ(state.timeText, QStringLiteral("45"));
    EXPECT_EQ(state.typeBadge(), QStringLiteral("EXAMINATION"));
    state.title = QStringLiteral("New");
    // A cleared time previews as 0, yet save() leaves the stored 45 alone.
    state.timeText.clear();
    EXPECT_EQ(state.previewLine(), QStringLiteral("Time: 0 Min  Question: 0"));
    state.showResult = true;
    runTask(state.save());
    EXPECT_EQ(book->title, QStringLiteral("New"));
    EXPECT_EQ(book->time, 45);
    EXPECT_EQ(book->defaultCover, QStringLiteral("DefaultCover7"));
    EXPECT_TRUE(book->showResult());
    EXPECT_EQ(QuestionBookBasicState::digitsOnly(QStringLiteral("1a2-3")), QStringLiteral("123"));
    // Fourteen digits are cut to the first nine. The largest result, 999999999, still fits a
    // 32-bit int, which ten digits might not.
    EXPECT_EQ(QuestionBookBasicState::digitsOnly(QStringLiteral("12345678901234")), QStringLiteral("123456789"));
}

TEST_F(QuestionBookBasicStateTest, ThePickedPicturesNameKeepsOnlyAnExactPng)
{
    // The extension test is case-sensitive: "a.png" stays .png, while "a.PNG" becomes .jpg like
    // the rest.
    const struct {
        const char *picked;
        const char *extension;
    } cases[] = {{"a.png", ".png"}, {"a.PNG", ".jpg"}, {"a.jpeg", ".jpg"}, {"a.JPG", ".jpg"}, {"a.jpg", ".jpg"}};
    for (const auto &c : cases) {
        const QString name = QuestionBookBasicState::coverNameFor(QString::fromLatin1(c.picked));
        EXPECT_TRUE(name.endsWith(QLatin1String(c.extension))) << c.picked << " -> " << name.toStdString();
        // 36 is the length of a stem such as the one in bookWithCover: 8+4+4+4+12 digits and four
        // hyphens. With either extension that makes 40, so nothing of the picked name "a" is
        // carried over.
        EXPECT_EQ(name.size(), 36 + int(strlen(c.extension)));
    }
}

TEST_F(QuestionBookBasicStateTest, APickedPictureReplacesTheOldCover)
{
    QuestionBookPtr book = bookWithCover();
    // Taken before the save, since cover() gives the new path afterwards.
    const QString oldCover = book->cover();
    QuestionBookBasicState state(book, std::nullopt);
    EXPECT_FALSE(state.creating);
    ASSERT_TRUE(state.previewFile());
    EXPECT_EQ(state.previewFile()->path, oldCover);

    const QString picked = picture(QStringLiteral("new.png"), Qt::blue);
    answerPick(state, picked);
    runTask(state.pickAlbum());
    EXPECT_EQ(state.previewFile()->path, picked);
    EXPECT_TRUE(state.coverUpdateTime);
    runTask(state.save());

    EXPECT_FALSE(QFileInfo::exists(oldCover));
    ASSERT_TRUE(book->coverFileName());
    EXPECT_TRUE(book->coverFileName()->endsWith(QLatin1String(".png")));
    EXPECT_EQ(bytesOf(book->cover()), bytesOf(picked));
    EXPECT_EQ(book->coverUpdateTime, state.coverUpdateTime);
    // No temporary copy is left beside it.
    EXPECT_EQ(filesIn(book->baseDirPath()), QStringList{*book->coverFileName()});
}

TEST_F(QuestionBookBasicStateTest, TheOldCoverPickedAgainIsKept)
{
    // The cover menu used without a new picture: the picture to store is the
    // book's own cover file, which must survive the save.
    QuestionBookPtr book = bookWithCover("the only copy");
    // A copy of the name, because save() replaces the one in the record.
    const QString oldName = *book->coverFileName();
    QuestionBookBasicState state(book, std::nullopt);
    answerPick(state, std::nullopt);
    runTask(state.pickAlbum());
    // The cancelled pick still counts as use of the menu, and that sends save() through the
    // storing path with the book's own file as source.
    EXPECT_TRUE(state.coverMenuUsed);
    runTask(state.save());
    ASSERT_TRUE(book->coverFileName());
    // The stored picture gets a fresh name even when its bytes are the old ones, so the copy has
    // to be finished before the old file goes.
    EXPECT_NE(*book->coverFileName(), oldName);
    EXPECT_EQ(bytesOf(book->cover()), QByteArray("the only copy"));
    EXPECT_EQ(filesIn(book->baseDirPath()), QStringList{*book->coverFileName()});
}

TEST_F(QuestionBookBasicStateTest, APictureThatCannotBeCopiedChangesNothing)
{
    QuestionBookPtr book = bookWithCover();
    const QuestionBook before = *book;
    const QString oldCover = book->cover();
    QuestionBookBasicState state(book, std::nullopt);
    state.title = QStringLiteral("Renamed");
    // The pick accepts a path that does not exist; the failure comes in save(), when the file is
    // to be copied.
    answerPick(state, home.path() + QStringLiteral("/gone.png"));
    runTask(state.pickAlbum());
    EXPECT_THROW(runTask(state.save()), AppError);
    // The title was changed in the state, yet the record still says "Safety": the copy comes
    // before any field is written.
    EXPECT_EQ(book->title, before.title);
    EXPECT_EQ(book->coverFileName(), before.coverFileName());
    EXPECT_EQ(bytesOf(oldCover), QByteArray("old cover"));
    EXPECT_EQ(filesIn(book->baseDirPath()), QStringList{QFileInfo(oldCover).fileName()});
}

TEST_F(QuestionBookBasicStateTest, ABuiltInCoverRemovesThePicture)
{
    QuestionBookPtr book = bookWithCover();
    const QString oldCover = book->cover();
    QuestionBookBasicState state(book, std::nullopt);
    state.openCoverPane();
    state.markCover(QStringLiteral("DefaultCover5"));
    // Marking a cover in the pane is a separate step from taking it; once taken, it displaces the
    // picture in the preview.
    state.takeMarkedCover();
    EXPECT_FALSE(state.previewFile());
    EXPECT_EQ(state.previewDefaultCover(), QStringLiteral("DefaultCover5"));
    runTask(state.save());
    EXPECT_EQ(book->defaultCover, QStringLiteral("DefaultCover5"));
    EXPECT_FALSE(QFileInfo::exists(oldCover));

    // "Photo Album" cancelled on a book with a built-in cover drops it.
    QuestionBookBasicState again(book, std::nullopt);
    EXPECT_EQ(again.chosenCover, QStringLiteral("DefaultCover5"));
    answerPick(again, std::nullopt);
    // Here the book has no picture of its own to fall back on, unlike in
    // TheOldCoverPickedAgainIsKept, so the cancelled pick leaves it with no cover at all.
    runTask(again.pickAlbum());
    runTask(again.save());
    EXPECT_FALSE(book->defaultCover);
}

} // namespace
