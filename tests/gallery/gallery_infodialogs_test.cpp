// The screen gallery of the information dialog (a book, a section, a file
// item, a question book, the consistency check) and of the bookmark dialog
// and the bookmark list.

#include "gallery/gallery_fixture.h"

#include "app/sections/bookmark_dialog.h"
#include "app/booklist/bookmark_list_dialog.h"
#include "app/booklist/info_dialog.h"
#include "app/kit/dialogs/qr_dialog.h"
#include "app/booklist/bookmark_list_state.h"
#include "app/booklist/info_dialog_state.h"
#include "books/book_folder_tree.h"
#include "account/current_user.h"
#include "sqlite/sqlite_database.h"
#include "books/store/sqlite_service.h"
#include "net/api_service.h"
#include "net/records/server_model.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/file.h"
#include "account/record_context.h"
#include "books/sections.h"
#include "support/local_books.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "base/format_util.h"
#include "support/test_core.h"

#include <QDir>
#include <QFile>

namespace {
// Builds sample books and a question book and shoots the dialogs that show them. A test hands
// shootHost a function that makes its data and opens one dialog on the navigator it is given. That
// function runs again for each language and width, so the data is made inside it and sampleText
// can pick the language of the shot. The fixture sets up the user whose id the books carry.
const QString kUser = QStringLiteral("gallery-user");

SectionsPtr addSection(const BookPtr &book, const QString &title, const QString &description)
{
    SectionsPtr s = gallerySection(book, title, description);
    s->creatorFirstName = QStringLiteral("Ann");
    s->creatorLastName = QStringLiteral("Lee");
    return s;
}

AttachmentsPtr addFile(const BookPtr &book, const SectionsPtr &s, const QString &name, const QString &type,
                       const QByteArray &content)
{
    AttachmentsPtr a = galleryFileItem(s, name, type);
    // galleryFileItem puts the book and section ids on the file and hands the attachment just an
    // id and the file, so the attachment gets the two ids here.
    a->bookId = book->id;
    a->sectionId = s->id;
    a->creatorFirstName = QStringLiteral("Ann");
    a->creatorLastName = QStringLiteral("Lee");
    const QString path = *BookFolderTree::filePath(*a->file->attachmentPath, name);
    // Opening a QFile for writing creates the file but not its missing parent folders, so the
    // folder must be made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return a;
}

BookPtr galleryBook(const QString &title, int permission)
{
    Book::Args args;
    args.title = title;
    args.userId = kUser;
    BookPtr book = Book::create(args);
    book->bookDescription = sampleText("Everything a new colleague needs in the first week",
                                "新しい同僚が最初の一週間に必要なすべて");
    book->creatorFirstName = QStringLiteral("Ann");
    book->creatorLastName = QStringLiteral("Lee");
    book->accessCode = QStringLiteral("K7PQ-2XMD-9RTA");
    book->permission = permission;
    // gallerySection takes the size of this list as the next manualOrder and appends to it, so
    // starting from an empty list numbers the three sections 0, 1 and 2.
    book->sections = std::vector<SectionsPtr>{};
    // This section must stay first: the section, file and bookmark dialog tests take
    // sections->front(), and the file test takes its first attachment, induction.pdf.
    SectionsPtr a = addSection(book, sampleText("Site induction", "現場の入場教育"), sampleText("Read before the first day", "初日の前に読む"));
    addFile(book, a, QStringLiteral("induction.pdf"), QStringLiteral("PDF"), QByteArray(24000, 'p'));
    addFile(book, a, QStringLiteral("notes.txt"), QStringLiteral("Text"), QByteArray("Bring your badge.\n"));
    a->bookMarkColor = QStringLiteral("orange");
    a->bookMarkText = sampleText("Start here", "ここから");
    SectionsPtr b = addSection(book, sampleText("Emergency contacts", "緊急連絡先"), QString());
    addFile(book, b, QStringLiteral("contacts.txt"), QStringLiteral("Text"), QByteArray("Fire: 119\n"));
    b->bookMarkColor = QStringLiteral("red");
    SectionsPtr c = addSection(book, sampleText("Checklists", "チェックリスト"), sampleText("Daily and weekly", "毎日と毎週"));
    c->bookMarkColor = QStringLiteral("purple");
    c->bookMarkText = sampleText("Audit", "監査");
    return book;
}

PublishedQuestionBookPtr galleryQuestionBook()
{
    auto q = std::make_shared<PublishedQuestionBook>();
    q->id = FormatUtil::getUUID();
    q->setTitle(sampleText("Safety quiz", "安全クイズ"));
    q->createTime = FormatUtil::getTimeFormat(QDateTime(QDate(2026, 4, 1), QTime(9, 0), Qt::UTC));
    q->updateTime = FormatUtil::getTimeFormat(QDateTime(QDate(2026, 4, 2), QTime(9, 0), Qt::UTC));
    q->isCanSync = true;
    q->additionalValues["creator_firstName"] = "Ann";
    q->additionalValues["creator_lastName"] = "Lee";
    q->questions = std::vector<Json>{Json{{"id", "a"}, {"score", 1}}, Json{{"id", "b"}, {"score", 1}}};
    return q;
}

class GalleryInfoDialogs : public GalleryTest {
protected:
    // The home is declared before the core, so it is made first and destroyed last, and the core
    // lives wholly inside it.
    TempHome home;
    TestCore core;
    void SetUp() override
    {
        UserBean user;
        user.userId = kUser;
        user.firstName = QStringLiteral("Ann");
        user.lastName = QStringLiteral("Lee");
        // The same user goes into the core and into the database, under the id that galleryBook
        // gives to its books, so both agree on the owner.
        core.user = user;
        core.userId = kUser;
        runTask(SQLIteService::getInstance().insertUser(user));
        ApiService::serverModel()->setUrl(QStringLiteral("https://folvane.example"));
    }
};
} // namespace

TEST_F(GalleryInfoDialogs, InfoBook)
{
    shootHost(QStringLiteral("info-dialog-book"), [](Navigator *nav) {
        // fireAndForget starts the task without waiting for its end: this function has to return
        // with the dialog still open, as the shot is taken afterwards.
        fireAndForget(InfoDialog::openBook(galleryBook(sampleText("Safety manual 2026", "安全マニュアル 2026"), 15), nav));
    });
}

TEST_F(GalleryInfoDialogs, InfoSection)
{
    shootHost(QStringLiteral("info-dialog-section"), [](Navigator *nav) {
        BookPtr book = galleryBook(sampleText("Safety manual 2026", "安全マニュアル 2026"), 15);
        fireAndForget(InfoDialog::openSection(book->sections->front(), nav));
    });
}

TEST_F(GalleryInfoDialogs, InfoFile)
{
    shootHost(QStringLiteral("info-dialog-file"), [](Navigator *nav) {
        BookPtr book = galleryBook(sampleText("Safety manual 2026", "安全マニュアル 2026"), 15);
        fireAndForget(InfoDialog::openItem(book->sections->front()->attachments.front(), nav));
    });
}

TEST_F(GalleryInfoDialogs, InfoQuestionBook)
{
    shootHost(QStringLiteral("info-dialog-question-book"), [](Navigator *nav) {
        fireAndForget(InfoDialog::openQuestionBook(galleryQuestionBook(), nav));
    });
}

TEST_F(GalleryInfoDialogs, InfoConsistencyCheck)
{
    shootHost(QStringLiteral("info-dialog-consistency-check"), [](Navigator *nav) {
        // The dialog is built by hand so that its state can be set before it is shown. Both fields
        // are set before initList, and the result is put in directly: the test starts no check of
        // its own.
        auto *dialog = new InfoDialog(galleryBook(sampleText("Safety manual 2026", "安全マニュアル 2026"), 15));
        dialog->state().showConsistencyCheck = true;
        dialog->state().checkState = InfoDialogState::differences;
        dialog->initList();
        fireAndForget(nav->showDialog(dialog, dialog->routeOptions()));
    });
}

TEST_F(GalleryInfoDialogs, BookmarkDialog)
{
    shootHost(QStringLiteral("bookmark-dialog"), [](Navigator *nav) {
        BookPtr book = galleryBook(sampleText("Safety manual 2026", "安全マニュアル 2026"), 15);
        fireAndForget(BookmarkDialog::open(book->sections->front(), nav));
    });
}

TEST_F(GalleryInfoDialogs, BookmarkList)
{
    shootHost(QStringLiteral("bookmark-list"), [](Navigator *nav) {
        // The books of this shot, in its language.
        SqliteDatabase *db = runTask(SQLIteService::getInstance().database());
        // SetUp runs once for the test but this function runs for each shot, so the rows of the
        // shot before are still there. Left in place, they would bring the second shot to 12
        // bookmarked sections, and the wait for exactly 6 below would fail.
        db->execute(QStringLiteral("DELETE FROM Section"));
        db->execute(QStringLiteral("DELETE FROM Book"));
        storeBookLocally(galleryBook(sampleText("Safety manual 2026", "安全マニュアル 2026"), 15));
        storeBookLocally(galleryBook(sampleText("Shared catalogue", "共有カタログ"), 1));
        fireAndForget(BookmarkListDialog::open({}, nav));
        // The dialog is looked up at once, so it must be on the navigator when fireAndForget
        // returns. A failed ASSERT leaves just this function; shootNavigator still goes on to
        // shoot.
        auto *dialog = qobject_cast<BookmarkListDialog *>(nav->topDialog());
        ASSERT_NE(dialog, nullptr);
        // The lists may fill after the dialog is up. Two books with three bookmarked sections each
        // make 2 x 3 = 6, so a change to the bookmarks in galleryBook changes this number.
        ASSERT_TRUE(waitUntil([&] {
            return dialog->state().bookPermissions && dialog->state().bookmarkSections.size() == 6;
        }));
    });
}

TEST_F(GalleryInfoDialogs, InfoQrCode)
{
    shootHost(QStringLiteral("info-qr-dialog"), [](Navigator *nav) {
        QrContent content;
        // A fixed address keeps the code's content the same in every shot.
        content.text = QStringLiteral("https://folvane.example/app-book?id=C8A2D51F-1B7E-4C34-9D0B-5E2A7F10B3C6");
        content.title = sampleText("Book's URL QR Code", "ブックのURL QRコード");
        content.icon = QStringLiteral(":/icons/qr_code.svg");
        content.fileName = QStringLiteral("QRCode");
        content.front = qrTitlePart(sampleText("Safety manual 2026", "安全マニュアル 2026"));
        fireAndForget(QRDialog::open(std::move(content), {}, nav));
    });
}
