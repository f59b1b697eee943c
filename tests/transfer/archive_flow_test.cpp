// The archive screens wired as the program wires them: a book exported from
// the book list, imported through the import dialog and uploaded as a new
// book; a section imported through the section page's save.

#include "booklist/booklist_fixture.h"
#include "sections/section_env.h"

#include "app/booklist/book_page.h"
#include "app/kit/dialogs/common_alert_dialog.h"
#include "app/kit/navigator.h"
#include "app/sections/section_model.h"
#include "app/shell/transfer_wiring.h"
#include "app/transfer/import_file_dialog.h"
#include "app/transfer/import_file_dialog_state.h"
#include "app/transfer/section_import.h"
#include "l10n/app_localizations.h"
#include "archives/import_util.h"
#include "base/async.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Presses Done on the import dialog once its run has ended.
void closeImportDialogWhenDone()
{
    // A timer is needed because the test blocks in runTask while the dialog is open and cannot
    // press the button itself. It belongs to the navigator, so it goes when the navigator does.
    auto *watch = new QTimer(Navigator::instance());
    QObject::connect(watch, &QTimer::timeout, watch, [watch] {
        auto *dialog = Navigator::instance()->findChild<ImportFileDialog *>();
        // The flag is also set when a run ends normally, so it serves as the sign that Done can be
        // pressed.
        if (dialog && dialog->state()->canceled) {
            dialog->button()->click();
            // Deleted later, not at once, because this code runs inside the timer's own signal.
            watch->deleteLater();
        }
    });
    watch->start(10);
}

TEST_F(BookListTest, ABookGoesOutAsAnArchiveAndComesBackAsANewUploadedBook)
{
    Navigator::resetForTest();
    Navigator::instance()->show();
    BookPtr atlas = storedBook(QStringLiteral("Atlas"), 10, 2);
    env->runSync();
    runTask(logic().getBookListWithoutSync());
    const QString out = env->home.path() + QStringLiteral("/out");
    QDir().mkpath(out);
    // Answers in place of a folder picker. The path is copied into the lambda, which stays stored
    // in the services.
    logic().services.chooseFolder = [out]() -> QCoro::Task<std::optional<QString>> { co_return out; };

    // The book list's export writes the archive with the real writer.
    BookWrapperPtr entry;
    for (const BookWrapperPtr &e : model->books)
        if (entryIdOf(*e) == *atlas->id)
            entry = e;
    const BookExportResult exported = runTask(logic().exportBooks({entry}));
    ASSERT_EQ(exported.written.size(), 1);
    EXPECT_EQ(QFileInfo(exported.written.first()).fileName(), QStringLiteral("Atlas.fvx"));
    EXPECT_EQ(LoadingManager::count(), 0);

    // The book page's import opens the dialog; closing it uploads the new book.
    installTransfer();
    // Has to run before importFiles, since nothing after that call is reached until the dialog is
    // closed.
    closeImportDialogWhenDone();
    runTask(BookPage::dialogs().importFiles({exported.written.first()}));
    runTask(logic().syncImportBooks());
    env->settle();
    std::vector<BookPtr> atlases;
    for (const BookPtr &b : env->localBooks())
        if (b->title() == QStringLiteral("Atlas"))
            atlases.push_back(b);
    ASSERT_EQ(atlases.size(), 2u);
    // Both books carry the same title, so only the id tells the copy from the original. The size
    // check above makes the choice between front and back complete.
    const BookPtr copy = atlases.front()->id == atlas->id ? atlases.back() : atlases.front();
    EXPECT_EQ(copy->manualOrder, 0);
    const Json onServer = env->repo.book(*copy->id);
    ASSERT_FALSE(onServer.is_null());
    EXPECT_EQ(onServer.value("title", std::string()), "Atlas");
    // Its files went up with it.
    int files = 0;
    const BookPtr reloaded = env->local(*copy->id);
    for (const SectionsPtr &section : *reloaded->sections)
        for (const AttachmentsPtr &item : section->attachments)
            if (item->file) {
                ++files;
                // A missing flag counts as not uploaded, so each file must be marked explicitly.
                EXPECT_TRUE(item->file->isUploaded.value_or(false));
            }
    // Without this count the loop would also pass for a copy that had lost its files.
    EXPECT_EQ(files, 2);
    Navigator::resetForTest();
    // The navigator and the page's dialogs are shared by the whole process, so both are reset
    // before another test uses them.
    BookPage::resetDialogs();
}

TEST(SectionImportFlow, AnArchivePickedOnTheSectionPageBecomesAnUploadedSection)
{
    SectionEnv env;
    // The alerts are compared with their English texts below.
    L10n::load(QLocale(QStringLiteral("en")));
    Navigator::resetForTest();
    Navigator *nav = Navigator::instance();
    nav->show();
    BookPtr source = env.bookWithSections(QStringLiteral("Source"), 1);
    env.storeLocal(source);
    const QString out = env.home.path() + QStringLiteral("/out");
    QDir().mkpath(out);
    ASSERT_TRUE(runTask(ImportUtil::exportFVXSection(source->sections->front(), out, QStringLiteral("Part"))));

    BookPtr target = env.publish(env.bookWithSections(QStringLiteral("Target"), 2));
    SectionModel model;
    // Refers to the model above, which therefore has to outlive the imports that call it.
    ImportUtil::SaveSection save = [&model](SectionsPtr s) { return model.logic().saveSection(std::move(s)); };
    // Gives the text of the first visible alert, or an empty string if there is none. Hidden
    // dialogs are skipped, as they may still be children of the navigator.
    auto alertText = [nav]() -> QString {
        for (CommonAlertDialog *d : nav->findChildren<CommonAlertDialog *>())
            if (d->isVisible())
                return d->contentLabel()->text();
        return QString();
    };

    // Not a section archive: the user is asked for one.
    fireAndForget(SectionImport::importPath(target, out + QStringLiteral("/Part.zip"), save, nav));
    // The import was started without waiting for it, so that the test can go on and press OK. No
    // Part.zip was ever written, so the expected answer does not depend on a file's content.
    ASSERT_TRUE(waitUntil([&] { return alertText() == QStringLiteral("Please pick a FVZ or FVS file"); }));
    nav->findChild<CommonAlertDialog *>()->okButton()->click();
    // The first alert must be gone before the next import, or its text could be mistaken for the
    // new one.
    ASSERT_TRUE(waitUntil([&] { return alertText().isEmpty(); }));

    runTask(SectionImport::importPath(target, out + QStringLiteral("/Part.fvs"), save, nav));
    ASSERT_TRUE(waitUntil([&] { return alertText() == QStringLiteral("Import Complete"); }));
    env.settle();
    const BookPtr stored = env.local(*target->id);
    // The two published sections and the imported one make three, here and on the server.
    ASSERT_EQ(stored->sections->size(), 3u);
    const Json onServer = env.repo.book(*target->id);
    EXPECT_EQ(onServer["sections"].size(), 3u);
    Navigator::resetForTest();
}

} // namespace
