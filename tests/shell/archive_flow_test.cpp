// The archive screens wired as the program wires them: a book exported from
// the book list, imported through the import dialog and uploaded as a new
// book.

#include "booklist/booklist_fixture.h"

#include "app/sections/section_host.h"
#include "app/booklist/book_page.h"
#include "app/kit/navigator.h"
#include "app/shell/wiring/transfer_wiring.h"
#include "app/transfer/import_file_dialog.h"
#include "app/transfer/import_file_dialog_state.h"
#include "archives/import_util.h"
#include "base/async.h"

#include <QPushButton>

#include <memory>

namespace {

// Presses Done on the import dialog once its run has ended.
void closeImportDialogWhenDone()
{
    auto *watch = new QTimer(Navigator::instance());
    QObject::connect(watch, &QTimer::timeout, watch, [watch] {
        auto *dialog = Navigator::instance()->findChild<ImportFileDialog *>();
        if (dialog && dialog->state()->canceled) {
            dialog->button()->click();
            watch->deleteLater();
        }
    });
    watch->start(10);
}

TEST_F(BookListTest, ABookGoesOutAsAnArchiveAndComesBackAsANewUploadedBook)
{
    auto navigator = std::make_unique<Navigator>();
    navigator->show();
    BookPtr atlas = storedBook(QStringLiteral("Atlas"), 10, 2);
    env->runSync();
    runTask(logic().getBookListWithoutSync());
    const QString out = env->home.path() + QStringLiteral("/out");
    QDir().mkpath(out);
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
    const auto sections = std::make_shared<SectionHost>();
    BookPagePorts dialogs;
    installTransfer(*sections, dialogs);
    closeImportDialogWhenDone();
    runTask(dialogs.importFiles({exported.written.first()}));
    runTask(logic().syncImportBooks());
    env->settle();
    std::vector<BookPtr> atlases;
    for (const BookPtr &b : env->localBooks())
        if (b->title() == QStringLiteral("Atlas"))
            atlases.push_back(b);
    ASSERT_EQ(atlases.size(), 2u);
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
                EXPECT_TRUE(item->file->isUploaded.value_or(false));
            }
    EXPECT_EQ(files, 2);
    navigator.reset();
}

} // namespace
