// Saving an edited question with its files: the media kept, replaced or
// removed, the candidates' pictures and the Point picture, checked in the
// stored row and on disk; a store that fails leaves the old row and every
// old file as they were; unsafe names from imported questions never lead a
// save outside the question's folder; the legacy "answerRequied" key.

#include "editors/editors_fixture.h"

#include "questions/question_errors.h"
#include "studio/editors/question_editor_save.h"

#include <QFileInfo>

namespace {

// Drives a question draft through the whole save and checks the result in two places, the stored
// row and the files in the question's folder. A test stores a row, writes its files, prepares a
// draft from the row, edits the draft and hands it to save(), then reads the row back by its id.
// Picked files wait in the temporary folder until a save moves them into the question's folder, so
// the tests look at both folders. The row has to be stored before its files are written, because
// the folder is found from the stored question. Failures are provoked by passing a store whose
// writes throw.
class EditorSaveTest : public EditorsFixture {
protected:
    // A stored Select question with media "old.mp4" on disk.
    Question storedWithMedia()
    {
        Question q;
        q.questionId = UuidUtil::newV4UuidString();
        q.type = QStringLiteral("Select");
        q.description = QStringLiteral("Which one?");
        q.contentFileName = QStringLiteral("old.mp4");
        q.originalContentFileName = QStringLiteral("holiday.mp4");
        q.contentUpdateTime = QStringLiteral("2024-01-01T00:00:00.000000Z");
        Question s = store(q);
        // The bytes differ from the "new movie" that the tests pick, so the content of the file
        // tells an old one from its replacement.
        write(folderOf(s) + QStringLiteral("/old.mp4"), "old movie");
        return s;
    }
    // Without a store the rows go to the database of the test's user. runTask waits for the task
    // and passes its exception on, which the EXPECT_THROW checks rely on. The draft is taken as
    // const, so a test can save the same one again after a failure.
    Question save(const QuestionEditorDraft &draft, std::optional<QuestionRowStore> store = std::nullopt)
    {
        QuestionRowStore rows = store ? *store : QuestionRowStore::database(userId);
        return runTask(QuestionEditorSave::save(draft, userId, std::move(rows)));
    }
    // The database, except that the store of the row fails.
    static QuestionRowStore failingStore()
    {
        // Starting from the database store replaces just the two writes; whatever else the store
        // offers keeps working. Both writes fail, so one helper serves new questions and edited
        // ones.
        QuestionRowStore store = QuestionRowStore::database(userId);
        store.insert = [](Question) -> QCoro::Task<Question> {
            throw AppError(QStringLiteral("disk full"));
            // Never reached, but the co_return makes the lambda a coroutine. Without it the lambda
            // would be a plain function that throws at the call itself instead of through the task
            // being awaited.
            co_return Question();
        };
        store.update = [](Question) -> QCoro::Task<int> {
            throw AppError(QStringLiteral("disk full"));
            co_return 0;
        };
        return store;
    }
};

} // namespace

TEST_F(EditorSaveTest, MediaAreKeptReplacedOrRemovedInTheRowAndOnDisk)
{
    enum class Action { Keep, Replace, Remove, PickThenRemove };
    for (Action action : {Action::Keep, Action::Replace, Action::Remove, Action::PickThenRemove}) {
        SCOPED_TRACE(int(action));
        // A new question with a new id on every pass, so the row and the folder of one action
        // cannot affect the next.
        const Question before = storedWithMedia();
        QuestionEditorDraft draft = QuestionEditorDraft::prepare(QuestionType::Select, before);
        EXPECT_EQ(draft.media.path, folderOf(before) + QStringLiteral("/old.mp4"));
        // The pick comes before the removal. For PickThenRemove both blocks run in this order,
        // which checks that removing also drops a file picked a moment ago.
        if (action == Action::Replace || action == Action::PickThenRemove)
            runTask(draft.pickMedia(outside(QStringLiteral("new clip.mp4"), "new movie"), QStringLiteral("new clip.mp4")));
        if (action == Action::Remove || action == Action::PickThenRemove)
            draft.removeMedia();
        draft.description = QStringLiteral("Which one now?");
        save(draft);

        // Read back from the store instead of using what save() returns, so the checks see what
        // was really written. The id and the creation time must survive, as an edit updates the
        // row and does not make a second one.
        const Question after = *storedById(*before.questionId);
        EXPECT_EQ(after.id, before.id);
        EXPECT_EQ(after.createTime, before.createTime);
        EXPECT_EQ(after.description, QStringLiteral("Which one now?"));
        const QStringList files = filesIn(folderOf(before));
        switch (action) {
        case Action::Keep:
            EXPECT_EQ(after.contentFileName, QStringLiteral("old.mp4"));
            EXPECT_EQ(after.originalContentFileName, QStringLiteral("holiday.mp4"));
            EXPECT_EQ(after.contentUpdateTime, before.contentUpdateTime);
            EXPECT_EQ(files, QStringList{"old.mp4"});
            break;
        case Action::Replace: {
            ASSERT_TRUE(after.contentFileName.has_value());
            EXPECT_TRUE(after.contentFileName->endsWith(QStringLiteral(".mp4")));
            // The file is stored under another name than the one it replaces, and the name the
            // user picked is kept only in originalContentFileName.
            EXPECT_NE(after.contentFileName, QStringLiteral("old.mp4"));
            EXPECT_EQ(after.originalContentFileName, QStringLiteral("new clip.mp4"));
            EXPECT_NE(after.contentUpdateTime, before.contentUpdateTime);
            // Exactly one file in the folder means the old movie was deleted, not just dropped
            // from the row.
            EXPECT_EQ(files, QStringList{*after.contentFileName});
            QFile file(folderOf(before) + QLatin1Char('/') + *after.contentFileName);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray("new movie"));
            // The picked copy has left the temporary folder.
            EXPECT_TRUE(filesIn(tempDir()).isEmpty());
            break;
        }
        case Action::Remove:
        case Action::PickThenRemove:
            // The name, the original name and the time are cleared together. The empty folder
            // shows that old.mp4 was deleted and, after PickThenRemove, that the picked copy was
            // not moved in.
            EXPECT_FALSE(after.contentFileName.has_value());
            EXPECT_FALSE(after.originalContentFileName.has_value());
            EXPECT_FALSE(after.contentUpdateTime.has_value());
            EXPECT_TRUE(files.isEmpty());
            break;
        }
    }
    // A new question saved without touching the media has none.
    QuestionEditorDraft fresh = QuestionEditorDraft::prepare(QuestionType::Scale, std::nullopt);
    fresh.description = QStringLiteral(" ");
    const Question saved = save(fresh);
    EXPECT_FALSE(saved.contentFileName.has_value());
    // The draft was prepared from no question, so the id comes from the store's insert and is
    // handed back in the returned question.
    EXPECT_TRUE(saved.id.has_value());
}

TEST_F(EditorSaveTest, AFailedStoreLeavesTheOldRowAndItsFiles)
{
    const Question before = storedWithMedia();
    QuestionEditorDraft draft = QuestionEditorDraft::prepare(QuestionType::Select, before);
    runTask(draft.pickMedia(outside(QStringLiteral("b.mp4"), "new movie"), QStringLiteral("b.mp4")));
    draft.description = QStringLiteral("changed");
    EXPECT_THROW(save(draft, failingStore()), AppError);

    const Question after = *storedById(*before.questionId);
    EXPECT_EQ(after.description, before.description);
    EXPECT_EQ(after.contentFileName, QStringLiteral("old.mp4"));
    // The folder holds the old file alone: the old one may be deleted only once the row is stored,
    // and the new one must not stay behind after a failure.
    EXPECT_EQ(filesIn(folderOf(before)), QStringList{"old.mp4"});
    // The picked copy waits for the next try, which succeeds.
    EXPECT_EQ(filesIn(tempDir()).size(), 1);
    // The same draft object is saved again, so a failed save must leave the paths it holds usable.
    save(draft);
    EXPECT_EQ(storedById(*before.questionId)->description, QStringLiteral("changed"));
    EXPECT_EQ(filesIn(folderOf(before)).size(), 1);
    EXPECT_FALSE(filesIn(folderOf(before)).contains(QStringLiteral("old.mp4")));

    // A new question whose store fails leaves no folder content behind.
    QuestionEditorDraft fresh = QuestionEditorDraft::prepare(QuestionType::SelPic, std::nullopt);
    fresh.description = QStringLiteral("pictures");
    runTask(fresh.addPicture(picture(home.path() + QStringLiteral("/picked/a.png")), QStringLiteral("a.png")));
    EXPECT_THROW(save(fresh, failingStore()), AppError);
    // The one row is the edited question from the first half; the failed insert added none.
    EXPECT_EQ(stored().size(), 1u);
    // The picked picture, moved into the folder for the store, is back in
    // the temporary folder for the next try, which keeps it.
    EXPECT_EQ(filesIn(tempDir()).size(), 1);
    const Question kept = save(fresh);
    EXPECT_EQ(filesIn(folderOf(kept)).size(), 1);
    EXPECT_TRUE(filesIn(tempDir()).isEmpty());
}

TEST_F(EditorSaveTest, PicturesOfCandidatesAreCopiedKeptAndDeleted)
{
    Question q;
    q.questionId = UuidUtil::newV4UuidString();
    q.type = QStringLiteral("SelPic");
    q.description = QStringLiteral("Pick the cats");
    Answer kept;
    kept.id = QStringLiteral("k");
    kept.imageFileName = QStringLiteral("kept.png");
    kept.imageUpdateTime = QStringLiteral("2024-02-02T00:00:00.000000Z");
    kept.value = QStringLiteral("cat");
    // A copy of the kept candidate in which only the id and the file name change, so those two
    // alone decide which row and which file go.
    Answer dropped = kept;
    dropped.id = QStringLiteral("d");
    dropped.imageFileName = QStringLiteral("dropped.png");
    Answer nameless;
    nameless.id = QStringLiteral("n");
    nameless.value = QStringLiteral("no picture");
    q.answers = std::vector<Answer>{kept, dropped, nameless};
    const Question before = store(q);
    picture(folderOf(before) + QStringLiteral("/kept.png"));
    picture(folderOf(before) + QStringLiteral("/dropped.png"));

    QuestionEditorDraft draft = QuestionEditorDraft::prepare(QuestionType::SelPic, before);
    ASSERT_EQ(draft.pictures.count(), 3);
    // A stored picture has no temporary path; only a newly picked one has a file waiting to be
    // moved.
    EXPECT_TRUE(draft.pictures.rows[0].tempImagePath.isEmpty());
    draft.pictures.remove(QStringLiteral("d"));
    // Two picks of files with the same name get two stored names.
    runTask(draft.addPicture(picture(home.path() + QStringLiteral("/one/cat.png"), QSize(10, 10), Qt::blue),
                             QStringLiteral("cat.png")));
    runTask(draft.addPicture(picture(home.path() + QStringLiteral("/two/cat.png"), QSize(12, 12), Qt::green),
                             QStringLiteral("cat.png")));
    // The rows are now kept, nameless, first cat, second cat, so index 2 is the first pick.
    draft.pictures.setCorrect(draft.pictures.rows[2].id, true);
    save(draft);

    const Question after = *storedById(*before.questionId);
    // Four rows were in the draft and three are stored: the candidate without a picture is left
    // out, which moves the two picks to indexes 1 and 2.
    ASSERT_EQ(after.answers->size(), 3u);
    const Answer &first = after.answers->at(0);
    EXPECT_EQ(first.imageFileName, QStringLiteral("kept.png"));
    EXPECT_EQ(first.imageUpdateTime, kept.imageUpdateTime);
    const Answer &added1 = after.answers->at(1);
    const Answer &added2 = after.answers->at(2);
    EXPECT_NE(added1.imageFileName, added2.imageFileName);
    EXPECT_EQ(added1.originalFileName, QStringLiteral("cat.png"));
    EXPECT_EQ(added1.correct, true);
    EXPECT_EQ(added1.value, QString());
    EXPECT_FALSE(added1.imageUpdateTime->isEmpty());
    QStringList expected{"kept.png", *added1.imageFileName, *added2.imageFileName};
    // The new names are not known in advance, so the list is sorted to match the order of the
    // folder listing.
    expected.sort();
    EXPECT_EQ(filesIn(folderOf(before)), expected);
    // The first pick is 10 by 10 and the second 12 by 12, so the size proves that the second
    // answer names its own file and not the other cat.png.
    EXPECT_EQ(QImage(folderOf(before) + QLatin1Char('/') + *added2.imageFileName).size(), QSize(12, 12));
}

TEST_F(EditorSaveTest, PointPicturesAreReplacedAndAQuestionWithoutOneReopens)
{
    // Saved without a picture: it opens again, without one.
    QuestionEditorDraft fresh = QuestionEditorDraft::prepare(QuestionType::Point, std::nullopt);
    fresh.description = QStringLiteral("Where?");
    fresh.pins.add(0.5, 0.5);
    const Question bare = save(fresh);
    EXPECT_FALSE(bare.imageFileName.has_value());
    QuestionEditorDraft reopened = runTask(QuestionEditorDraft::prepareAsync(QuestionType::Point, bare));
    EXPECT_TRUE(reopened.picture.imagePath.isEmpty());
    EXPECT_EQ(reopened.pins.count(), 1);

    // A picture is added, then replaced; the pins keep their fractions.
    runTask(reopened.pickPointPicture(picture(home.path() + QStringLiteral("/picked/map.png"), QSize(300, 200)),
                                      QStringLiteral("map.png")));
    // This is the size of the full picture; the preview is a separate image and is checked after
    // reopening.
    EXPECT_EQ(reopened.picture.size, QSize(300, 200));
    save(reopened);
    const Question withPicture = *storedById(*bare.questionId);
    ASSERT_TRUE(withPicture.imageFileName.has_value());
    EXPECT_EQ(withPicture.originalFileName, QStringLiteral("map.png"));
    QuestionEditorDraft again = runTask(QuestionEditorDraft::prepareAsync(QuestionType::Point, withPicture));
    EXPECT_EQ(again.picture.size, QSize(300, 200));
    EXPECT_FALSE(again.picture.preview.isNull());
    runTask(again.pickPointPicture(picture(home.path() + QStringLiteral("/picked/b.png"), QSize(50, 80)),
                                   QStringLiteral("b.png")));
    save(again);
    const Question replaced = *storedById(*bare.questionId);
    // A single file is left, so the stored map picture was deleted when b.png took its place.
    EXPECT_EQ(filesIn(folderOf(bare)), QStringList{*replaced.imageFileName});
    EXPECT_EQ(replaced.originalFileName, QStringLiteral("b.png"));
    // The pin was set at 0.5 before there was a picture and stays there through 300 by 200 and
    // then 50 by 80, since a pin holds a fraction and not pixels.
    EXPECT_DOUBLE_EQ(*replaced.answers->at(0).x, 0.5);

    // A file that is no picture is refused and changes nothing.
    EXPECT_THROW(runTask(again.pickPointPicture(outside(QStringLiteral("fake.png"), "not a picture"),
                                                QStringLiteral("fake.png"))),
                 AppError);
    // The refused pick leaves the draft on its former picture, so the editor can go on with it.
    EXPECT_EQ(again.picture.originalFileName, QStringLiteral("b.png"));
    // A stored picture that no longer decodes refuses the editor.
    write(folderOf(bare) + QLatin1Char('/') + *replaced.imageFileName, "broken");
    EXPECT_THROW(runTask(QuestionEditorDraft::prepareAsync(QuestionType::Point, replaced)), AppError);
}

TEST_F(EditorSaveTest, UnsafeNamesNeverLeadOutsideTheQuestionsFolder)
{
    // An imported question whose id climbs out: nothing is stored or written.
    Question climbing;
    climbing.questionId = QStringLiteral("../..");
    climbing.type = QStringLiteral("Select");
    climbing.description = QStringLiteral("imported");
    // Preparing the draft and picking media do not fail on such an id; the refusal comes from the
    // save.
    QuestionEditorDraft draft = QuestionEditorDraft::prepare(QuestionType::Select, climbing);
    runTask(draft.pickMedia(outside(QStringLiteral("m.mp4")), QStringLiteral("m.mp4")));
    // Pick, remove and pick again leave one file waiting, so the save has something to put into
    // the folder.
    draft.removeMedia();
    runTask(draft.pickMedia(outside(QStringLiteral("m.mp4")), QStringLiteral("m.mp4")));
    EXPECT_THROW(save(draft), UnsafePathError);
    // The refusal must come before the row is stored, otherwise a row with this id would remain.
    EXPECT_TRUE(stored().empty());

    // Old file names that climb out are never deleted.
    const QString victim = picture(home.path() + QStringLiteral("/victim.png"));
    Question q;
    q.questionId = UuidUtil::newV4UuidString();
    q.type = QStringLiteral("SelPic");
    q.description = QStringLiteral("imported");
    Answer answer;
    answer.id = QStringLiteral("a");
    answer.imageFileName = QStringLiteral("../../../../../victim.png");
    q.answers = std::vector<Answer>{answer};
    // The media and the candidate's picture name the same outside file, so one save tries both
    // ways of deleting an old file.
    q.contentFileName = QStringLiteral("../../../../../victim.png");
    const Question before = store(q);
    QuestionEditorDraft edit = QuestionEditorDraft::prepare(QuestionType::SelPic, before);
    // A name that climbs out gives the draft no media path at all.
    EXPECT_TRUE(edit.media.path.isEmpty());
    edit.removeMedia();
    edit.pictures.remove(QStringLiteral("a"));
    save(edit);
    EXPECT_TRUE(QFileInfo::exists(victim));
    // The save went through: the names are skipped when files are deleted, and they do not stop
    // the user from removing the candidate.
    EXPECT_TRUE(storedById(*before.questionId)->answers->empty());
}

TEST_F(EditorSaveTest, TheLegacyRequiredKeyIsReadAndWrittenBackUnderItsNewName)
{
    for (const char *type : {"Scale", "FreeText", "Selective"}) {
        SCOPED_TRACE(type);
        Question q;
        q.questionId = UuidUtil::newV4UuidString();
        q.type = QLatin1String(type);
        q.description = QStringLiteral("How much?");
        q.additionalValues = Json{{"answerRequied", true}};
        const Question before = store(q);
        QuestionEditorDraft draft = QuestionEditorDraft::prepare(HandleEnum::fromStringEnum(q.type.value()), before);
        EXPECT_TRUE(draft.answerRequired);
        save(draft);
        const Question after = *storedById(*before.questionId);
        // The fallback is false, so true can only come from a key that was written under the new
        // name.
        EXPECT_EQ(after.additionalValues.value("answerRequired", false), true);
        EXPECT_FALSE(after.additionalValues.contains("answerRequied"));
        // Scale and FreeText must store an empty list of answers; for Selective the second half is
        // true, so its answers are left open.
        EXPECT_TRUE(after.answers->empty() || std::string(type) == "Selective");
    }
    // Selective stores its subtype, also an empty one it was stored with.
    Question selective;
    selective.questionId = UuidUtil::newV4UuidString();
    selective.type = QStringLiteral("Selective");
    selective.description = QStringLiteral("Pick");
    const Question before = store(selective);
    QuestionEditorDraft draft = QuestionEditorDraft::prepare(QuestionType::Selective, before);
    EXPECT_EQ(draft.subtype, QString());
    save(draft);
    // The fallback "none" would come back if the key were missing, so this also proves that the
    // subtype was written.
    EXPECT_EQ(storedById(*before.questionId)->additionalValues.value("subtype", std::string("none")), "");
}
