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
#include "books/file.h"
#include "books/headline.h"
#include "books/sections.h"
#include "sqlite/db_batch.h"

#include <QFile>
#include <QFileInfo>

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
        Attachments::Args a;
        a.id = fileId;
        a.bookId = bookId;
        a.sectionId = s.id;
        a.manualOrder = 0;
        a.file = File::create(f);
        section->attachments.push_back(Attachments::create(a));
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
    EXPECT_EQ(d.userVersion(), 8);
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
    EXPECT_EQ(db().userVersion(), 8);
    EXPECT_EQ(rows("SELECT count(*) FROM Item WHERE uuid = ?", {sharedId}), 2);
}

} // namespace
