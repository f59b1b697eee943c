// The export of questions (the export dialog's logic, and the dialog
// itself offscreen) and of question books (the books tab's Export), with
// the real archive writer: what is offered, ticked and filtered, how the
// selection is split into the two books, and that a failed export is
// reported and leaves no archive behind.

#include "studio/studio_fixture.h"

#include "app/kit/navigator.h"
#include "app/studio/archives/export_questions_dialog.h"
#include "app/studio/archives/export_questions_logic.h"
#include "app/studio/archives/question_book_archive_logic.h"
#include "app/studio/books/question_book_dialog_model.h"
#include "app/studio/home/studio_search_bar.h"
#include "l10n/app_localizations.h"
#include "questions/question_book_database.h"
#include "archives/questions_import_util.h"
#include "base/async.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// Runs the export of questions and of question books against the real archive routines and checks
// what the user would notice: files in a folder, alerts and toasts. Setup signs in a named user
// and stores three questions whose kinds are Select, Scale and Unknown. Tests then build a logic
// object or open the dialog with ports that stand in for the folder chooser and the alert box,
// while the export itself stays real. A chosen folder leads to an archive and a toast, a failure
// to a message in the shared alert list, and a cancelled choice to neither.
class QuestionArchiveExportTest : public StudioFixture {
protected:
    // The base setup has to come first, because the current user is dereferenced here and the
    // export folder is made under the fixture's home. English is loaded since the tests compare
    // literal English texts.
    void SetUp() override
    {
        StudioFixture::SetUp();
        L10n::load(QLocale(QStringLiteral("en")));
        UserBean ann = *current();
        ann.firstName = QStringLiteral("Ann");
        ann.lastName = QStringLiteral("Lee");
        current() = ann;
        folder = home.path() + QStringLiteral("/exports");
        QDir().mkpath(folder);
        // The descriptions differ on purpose in the case of one word, "EXIT" here and "exit" in
        // the third question, so a filter can tell a case-sensitive match from a loose one.
        select = store(question(QStringLiteral("Select"), QStringLiteral("Which EXIT is nearest?")));
        scale = store(question(QStringLiteral("Scale"), QStringLiteral("Rate the drill")));
        // This kind belongs to neither of the two books, so ticking all three questions still
        // exports two.
        odd = store(question(QStringLiteral("Unknown"), QStringLiteral("exit of no kind")));
    }

    // Builds the ports for one run. A null choice plays the user cancelling the folder dialog, a
    // path plays the user picking it.
    ExportQuestionsPorts hooks(std::optional<QString> chosen)
    {
        ExportQuestionsPorts h;
        h.chooseFolder = [chosen]() -> QCoro::Task<std::optional<QString>> { co_return chosen; };
        // The real writer runs here, so what the tests find in the folder is what the program
        // itself would leave there.
        h.exportArchive = [](QString dir, std::vector<Question> exam, std::vector<Question> questionnaire) {
            return QuestionsImportUtil::exportQuestionsToQBZ(std::move(dir), std::move(exam), std::move(questionnaire));
        };
        h.showAlert = [this](QString message) -> QCoro::Task<> {
            alerts << message;
            co_return;
        };
        return h;
    }
    // Filtered rows are indexes into the full list, not questions, so each one is looked up in the
    // list's state. A question without a description shows up as an empty string.
    static QStringList shownTexts(const ExportQuestionsLogic &logic)
    {
        QStringList out;
        for (int row : logic.filteredRows())
            out << logic.list().state()[size_t(row)].q.description.value_or(QString());
        return out;
    }
    // Hidden files are listed too, so a hidden partial file left by a failed export would make the
    // comparison fail. Sorting by name keeps the expected lists stable.
    QStringList archivesIn() const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QString folder;
    Question select;
    Question scale;
    Question odd;
    // Gathers messages from each run of a test and isn't cleared between runs, so later checks
    // count earlier alerts as well.
    QStringList alerts;
};

TEST_F(QuestionArchiveExportTest, TheListOffersEachQuestionOnceAndTheFilterNeverHidesATick)
{
    ExportQuestionsLogic logic(hooks(folder));
    // Set before the list is filled, so that the empty filter checked below proves a reset and not
    // just a starting value.
    logic.setFilter(QStringLiteral("stale"));
    // Four questions go in with one repeated. Three entries must come out, numbered 0 to 2 and
    // unticked.
    logic.setInitProviderValue({select, scale, select, odd});
    const std::vector<ReorderableQuestion> &entries = logic.list().state();
    ASSERT_EQ(entries.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[size_t(i)].position, i);
        EXPECT_FALSE(entries[size_t(i)].selected);
    }
    // Opening empties the search text.
    EXPECT_EQ(logic.filter(), QString());
    EXPECT_EQ(logic.selectAllLabel(), QStringLiteral("Select All"));

    // Case-sensitive: "exit" is not "EXIT".
    logic.setFilter(QStringLiteral("exit"));
    EXPECT_EQ(shownTexts(logic), QStringList{QStringLiteral("exit of no kind")});
    // Ticked by question id while the filter "exit" hides its row, so the tick can't depend on a
    // visible row.
    logic.toggle(*scale.questionId);
    logic.setFilter(QStringLiteral("nothing matches"));
    // No description holds this text. The one row still shown is there because it is ticked.
    EXPECT_EQ(shownTexts(logic), QStringList{QStringLiteral("Rate the drill")});
    // A single tick is enough to turn the button from selecting to unselecting.
    EXPECT_EQ(logic.selectAllLabel(), QStringLiteral("Unselect all"));
    // Unselect all clears hidden ticks too; Select All ticks hidden rows.
    logic.selectAllOrNone();
    // One tick existed, so the first call clears to 0. With none left, the second call ticks all
    // 3, although the filter still matches nothing.
    EXPECT_EQ(logic.list().selectedList().size(), 0u);
    logic.selectAllOrNone();
    EXPECT_EQ(logic.list().selectedList().size(), 3u);

    // Three questions are selected but the parts hold 1 and 1: the Select question goes first, the
    // Scale question second, and the Unknown one is dropped.
    const auto parts = ExportQuestionsLogic::split(logic.list().selectedList());
    ASSERT_EQ(parts.first.size(), 1u);
    ASSERT_EQ(parts.second.size(), 1u);
    EXPECT_EQ(parts.first.front().questionId, select.questionId);
    EXPECT_EQ(parts.second.front().questionId, scale.questionId);
}

TEST_F(QuestionArchiveExportTest, SaveWritesTheArchiveAndAFailureIsReportedWithoutAFile)
{
    // The folder choice cancelled: nothing written, the ticks stay.
    {
        ExportQuestionsLogic logic(hooks(std::nullopt));
        logic.setInitProviderValue(stored(annId));
        logic.selectAllOrNone();
        // False means that no folder was chosen. The selection has to survive, so the user can
        // press save again without ticking anew.
        EXPECT_FALSE(runTask(logic.save()));
        EXPECT_EQ(logic.list().selectedList().size(), 3u);
        EXPECT_FALSE(logic.saving());
    }
    EXPECT_TRUE(archivesIn().isEmpty());

    QStringList toasts;
    // The connection is tied to this object. It is declared after the list the lambda writes to,
    // so it is destroyed first and no toast can reach a dead list.
    QObject toastScope;
    QObject::connect(LoadingManager::instance(), &LoadingManager::plainToast, &toastScope,
                     [&](const QString &text) { toasts << text; });
    {
        ExportQuestionsLogic logic(hooks(folder));
        logic.setInitProviderValue(stored(annId));
        logic.selectAllOrNone();
        EXPECT_TRUE(runTask(logic.save()));
        // A finished save empties the list, unlike the cancelled one above, which kept its three
        // ticks.
        EXPECT_TRUE(logic.list().state().empty());
    }
    EXPECT_EQ(archivesIn(), QStringList{QStringLiteral("FolvaneXQuestions.qbz")});
    // A written archive says where it went; a failed one (below) does not.
    EXPECT_EQ(toasts, QStringList{"Saved In : \"" + folder + "\""});
    EXPECT_TRUE(alerts.isEmpty());
    // What it holds: the two questions of a kind, taken in by Bob.
    signIn(bobId);
    // Reading the archive back is the check on its content. The empty map tells the import that
    // there are no existing questions to compare with.
    const ImportQuestionsFromQBZResult taken =
        runTask(QuestionsImportUtil::importQuestionsFromQBZ(folder + QLatin1Char('/'), QStringLiteral("FolvaneXQuestions.qbz"), {}));
    EXPECT_EQ(taken.importCount(), 2);
    // The import leaves its unzipped files to the caller, so the test has to delete them itself.
    runTask(taken.deleteUnZipDirectory());

    // A folder that cannot take the archive: reported, and no file left.
    signIn(annId);
    UserBean ann = *current();
    ann.firstName = QStringLiteral("Ann");
    ann.lastName = QStringLiteral("Lee");
    current() = ann;
    // A regular file used as the target folder makes the write fail, because nothing can be
    // created beneath a file.
    const QString notAFolder = folder + QStringLiteral("/plain-file");
    write(notAFolder);
    {
        ExportQuestionsLogic logic(hooks(notAFolder));
        logic.setInitProviderValue(stored(annId));
        logic.selectAllOrNone();
        // Still true although the export fails: the result tells that a folder was chosen, not
        // that an archive was written. The alert carries the failure.
        EXPECT_TRUE(runTask(logic.save()));
    }
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().startsWith(ExportQuestionsLogic::failureText()));
    // The one toast is from the successful run above, so the count proves that the failed run
    // added none.
    EXPECT_EQ(toasts.size(), 1);
    // The plain file was put there by the test itself. The archive from the earlier run is
    // untouched and no second one appears.
    EXPECT_EQ(archivesIn(), (QStringList{QStringLiteral("FolvaneXQuestions.qbz"), QStringLiteral("plain-file")}));
    EXPECT_EQ(LoadingManager::count(), 0);
}

TEST_F(QuestionArchiveExportTest, TheDialogTicksByClickAndKeyAndClosesAfterSave)
{
    auto navigator = std::make_unique<Navigator>();
    Navigator *nav = navigator.get();
    nav->resize(900, 800);
    nav->show();
    bool closed = false;
    bool saved = false;
    // The coroutine takes its inputs as parameters, which are copied into its frame. The two flags
    // are pointers to locals, so the test waits for the closing before it returns.
    auto run = [](Navigator *nav, std::vector<Question> library, ExportQuestionsPorts h, bool *saved,
                  bool *closed) -> QCoro::Task<> {
        *saved = co_await ExportQuestionsDialog::open(std::move(library), nav, std::move(h));
        *closed = true;
    };
    fireAndForget(run(nav, stored(annId), hooks(folder), &saved, &closed));
    ExportQuestionsDialog *dialog = nullptr;
    // The wait both looks the dialog up and stores it, so the pointer is valid once the assertion
    // has passed.
    ASSERT_TRUE(waitUntil([&] { return (dialog = nav->findChild<ExportQuestionsDialog *>()) != nullptr; }));
    QListView *list = dialog->listView();
    ASSERT_EQ(list->model()->rowCount(), 3);
    EXPECT_EQ(dialog->selectAllButton()->text(), QStringLiteral("Select All"));
    // The row's rectangle is in viewport coordinates, which is why the click is sent to the
    // viewport and not to the list widget.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    EXPECT_TRUE(list->model()->index(0, 0).data(QuestionBookDialogModel::SelectedRole).toBool());
    EXPECT_EQ(dialog->selectAllButton()->text(), QStringLiteral("Unselect all"));
    // Space acts on the current row, so the row must be made current before the key is sent.
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(list->model()->index(1, 0).data(QuestionBookDialogModel::SelectedRole).toBool());
    QTest::keyClicks(dialog->searchBar()->field(), QStringLiteral("Rate"));
    // Rows 0 and 1 are ticked and stay visible whatever the filter says. The count of 2 shows that
    // typing hid the unticked third row.
    EXPECT_EQ(list->model()->rowCount(), 2);
    dialog->saveButton()->click();
    // The closed flag is set after the result is stored, so waiting for it also makes the saved
    // flag ready to read.
    ASSERT_TRUE(waitUntil([&] { return closed; }, 20000));
    EXPECT_TRUE(saved);
    EXPECT_EQ(archivesIn(), QStringList{QStringLiteral("FolvaneXQuestions.qbz")});
    navigator.reset();
}

// A long Japanese description takes its two lines in the row, as an
// English one does: the lines are counted as laid out, not by the height of
// the first font, which is shorter than the Japanese one.
TEST_F(QuestionArchiveExportTest, AJapaneseDescriptionShowsTwoLines)
{
    L10n::load(QLocale(QStringLiteral("ja")));
    store(question(QStringLiteral("Select"),
                   QStringLiteral("避難訓練のときに最も近い非常口はどこにありますか。建物の案内図を見て、避難経路と集合場所を確認してから答えてください。")));
    auto navigator = std::make_unique<Navigator>();
    Navigator *nav = navigator.get();
    nav->resize(900, 800);
    nav->show();
    auto run = [](Navigator *nav, std::vector<Question> library, ExportQuestionsPorts h) -> QCoro::Task<> {
        co_await ExportQuestionsDialog::open(std::move(library), nav, std::move(h));
    };
    fireAndForget(run(nav, stored(annId), hooks(folder)));
    ExportQuestionsDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = nav->findChild<ExportQuestionsDialog *>()) != nullptr; }));
    QListView *list = dialog->listView();
    // Lets pending layout and paint events run before the row is measured and grabbed.
    QApplication::processEvents();
    // The row is found by the start of its text, so the test doesn't rely on the order of the
    // library. Staying at -1 fails the assertion below.
    int row = -1;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        if (list->model()->index(i, 0).data().toString().startsWith(QStringLiteral("避難")))
            row = i;
    ASSERT_GE(row, 0);
    const QRect cell = list->visualRect(list->model()->index(row, 0));
    const QImage shot = list->viewport()->grab(cell).toImage();
    // Bands of rows holding dark text, right of the tick and the type icon.
    const int textLeft = 16 + 24 + 12 + 32 + 12;
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < shot.height() - 2; ++y) {
        bool ink = false;
        // Stops at the first dark pixel, since one is enough to mark the pixel row as text.
        for (int x = textLeft; x < shot.width() - 16 && !ink; ++x)
            ink = shot.pixelColor(x, y).lightness() < 120;
        // A band is counted when it starts. Pixel rows reading blank, dark, dark, blank, dark give
        // 2, so lines must be parted by at least one blank pixel row.
        if (ink && !inBand)
            ++bands;
        inBand = ink;
    }
    EXPECT_EQ(bands, 2);
    // Nothing is saved in this test, so the dialog is ended by hand before its navigator is
    // destroyed.
    dialog->done(0);
    navigator.reset();
    L10n::load(QLocale(QStringLiteral("en")));
}

TEST_F(QuestionArchiveExportTest, TheBooksTabReportsAFailedExport)
{
    QuestionBook book(QStringLiteral("Fire drill"), QStringLiteral("Exam"), 10, QStringLiteral("DefaultCover3"),
                      std::vector<Question>{select});
    book.userId = annId;
    book.owner = annId;
    // The stored book replaces the local one, so the export below works on the book as the
    // database returned it.
    book = runTask(QuestionBookDatabase(annId).insertQuestionBook(book));
    // Runs one export with fresh ports. The temporary logic object lives until the end of the full
    // expression, which covers the whole run of the task.
    auto exportTo = [&](std::optional<QString> chosen) {
        QuestionBookArchivePorts h;
        h.chooseFolder = [chosen]() -> QCoro::Task<std::optional<QString>> { co_return chosen; };
        h.exportSelected = [book](QString dir) {
            return QuestionsImportUtil::exportQuestionBooksToFQZ(std::move(dir), std::vector<QuestionBook>{book});
        };
        h.showAlert = [this](QString message) -> QCoro::Task<> {
            alerts << message;
            co_return;
        };
        runTask(QuestionBookArchiveLogic(h).exportBooks());
    };
    QStringList toasts;
    QObject toastScope;
    QObject::connect(LoadingManager::instance(), &LoadingManager::plainToast, &toastScope,
                     [&](const QString &text) { toasts << text; });
    // A cancelled folder choice must be silent: no toast, and by the later check no alert either.
    exportTo(std::nullopt);
    EXPECT_TRUE(toasts.isEmpty());
    exportTo(folder);
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(toasts, QStringList{"Saved In : \"" + folder + "\""});
    EXPECT_EQ(archivesIn(), QStringList{QStringLiteral("FolvaneXQuestionBooks.fqz")});
    const QString notAFolder = folder + QStringLiteral("/plain-file");
    write(notAFolder);
    exportTo(notAFolder);
    // The whole alert is compared here, so it holds the fixed text with no reason added, whereas
    // the question export is checked by its beginning.
    EXPECT_EQ(alerts, QStringList{QuestionBookArchiveLogic::exportFailureText()});
    EXPECT_EQ(toasts.size(), 1); // a failure is no success
    EXPECT_EQ(archivesIn(), (QStringList{QStringLiteral("FolvaneXQuestionBooks.fqz"), QStringLiteral("plain-file")}));
    EXPECT_EQ(LoadingManager::count(), 0);
}

} // namespace
