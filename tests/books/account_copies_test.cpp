// Two accounts of one computer holding the same book: each keeps its own
// copy (its own index row, its own sections and items with their unsent
// changes), whoever wrote last; and a books.db of the former layout, where
// the last writer took the book over, is migrated in place.

#include "library/book_service.h"
#include "old_books_db.h"
#include "store_fixture.h"
#include "support/local_books.h"

#include "books/attachments.h"
#include "books/book.h"
#include "books/book_folder_tree.h"
#include "books/store/books_schema.h"
#include "base/file_util.h"
#include "books/file.h"
#include "books/book_copy_files.h"
#include "books/map_view.h"
#include "books/headline.h"
#include "books/sections.h"
#include "sqlite/db_batch.h"
#include "base/loading_manager.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTimer>

namespace {

class AccountCopiesTest : public StoreTest {
protected:
    const QString ann = uid(100);
    const QString bob = uid(200);
    const QString sharedId = uid(1);

    // A book as `user` holds it: one section (status as given) with a file
    // item and a headline item; ids fixed by `tag` so two copies of the same
    // book share ids, as copies from the server do.
    BookPtr copyOf(const QString &bookId, const QString &user, const QString &title, int status = 0)
    {
        Book::Args args;
        args.title = title;
        args.userId = user;
        BookPtr book = Book::create(args);
        book->id = bookId;
        book->ownerId = bob;
        book->sections = std::vector<SectionsPtr>{};
        Sections::Args s;
        s.id = bookId.left(30) + QStringLiteral("000011");
        s.bookId = bookId;
        s.title = title + QStringLiteral(" section");
        s.manualOrder = 0;
        SectionsPtr section = Sections::create(s);
        section->status = status;
        const QString fileId = bookId.left(30) + QStringLiteral("000012");
        const QString headlineId = bookId.left(30) + QStringLiteral("000013");
        File::Args f;
        f.id = fileId;
        f.bookId = bookId;
        f.sectionId = s.id;
        f.originalFileName = QStringLiteral("notes.txt");
        f.title = title + QStringLiteral(" file");
        f.isUploaded = status == 0;
        Attachments::Args a;
        a.id = fileId;
        a.bookId = bookId;
        a.sectionId = s.id;
        a.manualOrder = 0;
        a.file = File::create(f);
        section->attachments.push_back(Attachments::create(a));
        section->attachments.back()->status = status;
        Headline::Args h;
        h.id = headlineId;
        h.bookId = bookId;
        h.sectionId = s.id;
        h.headlineTitle = title + QStringLiteral(" headline");
        Attachments::Args ah;
        ah.id = headlineId;
        ah.bookId = bookId;
        ah.sectionId = s.id;
        ah.manualOrder = 1;
        ah.headline = Headline::create(h);
        section->attachments.push_back(Attachments::create(ah));
        section->attachments.back()->status = status;
        book->sections->push_back(section);
        return book;
    }

    // What a writer of `user`'s copy does (the synchronisation, a revert):
    // the other accounts' copies parked, then the rows written.
    void storeCopy(const BookPtr &book, const QString &user)
    {
        DbBatch batch = runTask(store().getBatch());
        SQLIteService::parkOtherCopies(batch, *book->id, user);
        batch.insertRecord(QStringLiteral("Book"), *book, ConflictAlgorithm::Replace);
        testing_support::addSectionRowsLocally(batch, *book);
        runTask(batch.commit());
    }

    QStringList titles()
    {
        QStringList out;
        for (const BookPtr &book : runTask(store().getBookBeans()))
            out << book->title();
        out.sort();
        return out;
    }

    // The whole tree as the account sees it: titles and statuses of every row.
    QStringList tree(const QString &bookId)
    {
        BookPtr book = runTask(store().getBookBean(bookId));
        if (!book)
            return {};
        QStringList out{book->title() + QLatin1Char('/') + book->userId.value_or(QString())};
        for (const auto &section : *book->sections) {
            out << section->title.value_or(QString()) + QStringLiteral(":%1").arg(section->status);
            for (const auto &item : section->attachments) {
                if (item->file)
                    out << item->file->title.value_or(QString()) + QStringLiteral(":%1").arg(item->status);
                if (item->headline)
                    out << item->headline->headlineTitle.value_or(QString()) + QStringLiteral(":%1").arg(item->status);
            }
        }
        return out;
    }

    int rows(const QString &sql, const QVariantList &args = {})
    {
        return db().queryValue(sql, args)->toInt();
    }

    // The cover and map view the signed-in account's copy changes in place,
    // as the book dialog and the map editor write them.
    void writeCopyFiles(const QString &bookId, const QString &mark)
    {
        const std::optional<QString> account = core.userId;
        const QString folder = *BookCopyFiles::folderOf(bookId, account);
        QDir().mkpath(folder);
        QFile cover(folder + QStringLiteral("/Cover.png"));
        ASSERT_TRUE(cover.open(QIODevice::WriteOnly));
        cover.write(mark.toUtf8());
        cover.close();
        MapViewConfig::Args args;
        args.exitCode = mark;
        Book book;
        book.id = bookId;
        book.userId = account;
        ASSERT_TRUE(MapViewService::saveSync(book, MapViewConfig(args)));
    }

    // What the signed-in account's copy shows: its map view's exit code as
    // the store reads the book, and its cover file.
    QString shownFiles(const QString &bookId)
    {
        BookPtr book = runTask(store().getBookBean(bookId));
        QFile cover(book ? book->cover() : QString());
        const QString coverText = cover.open(QIODevice::ReadOnly) ? QString::fromUtf8(cover.readAll()) : QString();
        return (book && book->mapView ? book->mapView->exitCode : QStringLiteral("-")) + QLatin1Char('/')
            + (coverText.isEmpty() ? QStringLiteral("-") : coverText);
    }

    // Moves the rows of `user`'s live copy of the book to the parked
    // tables, as a parking or a take-back commits them, and nothing else:
    // what a process stopped right after that commit leaves behind.
    void parkRowsOnly(const QString &bookId, const QString &user)
    {
        SqliteDatabase &d = db();
        SqliteTransaction tx(d);
        for (const QString &t : {"Headline", "File", "Attachment", "Section", "Book"})
            d.execute(QStringLiteral("INSERT INTO Parked%1 SELECT ?, * FROM %1 WHERE %2 = ?")
                          .arg(t, t == QLatin1String("Book") ? "id" : "bookId"),
                      {user, bookId});
        d.execute("DELETE FROM Book WHERE id = ?", {bookId});
        tx.commit();
    }
};

// Bob's copy, with a change he has not sent, survives Ann storing hers of
// the same book, under either way of writing it; each account lists exactly
// its books, whoever signs in and in whichever order.
TEST_F(AccountCopiesTest, EachAccountListsItsOwnCopyWhoeverWroteLast)
{
    signIn(bob);
    BookPtr bobsOwn = copyOf(uid(2), bob, QStringLiteral("Bob only"));
    storeCopy(bobsOwn, bob);
    storeCopy(copyOf(sharedId, bob, QStringLiteral("Shared by Bob"), 1), bob);
    const QStringList bobsTree = tree(sharedId);
    ASSERT_EQ(bobsTree.size(), 4);

    struct Case {
        const char *name;
        std::function<void(const BookPtr &)> write;
    };
    const std::vector<Case> cases = {
        {"a synchronisation's batch", [&](const BookPtr &b) { storeCopy(b, ann); }},
        {"insertBook and insertSection", [&](const BookPtr &b) {
             runTask(store().insertBook(b));
             for (const auto &section : *b->sections)
                 runTask(store().insertSection(section));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        signIn(ann);
        BookPtr annsCopy = copyOf(sharedId, ann, QStringLiteral("Shared with Ann"));
        c.write(annsCopy);
        EXPECT_EQ(titles(), QStringList({QStringLiteral("Shared with Ann")}));
        EXPECT_EQ(tree(sharedId).first(), QStringLiteral("Shared with Ann/") + ann);
        EXPECT_EQ(runTask(store().getBooks(bob)).size(), 1u); // his other book; the shared one waits parked

        signIn(bob);
        EXPECT_EQ(titles(), QStringList({QStringLiteral("Bob only"), QStringLiteral("Shared by Bob")}));
        EXPECT_EQ(tree(sharedId), bobsTree); // whole, with its unsent statuses
        EXPECT_EQ(runTask(store().parkedBookIds(ann)), QStringList({sharedId}));

        // Ann again: her copy, not Bob's, and nothing of his.
        signIn(ann);
        EXPECT_EQ(tree(sharedId).first(), QStringLiteral("Shared with Ann/") + ann);
        EXPECT_FALSE(tree(sharedId).join('|').contains(QStringLiteral("Bob")));

        // Back to the start for the next way of writing.
        signIn(bob);
        EXPECT_EQ(tree(sharedId), bobsTree);
        runTask(BookService::removeAccountBooks(ann));
    }
}

// Removing an account takes its copies, live or parked, and no other
// account's: the shared book's rows and folder stay with Bob.
TEST_F(AccountCopiesTest, RemovingAnAccountLeavesTheOtherAccountsCopyAndFolder)
{
    signIn(bob);
    storeCopy(copyOf(sharedId, bob, QStringLiteral("Shared by Bob"), 1), bob);
    const QString folderFile = *BookFolderTree::coverPath(sharedId);
    QDir().mkpath(QFileInfo(folderFile).absolutePath());
    QFile cover(folderFile);
    ASSERT_TRUE(cover.open(QIODevice::WriteOnly));
    cover.write("cover");
    cover.close();
    signIn(ann);
    storeCopy(copyOf(sharedId, ann, QStringLiteral("Shared with Ann")), ann);
    storeCopy(copyOf(uid(3), ann, QStringLiteral("Ann only")), ann);
    DbBatch batch = runTask(store().getBatch());
    for (const QString &user : {ann, bob}) {
        ResponseBookDBBean item;
        item.uuid = sharedId;
        item.userId = user;
        item.baseRevision = user == ann ? 2 : 5;
        batch.insert(QStringLiteral("Item"), item.toDBJson(), ConflictAlgorithm::Replace);
    }
    runTask(batch.commit());
    EXPECT_EQ(runTask(store().getBaseRevisionById(sharedId)), 2);

    // Removed while Ann's copy is live, and again once it is parked.
    for (bool parked : {false, true}) {
        SCOPED_TRACE(parked ? "parked" : "live");
        if (parked) {
            signIn(ann);
            storeCopy(copyOf(sharedId, ann, QStringLiteral("Shared with Ann")), ann);
            signIn(bob);
            ASSERT_EQ(runTask(store().parkedBookIds(ann)), QStringList({sharedId}));
        }
        runTask(BookService::removeAccountBooks(ann));
        signIn(bob);
        EXPECT_EQ(titles(), QStringList({QStringLiteral("Shared by Bob")}));
        EXPECT_EQ(runTask(store().parkedBookIds(ann)), QStringList());
        EXPECT_EQ(rows("SELECT count(*) FROM Item WHERE uuid = ? AND userId = ?", {sharedId, bob}), 1);
        EXPECT_TRUE(QFile::exists(folderFile));
        if (!parked)
            EXPECT_EQ(runTask(store().getBaseRevisionById(sharedId)), 5);
    }
    EXPECT_EQ(rows("SELECT count(*) FROM Book WHERE userId = ?", {ann}), 0);
}

// The cover and map view of a copy are its own: parked with it when another
// account stores its copy, back with it when its account signs in again,
// under either way of writing the other copy; never shown to the other
// account, whose own files come back in turn.
TEST_F(AccountCopiesTest, CoverAndMapViewFollowTheirCopy)
{
    struct Case {
        const char *name;
        std::function<void(const BookPtr &)> write;
    };
    const std::vector<Case> cases = {
        {"a synchronisation's batch", [&](const BookPtr &b) { storeCopy(b, ann); }},
        {"insertBook", [&](const BookPtr &b) { runTask(store().insertBook(b)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        signIn(bob);
        storeCopy(copyOf(sharedId, bob, QStringLiteral("Shared by Bob")), bob);
        writeCopyFiles(sharedId, QStringLiteral("111111"));
        ASSERT_EQ(shownFiles(sharedId), QStringLiteral("111111/111111"));

        // Ann's first copy of the book starts without Bob's files.
        signIn(ann);
        c.write(copyOf(sharedId, ann, QStringLiteral("Shared with Ann")));
        EXPECT_EQ(shownFiles(sharedId), QStringLiteral("-/-"));
        writeCopyFiles(sharedId, QStringLiteral("222222"));

        signIn(bob);
        EXPECT_EQ(shownFiles(sharedId), QStringLiteral("111111/111111"));
        signIn(ann);
        EXPECT_EQ(shownFiles(sharedId), QStringLiteral("222222/222222"));
        // A copy without a map view comes back without one.
        QFile::remove(*BookCopyFiles::mapViewFilePath(sharedId, ann));
        signIn(bob);
        EXPECT_EQ(shownFiles(sharedId), QStringLiteral("111111/111111"));
        signIn(ann);
        EXPECT_EQ(shownFiles(sharedId), QStringLiteral("-/222222"));

        // Ann's account removed: her parked files go, Bob's stay.
        signIn(bob);
        runTask(BookService::removeAccountBooks(ann));
        EXPECT_FALSE(QFileInfo::exists(*BookCopyFiles::folderOf(sharedId, ann)));
        EXPECT_EQ(shownFiles(sharedId), QStringLiteral("111111/111111"));
        runTask(BookService::removeAccountBooks(bob));
        BookFolderTree::removeBookFolder(sharedId);
    }
}

// A parking batch that fails (another account's run stopped by a switch)
// moves nothing: the copy that was live keeps its cover and map view,
// whoever signs in next, and the other account's copy starts without them.
TEST_F(AccountCopiesTest, AFailedParkingBatchKeepsTheOtherCopysFiles)
{
    for (const char *next : {"bob", "ann"}) {
        SCOPED_TRACE(next);
        signIn(bob);
        storeCopy(copyOf(sharedId, bob, QStringLiteral("Shared by Bob")), bob);
        writeCopyFiles(sharedId, QStringLiteral("111111"));
        signIn(ann);
        DbBatch::setCommitHookForTests([] { throw std::runtime_error("switched"); });
        EXPECT_THROW(storeCopy(copyOf(sharedId, ann, QStringLiteral("Shared with Ann")), ann), std::exception);
        DbBatch::setCommitHookForTests({});
        if (QLatin1String(next) == QLatin1String("ann")) {
            storeCopy(copyOf(sharedId, ann, QStringLiteral("Shared with Ann")), ann);
            EXPECT_EQ(shownFiles(sharedId), QStringLiteral("-/-"));
        }
        signIn(bob);
        EXPECT_EQ(shownFiles(sharedId), QStringLiteral("111111/111111"));
        signIn(ann);
        storeCopy(copyOf(sharedId, ann, QStringLiteral("Shared with Ann")), ann);
        EXPECT_EQ(shownFiles(sharedId), QStringLiteral("-/-"));
        signIn(bob);
        EXPECT_EQ(shownFiles(sharedId), QStringLiteral("111111/111111"));
        runTask(BookService::removeAccountBooks(ann));
        runTask(BookService::removeAccountBooks(bob));
    }
}

// A process stopped between a commit that moved a copy's rows and anything
// after it (the store opened afresh) loses no file of either copy, and shows
// neither account the other's cover or map view.
TEST_F(AccountCopiesTest, AStopRightAfterTheRowsMovedLosesNoFiles)
{
    signIn(bob);
    storeCopy(copyOf(sharedId, bob, QStringLiteral("Shared by Bob")), bob);
    writeCopyFiles(sharedId, QStringLiteral("111111"));
    signIn(ann);
    storeCopy(copyOf(sharedId, ann, QStringLiteral("Shared with Ann")), ann);
    writeCopyFiles(sharedId, QStringLiteral("222222"));
    // Ann's copy parked by a commit of rows alone, then the store reopened.
    signOut();
    parkRowsOnly(sharedId, ann);
    core.restart();
    for (int round = 0; round < 2; ++round) {
        signIn(bob);
        EXPECT_EQ(tree(sharedId).first(), QStringLiteral("Shared by Bob/") + bob);
        EXPECT_EQ(shownFiles(sharedId), QStringLiteral("111111/111111"));
        signIn(ann);
        EXPECT_EQ(tree(sharedId).first(), QStringLiteral("Shared with Ann/") + ann);
        EXPECT_EQ(shownFiles(sharedId), QStringLiteral("222222/222222"));
    }
}

// The folders an older version left are adopted when books.db is upgraded:
// a live copy's files from the book folder, a copy parked with its files
// from its parked folder, a copy parked before its files followed it with a
// copy of the book folder's; and a take-back cut between its rows and its
// files gives each copy its own again. What the server has accepted is
// taken as sent.
TEST_F(AccountCopiesTest, FoldersOfAnOlderVersionAreAdopted)
{
    const QString carl = uid(300);
    const QString cut = uid(2);
    OldBooksDb::create(dbPath(), 8);
    const auto write = [](const QString &folder, const QString &mark) {
        QDir().mkpath(folder);
        QFile cover(folder + QStringLiteral("/Cover.png"));
        ASSERT_TRUE(cover.open(QIODevice::WriteOnly));
        cover.write(mark.toUtf8());
        cover.close();
        MapViewConfig::Args args;
        args.exitCode = mark;
        args.contentFileName = QStringLiteral("p%1.png").arg(mark);
        QFile map(folder + QStringLiteral("/MapView.json"));
        ASSERT_TRUE(map.open(QIODevice::WriteOnly));
        map.write(QByteArray::fromStdString(MapViewConfig(args).toJson().dump()));
    };
    const QString older = FileUtil::appSupportPath + QStringLiteral("/%1/parkedBooks/%2_book");
    {
        auto old = SqliteDatabase::open(dbPath());
        // The shared book: Ann live, Bob parked with his files, Carl parked
        // before files followed copies.
        old->execute("INSERT INTO Book (id, userId, title, coverUpdateTime) VALUES (?, ?, 'Ann', 'c1')", {sharedId, ann});
        old->execute("INSERT INTO ParkedBook (parkedFor, id, userId, title) VALUES (?, ?, ?, 'Bob')",
                     {bob, sharedId, bob});
        old->execute("INSERT INTO ParkedBook (parkedFor, id, userId, title) VALUES (?, ?, ?, 'Carl')",
                     {carl, sharedId, carl});
        old->execute("INSERT INTO Item (uuid, userId, baseRevision) VALUES (?, ?, 3)", {sharedId, ann});
        write(*BookFolderTree::bookFolder(sharedId), QStringLiteral("111111"));
        write(older.arg(bob, sharedId), QStringLiteral("222222"));
        // A take-back cut after its rows: Ann live again, her files still in
        // her parked folder, Bob's in the book folder.
        old->execute("INSERT INTO Book (id, userId, title) VALUES (?, ?, 'Ann')", {cut, ann});
        old->execute("INSERT INTO ParkedBook (parkedFor, id, userId, title) VALUES (?, ?, ?, 'Bob')", {bob, cut, bob});
        write(*BookFolderTree::bookFolder(cut), QStringLiteral("444444"));
        write(older.arg(ann, cut), QStringLiteral("333333"));
    }
    signIn(ann);
    EXPECT_EQ(db().userVersion(), BooksSchema::version);
    EXPECT_EQ(shownFiles(sharedId), QStringLiteral("111111/111111"));
    EXPECT_EQ(shownFiles(cut), QStringLiteral("333333/333333"));
    const SQLIteService::ServerPictures held = runTask(store().getServerPictures(sharedId, ann));
    EXPECT_EQ(held.cover, QStringLiteral("c1"));
    EXPECT_EQ(held.mapViewPicture, QStringLiteral("p111111.png"));
    EXPECT_EQ(runTask(store().getServerPictures(sharedId, bob)).cover, std::nullopt); // never accepted
    signIn(bob);
    EXPECT_EQ(shownFiles(sharedId), QStringLiteral("222222/222222"));
    EXPECT_EQ(shownFiles(cut), QStringLiteral("444444/444444"));
    signIn(carl);
    EXPECT_EQ(shownFiles(sharedId), QStringLiteral("111111/111111"));
    // Nothing is left in the places of the older version.
    for (const QString &id : {sharedId, cut})
        for (const QString &name : BookCopyFiles::names())
            EXPECT_FALSE(QFileInfo::exists(*BookFolderTree::bookFolder(id) + QLatin1Char('/') + name));
    EXPECT_FALSE(QFileInfo::exists(FileUtil::appSupportPath + QLatin1Char('/') + ann + QStringLiteral("/parkedBooks")));
    EXPECT_FALSE(QFileInfo::exists(FileUtil::appSupportPath + QLatin1Char('/') + bob + QStringLiteral("/parkedBooks")));
}

// Putting a file in place of another never loses the target for a source
// that is not there.
TEST(BookCopyFilesTest, AMissingSourceLeavesTheTargetAsItWas)
{
    TempHome home;
    const QString target = FileUtil::appSupportPath + QStringLiteral("/kept.png");
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept");
    file.close();
    for (auto how : {BookCopyFiles::Transfer::Move, BookCopyFiles::Transfer::Copy}) {
        EXPECT_TRUE(BookCopyFiles::replaceFile(FileUtil::appSupportPath + QStringLiteral("/gone.png"), target, how));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("kept"));
        file.close();
    }
}

// A take-back that fails costs nothing: the copies stay parked, every
// operation on the account's books fails (nothing writes a copy for it or
// synchronises it) while settings and accounts still work, the user is told
// once, and the next attempt takes the copy back whole.
TEST_F(AccountCopiesTest, AFailedTakeBackKeepsTheCopyParkedAndBlocksTheAccount)
{
    signIn(bob);
    storeCopy(copyOf(sharedId, bob, QStringLiteral("Shared by Bob"), 1), bob);
    const QStringList bobsTree = tree(sharedId);
    signIn(ann);
    storeCopy(copyOf(sharedId, ann, QStringLiteral("Shared with Ann")), ann);

    QSignalSpy told(LoadingManager::instance(), &LoadingManager::errorToast);
    DbBatch::setCommitHookForTests([] { throw std::runtime_error("disk full"); });
    signIn(bob);
    EXPECT_THROW(runTask(store().getBookBeans()), std::exception);
    EXPECT_THROW(runTask(store().getBatch()), std::exception);
    EXPECT_THROW(runTask(store().getLastFetch()), std::exception);
    EXPECT_THROW(runTask(store().insertBook(copyOf(sharedId, bob, QStringLiteral("From the server")))),
                 std::exception);
    EXPECT_NO_THROW(runTask(store().getConfig(QStringLiteral("sort"))));
    EXPECT_NO_THROW(runTask(store().getUsers()));
    EXPECT_EQ(told.count(), 1);
    DbBatch::setCommitHookForTests({});

    signOut();
    EXPECT_EQ(rows("SELECT count(*) FROM ParkedSection WHERE parkedFor = ? AND status = 1", {bob}), 1);
    EXPECT_EQ(rows("SELECT count(*) FROM Book WHERE id = ? AND userId = ?", {sharedId, ann}), 1);
    signIn(bob);
    EXPECT_EQ(tree(sharedId), bobsTree);
}

// A parked copy with changes not sent yet is never dropped for a live copy
// of the same account (one written while the take-back could not run); a
// parked copy without any is older than the live one and goes.
TEST_F(AccountCopiesTest, AParkedCopyWithUnsentChangesWinsOverALiveOne)
{
    struct Case {
        const char *name;
        int status;
        const char *kept;
    };
    for (const Case &c : {Case{"unsent changes", 1, "Bob's unsent"}, Case{"nothing unsent", 0, "From the server"}}) {
        SCOPED_TRACE(c.name);
        signIn(bob);
        storeCopy(copyOf(sharedId, bob, QStringLiteral("Bob's unsent"), c.status), bob);
        signIn(ann);
        storeCopy(copyOf(sharedId, ann, QStringLiteral("Shared with Ann")), ann);
        // Bob's copy as a server write would store it, beside his parked
        // one, the way a store that did not wait for the take-back did.
        signOut();
        {
            SqliteDatabase &d = db();
            SqliteTransaction tx(d);
            for (const QString &t : {"Headline", "File", "Attachment", "Section", "Book"})
                d.execute(QStringLiteral("INSERT INTO Parked%1 SELECT ?, * FROM %1 WHERE %2 = ?")
                              .arg(t, t == QLatin1String("Book") ? "id" : "bookId"),
                          {ann, sharedId});
            d.execute("DELETE FROM Book WHERE id = ?", {sharedId});
            tx.commit();
        }
        BookPtr server = copyOf(sharedId, bob, QStringLiteral("From the server"));
        DbBatch batch = runTask(store().getBatch());
        batch.insertRecord(QStringLiteral("Book"), *server, ConflictAlgorithm::Replace);
        testing_support::addSectionRowsLocally(batch, *server);
        runTask(batch.commit());

        signIn(bob);
        EXPECT_EQ(tree(sharedId).first(), QString::fromUtf8(c.kept) + QLatin1Char('/') + bob);
        EXPECT_EQ(runTask(store().parkedBookIds(bob)), QStringList());
        signIn(ann);
        EXPECT_EQ(tree(sharedId).first(), QStringLiteral("Shared with Ann/") + ann);
        runTask(BookService::removeAccountBooks(bob));
        runTask(BookService::removeAccountBooks(ann));
    }
}

// Taking an account's copies back leaves the event loop running: a timer
// due at once fires while the copies are still parked, and the list read
// meanwhile waits for them and comes back whole.
TEST_F(AccountCopiesTest, TakingCopiesBackLetsTheEventLoopRun)
{
    signIn(bob);
    for (int i = 1; i <= 20; ++i)
        storeCopy(copyOf(uid(i), bob, QStringLiteral("Book %1").arg(i)), bob);
    signIn(ann);
    for (int i = 1; i <= 20; ++i)
        storeCopy(copyOf(uid(i), ann, QStringLiteral("Book %1").arg(i)), ann);

    signIn(bob);
    int parkedWhenTheTimerFired = -1;
    QTimer::singleShot(0, [&] {
        const auto reader = SqliteDatabase::openForReading(dbPath());
        parkedWhenTheTimerFired =
            reader->queryValue("SELECT count(*) FROM ParkedBook WHERE parkedFor = ?", {bob})->toInt();
    });
    EXPECT_EQ(runTask(store().getBookBeans()).size(), 20u);
    EXPECT_EQ(parkedWhenTheTimerFired, 20);
    EXPECT_EQ(runTask(store().parkedBookIds(bob)), QStringList());
}

// A version-7 file, written the former way: one Item row per book whatever
// the account. Opened, it becomes version 8 in place with every row kept,
// each account may now keep an index row of its own for the same book, and
// every account lists its books afresh on its next synchronisation.
TEST_F(AccountCopiesTest, AVersion7FileIsMigratedInPlace)
{
    OldBooksDb::create(dbPath(), 7);
    {
        auto old = SqliteDatabase::open(dbPath());
        old->execute("PRAGMA foreign_keys = ON");
        for (const QString &user : {ann, bob})
            old->execute("INSERT INTO User (userId, userName, lastFetch) VALUES (?, ?, '2026-01-01T00:00:00.000000Z')",
                         {user, user + "@example.com"});
        old->execute("INSERT INTO Item (uuid, userId, ownerId, deleted, baseRevision) VALUES (?, ?, ?, 0, 4)",
                     {sharedId, bob, bob});
        old->execute("INSERT INTO Book (id, userId, ownerId, title) VALUES (?, ?, ?, 'Shared')", {sharedId, bob, bob});
        old->execute("INSERT INTO Section (id, bookId, title, status) VALUES (?, ?, 'Ideas', 1)", {uid(11), sharedId});
        // The former key: a second account's row of the book replaces the first's.
        EXPECT_THROW(old->execute("INSERT INTO Item (uuid, userId, ownerId, deleted, baseRevision) "
                                  "VALUES (?, ?, ?, 0, 2)",
                                  {sharedId, ann, bob}),
                     SqliteError);
    }
    signIn(bob);
    SqliteDatabase &d = db();
    EXPECT_EQ(d.userVersion(), BooksSchema::version);
    EXPECT_EQ(runTask(store().getBaseRevisionById(sharedId)), 4);
    EXPECT_EQ(tree(sharedId), QStringList({QStringLiteral("Shared/") + bob, QStringLiteral("Ideas:1")}));
    for (const QString &user : {ann, bob})
        EXPECT_EQ(runTask(store().getLastFetch(user)), std::nullopt);

    ResponseBookDBBean annsRow;
    annsRow.uuid = sharedId;
    annsRow.userId = ann;
    annsRow.baseRevision = 2;
    DbBatch batch = runTask(store().getBatch());
    batch.insert(QStringLiteral("Item"), annsRow.toDBJson(), ConflictAlgorithm::Replace);
    runTask(batch.commit());
    EXPECT_EQ(runTask(store().getBaseRevisionById(sharedId)), 4);
    signIn(ann);
    EXPECT_EQ(runTask(store().getBaseRevisionById(sharedId)), 2);

    // Opening again changes nothing.
    core.restart();
    EXPECT_EQ(db().userVersion(), 9);
    EXPECT_EQ(rows("SELECT count(*) FROM Item WHERE uuid = ?", {sharedId}), 2);
}

} // namespace
