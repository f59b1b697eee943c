/*
 * Feeds hand-made results to the import and export dialogs of the question archives and shoots
 * each one open. Five sample questions are the raw material: the export takes all of them, while
 * the first four are wrapped as conflicts, each with a comparison result and a preset choice.
 * Question books get the same wrapping. Each test puts these into the record its dialog expects
 * and starts the dialog without awaiting it, since nobody makes the choices it waits for.
 */
#include "gallery/gallery_fixture.h"

#include "app/studio/archives/export_questions_dialog.h"
#include "app/studio/archives/import_conflict_dialogs.h"
#include "app/studio/archives/question_import_result_dialog.h"
#include "app/shell/wiring/studio_archive_wiring.h"
#include "support/run_task.h"
#include "base/format_util.h"

namespace {

// The dialogs of the question and question-book archives: the conflicts of
// a question archive, of a book archive and those left after it, the
// choice of books whose questions are imported, the export of questions and
// the counts after the choices. None of them is finished in a shot: nothing
// is imported or written.
class StudioArchiveGallery : public GalleryTest {
protected:
    // Each call makes a new id, so two calls of samples() give the same texts under different ids.
    // A test that needs an id has to read it from the list it handed over.
    static Question sample(const char *type, const char *en, const char *ja)
    {
        Question q;
        q.questionId = UuidUtil::newV4UuidString();
        q.type = QString::fromLatin1(type);
        q.description = sampleText(en, ja);
        return q;
    }
    // One question of each of five types. The FillBlank text is much longer than the others, which
    // shows how a row copes with a long description.
    static std::vector<Question> samples()
    {
        return {sample("Select", "Which exit is nearest to the server room?", "サーバー室に最も近い非常口はどこですか？"),
                sample("Scale", "How confident do you feel about the evacuation route?",
                       "避難経路についてどのくらい自信がありますか？"),
                sample("FillBlank", "The assembly point is in front of the ___ building, next to the car park and the "
                                    "bicycle shelter on the north side.",
                       "集合場所は___棟の前、北側の駐車場と駐輪場の隣です。"),
                sample("SelPic", "Which picture shows the fire extinguisher?", "消火器が写っている写真はどれですか？"),
                sample("FreeText", "What would you change in the drill?", "訓練で変えたいことは何ですか？")};
    }
    // Wraps the first four samples as conflicts. The three arrays are read by the same index, so
    // their order belongs together.
    static std::vector<ImportQuestion> conflicts()
    {
        std::vector<ImportQuestion> out;
        // Both signs and zero occur. The first and the last share the result 1 but differ in
        // state, Overwrite against Skip, so the same comparison is seen with two choices.
        const int ages[] = {1, -1, 0, 1};
        const ImportBookExecState states[] = {ImportBookExecState::Overwrite, ImportBookExecState::Copy,
                                              ImportBookExecState::Skip, ImportBookExecState::Skip};
        std::vector<Question> questions = samples();
        // Four is the length of both arrays above. samples() gives five, so the FreeText question
        // never becomes a conflict.
        for (int i = 0; i < 4; ++i) {
            ImportQuestion conflict;
            conflict.question = questions[size_t(i)];
            conflict.compareResult = ages[i];
            conflict.state = states[i];
            out.push_back(conflict);
        }
        return out;
    }
    // Sets only the title, the comparison result and the choice; everything else in the entry
    // keeps its default.
    static ImportQuestionBook book(const char *en, const char *ja, int age, ImportBookExecState state)
    {
        ImportQuestionBook entry;
        entry.questionBook.title = sampleText(en, ja);
        entry.compareResult = age;
        entry.state = state;
        return entry;
    }
};

TEST_F(StudioArchiveGallery, ImportResultDialog)
{
    shootHost(QStringLiteral("question-import-result"), [](Navigator *nav) {
        // Three different counts with a zero among them, so a mix-up of the numbers would be
        // visible in the picture.
        auto *dialog = new QuestionImportResultDialog(3, 12, 0);
        Navigator::DialogOptions options;
        fireAndForget(nav->showDialog(dialog, options));
    });
}

TEST_F(StudioArchiveGallery, QuestionConflictDialog)
{
    shootHost(QStringLiteral("question-import-conflicts"), [](Navigator *nav) {
        ImportQuestionsFromQBZResult data;
        ImportQuestionsResultByBook exam;
        // Seven default-made questions without any text: they stand for imported ones beside the
        // conflicts.
        exam.importedQuestions.resize(7);
        std::vector<ImportQuestion> all = conflicts();
        // The four conflicts are split 3 and 1: the first three go to this book, and the range
        // from index 3 to the end leaves one for the survey, which has no imported questions.
        exam.duplicatedQuestions.assign(all.begin(), all.begin() + 3);
        ImportQuestionsResultByBook survey;
        survey.duplicatedQuestions.assign(all.begin() + 3, all.end());
        data.resultsByBook = {exam, survey};
        // The flag is a field of its own and does not follow from the lists, so it is set by hand
        // to agree with them.
        data.nothingToImport = false;
        // The record is moved into the dialog's task and must not be used here afterwards.
        fireAndForget(QuestionImportDialog::open(std::move(data), nav, StudioArchiveWiring::importChoicePorts(nav)));
    });
}

TEST_F(StudioArchiveGallery, BookConflictDialog)
{
    shootHost(QStringLiteral("question-book-import-conflicts"), [](Navigator *nav) {
        ImportQuestionBookFromFQZResult data;
        data.importedBooks.resize(2);
        // Each book has its own comparison result and its own choice: 1 with Overwrite, -1 with
        // Skip and 0 with Copy.
        data.bookConflicts = {book("Fire drill 2026", "防災訓練 2026", 1, ImportBookExecState::Overwrite),
                              book("New staff survey", "新入社員アンケート", -1, ImportBookExecState::Skip),
                              book("Forklift licence: written part", "フォークリフト免許：筆記", 0,
                                   ImportBookExecState::Copy)};
        data.nothingToImport = false;
        fireAndForget(QuestionBookImportDialog::open(std::move(data), nav, StudioArchiveWiring::importChoicePorts(nav)));
    });
}

TEST_F(StudioArchiveGallery, RemainingConflictDialog)
{
    shootHost(QStringLiteral("question-import-remaining"), [](Navigator *nav) {
        ImportQuestionBookFromDialogResult data;
        data.insertBookCount = 1;
        data.loadedCount = 9;
        // The same four conflicts as in the question archive, but as one flat list and not divided
        // by book.
        data.duplicatedQuestions = conflicts();
        fireAndForget(QuestionImportDialogForImportQuestionBookFromDialogResult::open(std::move(data), nav, StudioArchiveWiring::importChoicePorts(nav)));
    });
}

TEST_F(StudioArchiveGallery, ImportByBookDialog)
{
    shootHost(QStringLiteral("questions-import-by-book"), [](Navigator *nav) {
        ImportQuestionFromFQZResult data;
        // The first and third books are set to have their questions imported and the middle one is
        // skipped, so both choices appear in the list.
        data.books = {book("Fire drill 2026", "防災訓練 2026", 1, ImportBookExecState::ImportQuestion),
                      book("New staff survey", "新入社員アンケート", -1, ImportBookExecState::Skip),
                      book("Forklift licence: written part", "フォークリフト免許：筆記", 0,
                           ImportBookExecState::ImportQuestion)};
        data.nothingToImport = false;
        fireAndForget(QuestionsImportByBookDialog::open(std::move(data), nav, StudioArchiveWiring::importChoicePorts(nav)));
    });
}

TEST_F(StudioArchiveGallery, ExportQuestionsDialog)
{
    shootHost(QStringLiteral("export-questions"), [](Navigator *nav) {
        fireAndForget(ExportQuestionsDialog::open(samples(), nav, StudioArchiveWiring::exportQuestionsPorts()));
        // open() is not awaited, so the dialog may not be there yet when the call returns; the
        // steps below need it on top.
        waitUntil([&] { return nav->topDialog() != nullptr; });
        // Gives null if some other dialog is on top; the shot is then taken without any toggles.
        auto *dialog = qobject_cast<ExportQuestionsDialog *>(nav->topDialog());
        if (!dialog)
            return;
        // The ids are read from the dialog's own list, because another call of samples() would
        // make new ones that match nothing in it.
        const std::vector<ReorderableQuestion> &entries = dialog->logic().list().state();
        // Toggles the entries at 0 and 2 and leaves the other three, so the picture shows both
        // states of a row. Five questions were handed over, which is what makes these indexes
        // valid.
        dialog->logic().toggle(*entries[0].q.questionId);
        dialog->logic().toggle(*entries[2].q.questionId);
    });
}

} // namespace
