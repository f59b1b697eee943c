// The book list as the shell wires it: the main page over the
// configuration's model, a tile opening its book through the section page,
// and the hooks through which the section pages reach the list.
#include "booklist/booklist_fixture.h"

#include "app/booklist/book_model_keeper.h"
#include "app/booklist/book_page.h"
#include "app/booklist/book_wrapper_item_data_controller.h"
#include "app/kit/navigator.h"
#include "app/sections/section_host.h"
#include "app/sections/section_model.h"
#include "app/sections/section_page.h"
#include "app/shell/main_page.h"
#include "app/shell/wiring/book_list_wiring.h"
#include "app/shell/wiring/section_wiring.h"
#include "books/book_folder_tree.h"
#include "books/store/operation.h"
#include "questions/question_dirs.h"
#include "server/sync_repository.h"
#include "sync/question_book_sync.h"
#include "base/async.h"

#include <QFile>
#include <QPointer>

#include <algorithm>

#include <memory>

namespace {
// The main page as the window shows it, on a fresh navigator.
std::unique_ptr<Navigator> showMainPage(GlobalConfig &config)
{
    auto nav = std::make_unique<Navigator>();
    nav->resize(1000, 800);
    nav->push(new MainPage(&config.getGlobal(), nav.get()), Navigator::homeRoute());
    nav->show();
    return nav;
}
} // namespace

// The main window's page: the book page over the configuration's model,
// loaded when built; an entry opens its section page; leaving the book list
// lets the model go.
TEST_F(BookListTest, MainPageShowsTheBookPageOfTheConfigurationsModel)
{
    BookPtr stored = storedBook(QStringLiteral("Shelf"), 1);
    std::unique_ptr<Navigator> navigator = showMainPage(global());
    Navigator *nav = navigator.get();
    auto *main = qobject_cast<MainPage *>(nav->currentPage());
    ASSERT_TRUE(main);
    auto *page = qobject_cast<BookPage *>(main->currentPageWidget());
    ASSERT_TRUE(page);
    ASSERT_TRUE(global().hasBook());
    EXPECT_EQ(page->model(), &global().getBook());
    BookModel &books = global().getBook();
    ASSERT_TRUE(waitUntil([&] { return books.books.size() == 1 && !books.logic().busy; }));

    // A tap opens through the opener the shell handed the page.
    fireAndForget(books.logic().select(books.books[0], page->dialogs().openEntry));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SectionPage *>(nav->currentPage()) != nullptr; }));
    nav->pop();
    QApplication::processEvents();

    QPointer<BookModel> before(&books);
    global().getGlobal().logic().setSelection(QStringLiteral("Sharing"));
    ASSERT_TRUE(waitUntil([&] { return main->shownPage() == QStringLiteral("Sharing"); }));
    EXPECT_FALSE(global().hasBook());
    EXPECT_TRUE(waitUntil([&] { return before.isNull(); }));
    global().getGlobal().logic().setSelection(QStringLiteral("Folvane"));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<BookPage *>(main->currentPageWidget()) != nullptr; }));
    EXPECT_TRUE(global().hasBook());
    EXPECT_TRUE(waitUntil([&] { return global().getBook().books.size() == 1 && !global().getBook().logic().busy; }));
    navigator.reset();
    env->settle();
}

namespace {
// The operation-log entries of this run, as "OPEN:id" or "CLOSE:id": those
// sent to the server and those still stored.
QStringList loggedOperations(FolvanexServer &server)
{
    QStringList out;
    auto add = [&](const Json &op) {
        out << fromStd(op["operation"].get<std::string>()) + QLatin1Char(':') + fromStd(op["targetId"].get<std::string>());
    };
    for (const auto &request : server.requests(QStringLiteral("/api/logFolvaneOperation")))
        for (const Json &op : request.json()["operations"])
            add(op);
    for (const Operation &op : runTask(SQLIteService::getInstance().listLogOperation()).operations)
        add(op.toJson());
    return out;
}
} // namespace

// A tile opens its book as every navigation does: the NEW mark is cleared
// in the book and its row, the opening and closing are logged, and back on
// the list the tile is redrawn, or the book leaves the list when the
// section page found it gone.
TEST_F(BookListTest, OpeningABookFromItsTileClearsItsMarkLogsItAndFollowsItBack)
{
    BookPtr kept = env->makeBook(QStringLiteral("Kept"), 1);
    kept->newBook = 2;
    env->storeLocal(kept);
    BookPtr gone = storedBook(QStringLiteral("Gone"), 2);
    std::unique_ptr<Navigator> navigator = showMainPage(global());
    Navigator *nav = navigator.get();
    BookModel &books = global().getBook();
    ASSERT_TRUE(waitUntil([&] { return books.books.size() == 2 && !books.logic().busy; }));
    auto *page = qobject_cast<BookPage *>(qobject_cast<MainPage *>(nav->currentPage())->currentPageWidget());
    ASSERT_TRUE(page);
    auto entryOf = [&](const QString &id) -> BookWrapperPtr {
        for (const auto &entry : books.books)
            if (entryIdOf(*entry) == id)
                return entry;
        return nullptr;
    };

    QSignalSpy redrawn(&books, &BookModel::tileChanged);
    BookWrapperItemDataController::controllerFor(books, *kept->id);
    fireAndForget(books.logic().select(entryOf(*kept->id), page->dialogs().openEntry));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SectionPage *>(nav->currentPage()) != nullptr; }));
    EXPECT_EQ(std::static_pointer_cast<NormalBookWrapper>(entryOf(*kept->id))->book->newBook, 0);
    EXPECT_TRUE(waitUntil([&] { return runTask(SQLIteService::getInstance().getBookBean(*kept->id))->newBook == 0; }));
    EXPECT_TRUE(waitUntil([&] {
        const QStringList ops = loggedOperations(env->server);
        return ops.contains(QStringLiteral("OPEN:") + *kept->id) && ops.contains(QStringLiteral("CLOSE:") + *kept->id);
    })) << loggedOperations(env->server).join(QLatin1Char(' ')).toStdString();
    redrawn.clear();
    nav->pop();
    EXPECT_TRUE(waitUntil([&] {
        return std::any_of(redrawn.begin(), redrawn.end(), [&](const QList<QVariant> &args) { return args[0].toString() == *kept->id; });
    }));
    EXPECT_TRUE(entryOf(*kept->id));

    // The second book is deleted while its page is open.
    fireAndForget(books.logic().select(entryOf(*gone->id), page->dialogs().openEntry));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SectionPage *>(nav->currentPage()) != nullptr; }));
    auto &loaded = global().books;
    loaded.erase(std::remove_if(loaded.begin(), loaded.end(), [&](const BookPtr &b) { return b->id == gone->id; }),
                 loaded.end());
    nav->pop();
    EXPECT_TRUE(waitUntil([&] { return !entryOf(*gone->id); }));
    EXPECT_TRUE(entryOf(*kept->id));
    navigator.reset();
    env->settle();
}

// The section pages reach the book list through the hooks the shell
// installs: a rebuild from the database after books changed there, a tile
// redraw, and finished uploads marked in the books the list draws (the
// core's loadedBooks port, as the program hands it), so the upload ring
// fills without waiting for the next edit.
TEST_F(BookListTest, SectionHooksRebuildTheListRedrawATileAndFillTheUploadRing)
{
    const CoreHost screens(env->core.withSignIn({.loadedBooks = [] { return loadedBooksOfScreens(); }}));
    BookPtr book = storedBook(QStringLiteral("Up"), 1, 2);
    QObject owner;
    const std::shared_ptr<SectionHost> host = makeSectionHost(&owner, nullptr);
    global().setBookList(std::make_unique<BookModelKeeper>(&global(), BookListWiring::corePorts()));
    BookModel &books = global().getBook();
    runTask(books.logic().getBookListWithoutSync());
    ASSERT_EQ(books.books.size(), 1u);
    const BookWrapperPtr entry = books.books.front();
    EXPECT_EQ(BookWrapperItemDataController::calculateProgress(*entry).upload, 0);

    // The run uploads the files of books it read itself; the list's own
    // objects are marked as the uploads end.
    env->runSync();
    EXPECT_TRUE(waitUntil([&] { return BookWrapperItemDataController::calculateProgress(*entry).upload == 1; }));

    // Another book appears in the database: the hook rebuilds the list.
    storedBook(QStringLiteral("Second"), 2);
    ASSERT_TRUE(host->refreshBookList);
    host->refreshBookList();
    EXPECT_TRUE(waitUntil([&] { return books.books.size() == 2; }));

    BookWrapperItemDataController::controllerFor(books, *book->id);
    QSignalSpy redrawn(&books, &BookModel::tileChanged);
    ASSERT_TRUE(host->redrawBookTile);
    host->redrawBookTile(*book->id);
    ASSERT_EQ(redrawn.size(), 1);
    EXPECT_EQ(redrawn[0][0].toString(), *book->id);
    env->settle();
}

// The section pages read a book back from the database after they changed
// it (an upload's end, a copy): the book list's tile then follows that book,
// not the one it had, so a section deleted there leaves no download ring
// behind for files that went with it.
TEST_F(BookListTest, ABookReadBackForTheSectionPagesIsTheOneItsTileShows)
{
    BookPtr book = storedBook(QStringLiteral("Edited"), 1, 2, true);
    QObject owner;
    const std::shared_ptr<SectionHost> host = makeSectionHost(&owner, nullptr);
    global().setBookList(std::make_unique<BookModelKeeper>(&global(), BookListWiring::corePorts()));
    BookModel &books = global().getBook();
    runTask(books.logic().getBookListWithoutSync());
    ASSERT_EQ(books.books.size(), 1u);
    const BookWrapperPtr entry = books.books.front();
    ASSERT_EQ(BookWrapperItemDataController::calculateProgress(*entry).download, 1);

    global().currentBookId = book->id;
    runTask(host->reloadBook(*book->id));
    const BookPtr shownThere = host->book();
    ASSERT_TRUE(shownThere);
    // The section page deletes the section: its files go from the disk.
    const SectionsPtr section = shownThere->sections->front();
    section->status = -1;
    for (const AttachmentsPtr &item : section->attachments)
        QFile::remove(*BookFolderTree::filePath(*item->file->attachmentPath, *item->file->originalFileName));
    EXPECT_EQ(BookWrapperItemDataController::calculateProgress(*entry).download, 1);
    EXPECT_EQ(std::static_pointer_cast<NormalBookWrapper>(entry)->book, shownThere);
    env->settle();
}

// A new user's first synchronisation, as the program runs it from the main
// page: a question book published to the user elsewhere is on the list the
// load after the run shows, without waiting for its files and without a
// restart.
TEST_F(BookListTest, AQuestionBookPublishedToANewUserIsListedByTheFirstLoad)
{
    runTask(QuestionDirs::init());
    const QString bookId = QStringLiteral("0a0a0a0a-1111-4222-8333-444455556666");
    const QString time = QStringLiteral("2024-03-01T10:00:00.000000Z");
    Json question = {{"id", "1b1b1b1b-1111-4222-8333-444455556666"},
                     {"type", "Select"},
                     {"score", 2},
                     {"description", "Where is the exit?"},
                     {"answers", Json::array({Json{{"id", "a1"}, {"value", "Left"}, {"correct", true}}})}};
    Json form = {{"id", bookId.toStdString()},       {"type", "Exam"},
                 {"ownerId", env->otherId.toStdString()}, {"title", "Fire drill"},
                 {"createTime", time.toStdString()}, {"updateTime", time.toStdString()},
                 {"questions", Json::array({question})}};
    SyncRepository::Item item;
    item.uuid = bookId;
    item.metatype = 2;
    item.metadata = form.dump();
    item.baseRevision = 1;
    item.ownerId = env->otherId;
    item.createTime = time;
    item.updateTime = time;
    item.changedAt = QDateTime::currentDateTimeUtc();
    item.permissions = {{env->userId, SyncRepository::kRead}};
    env->repo.putItem(item);

    std::unique_ptr<Navigator> navigator = showMainPage(global());
    BookModel &books = global().getBook();
    ASSERT_TRUE(waitUntil([&] { return books.loaded && !books.logic().busy; }, 20000));
    const auto listed = std::find_if(books.books.begin(), books.books.end(),
                                     [&](const BookWrapperPtr &entry) { return entryIdOf(*entry) == bookId; });
    ASSERT_NE(listed, books.books.end()) << "listed only after a restart";
    EXPECT_TRUE((*listed)->isQuestionBook());
    navigator.reset();
    waitUntil([] { return QuestionBookSync::getInstance().busy() == 0; });
    env->settle();
}
