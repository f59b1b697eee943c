// Applying the choices a user makes for the conflicts of a question or
// question-book archive import: skip, overwrite, copy, import the questions
// of chosen books, and bulk choices changed row by row.

#include "archives/question_archive_env.h"

#include "base/file_copy_job.h"
#include "sqlite/sqlite_database.h"

#include <gtest/gtest.h>

namespace {

class QuestionImportChoicesTest : public ::testing::Test {
protected:
    QuestionArchiveEnv env;

    std::optional<Question> stored(const QString &questionId)
    {
        for (const Question &q : env.questions(env.current()))
            if (q.questionId == questionId)
                return q;
        return std::nullopt;
    }
    std::optional<QuestionBook> book(const QString &id)
    {
        return runTask(QuestionBookDatabase(env.current()).getQuestionBook(env.current(), id));
    }
    static ImportQuestionsFromDialogResult apply(std::vector<ImportQuestion> conflicts)
    {
        return runTask(QuestionsImportUtil::importQuestionsFromDialog(std::move(conflicts)));
    }
    ImportQuestionBookFromDialogResult applyBooks(const ImportQuestionBookFromFQZResult &result)
    {
        return runTask(QuestionsImportUtil::importQuestionBooksFromDialog(result, result.existingQuestions));
    }
    QString exportBooks(const std::vector<QuestionBook> &books)
    {
        return runTask(QuestionsImportUtil::writeFQZ(env.out, books));
    }
};

TEST_F(QuestionImportChoicesTest, AllCopyThenOneRowOverwrittenSendsEachRowAsSet)
{
    std::vector<Question> mine;
    for (QuestionType type : {QuestionType::Point, QuestionType::Select, QuestionType::SelPic, QuestionType::FreeText})
        mine.push_back(env.addQuestion(type));
    const QString path = env.exportQuestions({mine[0], mine[1], mine[2]}, {mine[3]});
    // The library's texts changed after the export.
    for (Question q : mine) {
        q.description = QStringLiteral("edited here");
        runTask(QuestionDatabase(env.alice).updateQuestionByQuestionIdFromImport(q));
    }
    ImportQuestionsFromQBZResult result = env.importQuestions(path);
    ASSERT_EQ(result.dupulicatedQuestionsCount(), 4);

    // Done without a change imports nothing.
    const auto before = env.snapshot();
    const ImportQuestionsFromDialogResult skipped = apply(result.getDuplicatedQuestion());
    EXPECT_EQ(skipped.loadedCount + skipped.updatedCount + skipped.failedCount, 0);
    EXPECT_EQ(env.snapshot(), before);
    EXPECT_EQ(apply({}).loadedCount, 0);

    ImportChoices::setAll(result, ImportBookExecState::Copy);
    ASSERT_TRUE(ImportChoices::set(result, 2, ImportBookExecState::Overwrite));
    EXPECT_FALSE(ImportChoices::set(result, 4, ImportBookExecState::Overwrite));
    const std::vector<ImportQuestion> rows = result.getDuplicatedQuestion();
    const QString overwritten = *rows[2].question.questionId;
    const ImportQuestionsFromDialogResult counts = apply(rows);
    EXPECT_EQ(counts.loadedCount, 3);
    EXPECT_EQ(counts.updatedCount, 1);
    EXPECT_EQ(counts.failedCount, 0);

    const std::vector<Question> library = env.questions(env.alice);
    ASSERT_EQ(library.size(), 7u);
    int copies = 0;
    for (const Question &q : library) {
        const bool original = std::any_of(mine.begin(), mine.end(), [&](const Question &m) { return m.questionId == q.questionId; });
        if (q.questionId == overwritten) {
            // The archive's text and times are back.
            EXPECT_NE(q.description, QStringLiteral("edited here"));
            EXPECT_EQ(q.updateTime, rows[2].question.updateTime);
        } else if (original) {
            EXPECT_EQ(q.description, QStringLiteral("edited here"));
        } else {
            ++copies;
            EXPECT_NE(q.description, QStringLiteral("edited here"));
            EXPECT_EQ(q.createTime, q.updateTime);
            // The copy has its own files under new names.
            for (const Answer &a : *q.answers) {
                if (a.imageFileName && !a.imageFileName->isEmpty()) {
                    EXPECT_TRUE(QFileInfo::exists(env.libraryFolder(env.alice, q) + QLatin1Char('/') + *a.imageFileName));
                }
            }
        }
    }
    EXPECT_EQ(copies, 3);
    runTask(result.deleteUnZipDirectory());
}

TEST_F(QuestionImportChoicesTest, AFailingRowIsCountedAndTheOthersGoOn)
{
    const Question gone = env.addQuestion(QuestionType::Select);
    const Question kept = env.addQuestion(QuestionType::Order);
    ImportQuestionsFromQBZResult result = env.importQuestions(env.exportQuestions({gone, kept}, {}));
    ImportChoices::setAll(result, ImportBookExecState::Overwrite);
    // The first question left the library after the import listed it.
    runTask(QuestionDatabase(env.alice).deleteQuestion(*gone.id));
    std::vector<ImportQuestion> rows = result.getDuplicatedQuestion();
    // A copy into a book that no longer exists still counts as loaded.
    ImportQuestion intoGoneBook = rows[1];
    intoGoneBook.state = ImportBookExecState::Copy;
    intoGoneBook.bookId = QStringLiteral("6F1C3E2A-0B4D-4A5E-9C8B-7D6E5F4A3B2C");
    rows.push_back(intoGoneBook);
    const ImportQuestionsFromDialogResult counts = apply(rows);
    EXPECT_EQ(counts.failedCount, 1);
    EXPECT_EQ(counts.updatedCount, 1);
    EXPECT_EQ(counts.loadedCount, 1);
    EXPECT_EQ(env.questions(env.alice).size(), 2u);
    EXPECT_TRUE(env.books(env.alice).empty());
    // Nobody signed in: nothing is applied.
    env.signIn(std::nullopt);
    EXPECT_THROW(apply(rows), std::exception);
    runTask(result.deleteUnZipDirectory());
}

TEST_F(QuestionImportChoicesTest, OverwritingAPublishedBookKeepsItPublishedAndACopiedQuestionTakesItsPlace)
{
    const Question first = env.addQuestion(QuestionType::SelPic);
    const Question second = env.addQuestion(QuestionType::Select);
    QuestionBook published = env.addBook(QStringLiteral("Published"), {first, second});
    QuestionBook plain = env.addBook(QStringLiteral("Plain"), {second});
    const QString path = exportBooks({published, plain});
    runTask(QuestionBookDatabase(env.alice).publish(*published.id, env.alice, QStringLiteral("2026-04-04T00:00:00.000000Z")));
    QuestionBook revised = *book(*published.id);
    revised.additionalValues["baseRevision"] = 12;
    runTask(QuestionBookDatabase(env.alice).updateQuestionBook(revised, false));
    const QString bookFolder = QuestionDirs::questionBookDirPath(env.alice, *published.id);

    ImportQuestionBookFromFQZResult result = env.importBooks(path);
    ASSERT_EQ(result.bookConflicts.size(), 2u);
    EXPECT_TRUE(result.importedBooks.empty());
    ImportChoices::setAll(result.bookConflicts, ImportBookExecState::Overwrite);
    const ImportQuestionBookFromDialogResult books = applyBooks(result);
    EXPECT_EQ(books.updatedCount, 2);
    EXPECT_EQ(books.loadedCount, 0);
    EXPECT_EQ(books.failedCount, 0);
    EXPECT_EQ(books.insertBookCount, 0);
    EXPECT_EQ(books.unZipDirectoryPath, result.unZipDirectoryPath);
    const QuestionBook back = *book(*published.id);
    EXPECT_TRUE(back.published);
    EXPECT_EQ(back.publishedTime, QStringLiteral("2026-04-04T00:00:00.000000Z"));
    EXPECT_EQ(back.additionalValues["baseRevision"], 12);
    EXPECT_FALSE(book(*plain.id)->published);
    EXPECT_FALSE(book(*plain.id)->additionalValues.contains("baseRevision"));

    // Their questions are in the library: conflicts naming their books.
    ASSERT_EQ(books.duplicatedQuestions.size(), 3u);
    for (const ImportQuestion &c : books.duplicatedQuestions)
        EXPECT_TRUE(c.bookId == *published.id || c.bookId == *plain.id);

    // Copying the published book's first question: the library keeps it,
    // the copy takes its place in the book with the same points.
    std::vector<ImportQuestion> rows = books.duplicatedQuestions;
    for (ImportQuestion &row : rows)
        if (row.question.questionId == first.questionId && row.bookId == published.id)
            row.state = ImportBookExecState::Copy;
    const ImportQuestionsFromDialogResult counts = apply(rows);
    EXPECT_EQ(counts.loadedCount, 1);
    EXPECT_EQ(env.questions(env.alice).size(), 3u);
    EXPECT_EQ(stored(*first.questionId)->description, first.description);
    const QuestionBook changed = *book(*published.id);
    ASSERT_EQ(changed.questions->size(), 2u);
    const Question &copy = changed.questions->at(0);
    EXPECT_NE(copy.questionId, first.questionId);
    EXPECT_TRUE(stored(*copy.questionId));
    EXPECT_EQ(changed.scores.value(*copy.questionId), 5);
    EXPECT_FALSE(changed.scores.contains(*first.questionId));
    EXPECT_EQ(changed.updateTime, back.updateTime);
    EXPECT_FALSE(QFileInfo::exists(bookFolder + QLatin1Char('/') + *first.questionId));
    EXPECT_EQ(QuestionArchiveEnv::entries(bookFolder + QLatin1Char('/') + *copy.questionId).size(), 2);
    runTask(ImportQuestionsFromQBZResult{result.unZipDirectoryPath, {}, true}.deleteUnZipDirectory());
    EXPECT_TRUE(env.importLeft().isEmpty());
}

// How a step of applying the choices fails: a file of the unpacked archive
// that may not be read (a link), the disk filling up in the middle of a copy,
// or the book's row refusing its write.
enum class Failure { LinkedFile, DiskFull, RowWrite };

struct FailureCase {
    const char *name;
    Failure failure;
};

const FailureCase failureCases[] = {
    {"a linked file", Failure::LinkedFile}, {"a full disk", Failure::DiskFull}, {"the row's write", Failure::RowWrite}};

// Makes `failure` happen to the copies from `importFolder` (a file of it
// named `name`) or to the next write of a question book's row.
void inject(QuestionArchiveEnv &env, Failure failure, const QString &importFolder, const QString &name)
{
    switch (failure) {
    case Failure::LinkedFile: {
        const QString path = importFolder + QLatin1Char('/') + name;
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QFile::link(env.out, path));
        break;
    }
    case Failure::DiskFull:
        FileCopyJob::setFaultForTest([](const FileCopy &) { return true; });
        break;
    case Failure::RowWrite:
        QuestionBookDatabase(env.alice).databaseNow().execute(
            QStringLiteral("CREATE TRIGGER refuse_book BEFORE UPDATE ON QUESTION_BOOK "
                           "BEGIN SELECT RAISE(FAIL, 'disk I/O error'); END"));
        break;
    }
}

void clearFailures(QuestionArchiveEnv &env)
{
    FileCopyJob::setFaultForTest({});
    QuestionBookDatabase(env.alice).databaseNow().execute(QStringLiteral("DROP TRIGGER IF EXISTS refuse_book"));
}

// Overwriting a book, or putting a copied question in a book's place, that
// fails at any step leaves every row and file as it was: never a row naming
// files that are gone.
TEST_F(QuestionImportChoicesTest, AFailedOverwriteOrCopyIntoABookLeavesRowsAndFilesAsTheyWere)
{
    for (const FailureCase &c : failureCases) {
        SCOPED_TRACE(c.name);
        const Question first = env.addQuestion(QuestionType::SelPic);
        QuestionBook book = env.addBook(QStringLiteral("Drill"), {first});
        const QString path = runTask(QuestionsImportUtil::writeFQZ(env.out, {book}));
        // The book changed here after the export: the archive's would
        // overwrite it.
        book.title = QStringLiteral("Edited here");
        runTask(QuestionBookDatabase(env.alice).updateQuestionBook(book, false));
        const QString bookFolder = QuestionDirs::questionBookDirPath(env.alice, *book.id);

        // The book overwritten.
        ImportQuestionBookFromFQZResult result = env.importBooks(path);
        ASSERT_EQ(result.bookConflicts.size(), 1u);
        ImportChoices::setAll(result.bookConflicts, ImportBookExecState::Overwrite);
        const auto before = env.snapshot();
        inject(env, c.failure, result.bookConflicts[0].importDirPath, QStringLiteral("cover.png"));
        const ImportQuestionBookFromDialogResult books = runTask(
            QuestionsImportUtil::importQuestionBooksFromDialog(result, result.existingQuestions));
        clearFailures(env);
        EXPECT_EQ(books.failedCount, 1);
        EXPECT_EQ(env.snapshot(), before) << "overwriting the book";
        runTask(result.deleteUnZipDirectory());

        // A copy of the book's question takes its place in the book.
        ImportQuestionsFromQBZResult questions = env.importQuestions(env.exportQuestions({first}, {}));
        ASSERT_EQ(questions.dupulicatedQuestionsCount(), 1);
        std::vector<ImportQuestion> rows = questions.getDuplicatedQuestion();
        rows[0].state = ImportBookExecState::Copy;
        rows[0].bookId = *book.id;
        const QString oldFolder = QuestionDirs::bookQuestionDirPath(bookFolder, *first.questionId);
        const auto filesBefore = QuestionArchiveEnv::entries(oldFolder);
        // Only the book's step can fail here: its row, or the copy into its
        // folder (the library copy comes first and succeeds).
        if (c.failure != Failure::LinkedFile) {
            int copies = 0;
            if (c.failure == Failure::DiskFull)
                FileCopyJob::setFaultForTest([&copies](const FileCopy &copy) {
                    return copy.destination.contains(QLatin1String("_qbook/")) && ++copies > 0;
                });
            else
                inject(env, c.failure, QString(), QString());
            const ImportQuestionsFromDialogResult counts =
                runTask(QuestionsImportUtil::importQuestionsFromDialog(rows));
            clearFailures(env);
            EXPECT_EQ(counts.failedCount, 1);
            const QuestionBook after = *runTask(QuestionBookDatabase(env.alice).getQuestionBook(env.alice, *book.id));
            ASSERT_EQ(after.questions->size(), 1u);
            EXPECT_EQ(after.questions->at(0).questionId, first.questionId) << "the book still names the old question";
            EXPECT_EQ(QuestionArchiveEnv::entries(oldFolder), filesBefore) << "and its files are all there";
            EXPECT_EQ(QDir(bookFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1) << "no new folder is left";
        }
        runTask(questions.deleteUnZipDirectory());
    }
}

// The copies run on workers and the busy overlay hears how far they are.
TEST_F(QuestionImportChoicesTest, OverwritingABookReportsTheCopysProgress)
{
    const Question first = env.addQuestion(QuestionType::SelPic);
    QuestionBook book = env.addBook(QStringLiteral("Drill"), {first});
    const QString path = exportBooks({book});
    ImportQuestionBookFromFQZResult result = env.importBooks(path);
    ImportChoices::setAll(result.bookConflicts, ImportBookExecState::Overwrite);
    qint64 done = 0;
    qint64 total = -1;
    const auto books = runTask(QuestionsImportUtil::importQuestionBooksFromDialog(
        result, result.existingQuestions, [&](qint64 d, qint64 t) {
            done = d;
            total = t;
        }));
    EXPECT_EQ(books.updatedCount, 1);
    EXPECT_GT(total, 0);
    EXPECT_EQ(done, total);
    const QString folder = QuestionDirs::questionBookDirPath(env.alice, *book.id);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/cover.png")));
    EXPECT_EQ(QDir(QFileInfo(folder).absolutePath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).filter(
                  QStringLiteral(".incoming-")).size(),
              0);
    runTask(books.deleteUnZipDirectory());
}

TEST_F(QuestionImportChoicesTest, TwoOverwrittenBooksSharingANewQuestionKeepTheNewerVersionOnce)
{
    for (const bool sameTime : {false, true}) {
        SCOPED_TRACE(sameTime ? "saved at the same time" : "saved at different times");
        const Question shared = env.addQuestion(QuestionType::Point);
        QuestionBook a = env.addBook(QStringLiteral("A"), {shared});
        QuestionBook b = env.addBook(QStringLiteral("B"), {shared});
        Question later = shared;
        later.description = QStringLiteral("later");
        if (!sameTime)
            later.updateTime = QStringLiteral("2026-09-09T00:00:00.000000Z");
        b.questions->at(0) = later;
        const QString path = exportBooks({a, b});
        runTask(QuestionDatabase(env.alice).deleteQuestion(*shared.id));

        ImportQuestionBookFromFQZResult result = env.importBooks(path);
        ImportChoices::setAll(result.bookConflicts, ImportBookExecState::Overwrite);
        const ImportQuestionBookFromDialogResult books = applyBooks(result);
        EXPECT_EQ(books.updatedCount, 2);
        int rows = 0;
        for (const Question &q : env.questions(env.alice))
            rows += q.questionId == shared.questionId ? 1 : 0;
        EXPECT_EQ(rows, 1);
        if (sameTime) {
            EXPECT_TRUE(books.duplicatedQuestions.empty());
        } else {
            EXPECT_EQ(stored(*shared.questionId)->description, QStringLiteral("later"));
            ASSERT_EQ(books.duplicatedQuestions.size(), 1u);
            EXPECT_EQ(books.duplicatedQuestions[0].question.updateTime, shared.updateTime);
        }
        runTask(books.deleteUnZipDirectory());
        for (const Question &q : env.questions(env.alice))
            runTask(QuestionDatabase(env.alice).deleteQuestion(*q.id));
    }
}

TEST_F(QuestionImportChoicesTest, ACopiedBookIsANewBookAndItsQuestionsComeInUnderTheirIds)
{
    const Question inLibrary = env.addQuestion(QuestionType::Connect);
    const Question missing = env.addQuestion(QuestionType::FillBlank);
    const QuestionBook original = env.addBook(QStringLiteral("Original"), {inLibrary, missing});
    const QString path = exportBooks({original});
    runTask(QuestionDatabase(env.alice).deleteQuestion(*missing.id));

    ImportQuestionBookFromFQZResult result = env.importBooks(path);
    ASSERT_EQ(result.bookConflicts.size(), 1u);
    // Bulk skip, then this row copied.
    ImportChoices::setAll(result.bookConflicts, ImportBookExecState::Skip);
    result.bookConflicts[0].state = ImportBookExecState::Copy;
    const ImportQuestionBookFromDialogResult books = applyBooks(result);
    EXPECT_EQ(books.loadedCount, 1);
    const std::vector<QuestionBook> all = env.books(env.alice);
    ASSERT_EQ(all.size(), 2u);
    const QuestionBook &copy = all[0].id == original.id ? all[1] : all[0];
    EXPECT_EQ(copy.title, original.title);
    EXPECT_EQ(copy.createTime, copy.updateTime);
    EXPECT_NE(copy.updateTime, original.updateTime);
    EXPECT_TRUE(QFileInfo::exists(QuestionDirs::questionBookDirPath(env.alice, *copy.id) + QStringLiteral("/cover.png")));
    // The missing question is back under its own id; the other is offered.
    EXPECT_TRUE(stored(*missing.questionId));
    ASSERT_EQ(books.duplicatedQuestions.size(), 1u);
    EXPECT_EQ(books.duplicatedQuestions[0].question.questionId, inLibrary.questionId);
    EXPECT_EQ(books.duplicatedQuestions[0].bookId, QString());
    runTask(books.deleteUnZipDirectory());
}

TEST_F(QuestionImportChoicesTest, QuestionsOfChosenBooksComeInAndTheRestStaysOut)
{
    const Question shared = env.addQuestion(QuestionType::Scale);
    const Question mineOnly = env.addQuestion(QuestionType::Selective);
    const QuestionBook a = env.addBook(QStringLiteral("A"), {shared});
    const QuestionBook b = env.addBook(QStringLiteral("B"), {mineOnly});
    const QString path = exportBooks({a, b});

    // Another user lists the archive: every book on import, all new.
    env.signIn(env.bob);
    ImportQuestionFromFQZResult listing = env.listBooks(path);
    ASSERT_EQ(listing.books.size(), 2u);
    ImportChoices::setAll(listing.books, ImportBookExecState::Skip);
    const ImportQuestionsFromQBZResult none =
        runTask(QuestionsImportUtil::importQuestionsFromBooks(listing, listing.existingQuestions));
    EXPECT_TRUE(none.nothingToImport);
    EXPECT_EQ(none.importCount(), 0);
    ImportChoices::setAll(listing.books, ImportBookExecState::ImportQuestion);
    for (ImportQuestionBook &entry : listing.books)
        if (entry.questionBook.id == a.id)
            entry.state = ImportBookExecState::Skip;
    const ImportQuestionsFromQBZResult some =
        runTask(QuestionsImportUtil::importQuestionsFromBooks(listing, listing.existingQuestions));
    EXPECT_EQ(some.importCount(), 1);
    EXPECT_TRUE(some.isImportComplated());
    ASSERT_EQ(env.questions(env.bob).size(), 1u);
    EXPECT_EQ(env.questions(env.bob)[0].type, QStringLiteral("Selective"));
    EXPECT_NE(env.questions(env.bob)[0].questionId, mineOnly.questionId);
    EXPECT_TRUE(env.books(env.bob).empty());
    runTask(listing.deleteUnZipDirectory());

    // The owner takes the questions of both books: they exist, so they
    // come back as conflicts without a book.
    env.signIn(env.alice);
    ImportQuestionFromFQZResult own = env.listBooks(path);
    const ImportQuestionsFromQBZResult conflicts = runTask(QuestionsImportUtil::importQuestionsFromBooks(own, own.existingQuestions));
    EXPECT_EQ(conflicts.importCount(), 0);
    EXPECT_EQ(conflicts.dupulicatedQuestionsCount(), 2);
    EXPECT_EQ(conflicts.unZipDirectoryPath, own.unZipDirectoryPath);
    runTask(conflicts.deleteUnZipDirectory());
    EXPECT_TRUE(env.importLeft().isEmpty());
}

TEST_F(QuestionImportChoicesTest, ABookImportWithoutBookConflictsHandsItsQuestionConflictsOn)
{
    const Question inLibrary = env.addQuestion(QuestionType::Order);
    const Question other = env.addQuestion(QuestionType::Connect);
    const QuestionBook gone = env.addBook(QStringLiteral("Gone"), {inLibrary, other});
    const QString path = exportBooks({gone});
    runTask(QuestionBookDatabase(env.alice).deleteQuestionBook(*gone.id));
    runTask(QuestionDatabase(env.alice).deleteQuestion(*other.id));
    const ImportQuestionBookFromFQZResult result = env.importBooks(path);
    const ImportQuestionBookFromDialogResult next = ImportQuestionBookFromDialogResult::fromBookImport(result);
    EXPECT_EQ(next.insertBookCount, 1);
    EXPECT_EQ(next.loadedCount, 1);
    EXPECT_EQ(next.updatedCount + next.failedCount, 0);
    ASSERT_EQ(next.duplicatedQuestions.size(), 1u);
    EXPECT_EQ(ImportChoices::ageOf(next.duplicatedQuestions[0].compareResult), ImportChoices::Age::None);
    EXPECT_EQ(ImportChoices::ageOf(1), ImportChoices::Age::New);
    EXPECT_EQ(ImportChoices::ageOf(-3), ImportChoices::Age::Old);
    runTask(next.deleteUnZipDirectory());
    EXPECT_TRUE(env.importLeft().isEmpty());
}

} // namespace
