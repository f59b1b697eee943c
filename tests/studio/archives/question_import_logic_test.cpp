// The questions tab's Import: the picker, the choice by the file's ending,
// the success dialog and the reload after it, and the alerts of a failed
// import; with the real dialogs offscreen and, in the last test, the real
// importer, archive and question library.

#include "support/fake_picker.h"
#include "support/old_archive_env.h"

#include "app/kit/dialogs/common_alert_dialog.h"
#include "app/kit/navigator.h"
#include "app/studio/archives/import_prompts.h"
#include "app/studio/archives/question_import_logic.h"
#include "app/studio/archives/question_import_success_dialog.h"
#include "l10n/app_localizations.h"
#include "archives/questions_import_util.h"
#include "base/async.h"
#include "base/loading_manager.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <memory>

namespace {

// Tests script `picker`, `count` and `failure`, call press(), then wait for `done` or for a
// dialog, because the run goes on while the event loop turns. The fake hooks write what happened
// into the members below, which the tests read afterwards.
class QuestionImportLogicTest : public ::testing::Test {
protected:
    // A busy overlay count of this test's own.
    LoadingManager loading;
    void SetUp() override
    {
        // English is loaded before a dialog is built, since the tests compare the visible texts
        // word for word.
        L10n::load(QLocale(QStringLiteral("en")));
        navigator = std::make_unique<Navigator>();
        nav = navigator.get();
        nav->show();
        // The real alert and success dialogs over the test's navigator; an
        // empty library and book list; each test scripts the rest it walks.
        const ImportPrompts::Target target = ImportPrompts::targetOf(nav);
        hooks.showAlert = ImportPrompts::alert(target);
        hooks.showSuccess = ImportPrompts::success(target);
        hooks.existingQuestions = [] { return QuestionsById(); };
        hooks.existingBooks = [] { return QuestionBooksById(); };
        // The call is recorded before the throw, so a failed import still shows up in `calls`.
        hooks.importOldArchive = [this](QString folder, QString name) -> QCoro::Task<int> {
            calls << folder + QLatin1Char('|') + name;
            if (!failure.isEmpty())
                throw std::runtime_error(failure.toStdString());
            co_return count;
        };
        hooks.reloadQuestions = [this]() -> QCoro::Task<> {
            // The success dialog is closed before the list reloads.
            reloadedWithDialogOpen = successDialog() != nullptr;
            ++reloads;
            co_return;
        };
    }
    void TearDown() override
    {
        // Destroyed here while `hooks` and `picker` are still alive; left to member destruction,
        // it would go after them because it is declared earlier.
        navigator.reset();
    }

    // Hidden alerts that are still children of the navigator are skipped. An empty string
    // therefore means that no alert is open, which closeAlert() uses to see the dialog go.
    QString alertText() const
    {
        for (CommonAlertDialog *d : nav->findChildren<CommonAlertDialog *>())
            if (d->isVisible())
                return d->contentLabel()->text();
        return QString();
    }
    // Null when no success dialog is visible. Tests wait on it, and the reload hook uses it to
    // note whether the dialog was still open.
    QuestionImportSuccessDialog *successDialog() const
    {
        for (QuestionImportSuccessDialog *d : nav->findChildren<QuestionImportSuccessDialog *>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // Waits for an alert with exactly this text, presses OK and waits until it is gone. The ASSERT
    // macros leave by a plain return, so this helper has to return void.
    void closeAlert(const QString &expected)
    {
        ASSERT_TRUE(waitUntil([&] { return alertText() == expected; })) << alertText().toStdString();
        nav->findChild<CommonAlertDialog *>()->okButton()->click();
        ASSERT_TRUE(waitUntil([&] { return alertText().isEmpty(); }));
    }
    // The name is taken from the path: "/home/ann/Set.qbz" is handed over as "Set.qbz" together
    // with the full path.
    void pick(const QString &path)
    {
        picker->answer = QList<PickedFile>{PickedFile{QFileInfo(path).fileName(), path}};
    }
    // Starts the Import button's run; `done` turns true when it ends.
    void press()
    {
        // Cleared first, otherwise the flag of an earlier run in the same test would end the next
        // wait at once.
        done = false;
        // The lambda captures nothing and takes the logic as a parameter, because parameters are
        // kept in the coroutine's frame until it ends. Captures would live in the closure, which
        // is gone once press() returns. An exception leaving importQuestions() would keep the flag
        // false, so waiting for `done` also checks that errors are handled inside.
        auto run = [](QuestionImportLogic logic, bool *flag) -> QCoro::Task<> {
            co_await logic.importQuestions();
            *flag = true;
        };
        QuestionImportLogic logic(hooks);
        fireAndForget(run(std::move(logic), &done));
    }

    std::unique_ptr<Navigator> navigator;
    Navigator *nav = nullptr;
    std::unique_ptr<FakePicker> picker = std::make_unique<FakePicker>();
    QuestionImportPorts hooks;
    // One "folder|name" entry for each call of a fake importer.
    QStringList calls;
    // When not empty, the fake importers that check it throw an error with this text.
    QString failure;
    // The number of questions the fake old-archive importer reports.
    int count = 0;
    int reloads = 0;
    // Also false when no reload ran, so it says something only together with `reloads`.
    bool reloadedWithDialogOpen = false;
    bool done = false;
};

TEST_F(QuestionImportLogicTest, CancellingThePickerAsksForAnArchive)
{
    // An empty answer is a cancelled pick. The run still ends normally after the alert, without
    // reaching an importer or a reload.
    picker->answer.reset();
    press();
    closeAlert(QStringLiteral("Please pick a QBZ or FQZ or FVZ or FVX file"));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(reloads, 0);
}

TEST_F(QuestionImportLogicTest, ArchivesGoByTheirEndingAndTheirFolderIsRemovedAfterTheDialogs)
{
    // Each branch with its dialog: what the import yields decides which.
    std::vector<QString> removed;
    QStringList dialogs;
    hooks.removeFolder = [&](QString path) -> QCoro::Task<> {
        removed.push_back(path);
        co_return;
    };
    // The replaced dialogs end at once, so no clicks are needed and `dialogs` lists the choices in
    // the order of the runs.
    hooks.showSuccess = [&](int count) -> QCoro::Task<> {
        dialogs << QStringLiteral("success %1").arg(count);
        co_return;
    };
    hooks.showConflicts = [&](ImportQuestionsFromQBZResult result) -> QCoro::Task<> {
        dialogs << QStringLiteral("conflicts %1").arg(result.dupulicatedQuestionsCount());
        co_return;
    };
    hooks.showByBook = [&](ImportQuestionFromFQZResult result) -> QCoro::Task<> {
        dialogs << QStringLiteral("by book %1").arg(result.books.size());
        co_return;
    };
    // Captured by reference below: changing it between two runs changes what the next import
    // yields. `fqz` works the same way.
    ImportQuestionsFromQBZResult qbz;
    hooks.importQuestionArchive = [&](QString folder, QString name, QuestionsById) -> QCoro::Task<ImportQuestionsFromQBZResult> {
        calls << folder + QLatin1Char('|') + name;
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
        // A copy: a task returning a captured value by name moves it out.
        const ImportQuestionsFromQBZResult copy = qbz;
        co_return copy;
    };
    ImportQuestionFromFQZResult fqz;
    hooks.listBookArchive = [&](QString folder, QString name, QuestionBooksById,
                                QuestionsById) -> QCoro::Task<ImportQuestionFromFQZResult> {
        calls << folder + QLatin1Char('|') + name;
        const ImportQuestionFromFQZResult copy = fqz;
        co_return copy;
    };
    // Each run is waited for before the next starts, so the hooks never outlive the locals they
    // refer to.
    auto run = [&](const QString &path) {
        pick(path);
        press();
        ASSERT_TRUE(waitUntil([&] { return done; }));
    };

    qbz.unZipDirectoryPath = QStringLiteral("/q/1/");
    // Apart from the folder the result has its default values, which count as nothing to import
    // and give "success 0".
    run(QStringLiteral("/home/ann/Empty.qbz"));
    ImportQuestionsResultByBook book;
    // Two imported questions and no duplicate give "success 2".
    book.importedQuestions.resize(2);
    qbz.resultsByBook = {book};
    qbz.nothingToImport = false;
    run(QStringLiteral("/home/ann/Set.qbz"));
    // With three duplicates beside the two imported questions, the conflicts dialog takes the
    // place of the success dialog.
    book.duplicatedQuestions.resize(3);
    qbz.resultsByBook = {book};
    run(QStringLiteral("/home/ann/Again.qbz"));
    fqz.unZipDirectoryPath = QStringLiteral("/q/2/");
    run(QStringLiteral("/home/ann/None.fqz"));
    fqz.books.resize(2);
    // Two books and the cleared flag lead to the dialog by book; the run before, with neither,
    // ended in "success 0".
    fqz.nothingToImport = false;
    run(QStringLiteral("/home/ann/Books.fqz"));
    EXPECT_EQ(dialogs, (QStringList{QStringLiteral("success 0"), QStringLiteral("success 2"),
                                    QStringLiteral("conflicts 3"), QStringLiteral("success 0"),
                                    QStringLiteral("by book 2")}));
    // One removal for each of the five runs, also for those that had nothing to import.
    EXPECT_EQ(removed, (std::vector<QString>{QStringLiteral("/q/1/"), QStringLiteral("/q/1/"), QStringLiteral("/q/1/"),
                                             QStringLiteral("/q/2/"), QStringLiteral("/q/2/")}));
    EXPECT_EQ(reloads, 5);

    // A failed import is reported; the importer removed its own folder.
    failure = QStringLiteral("Not a zip archive");
    pick(QStringLiteral("/home/ann/Broken.qbz"));
    press();
    closeAlert(QStringLiteral("Failed to import File\nNot a zip archive"));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(removed.size(), 5u);
    EXPECT_EQ(reloads, 5);
    EXPECT_EQ(LoadingManager::count(), 0);
    // The failed import did reach the importer, with the path split into folder and name.
    EXPECT_TRUE(std::find(calls.begin(), calls.end(), QStringLiteral("/home/ann/|Broken.qbz")) != calls.end());
}

TEST_F(QuestionImportLogicTest, AnOldArchiveShowsItsCountThenReloadsTheList)
{
    count = 3;
    // The ending is compared exactly: ".QBZ" is read as an old archive.
    pick(QStringLiteral("/home/ann/Old Set.QBZ"));
    press();
    // The run is now suspended in the open dialog, so the checks up to the click see the state
    // between import and reload.
    ASSERT_TRUE(waitUntil([&] { return successDialog() != nullptr; }));
    EXPECT_EQ(calls, QStringList{QStringLiteral("/home/ann/|Old Set.QBZ")});
    EXPECT_EQ(successDialog()->countLabel()->text(), QStringLiteral("3 question loaded"));
    // The busy overlay went with the import, before the dialog.
    EXPECT_EQ(LoadingManager::count(), 0);
    EXPECT_EQ(reloads, 0);
    successDialog()->okButton()->click();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(reloadedWithDialogOpen);
}

TEST_F(QuestionImportLogicTest, NoQuestionOrAnErrorSaysTheFileFailed)
{
    // For an old archive zero questions is a failure even without an exception, and the alert then
    // has no reason line. An exception adds its text after a line break.
    count = 0;
    pick(QStringLiteral("/home/ann/Empty.fvz"));
    press();
    closeAlert(QStringLiteral("Failed to import File"));
    ASSERT_TRUE(waitUntil([&] { return done; }));

    failure = QStringLiteral("Missing file in the archive: overview.xml");
    pick(QStringLiteral("/home/ann/Broken.fvz"));
    press();
    closeAlert(QStringLiteral("Failed to import File\nMissing file in the archive: overview.xml"));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(LoadingManager::count(), 0);
    // Both runs got as far as the importer.
    EXPECT_EQ(calls.size(), 2);
}

TEST(QuestionImportFolderAndName, TheFolderIsThePathWithoutTheName)
{
    using Logic = QuestionImportLogic;
    // Taking "a.fvz" off "/home/ann/a.fvz" leaves the folder with its closing slash.
    EXPECT_EQ(Logic::folderAndName({QStringLiteral("a.fvz"), QStringLiteral("/home/ann/a.fvz")}),
              std::make_pair(QStringLiteral("/home/ann/"), QStringLiteral("a.fvz")));
    // A path that does not hold the name is taken whole.
    EXPECT_EQ(Logic::folderAndName({QStringLiteral("a.fvz"), QStringLiteral("/tmp/pick-1")}),
              std::make_pair(QStringLiteral("/tmp/pick-1"), QStringLiteral("a.fvz")));
}

TEST_F(QuestionImportLogicTest, TheRealImporterFillsTheSignedInUsersLibrary)
{
    OldArchiveEnv env;
    OldQuestionArchive archive(QStringLiteral("Drill"));
    archive.addQuestion(OldQuestionArchive::questionXml(QStringLiteral("Select"), QStringLiteral("Exit?"),
                                                        {{{QStringLiteral("value"), QStringLiteral("Left")}}}));
    // This answer names a picture that is attached below, so the import has to store a file beside
    // the question.
    archive.addQuestion(OldQuestionArchive::questionXml(
        QStringLiteral("SelPic"), QStringLiteral("Which sign?"),
        {{{QStringLiteral("image"), QStringLiteral("exit.png")}, {QStringLiteral("correct"), QStringLiteral("1")}}}));
    archive.addAttachment(QStringLiteral("exit.png"), OldArchiveEnv::png(30, 20));
    pick(env.write(archive, QStringLiteral("Drill.fvz")));
    // Replaces the fake importer, so `count` and `failure` play no part in this test.
    hooks.importOldArchive = [](QString folder, QString name) {
        return QuestionsImportUtil::importQuestionsFromFVZ(std::move(folder), std::move(name));
    };
    press();
    ASSERT_TRUE(waitUntil([&] { return successDialog() != nullptr; }, 20000));
    EXPECT_EQ(successDialog()->countLabel()->text(), QStringLiteral("2 question loaded"));
    successDialog()->okButton()->click();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(reloads, 1);
    const std::vector<Question> stored = env.stored();
    ASSERT_EQ(stored.size(), 2u);
    // The second question added is the one with the picture; its stored file must hold the same
    // bytes as the attachment.
    const Answer &sign = stored[1].answers->front();
    EXPECT_EQ(OldArchiveEnv::read(env.folderOf(stored[1]) + QLatin1Char('/') + *sign.imageFileName),
              OldArchiveEnv::png(30, 20));

    // Nobody signed in: the file failed, with the reason.
    env.signIn(std::nullopt);
    // The picker still holds the same archive, so only the missing user differs from the first
    // run.
    press();
    closeAlert(QStringLiteral("Failed to import File\nNobody is signed in"));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The failed run added nothing to the two questions stored before.
    EXPECT_EQ(env.stored().size(), 2u);
}

} // namespace
