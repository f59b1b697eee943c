// The screen gallery of the section page: a book with file, headline, web
// and bookmarked sections, in grid and list form, normal and edit mode.

#include "gallery/gallery_fixture.h"

#include "app/kit/controls/fab_with_bubble_menu.h"
#include "app/kit/thumbnails/web_page_pictures.h"
#include "app/sections/section_model.h"
#include "app/sections/section_logic.h"
#include "app/sections/section_page.h"
#include "app/sections/section_list_model.h"
#include "app/sections/headline_dialog.h"
#include "app/sections/section_copy_dialog.h"
#include "app/sections/section_dialog.h"
#include "app/sections/section_dialog_state.h"
#include "app/sections/items/item_page.h"
#include "app/sections/items/item_model.h"
#include "app/sections/items/item_logic.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>
#include <QLineEdit>
#include <QTest>
#include <memory>

namespace {
// Builds a new book on each call, with four sections in a fixed order: files at 0, headlines at 1,
// the web link at 2 and the checklists at 3. Tests below pick sections by these indexes, so a new
// section belongs at the end.
BookPtr galleryBook()
{
    Book::Args args;
    args.title = sampleText("Safety manual 2026", "安全マニュアル 2026");
    BookPtr book = Book::create(args);
    // The list must be present, even if empty, because the tests dereference book->sections
    // without a check.
    book->sections = std::vector<SectionsPtr>{};
    SectionsPtr a = gallerySection(book, sampleText("Site induction", "現場の入場教育"), sampleText("Read before the first day", "初日の前に読む"));
    galleryFileItem(a, "induction.pdf", "PDF", true);
    galleryFileItem(a, "map.png", "Image", true);
    galleryFileItem(a, "walkthrough.mp4", "Video", false);
    a->bookMarkText = sampleText("Start here", "ここから");
    a->bookMarkColor = QStringLiteral("orange");
    SectionsPtr b = gallerySection(book, sampleText("Emergency contacts", "緊急連絡先"));
    galleryHeadlineItem(b, sampleText("Fire", "火災"), sampleText("Call 119 and leave by the nearest exit.", "119に通報し、最寄りの出口から避難する。"),
             QStringLiteral("red"));
    galleryHeadlineItem(b, sampleText("First aid", "応急手当"), sampleText("Kits are in every corridor.", "救急箱は各廊下にあります。"),
             QStringLiteral("green"));
    SectionsPtr c = gallerySection(book, sampleText("Supplier portal", "サプライヤーポータル"));
    c->webUrl = QStringLiteral("https://example.org/suppliers");
    SectionsPtr d = gallerySection(book, sampleText("Checklists", "チェックリスト"));
    // The type is chosen by the first letter of the name: "daily.xlsx" gives Excel, "weekly.docx"
    // Word, "audit.pptx" PPT, "notes.txt" Text, and anything else, such as "plan.pdf", PDF. A new
    // name needs a letter that leads to its own type.
    for (const char *name : {"daily.xlsx", "weekly.docx", "audit.pptx", "notes.txt", "plan.pdf"})
        galleryFileItem(d, QString::fromLatin1(name), name[0] == 'd' ? "Excel" : name[0] == 'w' ? "Word" : name[0] == 'a' ? "PPT" : name[0] == 'n' ? "Text" : "PDF", true);
    return book;
}

class GallerySections : public GallerySectionHostTest {
protected:
    // Builds a fresh book, host, model and page inside the shot callback, so changes made by setUp
    // to one shot's book do not reach the next. setUp gets the model after the page has been
    // pushed.
    void shootPage(const QString &name, const std::function<void(SectionModel &)> &setUp)
    {
        shootHost(name, [&](Navigator *nav) {
            const auto host = std::make_shared<SectionHost>();
            BookPtr book = galleryBook();
            book->download = false; // files shown as fetched on demand
            host->ownBooks = {book};
            host->ownBookId = book->id;
            auto *model = new SectionModel(host);
            auto *page = new SectionPage(model);
            // The page takes the model in its constructor, so the model is made first and then
            // becomes the page's child. Deleting the page deletes the model with it.
            model->setParent(page);
            nav->push(page, QStringLiteral("/section"));
            // Lets the page settle in its normal state before setUp changes it. The second call
            // below then handles the events those changes cause, before the shot.
            QApplication::processEvents();
            setUp(*model);
            QApplication::processEvents();
        });
    }
};
} // namespace

TEST_F(GallerySections, SectionPageGrid)
{
    // Changes nothing and so relies on the starting settings. SectionPageList gets the other form
    // by turning sectionGridView off.
    shootPage(QStringLiteral("section-page-grid"), [](SectionModel &) {});
}

TEST_F(GallerySections, SectionPageEdit)
{
    shootPage(QStringLiteral("section-page-edit"), [](SectionModel &model) {
        // Edit mode comes first, then the selection. The section is pushed straight into the list,
        // so setSelect() and refresh() must follow for the page to take it up. One section of four
        // is selected, which puts both looks in one shot.
        model.logic().edit();
        model.selection.push_back(model.sections()[0]);
        model.logic().setSelect();
        model.refresh();
    });
}

// The add menu opened on the page: its long Japanese entries make the bubble
// wider than the square the page gives the button.
TEST_F(GallerySections, SectionPageAddMenu)
{
    shootPage(QStringLiteral("section-page-add-menu"), [](SectionModel &model) {
        model.unsafeBook()->download = true; // a downloaded book takes new sections
        model.refresh();
        QApplication::processEvents();
        // setUp receives only the model, so the button is looked up on the navigator's current
        // page. A failed ASSERT leaves this lambda, not the test body.
        auto *fab = Navigator::instance()->currentPage()->findChild<FabWithBubbleMenu *>();
        ASSERT_TRUE(fab && fab->isVisible());
        fab->toggleMenu();
        // The menu need not be open when toggleMenu() returns, so the shot waits up to three
        // seconds for it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fab->isOpen(); }, 3000));
    });
}

// A book without sections: the picture above the text.
TEST_F(GallerySections, SectionPageEmpty)
{
    shootPage(QStringLiteral("section-page-empty"), [](SectionModel &model) {
        model.unsafeBook()->download = true;
        // Empties the list but keeps it present, so code that dereferences it still works.
        model.unsafeBook()->sections->clear();
        model.refresh();
    });
}

TEST_F(GallerySections, SectionPageList)
{
    shootPage(QStringLiteral("section-page-list"), [](SectionModel &model) {
        model.host().settings().sectionGridView = false;
        model.refresh();
    });
}

namespace {
// The supplier portal's page, served on this machine.
class PortalServer : public QTcpServer {
public:
    // With no port given, the system picks a free one, which avoids clashes with other programs.
    // link() reads that port, so it is of use only once listening has succeeded; the test asserts
    // this first.
    PortalServer() { listen(QHostAddress::LocalHost); }
    QString link() const { return QStringLiteral("http://127.0.0.1:%1/suppliers").arg(serverPort()); }

protected:
    // Replaces the base class's handling, which would queue the connection for
    // nextPendingConnection(). Each socket answers one request by itself, closes, and is then
    // deleted. As a child of the server, it also goes if the server is destroyed first.
    void incomingConnection(qintptr handle) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            // The space after the path makes the match exact: "GET /suppliers HTTP/1.1" gets the
            // page, while a request for "/favicon.ico" or "/suppliers/x" gets a 404 with an empty
            // body.
            const bool page = socket->readAll().startsWith("GET /suppliers ");
            const QByteArray body = page ? QByteArrayLiteral(
                                               "<html><body style='margin:0;font-family:sans-serif;background:#eef3f8'>"
                                               "<div style='background:#1f4e8c;color:white;padding:40px 48px;"
                                               "font-size:56px'>Supplier portal</div>"
                                               "<div style='padding:32px 48px;font-size:36px;color:#333'>"
                                               "<p>Orders</p><p>Deliveries</p><p>Invoices</p></div></body></html>")
                                         : QByteArray();
            // Content-Length counts the bytes of the body, so it is 0 for the 404, and the blank
            // line ends the headers.
            socket->write((page ? QByteArrayLiteral("HTTP/1.1 200 OK") : QByteArrayLiteral("HTTP/1.1 404 Not Found"))
                          + "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size())
                          + "\r\nConnection: close\r\n\r\n" + body);
            // Closes only after the bytes still waiting have been written, so the reply is not cut
            // short.
            socket->disconnectFromHost();
        });
        // The signal comes from the socket itself, so it is deleted later from the event loop and
        // not inside its own signal.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};
} // namespace

// The web section's tile shows the picture of its page (made once: every
// shot's book has the same ids).
TEST_F(GallerySections, SectionPageWebPicture)
{
    PortalServer server;
    ASSERT_TRUE(server.isListening());
    // Both ids are made outside the callback, which runs once per shot and gets a new book from
    // galleryBook() each time.
    const QString bookId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString sectionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    shootHost(QStringLiteral("section-page-web-picture"), [&](Navigator *nav) {
        const auto host = std::make_shared<SectionHost>();
        BookPtr book = galleryBook();
        book->download = false;
        book->id = bookId;
        SectionsPtr web;
        for (const SectionsPtr &section : *book->sections) {
            // Every section has to follow the book to its new id. The web section also gets the
            // fixed section id and the local link in place of the example.org one, so its picture
            // can be made without the internet.
            section->bookId = bookId;
            if (section->webUrl) {
                section->id = sectionId;
                section->webUrl = server.link();
                web = section;
            }
        }
        ASSERT_TRUE(web);
        host->ownBooks = {book};
        host->ownBookId = book->id;
        auto *model = new SectionModel(host);
        auto *page = new SectionPage(model);
        model->setParent(page);
        nav->push(page, QStringLiteral("/section"));
        QApplication::processEvents();
        // Looks the row up by section and does not assume that rows and section indexes agree. If
        // the section is not listed, row stays -1 and the assertion stops before an index is made
        // from it.
        int row = -1;
        for (int r = 0; r < page->listModel()->rowCount(); ++r)
            if (page->listModel()->sectionAt(r) == web)
                row = r;
        ASSERT_GE(row, 0);
        // Only a tile in view asks for its picture.
        page->listView()->scrollTo(page->listModel()->index(row));
        QApplication::processEvents();
        const std::optional<QString> picture = WebPagePictures::picturePath(*web);
        ASSERT_TRUE(picture);
        // The page has to be fetched, drawn and saved first, hence the long limit of 90 seconds.
        // The server lives in this same thread, so it can answer only while the wait lets events
        // run.
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(*picture).isFile(); }, 90000));
        // Decoded at the tile's size, then painted: the portal's blue band.
        ASSERT_TRUE(waitUntil([&] {
            // The tile's place is asked for again on each try, as the layout may still move.
            // visualRect() is in viewport coordinates, so the viewport is what gets grabbed.
            const QRect tile = page->listView()->visualRect(page->listModel()->index(row));
            const QImage shot = page->listView()->viewport()->grab().toImage();
            const QColor colour = shot.pixelColor(tile.left() + tile.width() / 2, tile.top() + 65 + 4);
            // The band is #1f4e8c, with red 31 and blue 140, a difference of 109, which passes.
            // The page's background #eef3f8 gives only 10 and plain white 0, so neither an empty
            // tile nor the wrong part of the page is taken for the band.
            return colour.blue() > colour.red() + 60;
        }, 30000));
    });
}

namespace {
// Goes through languages and widths itself, with a new book, model and navigator for each shot, so
// edit mode and selection never carry over. With edit set, one attachment is selected after the
// page is shown.
void shootItems(GalleryTest &test, const QString &name, bool edit)
{
    (void)test;
    TempHome home;
    Gallery::inEachLanguage([&] {
        for (int width : galleryWidths) {
            const LoadingManager loading;
            const auto host = std::make_shared<SectionHost>();
            BookPtr book = galleryBook();
            SectionsPtr s = (*book->sections)[0];
            // Added to the first section so that the page mixes headlines with files. The \r\n
            // gives the description two lines.
            galleryHeadlineItem(s, sampleText("Before you start", "始める前に"), sampleText("Wear the badge at all times.\r\nSign in at the gate.", "常に入館証を着用してください。\r\nゲートで受付をしてください。"),
                     QStringLiteral("blue"));
            galleryFileItem(s, "first-day.pdf", "PDF", true);
            host->ownBooks = {book};
            host->ownBookId = book->id;
            host->ownSectionId = s->id;
            // Declared after loading and host, so it is destroyed before them at the end of each
            // round, and the page with its model goes while both still exist.
            const auto navigator = std::make_unique<Navigator>();
            Navigator *nav = navigator.get();
            nav->resize(width, galleryHeight);
            // The item page is pushed on top of a home page, so it is not the first route.
            nav->push(galleryPage(), Navigator::homeRoute());
            auto *model = new ItemModel(host);
            auto *page = new ItemPage(model);
            model->setParent(page);
            nav->push(page, QStringLiteral("/item"));
            nav->show();
            QApplication::processEvents();
            if (edit) {
                model->logic().edit();
                model->selection.push_back(s->attachments[1]);
                model->refresh();
            }
            QApplication::processEvents();
            Gallery::shoot(*nav, name, width, galleryHeight);
        }
    });
}
} // namespace

TEST_F(GallerySections, ItemPageNormal)
{
    shootItems(*this, QStringLiteral("item-page"), false);
}

TEST_F(GallerySections, ItemPageEdit)
{
    shootItems(*this, QStringLiteral("item-page-edit"), true);
}

TEST_F(GallerySections, HeadlineDialog)
{
    shootHost(QStringLiteral("headline-dialog"), [](Navigator *) {
        Headline::Args args;
        args.headlineTitle = sampleText("Before you start", "始める前に");
        args.headlineDescription = sampleText("Wear the badge at all times.", "常に入館証を着用してください。");
        HeadlinePtr headline = Headline::create(args);
        headline->headlineColor = QStringLiteral("blue");
        // Started and not awaited, because the shot needs the dialog still open.
        fireAndForget(HeadlineDialog::open(headline));
    });
}

TEST_F(GallerySections, SectionCopyDialog)
{
    shootHost(QStringLiteral("section-copy-dialog"), [](Navigator *) {
        std::vector<BookPtr> books;
        int n = 0;
        for (const auto &[en, ja] : {std::pair{"Safety manual 2026", "安全マニュアル 2026"},
                                     std::pair{"Product catalogue", "製品カタログ"},
                                     std::pair{"Training: first week", "研修：最初の一週間"}}) {
            Book::Args args;
            args.title = sampleText(en, ja);
            args.subtitle = sampleText("Shared with the plant team", "工場チームと共有");
            // Counts up before use, so the three books get DefaultCover1, DefaultCover2 and
            // DefaultCover3.
            args.defaultCover = QStringLiteral("DefaultCover%1").arg(++n);
            books.push_back(Book::create(args));
        }
        // The first book's id is passed apart from the list that also holds it. No id is set in
        // the args, so the dereference relies on Book::create() making one.
        auto *dialog = new SectionCopyDialog(*books[0]->id, books);
        dialog->toggle(1);
        fireAndForget(Navigator::instance()->showDialog(dialog, dialog->routeOptions()));
    });
}

namespace {
// Files as a user would pick them, outside the book.
QStringList pickedFiles(const QString &folder)
{
    // Makes one real picture and two files that hold just the word "content". Their names and
    // endings are all that fits a PDF or a text, so the shot must not depend on reading them as
    // documents.
    QDir().mkpath(folder);
    QStringList paths;
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor(0x3A, 0x7B, 0xD5));
    paths << folder + "/site-map.png";
    picture.save(paths.back());
    for (const char *name : {"induction-checklist.pdf", "visitor-rules.txt"}) {
        paths << folder + "/" + QString::fromLatin1(name);
        QFile f(paths.back());
        if (f.open(QIODevice::WriteOnly))
            f.write("content");
    }
    return paths;
}

// Opens the dialog on the current navigator, so it has to be called from inside a shot. The
// returned pointer lets the caller change the dialog while it is open.
SectionDialog *openSectionDialog(SectionsPtr section)
{
    auto *dialog = new SectionDialog(std::move(section));
    Navigator::instance()->openDialog(dialog, dialog->routeOptions());
    return dialog;
}
} // namespace

TEST_F(GallerySections, SectionDialogNewFiles)
{
    // Written once, before the shots, and shared by all of them.
    const QStringList paths = pickedFiles(home.path() + "/picked");
    shootHost(QStringLiteral("section-dialog-files"), [&](Navigator *) {
        BookPtr book = galleryBook();
        // This section is created apart from the book's list and tied to it only by id and title,
        // so the dialog opens on a new section and not on one of the four.
        Sections::Args args;
        args.bookId = book->id;
        args.bookTitle = book->title();
        args.needId = false;
        SectionDialog *dialog = openSectionDialog(Sections::create(args));
        QList<PickedFile> picked;
        for (const QString &path : paths)
            picked.append({QFileInfo(path).fileName(), path});
        dialog->state().addPicked(picked);
        dialog->state().setAllInOne(true);
        // Typed last, so this title stands whatever the steps above put into the field.
        dialog->titleField()->setText(sampleText("Site induction", "現場の入場教育"));
    });
}

TEST_F(GallerySections, SectionDialogWeb)
{
    shootHost(QStringLiteral("section-dialog-web"), [](Navigator *) {
        BookPtr book = galleryBook();
        SectionsPtr web = (*book->sections)[2];
        // galleryBook() gives the web section no description, so one is added here to fill that
        // field in the shot.
        web->sectionDescription = sampleText("Orders and delivery slots", "注文と納品枠");
        openSectionDialog(web);
    });
}

TEST_F(GallerySections, SectionDialogEdit)
{
    shootHost(QStringLiteral("section-dialog-edit"), [](Navigator *) {
        BookPtr book = galleryBook();
        openSectionDialog((*book->sections)[3]);
    });
}

TEST_F(GallerySections, SectionDialogRename)
{
    shootHost(QStringLiteral("section-dialog-rename"), [](Navigator *) {
        BookPtr book = galleryBook();
        SectionDialog *dialog = openSectionDialog((*book->sections)[0]);
        // Entry 0 is the first file of the first section. Renaming starts only once the dialog is
        // open.
        dialog->state().startRename(0);
        QTest::qWait(400); // past the switch animation
    });
}
