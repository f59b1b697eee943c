#include "booklist_fixture.h"
#include "support/book_files.h"

#include "books/book_folder_tree.h"
#include "l10n/app_localizations.h"
#include "books/file.h"
#include "base/file_copy_job.h"
#include "account/user_cache.h"
#include "base/path_safety.h"
#include "base/async.h"
#include "base/loading_manager.h"
#include "net/http_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>

namespace {
BookPtr bookOf(const BookWrapperPtr &entry) { return std::static_pointer_cast<NormalBookWrapper>(entry)->book; }
} // namespace

TEST_F(BookListTest, SavingANewBookPutsItFirstAndSendsIt)
{
    BookPtr old = env->makeBook(QStringLiteral("Old"), 1);
    old->manualOrder = 0;
    env->storeLocal(old);
    runTask(logic().getBookListWithoutSync());
    Book::Args args;
    args.title = QStringLiteral("New");
    args.userId = env->userId;
    args.sections = std::vector<SectionsPtr>{};
    BookPtr fresh = Book::create(args);
    runTask(logic().saveBook(fresh));
    env->settle();
    // Shown first: the push reloads the list in store order, and the page
    // sorts it by manual order.
    EXPECT_TRUE(waitUntil([&] { return !logic().busy; }));
    global().sort = QStringLiteral("Manually");
    global().asc = true;
    logic().sort();
    ASSERT_FALSE(model->books.empty());
    EXPECT_EQ(bookOf(model->books.front())->id, fresh->id);
    EXPECT_EQ(runTask(SQLIteService::getInstance().getBookBean(*fresh->id))->manualOrder, 0);
    EXPECT_EQ(runTask(SQLIteService::getInstance().getBookBean(*old->id))->manualOrder, 1);
    Json onServer = env->repo.book(*fresh->id);
    ASSERT_FALSE(onServer.is_null());
    EXPECT_EQ(onServer["title"], "New");

    // Saving it again updates it in place on both sides.
    EXPECT_TRUE(waitUntil([&] { return !logic().busy; }));
    const QStringList order = shownIds();
    fresh->setTitle(QStringLiteral("Renamed"));
    runTask(logic().saveBook(fresh));
    env->settle();
    EXPECT_TRUE(waitUntil([&] { return !logic().busy; }));
    logic().sort();
    EXPECT_EQ(shownIds(), order);
    EXPECT_EQ(runTask(SQLIteService::getInstance().getBookBean(*fresh->id))->title(), QStringLiteral("Renamed"));
    EXPECT_EQ(env->repo.book(*fresh->id)["title"], "Renamed");
}

TEST_F(BookListTest, DuplicateStoresAWholeCopyAndUploadsItsFiles)
{
    BookPtr atlas = storedBook(QStringLiteral("Atlas"), 1, 2);
    env->runSync();
    runTask(logic().getBookListWithoutSync());
    const BookWrapperPtr entry = shown(*atlas->id);
    ASSERT_TRUE(entry);
    runTask(logic().duplicateBooks({entry}));
    env->settle();
    EXPECT_EQ(LoadingManager::count(), 0);
    ASSERT_EQ(model->allBooks.size(), 2u);
    // The copy stands before the book copied.
    const BookPtr copyEntry = bookOf(model->allBooks.front());
    EXPECT_EQ(copyEntry->title(), QStringLiteral("Copy OfAtlas"));
    // The loaded books hold the same copy, so its page finds its book.
    ASSERT_EQ(global().books.size(), 2u);
    EXPECT_EQ(global().books.front(), copyEntry);
    const BookPtr copy = runTask(SQLIteService::getInstance().getBookBean(*copyEntry->id));
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->sections->size(), 1u);
    EXPECT_EQ(copy->sections->front()->status, 0);
    const auto files = filesOf(copy);
    ASSERT_EQ(files.size(), 2u);
    ASSERT_FALSE(env->repo.book(*copy->id).is_null());
    for (const FilePtr &file : files) {
        EXPECT_NE(file->attachmentPath, filesOf(atlas).front()->attachmentPath);
        const auto blob = env->server.blob(FolvanexServer::storageKey(*file->attachmentPath, *file->originalFileName));
        ASSERT_TRUE(blob.has_value());
        QFile local(placeOf(file));
        ASSERT_TRUE(local.open(QIODevice::ReadOnly));
        const QByteArray content = local.readAll();
        EXPECT_EQ(*blob, content);
        // Accepted only when the storage's ETag equalled the MD5.
        EXPECT_TRUE(file->isUploaded.value_or(false));
    }
}

// With the server silent, Refresh and Duplicate hold the window at most the
// request's time limit: then the overlay goes and the user is told, while
// the operation ends on its own; the copy made is listed all the same (the
// server gets it with a later synchronisation).
TEST_F(BookListTest, RefreshAndDuplicateHoldTheWindowAtMostTheRequestsTimeLimit)
{
    BookPtr atlas = storedBook(QStringLiteral("Atlas"), 1, 1);
    env->runSync();
    runTask(logic().getBookListWithoutSync());
    const BookWrapperPtr entry = shown(*atlas->id);
    ASSERT_TRUE(entry);
    QStringList errors;
    QObject::connect(LoadingManager::instance(), &LoadingManager::errorToast, model.get(),
                     [&](const QString &message, int) { errors << message; });
    const std::chrono::milliseconds limit = HttpService::receiveTimeout();
    HttpService::setReceiveTimeout(std::chrono::milliseconds(400));
    FolvanexServer::Fault silent;
    silent.delayMs = 4000;
    silent.times = 1000;
    env->server.addFault(QStringLiteral("/api/"), silent);
    const auto heldAtMostTheLimit = [&](const char *what, QCoro::Task<> operation, bool mayEndFirst) {
        SCOPED_TRACE(what);
        errors.clear();
        auto ended = std::make_shared<bool>(false);
        fireAndForget([](QCoro::Task<> task, std::shared_ptr<bool> done) -> QCoro::Task<> {
            co_await std::move(task);
            *done = true;
        }(std::move(operation), ended));
        EXPECT_TRUE(LoadingManager::isShown());
        // The overlay goes by the limit, and the user is told. Only a copy may
        // end first and give the window back by itself: its upload, failing
        // on the silent server as soon as the overlay's limit (both count the
        // same time), is put off to a later synchronisation.
        bool endedFirst = false;
        EXPECT_TRUE(waitUntil([&] {
            if (LoadingManager::isShown())
                return false;
            endedFirst = *ended;
            return true;
        }, 3000));
        if (!endedFirst || !mayEndFirst)
            EXPECT_TRUE(errors.contains(QStringLiteral("The server has not answered in time. Please try again later.")))
                << errors.join('|').toStdString();
        EXPECT_TRUE(waitUntil([&] { return *ended; }));
    };
    heldAtMostTheLimit("Refresh", logic().getBookList(), false);
    EXPECT_FALSE(logic().busy);
    heldAtMostTheLimit("Duplicate", logic().duplicateBooks({entry}), true);
    EXPECT_EQ(model->allBooks.size(), 2u);
    EXPECT_EQ(runTask(SQLIteService::getInstance().getBookBeans()).size(), 2u);
    HttpService::setReceiveTimeout(limit);
}

// The files of a duplicate are copied on a worker while the overlay shows the
// progress; the copy is stored only once they are all there, and a copy that
// fails half way leaves no folder, no row and no entry behind.
TEST_F(BookListTest, DuplicateCopiesWithProgressAndCommitsOnlyAWholeCopy)
{
    BookPtr atlas = storedBook(QStringLiteral("Atlas"), 1, 3);
    env->runSync();
    runTask(logic().getBookListWithoutSync());
    const BookWrapperPtr entry = shown(*atlas->id);
    ASSERT_TRUE(entry);
    const QString booksFolder = QFileInfo(*BookFolderTree::bookFolder(*atlas->id)).absolutePath();
    auto folders = [&] { return QDir(booksFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    const qsizetype foldersBefore = folders();
    QStringList errors;
    QObject::connect(LoadingManager::instance(), &LoadingManager::errorToast, model.get(),
                     [&](const QString &message, int) { errors << message; });
    // What the list held when the overlay said the copy was complete.
    std::vector<size_t> entriesAtStatus;
    QStringList statuses;
    QObject::connect(LoadingManager::instance(), &LoadingManager::overlayShown, model.get(),
                     [&](const QString &status) {
                         statuses << status;
                         entriesAtStatus.push_back(model->allBooks.size());
                     });

    int copied = 0;
    FileCopyJob::setFaultForTest([&](const FileCopy &) { return ++copied == 2; });
    runTask(logic().duplicateBooks({entry}));
    FileCopyJob::setFaultForTest({});
    EXPECT_EQ(model->allBooks.size(), 1u);
    EXPECT_EQ(runTask(SQLIteService::getInstance().getBookBeans()).size(), 1u);
    EXPECT_EQ(folders(), foldersBefore);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Cannot write file"))) << errors[0].toStdString();
    EXPECT_EQ(LoadingManager::count(), 0);

    statuses.clear();
    entriesAtStatus.clear();
    runTask(logic().duplicateBooks({entry}));
    env->settle();
    ASSERT_EQ(model->allBooks.size(), 2u);
    const qsizetype done = statuses.indexOf(QStringLiteral("Copying… 100%"));
    ASSERT_GE(done, 0) << statuses.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(entriesAtStatus[size_t(done)], 1u);
    const BookPtr copy = runTask(SQLIteService::getInstance().getBookBean(*bookOf(model->allBooks.front())->id));
    ASSERT_TRUE(copy);
    for (const FilePtr &file : filesOf(copy))
        EXPECT_TRUE(QFileInfo(placeOf(file)).isFile()) << file->originalFileName->toStdString();
}

TEST_F(BookListTest, DeleteRemovesTheBookOnBothSides)
{
    BookPtr keep = storedBook(QStringLiteral("Keep"), 1, 1);
    BookPtr gone = storedBook(QStringLiteral("Gone"), 2, 1);
    env->runSync();
    ASSERT_FALSE(env->repo.book(*gone->id).is_null());
    runTask(logic().getBookListWithoutSync());
    const QString folder = *BookFolderTree::bookFolder(*gone->id);
    ASSERT_TRUE(QDir(folder).exists());
    logic().deleteBooks({shown(*gone->id)});
    // At once: out of the lists and its folder gone, before any answer.
    EXPECT_FALSE(shown(*gone->id));
    EXPECT_EQ(model->allBooks.size(), 1u);
    EXPECT_FALSE(QDir(folder).exists());
    env->settle();
    EXPECT_TRUE(waitUntil([&] {
        const auto *item = env->repo.item(*gone->id);
        return item && item->deleted;
    }));
    EXPECT_EQ(runTask(SQLIteService::getInstance().getBookBean(*gone->id)), nullptr);
    EXPECT_FALSE(env->repo.item(*keep->id)->deleted);
    // The next synchronisation does not bring it back.
    env->runSync();
    runTask(logic().getBookListWithoutSync());
    EXPECT_EQ(shownIds(), QStringList{*keep->id});
}

// A book that reached the server from this list (a copy, a new book) and is
// deleted before the next refresh stays deleted: the deletion goes on the
// revision the server gave it, even when it leaves before that answer came.
TEST_F(BookListTest, ACopyOrANewBookDeletedBeforeTheRefreshStaysDeleted)
{
    BookPtr atlas = storedBook(QStringLiteral("Atlas"), 1, 1);
    env->runSync();
    runTask(logic().getBookListWithoutSync());
    ASSERT_TRUE(shown(*atlas->id));
    runTask(logic().duplicateBooks({shown(*atlas->id)}));
    env->settle();
    const QString copyId = entryIdOf(*model->allBooks.front());
    ASSERT_NE(copyId, *atlas->id);

    Book::Args args;
    args.title = QStringLiteral("Fresh");
    args.userId = env->userId;
    args.sections = std::vector<SectionsPtr>{};
    BookPtr fresh = Book::create(args);
    runTask(logic().saveBook(fresh));
    env->settle();
    ASSERT_TRUE(waitUntil([&] { return !logic().busy; }));

    // A new book deleted while its first upload is still on its way.
    args.title = QStringLiteral("Hasty");
    BookPtr hasty = Book::create(args);
    fireAndForget(logic().saveBook(hasty));
    ASSERT_TRUE(waitUntil([&] { return bool(shown(*hasty->id)); }));
    logic().deleteBooks({shown(*hasty->id)});

    for (const QString &id : {copyId, *fresh->id}) {
        ASSERT_FALSE(env->repo.book(id).is_null());
        logic().deleteBooks({shown(id)});
    }
    env->settle();
    for (const QString &id : {copyId, *fresh->id, *hasty->id}) {
        EXPECT_TRUE(waitUntil([&] {
            const auto *item = env->repo.item(id);
            return item && item->deleted;
        })) << id.toStdString();
    }
    env->runSync();
    runTask(logic().getBookListWithoutSync());
    EXPECT_EQ(shownIds(), QStringList{*atlas->id});
    EXPECT_FALSE(env->repo.item(*atlas->id)->deleted);
}

TEST_F(BookListTest, ReturnToCloudKeepsNeverUploadedFilesAndDownloadBringsTheRestBack)
{
    storedBook(QStringLiteral("Cloud"), 1, 2);
    env->runSync();
    BookPtr book = env->localBooks().front();
    SectionsPtr section = book->sections->front();
    env->addFile(book, section, QStringLiteral("local-only.txt"), "only here", 5);
    env->storeLocal(book);
    runTask(logic().getBookListWithoutSync());
    const BookPtr listed = bookOf(shown(*book->id));
    const auto files = filesOf(listed);
    ASSERT_EQ(files.size(), 3u);

    logic().deleteBooksLocal(listed);
    int present = 0;
    for (const FilePtr &file : files) {
        const bool exists = QFileInfo::exists(placeOf(file));
        EXPECT_EQ(exists, !file->isUploaded.value_or(false)) << file->originalFileName->toStdString();
        present += exists;
    }
    EXPECT_EQ(present, 1);
    EXPECT_TRUE(waitUntil([&] { return !runTask(SQLIteService::getInstance().getBookBean(*book->id))->download; }));
    EXPECT_EQ(BookWrapperItemDataController::calculateProgress(*shown(*book->id)).download, 1.0 / 3);

    logic().download(listed);
    env->settle();
    for (const FilePtr &file : files)
        EXPECT_TRUE(QFileInfo::exists(placeOf(file))) << file->originalFileName->toStdString();
    EXPECT_TRUE(runTask(SQLIteService::getInstance().getBookBean(*book->id))->download);
}

// A save sends the cover only when it changed: a new title leaves the
// stored cover alone, a new picture is sent once.
TEST_F(BookListTest, SavingABookSendsItsCoverOnlyWhenItChanged)
{
    auto coverPuts = [&] {
        int n = 0;
        for (const auto &r : env->server.requests())
            n += r.method == "PUT" && r.path.startsWith("/storage/") && r.path.contains("Cover.png");
        return n;
    };
    auto drawCover = [](const BookPtr &book, const QColor &colour) {
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(colour);
        QDir().mkpath(QFileInfo(book->cover()).absolutePath());
        ASSERT_TRUE(picture.save(book->cover(), "PNG"));
    };
    BookPtr book = env->makeBook(QStringLiteral("Covered"), 1);
    book->coverUpdateTime = SyncEnv::t(1);
    drawCover(book, Qt::red);
    env->storeLocal(book);
    env->runSync();
    // The cover follows the book's upload on its own turn: it has landed
    // before the requests are cleared, so the save below is judged alone.
    EXPECT_TRUE(waitUntil([&] { return coverPuts() == 1; }));
    runTask(logic().getBookListWithoutSync());
    const BookPtr listed = bookOf(shown(*book->id));

    env->server.clearRequests();
    listed->setTitle(QStringLiteral("Renamed"));
    runTask(logic().saveBook(listed));
    env->settle();
    EXPECT_TRUE(waitUntil([&] { return !logic().busy; }));
    EXPECT_EQ(env->repo.book(*book->id)["title"], "Renamed");
    EXPECT_EQ(coverPuts(), 0);

    drawCover(listed, Qt::blue);
    listed->coverUpdateTime = SyncEnv::t(50);
    runTask(logic().saveBook(listed));
    env->settle();
    EXPECT_TRUE(waitUntil([&] { return coverPuts() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return !logic().busy; }));
    EXPECT_EQ(coverPuts(), 1);
}

// A copy from the view cache that fails half way leaves no file at the
// item's place, so the file is fetched from the server instead of being
// taken for present. The cached copy here cannot be read: a link to memory
// that cannot be read from its start.
TEST_F(BookListTest, AFailedCopyFromTheViewCacheLeavesNothingAndTheServersCopyComes)
{
    storedBook(QStringLiteral("Cached"), 1, 1);
    env->runSync();
    BookPtr book = env->localBooks().front();
    runTask(logic().getBookListWithoutSync());
    const BookPtr listed = bookOf(shown(*book->id));
    const FilePtr file = filesOf(listed).front();
    ASSERT_TRUE(file->isUploaded.value_or(false));
    QFile original(placeOf(file));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray content = original.readAll();
    original.close();
    ASSERT_FALSE(content.isEmpty());
    ASSERT_TRUE(QFile::remove(placeOf(file)));
    const auto cache = UserCache::cacheFiles();
    ASSERT_TRUE(cache);
    const QString cachedFolder = QDir(*cache).filePath(*file->id);
    ASSERT_TRUE(QDir().mkpath(cachedFolder));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), QDir(cachedFolder).filePath(*file->originalFileName)));

    logic().download(listed);
    EXPECT_TRUE(waitUntil([&] {
        QFile f(placeOf(file));
        return f.open(QIODevice::ReadOnly) && f.readAll() == content;
    }));
    env->settle();
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(QFileInfo(placeOf(file)).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(BookListTest, ExportWritesThroughATemporaryFileAndReportsFailures)
{
    BookPtr good = storedBook(QStringLiteral("Good"), 1);
    BookPtr bad = storedBook(QStringLiteral("Bad"), 2);
    BookPtr alsoGood = storedBook(QStringLiteral("Good"), 3);
    runTask(logic().getBookListWithoutSync());
    QTemporaryDir dir;
    std::optional<QString> chosen;
    logic().services.chooseFolder = [&]() -> QCoro::Task<std::optional<QString>> {
        // A copy: g++ 12 moves from a captured name in co_return.
        std::optional<QString> copy = chosen;
        co_return copy;
    };
    QStringList written;
    logic().services.writeArchive = [&](BookPtr book, QString path) -> QCoro::Task<bool> {
        written << path;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            co_return false;
        f.write("archive of " + book->title().toUtf8());
        co_return book->title() != QLatin1String("Bad"); // leaves a half file behind
    };

    // Cancelled chooser: nothing written.
    const BookExportResult cancelled = runTask(logic().exportBooks({shown(*good->id)}));
    EXPECT_EQ(cancelled.message(), QStringLiteral("Wrong Path"));
    EXPECT_TRUE(written.isEmpty());

    chosen = dir.path();
    const BookExportResult result =
        runTask(logic().exportBooks({shown(*good->id), shown(*bad->id), shown(*alsoGood->id)}));
    EXPECT_EQ(result.failed, QStringList{QStringLiteral("Bad")});
    EXPECT_NE(result.message(), dir.path());
    EXPECT_TRUE(result.message().contains(QStringLiteral("Bad")));
    // Written under a temporary name, never the final one.
    for (const QString &path : written)
        EXPECT_FALSE(path.endsWith(QStringLiteral(".fvx")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("Good(1).fvx"), QStringLiteral("Good.fvx")}));
    QFile first(dir.filePath(QStringLiteral("Good.fvx")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("archive of Good"));

    // A link of the chosen name (dangling, into another folder) is a taken
    // name: the archive never lands where it points.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("landed.fvx")), dir.filePath(QStringLiteral("Bad.fvx"))));
    logic().services.writeArchive = [&](BookPtr book, QString path) -> QCoro::Task<bool> {
        QFile f(path);
        co_return f.open(QIODevice::WriteOnly) && f.write("archive of " + book->title().toUtf8()) > 0;
    };
    const BookExportResult linked = runTask(logic().exportBooks({shown(*bad->id)}));
    EXPECT_EQ(linked.written, QStringList{dir.filePath(QStringLiteral("Bad(1).fvx"))});
    EXPECT_FALSE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("landed.fvx"))));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("Bad.fvx"))).isSymLink());
    QFile::remove(dir.filePath(QStringLiteral("Bad.fvx")));
    QFile::remove(dir.filePath(QStringLiteral("Bad(1).fvx")));

    // The real archive writer refuses a book that has no folder of its own
    // (nothing of it is on this machine): a failure, never a success.
    logic().services.writeArchive = coreOperations().writeArchive;
    const BookExportResult unavailable = runTask(logic().exportBooks({shown(*good->id)}));
    EXPECT_EQ(unavailable.failed, QStringList{QStringLiteral("Good")});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(BookListTest, LaterSubsystemsAnswerNotAvailable)
{
    // Without the question-book side (a program built without it).
    logic().services.deleteQuestionBook = nullptr;
    logic().services.saveQuestionBook = nullptr;
    EXPECT_FALSE(runTask(logic().updateSharingBook(Json::object())));
    auto question = std::make_shared<PublishedQuestionBook>();
    question->id = QStringLiteral("Q1");
    question->userId = env->userId;
    question->owner = env->userId;
    runTask(logic().saveQuestionBook(question));
    logic().services.loadQuestionBooks = [question](QString) -> QCoro::Task<std::vector<PublishedQuestionBookPtr>> {
        co_return std::vector<PublishedQuestionBookPtr>{question};
    };
    runTask(logic().getBookListWithoutSync());
    // Not deleted while question books cannot be: it stays listed.
    logic().deleteBooks({shown(QStringLiteral("Q1"))});
    EXPECT_TRUE(shown(QStringLiteral("Q1")));
    // A question book is never duplicated or exported as a book.
    const std::vector<BookWrapperPtr> question1{shown(QStringLiteral("Q1"))};
    runTask(logic().duplicateBooks(question1));
    EXPECT_EQ(model->allBooks.size(), 1u);
    EXPECT_EQ(LoadingManager::count(), 0);
    logic().services.chooseFolder = []() -> QCoro::Task<std::optional<QString>> { co_return QDir::tempPath(); };
    EXPECT_EQ(runTask(logic().exportBooks(question1)).failed.size(), 1);
}

TEST_F(BookListTest, ImportedBooksAreUploadedOnlyWhenShown)
{
    BookPtr listed = storedBook(QStringLiteral("Listed"), 1);
    ManagedUserGroup tab(QStringLiteral("bob@example.com"), QStringLiteral("WG-A"));
    tab.sharedBooks = {*listed->id};
    global().workgroupTabs = {tab};
    global().tabName = QStringLiteral("WG-A");
    runTask(logic().getBookListWithoutSync());
    // An archive import stores a book; the tab does not list it.
    BookPtr hidden = storedBook(QStringLiteral("Imported in a tab"), 2);
    runTask(logic().syncImportBooks());
    env->settle();
    EXPECT_TRUE(env->repo.book(*hidden->id).is_null());

    global().tabName = QStringLiteral("all");
    runTask(logic().getBookListWithoutSync());
    BookPtr shownImport = storedBook(QStringLiteral("Imported"), 3, 1);
    runTask(logic().syncImportBooks());
    env->settle();
    const Json onServer = env->repo.book(*shownImport->id);
    ASSERT_FALSE(onServer.is_null());
    EXPECT_EQ(onServer["title"], "Imported");
    EXPECT_TRUE(env->repo.book(*hidden->id).is_null());
}

// Export leaves out the sections deleted on this machine, from the archive
// only: the book the list holds keeps them until the server has taken the
// deletion.
TEST_F(BookListTest, ExportLeavesTheListedBookWhole)
{
    BookPtr book = env->makeBook(QStringLiteral("Atlas"), 1);
    env->addSection(book, QStringLiteral("Kept"), 1);
    SectionsPtr deleted = env->addSection(book, QStringLiteral("Deleted"), 2);
    deleted->status = -1;
    env->storeLocal(book);
    runTask(logic().getBookListWithoutSync());
    const BookPtr listed = bookOf(shown(*book->id));
    ASSERT_EQ(listed->sections->size(), 2u);
    QTemporaryDir dir;
    logic().services.chooseFolder = [&]() -> QCoro::Task<std::optional<QString>> { co_return dir.path(); };
    QStringList archived;
    logic().services.writeArchive = [&](BookPtr written, QString path) -> QCoro::Task<bool> {
        for (const auto &section : *written->sections)
            archived << section->title.value_or(QString());
        QFile f(path);
        co_return f.open(QIODevice::WriteOnly) && f.write("archive") > 0;
    };
    const BookExportResult result = runTask(logic().exportBooks({shown(*book->id)}));
    EXPECT_EQ(result.written.size(), 1);
    EXPECT_EQ(archived, QStringList{QStringLiteral("Kept")});
    ASSERT_EQ(listed->sections->size(), 2u);
    EXPECT_EQ(listed->sections->back()->status, -1);
}
