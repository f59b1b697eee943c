// The screen gallery of the book list tiles: every tile state (cover, new and
// updated marks, read only, cloud and downloaded, download and upload rings,
// exam and questionnaire labels, a workgroup placeholder, edit-mode marks) as
// grid cards and list rows, in English and Japanese, at 600 and 601 wide;
// the book page in its modes and empty states, and the book dialog's panes.
#include "app/booklist/book_dialog.h"
#include "app/booklist/book_logic.h"
#include "app/booklist/book_page.h"
#include "app/session/global_config.h"
#include "app/shell/wiring/core_wiring.h"
#include "services/core_services.h"
#include "books/store/sqlite_service.h"
#include "gallery_fixture.h"
#include "support/run_task.h"
#include "app/booklist/book_model.h"
#include "app/kit/navigator.h"
#include "app/kit/thumbnails/book_cover_cache.h"
#include "app/booklist/book_delete_dialog.h"
#include "base/async.h"
#include "app/booklist/book_list_view.h"
#include "books/book_folder_tree.h"
#include "books/attachments.h"
#include "books/file.h"
#include "books/sections.h"
#include "support/app/gallery.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <memory>

namespace {

// Makes a book with a fresh upper-case id, owned by the user who holds it. The section list starts
// empty but set, because addFile dereferences it.
BookPtr book(const QString &title, const QString &description = {})
{
    auto b = std::make_shared<Book>();
    b->id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    b->setTitle(title);
    b->bookDescription = description;
    b->userId = QStringLiteral("me");
    b->ownerId = QStringLiteral("me");
    b->sections = std::vector<SectionsPtr>{};
    return b;
}

// A section with one file item; the file is written when `present`.
void addFile(const BookPtr &b, bool present, bool uploaded)
{
    auto section = std::make_shared<Sections>();
    section->id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    section->bookId = b->id;
    auto item = std::make_shared<Attachments>();
    item->id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    auto file = std::make_shared<File>();
    file->id = item->id;
    file->originalFileName = QStringLiteral("notes.txt");
    // The folder is derived from the ids of book, section and item, so all three must be set
    // before this line.
    file->attachmentPath = *BookFolderTree::attachmentPath(*b->id, *section->id, *item->id);
    file->isUploaded = uploaded;
    item->file = file;
    section->attachments.push_back(item);
    b->sections->push_back(section);
    // Whether the file is on disk and whether it is marked uploaded are independent. Uploaded but
    // absent leaves something to download; present but not uploaded leaves something to upload.
    if (present) {
        const QString path = *BookFolderTree::filePath(*file->attachmentPath, *file->originalFileName);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("text");
    }
}

// A custom cover drawn into the book's folder.
void drawCover(const BookPtr &b, const QColor &colour)
{
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setPen(QPen(Qt::white, 30));
    p.drawEllipse(QPoint(400, 300), 200, 200);
    // The painter must let go of the image before it is saved.
    p.end();
    // The book decides where its cover lies, so its id must be set before this call.
    const QString path = b->cover();
    QDir().mkpath(QFileInfo(path).absolutePath());
    image.save(path);
    b->coverUpdateTime = QStringLiteral("2026-01-01T00:00:00.000000Z");
}

PublishedQuestionBookPtr questionBook(const QString &title, const QString &type)
{
    auto q = std::make_shared<PublishedQuestionBook>();
    q->id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    q->setTitle(title);
    q->type = type;
    q->time = 30;
    q->userId = QStringLiteral("me");
    q->owner = QStringLiteral("me");
    // Two empty objects give the book a question count of two; their content is left blank.
    q->questions = std::vector<Json>{Json::object(), Json::object()};
    return q;
}

// Fills the model with eleven entries, one for each state a tile can show. The tests pick entries
// by position, so adding or moving one here changes which tiles they select.
void fillModel(BookModel &model)
{
    std::vector<BookWrapperPtr> entries;
    auto add = [&](BookPtr b) { entries.push_back(std::make_shared<NormalBookWrapper>(std::move(b))); };
    BookPtr covered = book(QStringLiteral("Field guide to<br>coastal birds"), QStringLiteral("Spring survey, 2026 edition"));
    drawCover(covered, QColor(0x2E, 0x7D, 0x5B));
    add(covered);
    BookPtr fresh = book(QStringLiteral("Onboarding \U0001F389\U0001F4DA"), QStringLiteral("New this week \U0001F44B"));
    // The value 2 makes this book count as new, while 1 on the next book makes it count as
    // updated.
    fresh->newBook = 2;
    add(fresh);
    BookPtr updated = book(QStringLiteral("Safety manual"));
    updated->newBook = 1;
    updated->defaultCover = QStringLiteral("DefaultCover3");
    add(updated);
    BookPtr readOnly = book(QStringLiteral("Price list (read only)"));
    // This value is what turns the book into a read-only one for its tile.
    readOnly->permission = 1;
    readOnly->defaultCover = QStringLiteral("DefaultCover4");
    add(readOnly);
    BookPtr cloud = book(QStringLiteral("In the cloud"));
    // Besides the flag, the book gets a file that is uploaded but not on disk, so the state agrees
    // with the files.
    cloud->download = false;
    addFile(cloud, false, true);
    add(cloud);
    BookPtr downloading = book(QStringLiteral("Downloading"));
    // Both files are uploaded but only the first is on disk, so the download is half done.
    addFile(downloading, true, true);
    addFile(downloading, false, true);
    add(downloading);
    BookPtr uploading = book(QStringLiteral("Uploading"));
    // Both files are on disk but only the second is uploaded, so the upload is half done.
    addFile(uploading, true, false);
    addFile(uploading, true, true);
    add(uploading);
    // An empty title shows how a tile looks without any text.
    BookPtr empty = book(QString());
    empty->defaultCover = QStringLiteral("DefaultCover1");
    add(empty);
    entries.push_back(std::make_shared<QuestionBookWrapper>(questionBook(QStringLiteral("Monthly exam"), QStringLiteral("Exam"))));
    entries.push_back(std::make_shared<QuestionBookWrapper>(questionBook(QStringLiteral("Staff survey"), QStringLiteral("Ques"))));
    entries.push_back(std::make_shared<BookPlaceholderWrapper>(QStringLiteral("0F0E0D0C-0000-4000-8000-000000000009")));
    // Both lists hold the same shared wrappers, so a change to an entry through one list is seen
    // through the other.
    model.allBooks = entries;
    model.books = entries;
}

class BookListGallery : public ::testing::Test {
protected:
    TempHome home;
};

// Paints until every cover on screen has been decoded.
QImage shootSettled(BookListView &view, const QString &name, int width, int height)
{
    view.resize(width, height);
    view.show();
    // One round may not be enough, since a finished cover can cause another paint that asks for
    // more. The loop ends as soon as nothing is pending, and after 20 rounds the shot is taken
    // regardless.
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        // Paints at once instead of queueing an update, because it is painting that requests the
        // covers.
        view.viewport()->repaint();
        view.covers().waitForDone();
        QApplication::processEvents();
        if (view.covers().pending() == 0)
            break;
    }
    view.hide();
    return Gallery::shoot(view, name, width, height);
}

} // namespace

TEST_F(BookListGallery, TileStatesAsGridAndListInBothLanguages)
{
    Gallery::inEachLanguage([&] {
        for (int width : {600, 601}) {
            // Declared before the view, so the model is destroyed after the view that refers to
            // it.
            const std::unique_ptr<BookModel> owned = makeBookModel();
            BookModel &model = *owned;
            fillModel(model);
            BookListView view(model);
            // fillModel writes the lists directly, so the view, which already exists by now, is
            // brought up to date by this call.
            model.refresh();
            shootSettled(view, QStringLiteral("booklist-grid"), width, 1700);

            model.logic().changeView();
            shootSettled(view, QStringLiteral("booklist-list"), width, 900);
            // changeView toggles between grid and list; this second call returns to the grid,
            // where the edit shots begin.
            model.logic().changeView();

            model.logic().edit();
            // Chosen after edit mode has begun, and followed by a refresh because the selection is
            // assigned directly. Marked and unmarked tiles then appear side by side.
            model.selectedBooks = {model.books[0], model.books[3]};
            model.refresh();
            shootSettled(view, QStringLiteral("booklist-grid-edit"), width, 900);
            model.logic().changeView();
            shootSettled(view, QStringLiteral("booklist-list-edit"), width, 900);
        }
    });
}

TEST_F(BookListGallery, DeleteDialogInBothLanguages)
{
    Gallery::inEachLanguage([&] {
        for (int width : {600, 601}) {
            auto navigator = std::make_unique<Navigator>();
            Navigator *nav = navigator.get();
            nav->resize(width, 720);
            const std::unique_ptr<BookModel> owned = makeBookModel();
            BookModel &model = *owned;
            fillModel(model);
            auto *page = new BookListView(model);
            nav->push(page, Navigator::homeRoute());
            nav->show();
            // The dialog gets its own list of the first three entries, apart from any selection in
            // the model.
            std::vector<BookWrapperPtr> chosen(model.books.begin(), model.books.begin() + 3);
            // The task ends only with an answer, so it is not waited for; the events processed
            // next let the dialog appear before it is looked up.
            fireAndForget(BookDeleteDialog::ask(chosen, nav));
            QApplication::processEvents();
            if (auto *dialog = nav->findChild<BookDeleteDialog *>())
                dialog->field()->setText(BookDeleteDialog::confirmationWord());
            QApplication::processEvents();
            Gallery::shoot(*nav, QStringLiteral("book-delete-dialog"), width, 720);
            // Needed here: the model was declared after the navigator and would be destroyed first
            // at the end of the pass, while the view inside the navigator still refers to it.
            navigator.reset();
        }
    });
}

namespace {

class BookPageGallery : public ::testing::Test {
protected:
    TempHome home;
    // The program's core (its book store opens in the home above), answered
    // from the global configuration as the program's is.
    CoreServices core{CoreWiring::session()};
    LoadingManager loading;

    std::unique_ptr<GlobalConfig> ownedConfig;

    // Drops the configuration while the core and the home still exist.
    void TearDown() override { ownedConfig.reset(); }

    // A new configuration, as a new start of the program makes it.
    GlobalConfig &startConfig()
    {
        // Ends the old configuration before the new one is built; assigning alone would construct
        // the second while the first was still alive.
        ownedConfig.reset();
        ownedConfig = std::make_unique<GlobalConfig>();
        ownedConfig->start();
        GlobalConfig &config = *ownedConfig;
        config.clearAllQueues = [] {};
        // The settings arrive some time after start. The values below are set only once they are
        // in, so that loading cannot overwrite them.
        waitUntil([&] { return config.settingsApplied(); });
        UserBean user;
        user.userId = QStringLiteral("0a1b2c3d-0000-4000-8000-00000000000a");
        user.userName = QStringLiteral("ann@example.com");
        config.assignUser(user);
        // Goes with the manualOrder numbers that the page test gives its books.
        config.sort = QStringLiteral("Manually");
        config.bookSize = 1;
        // The same id is used as tabName later, when the page test switches to the workgroup's
        // tab.
        ManagedUserGroup group(QStringLiteral("bob@example.com"), QStringLiteral("W-BOB"));
        config.workgroupTabs = {group};
        return config;
    }

    // The host at this width with the page in it; covers decoded before
    // the shot.
    static void shootPage(Navigator &nav, BookPage &page, const QString &name, int width)
    {
        // The same settling as in shootSettled, but on the list inside the page, since the picture
        // is of the whole navigator.
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents();
            page.listView()->viewport()->repaint();
            page.listView()->covers().waitForDone();
            QApplication::processEvents();
            if (page.listView()->covers().pending() == 0)
                break;
        }
        Gallery::shoot(nav, name, width, 900);
    }
};

} // namespace

TEST_F(BookPageGallery, ModesAndEmptyStatesInBothLanguages)
{
    Gallery::inEachLanguage([&] {
        for (int width : {600, 601}) {
            GlobalConfig &config = startConfig();
            auto navigator = std::make_unique<Navigator>();
            Navigator *nav = navigator.get();
            nav->resize(width, 900);
            // The unique pointer gives up the model here; the page becomes its owner once it has
            // been made.
            auto *model = makeBookModel().release();
            fillModel(*model);
            // Numbers the entries by position, so the manual sort set in startConfig keeps the
            // order of fillModel: the first gets 0, "Monthly exam" gets 8.
            for (size_t i = 0; i < model->allBooks.size(); ++i) {
                const BookWrapperPtr &entry = model->allBooks[i];
                if (entry->isQuestionBook())
                    std::static_pointer_cast<QuestionBookWrapper>(entry)->book->manualOrder = int(i);
                else
                    std::static_pointer_cast<NormalBookWrapper>(entry)->book->manualOrder = int(i);
            }
            auto *page = new BookPage(model);
            // Ties the model to the page, so that resetting the navigator destroys both.
            model->setParent(page);
            nav->push(page, Navigator::homeRoute());
            nav->show();
            shootPage(*nav, *page, QStringLiteral("bookpage-grid"), width);

            model->logic().changeView();
            shootPage(*nav, *page, QStringLiteral("bookpage-list"), width);
            model->logic().changeView();

            model->logic().edit();
            // Assigned directly and not by clicks, so setSelect and refresh follow to let the page
            // take up the new selection.
            model->selectedBooks = {model->books[0], model->books[2]};
            model->logic().setSelect();
            model->refresh();
            shootPage(*nav, *page, QStringLiteral("bookpage-edit"), width);
            // Ends edit mode before reordering starts, so the next shot shows one mode only.
            model->logic().save();

            model->logic().reorder();
            shootPage(*nav, *page, QStringLiteral("bookpage-reorder"), width);
            model->logic().save();

            model->allBooks.clear();
            // Builds the shown list again from allBooks, which is now empty; clearing allBooks
            // alone would leave the old tiles in place.
            model->logic().showBooks();
            shootPage(*nav, *page, QStringLiteral("bookpage-empty-all"), width);

            // Done last, because the tab stays switched for the rest of the pass; the next pass
            // starts with a new configuration.
            config.tabName = QStringLiteral("W-BOB");
            model->logic().showBooks();
            shootPage(*nav, *page, QStringLiteral("bookpage-empty-workgroup"), width);
            // Closes the page while its configuration still exists, since the next pass begins by
            // replacing that.
            navigator.reset();
        }
    });
}

TEST_F(BookPageGallery, BookDialogPanesInBothLanguages)
{
    Gallery::inEachLanguage([&] {
        for (int width : {600, 1000}) {
            startConfig();
            auto navigator = std::make_unique<Navigator>();
            Navigator *nav = navigator.get();
            nav->resize(width, 760);
            // Puts an ordinary page underneath, so the dialog is photographed over content.
            nav->push(galleryPage(), Navigator::homeRoute());
            nav->show();
            BookPtr edited = book(L10n::isJapanese() ? QStringLiteral("安全マニュアル 2026") : QStringLiteral("Safety manual 2026"),
                                  L10n::isJapanese() ? QStringLiteral("全従業員向けの手順と連絡先")
                                                     : QStringLiteral("Procedures and contacts for every member of staff"));
            // Drawn before the dialog opens, so the cover file exists when the main pane first
            // needs it.
            drawCover(edited, QColor(0x2E, 0x5B, 0x7D));
            fireAndForget(BookDialog::open(edited, nav));
            QApplication::processEvents();
            auto *dialog = nav->findChild<BookDialog *>();
            // A failed assertion leaves only this lambda, but it keeps the lines below from using
            // a null dialog.
            ASSERT_TRUE(dialog);
            // Waits until the dialog has stopped moving, for at most two seconds, so the shot does
            // not show it halfway.
            waitUntil([&] { return !dialog->isAnimating(); }, 2000);
            Gallery::shoot(*nav, QStringLiteral("book-dialog-main"), width, 760);
            dialog->showCoverGrid();
            // The tick follows the opening of the grid, so the second shot shows a chosen cover
            // among the others.
            dialog->tickCover(QStringLiteral("DefaultCover5"));
            // Opening the grid can animate again, so the earlier wait does not cover this shot.
            waitUntil([&] { return !dialog->isAnimating(); }, 2000);
            QApplication::processEvents();
            Gallery::shoot(*nav, QStringLiteral("book-dialog-covers"), width, 760);
            navigator.reset();
        }
    });
}
