// The screen gallery of search and autoplay: the search page with results
// of every group, the autoplay dialog of a book, and a slide show running
// in full screen.

#include "gallery/gallery_fixture.h"
#include "viewer/viewer_fixtures.h"

#include "support/local_books.h"
#include "support/run_task.h"

#include "app/kit/debounce_clock.h"
#include "app/search/search_page.h"
#include "app/shell/wiring/autoplay_wiring.h"
#include "app/viewer/autoplay/autoplay_dialog.h"
#include "app/viewer/autoplay/autoplay_dialog_state.h"
#include "app/viewer/autoplay/autoplay_util.h"
#include "app/viewer/file_viewer.h"
#include "app/viewer/picture/image_viewer_page.h"
#include "account/current_user.h"
#include "books/store/sqlite_service.h"
#include "account/record_context.h"
#include "search/pdf_util.h"
#include "search/search_util.h"
#include "support/test_core.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QFile>
#include <QTest>

using namespace viewer_test;

namespace {
// A book of the signed-in user with sections and files written to disk.
BookPtr searchBook(const QString &title, const QString &description)
{
    Book::Args args;
    args.id = FormatUtil::getUUID();
    // The owner is the same "user-1" that SetUp puts into core.userId. Change one without the
    // other and these books no longer belong to the signed-in user.
    args.userId = QStringLiteral("user-1");
    args.title = title;
    args.subtitle = description;
    args.defaultCover = QStringLiteral("DefaultCover3");
    BookPtr book = Book::create(args);
    // Starts the book with a list that is present but empty, so sections can be added to it
    // afterwards.
    book->sections = std::vector<SectionsPtr>{};
    return book;
}

// Copies the book and section ids from the file record up to its attachment, then writes the bytes
// to the path that BookFolderTree gives for the folder and original name. The item must have a
// file, with both its attachmentPath and originalFileName set, as both are dereferenced unchecked.
void writeFileOf(const AttachmentsPtr &item, const QByteArray &bytes)
{
    item->bookId = item->file->bookId;
    item->sectionId = item->file->sectionId;
    const QString path = *BookFolderTree::filePath(*item->file->attachmentPath, *item->file->originalFileName);
    // Opening a file for writing creates the file but not its parent folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
}

class GallerySearchTest : public GalleryTest {
protected:
    void SetUp() override
    {
        core.userId = QStringLiteral("user-1");
    }
    void TearDown() override
    {
        // PdfUtil is reached through instance(), so its state is not a member of this fixture and
        // has to be disposed of by hand, here after the base class has torn down.
        GalleryTest::TearDown();
        PdfUtil::instance().dispose();
    }
    // Members are destroyed in reverse order, so core goes before home.
    TempHome home;
    TestCore core;
};
} // namespace

TEST_F(GallerySearchTest, SearchPageWithResults)
{
    // The same library in both languages, so each language's search finds
    // its own.
    struct Texts {
        // These are UTF-8 bytes, so each text passes through QString::fromUtf8, except timetable,
        // which is written to disk as it is. The %1 in the book title takes the copy's number.
        const char *book, *description, *section, *where, *notes, *notesFile, *timetable;
    };
    const Texts languages[] = {
        {"Harbour safety %1", "Rules for the harbour<br>and its ferries", "Harbour map", "Where the ferries berth", "Notes",
         "harbour notes.txt", "harbour ferry"},
        {"港の安全 %1", "港と<br>フェリーの規則", "港の地図", "フェリーの発着所", "メモ", "港のメモ.txt", "港のフェリー"},
    };
    // Stores six books, three for each language, titled for example "Harbour safety 1" to "Harbour
    // safety 3". Each has one picture and two text files.
    for (const Texts &t : languages)
        for (int i = 0; i < 3; ++i) {
            BookPtr book = searchBook(QString::fromUtf8(t.book).arg(i + 1), QString::fromUtf8(t.description));
            SectionsPtr s = gallerySection(book, QString::fromUtf8(t.section), QString::fromUtf8(t.where));
            writeFileOf(galleryFileItem(s, QStringLiteral("map.png"), QStringLiteral("Image")), png(320, 200));
            SectionsPtr n = gallerySection(book, QString::fromUtf8(t.notes));
            // Here the search word stands in the file name alone, since the content is just
            // "6:00". The timetable below is the reverse: its name is the same in both languages
            // and the word is in its content.
            writeFileOf(galleryFileItem(n, QString::fromUtf8(t.notesFile), QStringLiteral("Text")), QByteArray("6:00"));
            writeFileOf(galleryFileItem(n, QStringLiteral("timetable.txt"), QStringLiteral("Text")), QByteArray(t.timetable));
            storeBookLocally(book);
        }
    // Declared outside the two callbacks because the first creates the page and the second waits
    // on it. A QPointer turns null once its page is deleted, so it never dangles from one shot to
    // the next.
    QPointer<SearchPage> page;
    shootNavigator(
        QStringLiteral("search-results"),
        [&](Navigator *nav) {
            page = new SearchPage({QStringLiteral("ferry"), QStringLiteral("timetable")});
            nav->push(page);
            page->field()->setText(sampleText("harbour", "港"));
            page->searchButton()->click();
        },
        [&] {
            // The file search goes on after the click returns, so the shot has to wait for it, up
            // to 30 seconds. The null check makes a deleted page count as not done.
            EXPECT_TRUE(waitUntil([&] { return page && page->model()->fileSearchDone; }, 30000));
            QTest::qWait(300); // the previews decode on a worker
            QApplication::processEvents();
        });
    shootNavigator(QStringLiteral("search-recent"), [&](Navigator *nav) {
        // No query is typed and nothing is clicked, so this shot keeps the page as it opens with
        // the words given to its constructor.
        nav->push(new SearchPage({QStringLiteral("ferry"), QStringLiteral("timetable"), sampleText("site map", "現場地図")}));
    });
}

TEST_F(GallerySearchTest, AutoplayDialogAndRunningSlideShow)
{
    // The book is handed straight to the dialog, so it is not stored locally as the search books
    // are. Both pictures of the first day need real bytes on disk, as the running show has to load
    // one.
    BookPtr book = searchBook(sampleText("Travel Journal", "旅行記"), QString());
    SectionsPtr day1 = gallerySection(book, sampleText("Day 1: the harbour", "1日目：港"));
    writeFileOf(galleryFileItem(day1, QStringLiteral("Harbour.png"), QStringLiteral("Image"), true, sampleText("Harbour", "港")), png(640, 420));
    writeFileOf(galleryFileItem(day1, QStringLiteral("Sunset.png"), QStringLiteral("Image"), true, sampleText("Sunset", "夕日")), png(640, 420));
    SectionsPtr day2 = gallerySection(book, sampleText("Day 2: the old town", "2日目：旧市街"));
    galleryFileItem(day2, QStringLiteral("Walk.avi"), QStringLiteral("Video"), true, sampleText("Walk", "散歩"));
    SectionsPtr talk = gallerySection(book, sampleText("Guide's talk", "ガイドの話"));
    talk->webUrl = QStringLiteral("https://youtu.be/abcdefghijk");

    QPointer<AutoplayDialog> dialog;
    shootNavigator(QStringLiteral("autoplay-dialog"), [&](Navigator *nav) {
        dialog = new AutoplayDialog(book, AutoPlayWiring::navigatorHost());
        nav->openDialog(dialog, dialog->routeOptions());
    });
    shootNavigator(QStringLiteral("autoplay-dialog-durations"), [&](Navigator *nav) {
        dialog = new AutoplayDialog(book, AutoPlayWiring::navigatorHost());
        nav->openDialog(dialog, dialog->routeOptions());
        dialog->sameDurationSwitch()->click();
    });

    // The first picture of a run, full screen with its exit hint.
    QPointer<FileViewer> viewer;
    shootNavigator(
        QStringLiteral("autoplay-running"),
        [&](Navigator *nav) {
            AutoPlayPorts host = AutoPlayWiring::navigatorHost();
            // Only the starter below uses this changed host. Nothing here advances its clock, and
            // its setFullScreen returns at once, so the run leaves the real window state alone.
            host.clock = std::make_shared<ManualDebounceClock>();
            host.setFullScreen = [](bool) -> QCoro::Task<> { co_return; };
            dialog = new AutoplayDialog(book, AutoPlayWiring::navigatorHost());
            // Captures host by value because the starter is kept in the dialog's state and may run
            // after this callback's locals are gone.
            dialog->state()->starter = [host](AutoPlayListPtr list, QWidget *context) {
                fireAndForget(AutoPlayUtil::queuePlaylistForVideo(std::move(list), context, true, host));
            };
            nav->openDialog(dialog, dialog->routeOptions());
            dialog->state()->startAutoPlay(dialog);
        },
        [&] {
            // The viewer appears some time after startAutoPlay, so each poll looks at the top
            // route again. Both casts give null while another widget or page is there, and the
            // wait ends only once an image page reports its picture loaded.
            EXPECT_TRUE(QTest::qWaitFor([&] {
                viewer = qobject_cast<FileViewer *>(Navigator::instance()->topRoute().widget);
                auto *image = viewer ? qobject_cast<ImageViewerPage *>(viewer->currentPage()) : nullptr;
                return image && image->isLoaded();
            }));
            QApplication::processEvents();
        });
}
