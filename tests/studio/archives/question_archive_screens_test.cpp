// The studio's question and question-book archive screens over the real
// archive routines, a real question library in SQLite and archives the
// routines wrote: the conflict dialogs offscreen (choices by click, by bulk
// button, Done and Cancel), the books tab's import branches, the
// import-by-book choices, and the failures the screens must report.

#include "studio/studio_fixture.h"

#include "app/kit/dialogs/common_alert_dialog.h"
#include "app/kit/navigator.h"
#include "app/studio/archives/import_choice_logic.h"
#include "app/studio/archives/import_choice_model.h"
#include "app/studio/archives/import_choice_row_delegate.h"
#include "app/studio/archives/import_conflict_dialogs.h"
#include "app/studio/archives/import_prompts.h"
#include "app/studio/archives/question_book_archive_logic.h"
#include "app/studio/archives/question_import_logic.h"
#include "app/studio/archives/question_import_result_dialog.h"
#include "l10n/app_localizations.h"
#include "questions/question_book_database.h"
#include "archives/archive_writer.h"
#include "archives/questions_import_util.h"
#include "base/async.h"

#include <QCoroTimer>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// Takes question and book archives through a full round trip: written as one user, then imported
// by the same or another account. An import unzips into a folder under the import root, loads what
// it can and hands conflicts to a dialog or its logic, where Done or Cancel ends the run and the
// folder is removed. Tests either use the real dialogs over a shown navigator or replace ports
// with lambdas that record calls in order. The signed-in user is shared state that the archive
// routines depend on, so tests switch it before importing for another account. Empty import
// folders and a zero loading count are the recurring signs of a clean end.
class QuestionArchiveScreensTest : public StudioFixture {
protected:
    // The navigator has to be shown, because the dialog lookup below accepts visible dialogs and a
    // child of a hidden window isn't visible.
    void SetUp() override
    {
        StudioFixture::SetUp();
        L10n::load(QLocale(QStringLiteral("en")));
        navigator = std::make_unique<Navigator>();
        nav = navigator.get();
        nav->resize(900, 800);
        nav->show();
        signInNamed(annId);
        exportDir = home.path() + QStringLiteral("/exports");
        QDir().mkpath(exportDir);
    }
    // Widgets go before the base fixture is torn down, so no dialog outlives the state it works
    // on.
    void TearDown() override
    {
        navigator.reset();
        StudioFixture::TearDown();
    }

    // The archive writers put the user's names into the archive.
    static void signInNamed(const QString &userId)
    {
        // Replaces the whole current user, names included, so it serves both for the first sign-in
        // and for switching accounts in the middle of a test.
        UserBean user;
        user.userId = userId;
        user.userName = userId + QStringLiteral("@example.com");
        user.firstName = QStringLiteral("Ann");
        user.lastName = QStringLiteral("Lee");
        current() = user;
    }

    static QString importRoot() { return QuestionDirs::questionImportDir().path(); }
    // What is left in the import folder (the unzip folders).
    static QStringList leftInImport()
    {
        return QDir(importRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // The id defaults to Ann whoever is signed in, so a check on another account's library has to
    // pass that account's id.
    static QuestionsById library(const QString &userId = annId)
    {
        return QuestionImportLogic::questionsById(stored(userId));
    }
    static std::vector<QuestionBook> books(const QString &userId = annId)
    {
        // The database object is a named local so that it stays alive until the task has finished.
        QuestionBookDatabase database(userId);
        return runTask(database.getQuestionBooks(userId));
    }
    // Sorted, so comparisons don't depend on storage order. Repeated texts are kept, which is how
    // a test sees that a copy was added.
    static QStringList descriptions(const QString &userId = annId)
    {
        QStringList out;
        for (const Question &q : stored(userId))
            out << q.description.value_or(QString());
        out.sort();
        return out;
    }

    // Finds a dialog of the given type that is on screen. Visibility is checked because a closed
    // dialog may stay a child of the navigator until it is deleted. Null means none is open yet,
    // so tests poll this.
    template <typename Dialog>
    Dialog *shown() const
    {
        for (Dialog *d : nav->findChildren<Dialog *>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    QString alertText() const
    {
        auto *alert = shown<CommonAlertDialog>();
        return alert ? alert->contentLabel()->text() : QString();
    }
    static QStringList texts(const QList<QLabel *> &labels)
    {
        QStringList out;
        for (QLabel *label : labels)
            out << label->text();
        return out;
    }
    // A click on a row's segment, as the user makes it.
    static void clickSegment(ImportChoiceDialog *dialog, int row, int segment)
    {
        QListView *list = dialog->listView();
        // The cast is unchecked and relies on the dialog's list using this delegate type.
        auto *delegate = static_cast<ImportChoiceRowDelegate *>(list->itemDelegate());
        const QRect box = delegate->segmentBox(list->visualRect(list->model()->index(row, 0)));
        const int count = int(dialog->logic().choices().size());
        // Aims at the middle of the segment. With a box 120 wide and 3 choices, segments 0, 1 and
        // 2 give offsets 20, 60 and 100. Multiplying before dividing avoids losing width to
        // integer division.
        const QPoint at(box.left() + box.width() * (2 * segment + 1) / (2 * count), box.center().y());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    // Two questions of Ann with a picture each, exported as a question
    // archive; its path.
    QString exportTwoQuestions()
    {
        // This question names a picture, whose file is written further down. The Scale question
        // names none.
        Question exit = question(QStringLiteral("Select"), QStringLiteral("Exit?"), QStringLiteral("exit.png"));
        Question rate = question(QStringLiteral("Scale"), QStringLiteral("Rate the drill"));
        // The stored versions are kept in the fixture, because later steps need them to find
        // folders, build books and make updates.
        exitQ = store(exit);
        rateQ = store(rate);
        // The picture's folder is derived from the stored question, so this comes after storing,
        // and before the archive is written so that the file can go in.
        write(folderOf(exitQ) + QStringLiteral("/exit.png"), "png-bytes");
        return runTask(QuestionsImportUtil::writeQBZ(exportDir, {exitQ}, {rateQ}));
    }

    // The conflict dialogs' ports as the program fills them: the real
    // archive routines, and the real dialogs over `navigator`.
    static ImportChoicePorts choicePorts(Navigator *navigator)
    {
        // The ports keep the raw navigator pointer, so they may not be used once the navigator is
        // destroyed.
        const ImportPrompts::Target target = ImportPrompts::targetOf(navigator);
        ImportChoicePorts ports;
        ports.importQuestions = [](std::vector<ImportQuestion> conflicts) {
            return QuestionsImportUtil::importQuestionsFromDialog(std::move(conflicts));
        };
        ports.importBooks = [](ImportQuestionBookFromFQZResult result, QuestionsById existing) {
            return QuestionsImportUtil::importQuestionBooksFromDialog(std::move(result), std::move(existing));
        };
        ports.importFromBooks = [](ImportQuestionFromFQZResult result, QuestionsById existing) {
            return QuestionsImportUtil::importQuestionsFromBooks(std::move(result), std::move(existing));
        };
        ports.removeFolder = &UnzipFolder::remove;
        ports.showResult = ImportPrompts::result(target);
        ports.showSuccess = ImportPrompts::success(target);
        ports.showAlert = ImportPrompts::alert(target);
        // A follow-up dialog needs ports of its own. They are built when this port is called and
        // not now, so the function doesn't call itself without end.
        ports.showQuestionConflicts = [navigator](ImportQuestionsFromQBZResult result) {
            return QuestionImportDialog::open(std::move(result), navigator, choicePorts(navigator));
        };
        ports.showRemainingConflicts = [navigator](ImportQuestionBookFromDialogResult result) {
            return QuestionImportDialogForImportQuestionBookFromDialogResult::open(std::move(result), navigator,
                                                                                   choicePorts(navigator));
        };
        return ports;
    }

    // Starts the questions tab's import of a file, with the real routines
    // and dialogs over the test's navigator; `finished` turns true when it
    // ends.
    void importFromQuestionsTab(const QString &path)
    {
        // Cleared before the start, so a value left by an earlier import can't end the wait too
        // soon.
        finished = false;
        const ImportPrompts::Target target = ImportPrompts::targetOf(nav);
        QuestionImportPorts hooks;
        hooks.importOldArchive = [](QString folder, QString name) {
            return QuestionsImportUtil::importQuestionsFromFVZ(std::move(folder), std::move(name));
        };
        // The library is read when the import asks for it, so changes a test made after exporting
        // are seen in the comparison.
        hooks.existingQuestions = [] { return library(); };
        hooks.existingBooks = [] { return QuestionImportLogic::booksById(books()); };
        // Counts the calls instead of reloading a screen, which lets tests check that an import
        // asks for one reload.
        hooks.reloadQuestions = [this]() -> QCoro::Task<> {
            ++reloads;
            co_return;
        };
        hooks.showSuccess = ImportPrompts::success(target);
        hooks.showAlert = ImportPrompts::alert(target);
        hooks.importQuestionArchive = [](QString folder, QString name, QuestionsById existing) {
            return QuestionsImportUtil::importQuestionsFromQBZ(std::move(folder), std::move(name), std::move(existing));
        };
        hooks.listBookArchive = [](QString folder, QString name, QuestionBooksById books, QuestionsById questions) {
            return QuestionsImportUtil::importQuestionsFromFQZ(std::move(folder), std::move(name), std::move(books),
                                                               std::move(questions));
        };
        Navigator *navigator = nav;
        hooks.showConflicts = [navigator](ImportQuestionsFromQBZResult result) {
            return QuestionImportDialog::open(std::move(result), navigator, choicePorts(navigator));
        };
        hooks.showByBook = [navigator](ImportQuestionFromFQZResult result) {
            return QuestionsImportByBookDialog::open(std::move(result), navigator, choicePorts(navigator));
        };
        hooks.removeFolder = &UnzipFolder::remove;
        // The logic is passed by value, so it lives in the coroutine's frame while the dialogs are
        // open. The temporary at the call is gone as soon as that statement ends.
        auto run = [](QuestionImportLogic logic, QString path, bool *flag) -> QCoro::Task<> {
            const QList<PickedFile> files{PickedFile{QFileInfo(path).fileName(), path}};
            co_await logic.importPicked(files);
            *flag = true;
        };
        fireAndForget(run(QuestionImportLogic(hooks), path, &finished));
    }

    // Owns the window that the raw pointer below refers to. Resetting it also destroys the dialogs
    // that are its children.
    std::unique_ptr<Navigator> navigator;
    Navigator *nav = nullptr;
    QString exportDir;
    // Empty until the two questions have been exported. Tests that need them must call that helper
    // first.
    Question exitQ;
    Question rateQ;
    int reloads = 0;
    bool finished = false;
};

// Follows one import from the conflict dialog to the result dialog, with a different choice for
// each row.
TEST_F(QuestionArchiveScreensTest, AllCopyThenOneOverwriteAppliesEachRowsChoiceAndRemovesTheFolder)
{
    const QString archive = exportTwoQuestions();
    // Changed here since the export: the archive's copy is older.
    Question changed = exitQ;
    changed.description = QStringLiteral("Exit now?");
    // Set a minute ahead, so the local copy is newer than the archived one even when the export
    // and the change fall within the same second.
    changed.updateTime = FormatUtil::getTimeFormat(QDateTime::currentDateTime().addSecs(60));
    runTask(QuestionDatabase(annId).updateQuestion(changed));

    importFromQuestionsTab(archive);
    ASSERT_TRUE(waitUntil([&] { return shown<QuestionImportDialog>() != nullptr; }, 20000));
    QuestionImportDialog *dialog = shown<QuestionImportDialog>();
    // Both questions are still in the library, so none is loaded directly and both wait for a
    // choice.
    EXPECT_EQ(texts(dialog->lineLabels()),
              (QStringList{QStringLiteral("Read 0 questions"),
                           QStringLiteral("The following 2 question already exists. \nPlease select the operation "
                                          "for each question.")}));
    QAbstractItemModel *rows = dialog->listView()->model();
    ASSERT_EQ(rows->rowCount(), 2);
    // The books of the archive come in their listing order.
    const int exitRow = rows->index(0, 0).data().toString() == QStringLiteral("Exit?") ? 0 : 1;
    // With exactly two rows, the other row is 1 minus this one. The check that follows makes sure
    // the first guess was right.
    const int rateRow = 1 - exitRow;
    EXPECT_EQ(rows->index(exitRow, 0).data().toString(), QStringLiteral("Exit?"));
    EXPECT_EQ(rows->index(exitRow, 0).data(ImportChoiceModel::AgeRole).toString(), QStringLiteral("Old"));
    // This question wasn't changed after the export, so neither side is older and the age stays
    // empty.
    EXPECT_EQ(rows->index(rateRow, 0).data(ImportChoiceModel::AgeRole).toString(), QString());
    // Rows start on Skip, so pressing Done without choosing would leave the library alone.
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(rows->index(row, 0).data(ImportChoiceModel::StateRole).toInt(), int(ImportBookExecState::Skip));
    EXPECT_EQ(leftInImport().size(), 1);

    // The order matters: the bulk button sets both rows, then the click changes one. The other way
    // round, the bulk choice would wipe out the single one.
    dialog->bulkButtons().at(1)->click(); // all copy
    clickSegment(dialog, exitRow, 0);     // overwrite
    EXPECT_EQ(rows->index(exitRow, 0).data(ImportChoiceModel::StateRole).toInt(), int(ImportBookExecState::Overwrite));
    EXPECT_EQ(rows->index(rateRow, 0).data(ImportChoiceModel::StateRole).toInt(), int(ImportBookExecState::Copy));
    dialog->doneButton()->click();

    ASSERT_TRUE(waitUntil([&] { return shown<QuestionImportResultDialog>() != nullptr; }, 20000));
    QuestionImportResultDialog *result = shown<QuestionImportResultDialog>();
    // The copy counts as loaded and the overwrite as updated, so the two choices show up as 1 and
    // 1.
    EXPECT_EQ(texts(result->lineLabels()),
              (QStringList{QStringLiteral("1 question loaded"), QStringLiteral("1 question updated"),
                           QStringLiteral("0 question load failed")}));
    // The folder stays until the result has been read.
    EXPECT_EQ(leftInImport().size(), 1);
    // The import waits for this dialog. Until it is closed, the folder stays and the finished flag
    // isn't set.
    result->okButton()->click();
    ASSERT_TRUE(waitUntil([&] { return finished; }, 20000));

    // The overwritten question is the archive's again; the other got a copy.
    EXPECT_EQ(descriptions(), (QStringList{QStringLiteral("Exit?"), QStringLiteral("Rate the drill"),
                                           QStringLiteral("Rate the drill")}));
    // An overwrite keeps the question's identity, so the picture is looked for in the folder of
    // the original question.
    EXPECT_TRUE(QFile::exists(folderOf(exitQ) + QStringLiteral("/exit.png")));
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(leftInImport().isEmpty());
    EXPECT_EQ(LoadingManager::count(), 0);
}

// Cancel must throw away choices already made, not just untouched defaults.
TEST_F(QuestionArchiveScreensTest, CancelLeavesTheLibraryAsItWasAndRemovesTheFolder)
{
    const QString archive = exportTwoQuestions();
    Question changed = exitQ;
    changed.description = QStringLiteral("Exit now?");
    runTask(QuestionDatabase(annId).updateQuestion(changed));
    // Taken after the local change and before the import, so it holds "Exit now?" and would differ
    // if the archive's text came back.
    const QStringList before = descriptions();

    importFromQuestionsTab(archive);
    ASSERT_TRUE(waitUntil([&] { return shown<QuestionImportDialog>() != nullptr; }, 20000));
    QuestionImportDialog *dialog = shown<QuestionImportDialog>();
    // Overwrite is chosen because it would visibly change the library if Cancel applied it by
    // mistake.
    dialog->bulkButtons().at(0)->click(); // all overwrite
    dialog->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return finished; }, 20000));
    EXPECT_EQ(descriptions(), before);
    EXPECT_TRUE(leftInImport().isEmpty());
    // The reload is asked for even when the dialog was cancelled.
    EXPECT_EQ(reloads, 1);
}

TEST_F(QuestionArchiveScreensTest, TheBooksTabOpensTheDialogThatFitsTheArchive)
{
    // Called for the stored questions it leaves in the fixture. The question archive it writes
    // isn't used here.
    exportTwoQuestions();
    QuestionBook book(QStringLiteral("Fire drill"), QStringLiteral("Exam"), 10, QStringLiteral("DefaultCover3"),
                      std::vector<Question>{exitQ});
    book.userId = annId;
    book.owner = annId;
    book = runTask(QuestionBookDatabase(annId).insertQuestionBook(book));
    const QString archive = runTask(QuestionsImportUtil::writeFQZ(exportDir, {book}));
    const QString empty = exportDir + QStringLiteral("/Empty.fqz");
    // A valid zip without a book list, which separates an empty archive from a file that can't be
    // opened.
    ArchiveWriter::writeSync(empty, {ArchiveEntry::data(QStringLiteral("readme.txt"), "no books here")});

    QStringList seen;
    // Runs one import and returns the port calls in the order they came, so each comparison covers
    // both which screen was opened and what followed it.
    auto runImport = [&](const QString &path) {
        QuestionBookArchivePorts hooks;
        hooks.importBooks = [](QString folder, QString name, QuestionBooksById books, QuestionsById questions) {
            return QuestionsImportUtil::importQuestionBooksFromFQZ(std::move(folder), std::move(name),
                                                                   std::move(books), std::move(questions));
        };
        hooks.removeFolder = &UnzipFolder::remove;
        hooks.existingBooks = [] { return QuestionImportLogic::booksById(books()); };
        hooks.existingQuestions = [] { return library(); };
        hooks.reloadBooks = [&]() -> QCoro::Task<> {
            seen << QStringLiteral("reload books");
            co_return;
        };
        hooks.reloadQuestions = [&]() -> QCoro::Task<> {
            seen << QStringLiteral("reload questions");
            co_return;
        };
        hooks.showSuccess = [&](int count) -> QCoro::Task<> {
            seen << QStringLiteral("success %1").arg(count);
            co_return;
        };
        // Records the conflict without resolving it. The folder must still exist at this point,
        // since a real dialog would read from it.
        hooks.showBookConflicts = [&](ImportQuestionBookFromFQZResult result) -> QCoro::Task<> {
            seen << QStringLiteral("book conflicts %1").arg(result.bookConflicts.size());
            EXPECT_TRUE(QDir(result.unZipDirectoryPath).exists());
            co_return;
        };
        hooks.showQuestionConflicts = [&](ImportQuestionBookFromDialogResult result) -> QCoro::Task<> {
            seen << QStringLiteral("question conflicts %1, books %2, read %3")
                        .arg(result.duplicatedQuestions.size())
                        .arg(result.insertBookCount)
                        .arg(result.loadedCount);
            co_return;
        };
        hooks.showAlert = [&](QString message) -> QCoro::Task<> {
            seen << QStringLiteral("alert ") + message;
            co_return;
        };
        QuestionBookArchiveLogic logic(hooks);
        // An empty path leaves the list empty, which is how a cancelled file choice reaches the
        // logic.
        QList<PickedFile> files;
        if (!path.isEmpty())
            files << PickedFile{QFileInfo(path).fileName(), path};
        runTask(logic.importPicked(files));
        // Copied before clearing, so the next run starts with an empty record.
        const QStringList out = seen;
        seen.clear();
        return out;
    };

    // Nothing in it: the count 0 and the book list only.
    EXPECT_EQ(runImport(empty), (QStringList{QStringLiteral("success 0"), QStringLiteral("reload books")}));
    // Ann's own book, still here: a book conflict.
    EXPECT_EQ(runImport(archive), (QStringList{QStringLiteral("book conflicts 1"), QStringLiteral("reload books"),
                                               QStringLiteral("reload questions")}));
    // The conflict was recorded but not resolved, so there is still one book.
    EXPECT_EQ(books().size(), 1u);
    // Deleted here but its question still in the library: the book comes
    // back and the question is a conflict.
    runTask(QuestionBookDatabase(annId).deleteQuestionBook(*book.id));
    EXPECT_EQ(runImport(archive),
              (QStringList{QStringLiteral("question conflicts 1, books 1, read 0"), QStringLiteral("reload books"),
                           QStringLiteral("reload questions")}));
    EXPECT_EQ(books().size(), 1u);
    // Another account: a copy of the book, no conflict; the count is of
    // books.
    signInNamed(bobId);
    EXPECT_EQ(runImport(archive), (QStringList{QStringLiteral("success 1"), QStringLiteral("reload books"),
                                               QStringLiteral("reload questions")}));
    EXPECT_EQ(books(bobId).size(), 1u);
    // The book's question came along with it, yet the count reported above is 1 because it is of
    // books.
    EXPECT_EQ(stored(bobId).size(), 1u);
    EXPECT_TRUE(leftInImport().isEmpty());

    // No file: asked for one; the ending is compared exactly; a file that
    // is no zip fails with its reason and leaves no folder.
    EXPECT_EQ(runImport(QString()), QStringList{QStringLiteral("alert Please pick a FQZ file")});
    const QString capitals = exportDir + QStringLiteral("/Books.FQZ");
    QFile::copy(archive, capitals);
    // The content is the same valid archive, so the ending alone decides. No port that records is
    // called: there is no alert, no success and no reload.
    EXPECT_TRUE(runImport(capitals).isEmpty());
    const QString broken = exportDir + QStringLiteral("/Broken.fqz");
    write(broken, "not a zip");
    const QStringList failed = runImport(broken);
    // The size is asserted before the first entry is read. One entry also means that a failed
    // import asks for no reload.
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed.first().startsWith(QStringLiteral("alert failed to import books. "))) << failed.first().toStdString();
    // Longer than the fixed beginning means that a reason was added after it, without tying the
    // test to its wording.
    EXPECT_GT(failed.first().size(), QStringLiteral("alert failed to import books. ").size());
    EXPECT_EQ(books(bobId).size(), 1u);
    EXPECT_TRUE(leftInImport().isEmpty());
    EXPECT_EQ(LoadingManager::count(), 0);
}

TEST_F(QuestionArchiveScreensTest, ImportByBookTakesTheQuestionsOfTheChosenBooksOnly)
{
    exportTwoQuestions();
    // These two books go straight into the archive and aren't inserted into the database.
    QuestionBook exam(QStringLiteral("Exam book"), QStringLiteral("Exam"), 10, QStringLiteral("DefaultCover3"),
                      std::vector<Question>{exitQ});
    QuestionBook survey(QStringLiteral("Survey"), QStringLiteral("Ques"), 0, QStringLiteral("DefaultCover4"),
                        std::vector<Question>{rateQ});
    // Looping over pointers changes the two books themselves. A list of values would hold copies.
    for (QuestionBook *b : {&exam, &survey}) {
        b->userId = annId;
        b->owner = annId;
    }
    const QString archive = runTask(QuestionsImportUtil::writeFQZ(exportDir, {exam, survey}));

    // Bob takes Ann's books' questions: foreign books, both "New".
    signInNamed(bobId);
    // Unzips the archive again on each call. Finishing a logic removes its folder, so a listing
    // can't be used for a second one.
    auto listing = [&] {
        const std::pair<QString, QString> at =
            QuestionImportLogic::folderAndName(PickedFile{QFileInfo(archive).fileName(), archive});
        return runTask(QuestionsImportUtil::importQuestionsFromFQZ(at.first, at.second, {}, library(bobId)));
    };
    QStringList seen;
    // Starts from the real ports and then replaces the three that would open a dialog for these
    // outcomes. Importing and removing the folder stay real.
    ImportChoicePorts hooks = choicePorts(nav);
    hooks.showSuccess = [&](int count) -> QCoro::Task<> {
        seen << QStringLiteral("success %1").arg(count);
        co_return;
    };
    hooks.showQuestionConflicts = [&](ImportQuestionsFromQBZResult result) -> QCoro::Task<> {
        seen << QStringLiteral("conflicts %1").arg(result.dupulicatedQuestionsCount());
        co_return;
    };
    hooks.showAlert = [&](QString message) -> QCoro::Task<> {
        seen << message;
        co_return;
    };

    {
        ImportByBookLogic logic(listing(), hooks);
        ASSERT_EQ(logic.rowCount(), 2);
        EXPECT_EQ(ImportChoiceLogic::ageText(logic.row(0).compareResult), QStringLiteral("New"));
        // Unlike conflict rows, which start on Skip, a new book starts on being imported.
        EXPECT_EQ(logic.row(0).state, ImportBookExecState::ImportQuestion);
        // Skipping both books is still a completed run: it reports 0, imports nothing and removes
        // the folder.
        logic.setAll(ImportBookExecState::Skip);
        runTask(logic.done());
        EXPECT_TRUE(logic.ended());
    }
    EXPECT_EQ(seen, QStringList{QStringLiteral("success 0")});
    EXPECT_TRUE(stored(bobId).empty());
    EXPECT_TRUE(leftInImport().isEmpty());

    // "all import", then the survey skipped: only the exam's question.
    seen.clear();
    {
        ImportByBookLogic logic(listing(), hooks);
        logic.setAll(ImportBookExecState::ImportQuestion);
        // The row is found by title, since the listing order isn't fixed here. The assertion
        // covers the case where neither row matches.
        const int surveyRow = logic.row(0).title == QStringLiteral("Survey") ? 0 : 1;
        ASSERT_EQ(logic.row(surveyRow).title, QStringLiteral("Survey"));
        logic.setState(surveyRow, ImportBookExecState::Skip);
        runTask(logic.done());
    }
    // Two books were listed and one was skipped, so the single question of the exam book is
    // counted.
    EXPECT_EQ(seen, QStringList{QStringLiteral("success 1")});
    EXPECT_EQ(descriptions(bobId), QStringList{QStringLiteral("Exit?")});

    // Ann's own questions are still in her library: conflicts.
    signInNamed(annId);
    seen.clear();
    {
        ImportByBookLogic logic(listing(), hooks);
        runTask(logic.done());
    }
    // No choice was changed, so both books are imported by default, and their two questions meet
    // the originals in Ann's library.
    EXPECT_EQ(seen, QStringList{QStringLiteral("conflicts 2")});
    EXPECT_TRUE(leftInImport().isEmpty());
}

// A run of Done that fails is reported, and the folder still goes; the
// choices cannot change while it runs and Done runs once.
TEST_F(QuestionArchiveScreensTest, AFailedDoneIsReportedAndTheFolderStillGoes)
{
    // A real folder is created so that its removal can be seen on disk, although the import itself
    // is replaced.
    const QString folder = UnzipFolder::create();
    ImportQuestionBookFromDialogResult data;
    data.unZipDirectoryPath = folder;
    // Two default conflicts are enough, since the replaced import just counts what it is given.
    data.duplicatedQuestions.resize(2);
    QStringList seen;
    ImportChoicePorts hooks = choicePorts(nav);
    int runs = 0;
    hooks.importQuestions = [&](std::vector<ImportQuestion> conflicts) -> QCoro::Task<ImportQuestionsFromDialogResult> {
        ++runs;
        EXPECT_EQ(conflicts.size(), 2u);
        // The pause makes the coroutine suspend, so control comes back to the test while Done is
        // still running. Throwing at once would leave no moment in which to check the busy state.
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        throw std::runtime_error("disk full");
    };
    hooks.showAlert = [&](QString message) -> QCoro::Task<> {
        seen << message;
        co_return;
    };
    hooks.showResult = [&](int, int, int) -> QCoro::Task<> {
        seen << QStringLiteral("result");
        co_return;
    };
    RemainingConflictsLogic logic(data, hooks);
    QSignalSpy finishedSpy(&logic, &ImportChoiceLogic::finished);
    // The task runs up to its first suspension before this returns, so the logic is already busy
    // on the next line.
    fireAndForget(logic.done());
    EXPECT_TRUE(logic.busy());
    logic.setAll(ImportBookExecState::Copy);
    // The bulk choice was made while busy and is ignored, so the row still has its first value.
    EXPECT_EQ(logic.row(0).state, ImportBookExecState::Skip);
    fireAndForget(logic.done());
    // Both calls of Done were detached, so the test has to wait for the logic to settle before it
    // looks at the outcome.
    runTask(logic.settled());
    EXPECT_EQ(runs, 1);
    // One entry, made of the fixed heading, a line break and the exception's text. The result
    // screen would have added a second entry.
    EXPECT_EQ(seen, QStringList{QStringLiteral("Failed to import File\ndisk full")});
    EXPECT_FALSE(QDir(folder).exists());
    // The signal comes after a failure too, and once although Done was called twice, so the dialog
    // can close.
    EXPECT_EQ(finishedSpy.count(), 1);
    EXPECT_EQ(LoadingManager::count(), 0);
}

// Checks the order at the end of a book import: follow-up questions first, then the finished
// signal, with the folder kept until the follow-up is over.
TEST_F(QuestionArchiveScreensTest, TheBookDialogClosesOnlyAfterTheQuestionsItLeft)
{
    const QString folder = UnzipFolder::create();
    ImportQuestionBookFromFQZResult data;
    data.unZipDirectoryPath = folder;
    data.bookConflicts.resize(1);
    // Two books already taken in give the "Read 2" line, next to the one conflict that is still
    // open.
    data.importedBooks.resize(2);
    ImportChoicePorts hooks = choicePorts(nav);
    ImportQuestionBookFromDialogResult left;
    // The replaced import hands this back. Its one duplicated question is what makes the logic go
    // on to the remaining conflicts.
    left.unZipDirectoryPath = folder;
    left.duplicatedQuestions.resize(1);
    hooks.importBooks = [&](ImportQuestionBookFromFQZResult result,
                            QuestionsById) -> QCoro::Task<ImportQuestionBookFromDialogResult> {
        // Checks that the choice made by the two steps further down has reached the import.
        EXPECT_EQ(result.bookConflicts.front().state, ImportBookExecState::Overwrite);
        co_return left;
    };
    bool folderDuringNext = false;
    // The spy can't exist before the logic, and the logic is built from these ports. The lambda
    // therefore refers to this pointer, which is filled in once both exist.
    QSignalSpy *spy = nullptr;
    // Starts at -1 so that a follow-up that was never shown can't pass for one with zero signals.
    int finishedDuringNext = -1;
    hooks.showRemainingConflicts = [&](ImportQuestionBookFromDialogResult result) -> QCoro::Task<> {
        folderDuringNext = QDir(result.unZipDirectoryPath).exists();
        finishedDuringNext = spy ? int(spy->count()) : -1;
        co_return;
    };
    BookConflictsLogic logic(data, hooks);
    QSignalSpy finishedSpy(&logic, &ImportChoiceLogic::finished);
    spy = &finishedSpy;
    EXPECT_EQ(logic.lines(), (QStringList{QStringLiteral("Read 2 question books"),
                                          QStringLiteral("The following 1 question already exists. \nPlease select "
                                                         "the operation for each question.")}));
    // An absent title is shown, and kept, as the empty text.
    EXPECT_EQ(logic.row(0).title, QString());
    // The missing title has become a present but empty value in the data itself, so what is passed
    // on to the import carries it too.
    EXPECT_EQ(logic.data().bookConflicts.front().questionBook.title, std::optional<QString>(QString()));
    // Two steps back from the starting choice land on Overwrite, which the replaced import checks.
    logic.step(0, -1);
    logic.step(0, -1);
    runTask(logic.done());
    EXPECT_TRUE(folderDuringNext);
    // Zero signals during the follow-up and one after it mean that the book dialog was still open
    // while the remaining questions were handled.
    EXPECT_EQ(finishedDuringNext, 0);
    EXPECT_EQ(finishedSpy.count(), 1);
    EXPECT_FALSE(QDir(folder).exists());

    // The remaining-questions dialog counts the books only when some were
    // read, and its Cancel leaves the folder to its opener.
    const QString kept = UnzipFolder::create();
    left.unZipDirectoryPath = kept;
    left.loadedCount = 4;
    // With no book read, the line counts the questions: 4. Once one book is set below, the line
    // becomes "Read 1 question books" although the 4 is still there.
    EXPECT_EQ(RemainingConflictsLogic(left, choicePorts(nav)).lines().first(), QStringLiteral("Read 4 questions"));
    left.insertBookCount = 1;
    RemainingConflictsLogic remaining(left, choicePorts(nav));
    EXPECT_EQ(remaining.lines().first(), QStringLiteral("Read 1 question books"));
    runTask(remaining.cancel());
    EXPECT_TRUE(QDir(kept).exists());
    // Cancel has left the folder in place, so the test plays the opener and removes it.
    runTask(UnzipFolder::remove(kept));
}

} // namespace
