/*
 * Runs the store's book, section and item queries against a real SQLite database. Helpers write
 * small trees, or a large library in one batch, and the tests read them back as assembled objects,
 * checking order, account boundaries and what happens to children when a parent is stored again or
 * deleted. The signed-in account, set with signIn, decides what many of the queries see, so its
 * place in a test matters. Map views come from files in a book's folder rather than from the
 * database.
 */
#include "books/book_copy_files.h"
#include "books/book_folder_tree.h"
#include "account/record_context.h"
#include "store_fixture.h"
#include "support/fixtures.h"
#include "base/log.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTimer>

namespace {

class BookQueriesTest : public StoreTest {
protected:
    BookPtr book(const QString &id, const std::optional<QString> &user, const QString &title = "Book")
    {
        BookPtr b = Book::create({.id = id, .title = title, .userId = user});
        return b;
    }
    // An empty order is allowed and leaves the position to the store; see
    // InsertSectionWithoutOrderGoesFirst.
    SectionsPtr section(const QString &id, const QString &bookId, std::optional<int> order, const QString &title = "S")
    {
        return Sections::create({.bookId = bookId, .id = id, .manualOrder = order, .title = title});
    }
    // More books than one slice holds, each with a section and a headline
    // item, stored in an order the ids do not follow, for the signed-in
    // user uid(100); their ids in order.
    QStringList storeLibrary(int count)
    {
        signIn(uid(100));
        QStringList expected;
        DbBatch batch = runTask(store().getBatch());
        // Counts down so that the highest id is stored first, while prepend builds the expected
        // list upwards. For 130 books, uid(1130) is written first and uid(1001) last, and the list
        // runs from uid(1001) to uid(1130).
        for (int i = count; i >= 1; --i) {
            const QString id = uid(1000 + i);
            const QString sectionId = uid(5000 + i);
            expected.prepend(id);
            // Parents go in before their children, so a row never refers to one that is not there
            // yet.
            batch.insert("Book", book(id, uid(100))->toDBJson());
            batch.insert("Section", section(sectionId, id, 0)->toDBJson());
            batch.insert("Attachment", Attachments::create({.bookId = id, .id = uid(9000 + i), .manualOrder = 0,
                                                            .sectionId = sectionId})->toDBJson());
            // The title is the book's own id, which lets a reader of the tree notice a headline
            // that ended up under the wrong book.
            batch.insert("Headline", Headline::create({.bookId = id, .headlineTitle = id, .id = uid(9000 + i),
                                                       .sectionId = sectionId})->toDBJson());
        }
        runTask(batch.commit());
        return expected;
    }
    // A file item (kind 'f') or a headline item (kind 'h') stored with its rows.
    void item(char kind, const QString &id, const QString &bookId, const QString &sectionId, int order,
              const QString &text = "x")
    {
        auto a = Attachments::create({.bookId = bookId, .id = id, .manualOrder = order, .sectionId = sectionId});
        runTask(store().insertAttachment(a));
        if (kind == 'f')
            runTask(store().insertFile(File::create({.attachmentPath = BookFolderTree::attachmentPath(bookId, sectionId, id),
                                                     .bookId = bookId, .id = id, .originalFileName = text + ".pdf",
                                                     .sectionId = sectionId, .title = text})));
        else if (kind == 'h')
            runTask(store().insertHeadline(Headline::create(
                {.bookId = bookId, .headlineTitle = text, .id = id, .sectionId = sectionId})));
    }
    // A book without an order is inserted at position 0, which moves the signed-in account's other
    // books down.
    void storeBook(const BookPtr &b) { runTask(store().insertBook(b, b->manualOrder.value_or(0))); }
    void storeSection(const SectionsPtr &s)
    {
        // Stored as the synchronisation does, keeping the given order.
        DbBatch batch = runTask(store().getBatch());
        batch.insert("Section", s->toDBJson());
        runTask(batch.commit());
    }
    static QStringList ids(const std::vector<BookPtr> &books)
    {
        QStringList out;
        // An id that is missing shows up as "?" in the comparison instead of throwing.
        for (const auto &b : books)
            out << b->id.value_or("?");
        return out;
    }
    static QStringList titles(const std::vector<SectionsPtr> &sections)
    {
        QStringList out;
        for (const auto &s : sections)
            out << s->title.value_or("?");
        return out;
    }
    // The table name is joined into the SQL text, so pass literal names alone.
    int count(const QString &table) { return db().queryValue("SELECT count(*) FROM " + table)->toInt(); }
};

// Sections and items are stored out of order, so the expected sequence can only come from
// manualOrder. The item that has neither file nor headline is left out of the result.
TEST_F(BookQueriesTest, WholeTreesComeBackInOrder)
{
    signIn(uid(100));
    storeBook(book(uid(1), uid(100), "one"));
    storeSection(section(uid(11), uid(1), 2, "third"));
    storeSection(section(uid(12), uid(1), 0, "first"));
    storeSection(section(uid(13), uid(1), 1, "second"));
    item('f', uid(21), uid(1), uid(12), 1, "b");
    item('h', uid(22), uid(1), uid(12), 0, "a");
    item('f', uid(23), uid(1), uid(12), 2, "c");
    item('f', uid(24), uid(1), uid(11), 0, "d");
    item('-', uid(25), uid(1), uid(11), 1); // an item without file or headline
    storeBook(book(uid(2), uid(100), "two"));

    // Asks for 2 before 1 and for an id that does not exist: the books come back in id order, and
    // the unknown id is skipped without an error.
    const auto books = runTask(store().getBookBeanByIds({uid(2), uid(1), uid(99)}));
    ASSERT_EQ(ids(books), QStringList({uid(1), uid(2)}));
    const BookPtr &b = books[0];
    EXPECT_EQ(b->title(), "one");
    ASSERT_EQ(titles(*b->sections), QStringList({"first", "second", "third"}));
    const auto &first = (*b->sections)[0]->attachments;
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0]->id, uid(22));
    ASSERT_TRUE(first[0]->headline);
    EXPECT_FALSE(first[0]->file);
    EXPECT_EQ(first[0]->headline->headlineTitle, "a");
    ASSERT_TRUE(first[1]->file);
    EXPECT_EQ(first[1]->file->originalFileName, "b.pdf");
    EXPECT_EQ(first[1]->file->attachmentPath, *BookFolderTree::attachmentPath(uid(1), uid(12), uid(21)));
    EXPECT_EQ(first[2]->id, uid(23));
    // The third section holds only its file item.
    ASSERT_EQ((*b->sections)[2]->attachments.size(), 1u);
    EXPECT_EQ((*b->sections)[2]->attachments[0]->id, uid(24));
    EXPECT_TRUE(books[1]->sections->empty());
    EXPECT_FALSE(b->mapView);

    EXPECT_TRUE(runTask(store().getBookBeanByIds({})).empty());
    EXPECT_EQ(runTask(store().getBookBean(uid(2)))->id, uid(2));
    // For an unknown id the single read gives a null pointer, not an exception.
    EXPECT_FALSE(runTask(store().getBookBean(uid(99))));
    EXPECT_EQ(ids(runTask(store().getBookBeans())), QStringList({uid(1), uid(2)}));
}

TEST_F(BookQueriesTest, ALargeLibraryIsReadInSlicesWithTheEventLoopRunningBetween)
{
    const QStringList expected = storeLibrary(130);
    int turns = 0;
    // A timer of 0 ms fires whenever the event loop gets a turn. Had the read held the thread from
    // start to end, turns would still be 0 afterwards.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start(0);
    const auto books = runTask(store().getBookBeans());
    ticker.stop();
    EXPECT_GE(turns, 2); // the loop ran while the slices were read
    ASSERT_EQ(ids(books), expected);
    for (const BookPtr &b : books) {
        ASSERT_EQ(b->sections->size(), 1u) << b->id->toStdString();
        ASSERT_EQ((*b->sections)[0]->attachments.size(), 1u);
        ASSERT_TRUE((*b->sections)[0]->attachments[0]->headline);
        EXPECT_EQ((*b->sections)[0]->attachments[0]->headline->headlineTitle, b->id);
    }
    // Takes 60 ids from the middle, so the books before and after the range must stay out.
    EXPECT_EQ(runTask(store().getBookBeanByIds(QStringList(expected.mid(30, 60)))).size(), 60u);
}

TEST_F(BookQueriesTest, ALargeReadSeesTheCallersOwnTransactionAndLoadsABookWithABadMapViewWithoutIt)
{
    const QStringList expected = storeLibrary(130);
    // Inside a transaction of the main connection the rows it wrote are
    // part of what is read, though nothing is committed yet.
    SqliteDatabase *db = runTask(store().database());
    {
        // Never committed, so leaving the block rolls the insert back: 131 books are seen inside
        // and 130 after it. A read served by another connection would miss the uncommitted row.
        SqliteTransaction tx(*db);
        db->execute(DbBatch::insertSql("Book", book(uid(2000), uid(100))->toDBJson(), ConflictAlgorithm::None),
                    book(uid(2000), uid(100))->toDBJson().values());
        EXPECT_EQ(runTask(store().getBookBeans()).size(), size_t(expected.size() + 1));
    }
    EXPECT_EQ(runTask(store().getBookBeans()).size(), size_t(expected.size()));

    // A map view that cannot be read: that book loads without it, whichever
    // slice (and worker) met it, and every other book loads as ever; the
    // log names the book.
    const QString folder = *BookCopyFiles::folderOf(expected.at(70), uid(100));
    ASSERT_TRUE(QDir().mkpath(folder));
    fixtures::writeFile(folder + "/MapView.json", "{ not json");
    // A readable map view right next to the broken one shows that map views are loaded in this
    // very read, and that the failure stays with its own book.
    fixtures::writeFile(*BookCopyFiles::mapViewFilePath(expected.at(71), uid(100)),
                        R"({"id":"m71","items":[],"mapViewFileName":"bg.png","defaultImage":0})");
    // Read alone first, then among all the others, since the single read and the sliced read must
    // both cope.
    const BookPtr alone = runTask(store().getBookBean(expected.at(70)));
    ASSERT_TRUE(alone);
    EXPECT_FALSE(alone->mapView);
    const std::vector<BookPtr> all = runTask(store().getBookBeans());
    ASSERT_EQ(all.size(), size_t(expected.size()));
    // Exactly one book may have a map view: the one at 71. The broken one at 70 and those without
    // a file have none.
    for (const BookPtr &b : all)
        EXPECT_EQ(b->mapView.has_value(), *b->id == expected.at(71)) << b->id->toStdString();
    // Has to come before the file is opened, so that buffered lines are in it.
    Log::flushLog();
    QFile log(Log::logFilePath(QDate::currentDate()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("Book %1 loads without its map view").arg(expected.at(70))));
}

TEST_F(BookQueriesTest, RowsThatTheSortedWalkPassesStillFindTheirPlace)
{
    storeBook(book(uid(1), uid(100)));
    storeSection(section(uid(11), uid(1), 0, "s"));
    item('f', uid(21), uid(1), uid(11), 0);
    // An item whose section does not exist sorts before the book's other
    // items: it must neither block them nor appear anywhere.
    db().execute("PRAGMA foreign_keys = OFF");
    item('f', uid(22), uid(1), uid(77), 0);
    db().execute("PRAGMA foreign_keys = ON");
    const BookPtr b = runTask(store().getBookBean(uid(1)));
    ASSERT_EQ(b->sections->size(), 1u);
    ASSERT_EQ((*b->sections)[0]->attachments.size(), 1u);
    EXPECT_EQ((*b->sections)[0]->attachments[0]->id, uid(21));
}

TEST_F(BookQueriesTest, MapViewIsLoadedFromTheBookFolder)
{
    storeBook(book(uid(1), uid(100)));
    storeBook(book(uid(2), uid(100)));
    const QString file1 = *BookCopyFiles::mapViewFilePath(uid(1), uid(100));
    // Only the first book gets a file, so the second shows that a missing map view is simply an
    // empty optional.
    fixtures::writeFile(file1, R"({"id":"m1","items":[],"mapViewFileName":"bg.png","defaultImage":0})");
    auto books = runTask(store().getBookBeanByIds({uid(1), uid(2)}));
    ASSERT_TRUE(books[0]->mapView);
    EXPECT_EQ(books[0]->mapView->id, "m1");
    EXPECT_FALSE(books[1]->mapView);

    // A book whose id names no folder has none.
    db().execute("INSERT INTO Book (id, userId) VALUES ('../../etc', ?)", {uid(100)});
    EXPECT_FALSE(runTask(store().getBookBeanByIds({"../../etc"}))[0]->mapView);
}

TEST_F(BookQueriesTest, InsertBookShiftsOnlyTheCurrentAccountsBooks)
{
    signIn(uid(100));
    storeBook(book(uid(1), uid(100)));          // 0
    runTask(store().insertBook(book(uid(2), uid(100)), 1));
    signIn(uid(200));
    storeBook(book(uid(3), uid(200)));
    signIn(uid(100));
    // Inserting at 0 moves book 1 from 0 to 1 and book 2 from 1 to 2. Book 3 belongs to the other
    // account and stays at 0, although the same position was taken.
    runTask(store().insertBook(book(uid(4), uid(100)), 0));
    const auto order = runTask(store().getBooksManualOrderAndDownload({uid(1), uid(2), uid(3), uid(4)}));
    EXPECT_EQ(order.value(uid(4)).manualOrder, 0);
    EXPECT_EQ(order.value(uid(1)).manualOrder, 1);
    EXPECT_EQ(order.value(uid(2)).manualOrder, 2);
    EXPECT_EQ(order.value(uid(3)).manualOrder, 0);
    EXPECT_TRUE(order.value(uid(4)).download);
    EXPECT_TRUE(runTask(store().getBooksManualOrderAndDownload({})).isEmpty());

    // Changes one column, by name, and leaves the rest of the row alone.
    runTask(store().updateBookWithValues(uid(4), DbRow{{"download", 0}}));
    EXPECT_FALSE(runTask(store().getBooksManualOrderAndDownload({uid(4)})).value(uid(4)).download);
}

TEST_F(BookQueriesTest, StoringABookOrSectionAgainKeepsWhatIsBelowIt)
{
    signIn(uid(100));
    storeBook(book(uid(1), uid(200), "theirs")); // the same id under another account
    storeSection(section(uid(11), uid(1), 0, "s"));
    item('f', uid(21), uid(1), uid(11), 0);
    item('h', uid(22), uid(1), uid(11), 1);

    // Not the current account's row: that account's copy waits parked,
    // whole, and this account's copy starts with nothing of it.
    runTask(store().insertBook(book(uid(1), uid(100), "mine"), 0));
    BookPtr b = runTask(store().getBookBean(uid(1)));
    EXPECT_EQ(b->title(), "mine");
    EXPECT_EQ(b->userId, uid(100));
    EXPECT_TRUE(b->sections->empty());
    EXPECT_EQ(runTask(store().parkedBookIds(uid(200))), QStringList({uid(1)}));
    // Reading as the other account brings its parked copy back under the same id, with its section
    // and both items.
    signIn(uid(200));
    b = runTask(store().getBookBean(uid(1)));
    EXPECT_EQ(b->title(), "theirs");
    ASSERT_EQ(b->sections->size(), 1u);
    EXPECT_EQ((*b->sections)[0]->attachments.size(), 2u);

    // Stored again by its own account: kept in place with what is below it.
    runTask(store().insertBook(book(uid(1), uid(200), "theirs again"), 0));
    b = runTask(store().getBookBean(uid(1)));
    EXPECT_EQ(b->title(), "theirs again");
    ASSERT_EQ(b->sections->size(), 1u);
    EXPECT_EQ((*b->sections)[0]->attachments.size(), 2u);

    // A section replaced by a batch or stored again keeps its items.
    auto renamed = section(uid(11), uid(1), 0, "renamed");
    DbBatch batch = runTask(store().getBatch());
    // In SQLite, REPLACE deletes the old row before it inserts the new one, and cascading deletes
    // would take the items along. Batch and insertSection must both avoid that loss.
    batch.insert("Section", renamed->toDBJson(), ConflictAlgorithm::Replace);
    runTask(batch.commit());
    runTask(store().insertSection(renamed));
    b = runTask(store().getBookBean(uid(1)));
    EXPECT_EQ((*b->sections)[0]->title, "renamed");
    EXPECT_EQ((*b->sections)[0]->attachments.size(), 2u);
    // And an item stored again keeps its file.
    item('-', uid(21), uid(1), uid(11), 0);
    // The item was stored again without a file, yet its earlier File row is still there.
    EXPECT_EQ(count("File"), 1);
}

TEST_F(BookQueriesTest, InsertSectionWithoutOrderGoesFirst)
{
    storeBook(book(uid(1), uid(100)));
    storeBook(book(uid(2), uid(100)));
    storeSection(section(uid(11), uid(1), 0, "a"));
    storeSection(section(uid(12), uid(1), 1, "b"));
    storeSection(section(uid(13), uid(2), 0, "other book"));
    auto fresh = section(uid(14), uid(1), std::nullopt, "new");
    runTask(store().insertSection(fresh));
    // The assigned position is written back into the caller's object. Sections a and b move to 1
    // and 2, while the section of the other book keeps its 0.
    EXPECT_EQ(fresh->manualOrder, 0);
    EXPECT_EQ(titles(*runTask(store().getBookBean(uid(1)))->sections), QStringList({"new", "a", "b"}));
    EXPECT_EQ(db().queryValue("SELECT manualOrder FROM Section WHERE id = ?", {uid(13)})->toInt(), 0);
}

// With nobody signed in, getBooks finds the books without an account, whereas getBookBeans gives
// nothing. An account id passed explicitly works in both without a sign-in.
TEST_F(BookQueriesTest, WithNobodySignedIn)
{
    storeBook(book(uid(1), std::nullopt, "no account"));
    storeBook(book(uid(2), uid(100), "someone's"));
    EXPECT_EQ(ids(runTask(store().getBooks())), QStringList({uid(1)}));
    EXPECT_TRUE(runTask(store().getBookBeans()).empty());
    EXPECT_EQ(ids(runTask(store().getBooks(uid(100)))), QStringList({uid(2)}));
    EXPECT_EQ(ids(runTask(store().getBookBeans(uid(100)))), QStringList({uid(2)}));
    EXPECT_TRUE(runTask(store().getBooksBySearch("")).empty());
    signIn(uid(100));
    EXPECT_EQ(ids(runTask(store().getBooks())), QStringList({uid(2)}));
    EXPECT_TRUE((*runTask(store().getBooks())[0]->sections).empty());
}

TEST_F(BookQueriesTest, SearchTextIsAValueNotSql)
{
    signIn(uid(100));
    storeBook(book(uid(1), uid(100), "Rock 'n' Roll"));
    storeBook(book(uid(2), uid(100), "Jazz"));
    storeBook(book(uid(3), uid(200), "rock 'n' roll of another account"));
    // The search ignores case and takes the quotes literally. Book 3 matches the text too, but
    // belongs to another account.
    EXPECT_EQ(ids(runTask(store().getBooksBySearch("ROCK 'N'"))), QStringList({uid(1)}));
    // Joined into the SQL text, this would close the string and add a condition that is true for
    // all rows. As a bound value it matches no title.
    EXPECT_TRUE(runTask(store().getBooksBySearch("') OR 1=1 --")).empty());
    // "%" and "_" are what the user typed, not wildcards.
    EXPECT_TRUE(runTask(store().getBooksBySearch("%")).empty());
    // As a LIKE pattern this would match "Rock", since an underscore stands for one character.
    EXPECT_TRUE(runTask(store().getBooksBySearch("R_ck")).empty());

    storeSection(section(uid(11), uid(1), 0, "Intro"));
    storeSection(section(uid(12), uid(1), 1, "Other"));
    // The section is called Other, so it can be found through its headlines alone; "intro" below
    // is found through the section's title.
    item('h', uid(21), uid(1), uid(12), 0, "Jam's session");
    item('h', uid(22), uid(1), uid(12), 1, "jam again");
    const auto found = runTask(store().getSectionsBySearch("JAM"));
    ASSERT_EQ(found.size(), 1u); // once, though two headlines match
    EXPECT_EQ(found[0]->id, uid(12));
    EXPECT_TRUE(found[0]->attachments.empty());
    EXPECT_EQ(runTask(store().getSectionsBySearch("intro")).size(), 1u);
    signIn(uid(200));
    // The same word finds nothing for an account that does not own the book.
    EXPECT_TRUE(runTask(store().getSectionsBySearch("intro")).empty());
}

TEST_F(BookQueriesTest, Bookmarks)
{
    signIn(uid(100));
    storeBook(book(uid(1), uid(100)));
    auto s1 = section(uid(11), uid(1), 0, "a");
    auto s2 = section(uid(12), uid(1), 1, "b");
    s1->bookMarkText = "mark";
    s1->bookMarkColor = "red";
    // A colour without a text is enough to make a bookmark: s1 has both, s2 the colour alone, and
    // the third section neither, so two are found.
    s2->bookMarkColor = "blue";
    storeSection(s1);
    storeSection(s2);
    storeSection(section(uid(13), uid(1), 2, "c"));
    item('f', uid(21), uid(1), uid(11), 0);
    item('h', uid(22), uid(1), uid(11), 1);

    auto marked = runTask(store().getBookmarkSections());
    ASSERT_EQ(marked.size(), 2u);
    for (const auto &s : marked) {
        // Looked up by id, since nothing here fixes the order of the marked sections.
        if (s->id == uid(11)) {
            ASSERT_EQ(s->attachments.size(), 2u);
            EXPECT_TRUE(s->attachments[0]->file);
            EXPECT_TRUE(s->attachments[1]->headline);
        }
    }
    EXPECT_EQ(runTask(store().getBookPermission()).value(uid(1)), 15);

    // Returns the books concerned, once each: two sections of book 1 are cleared and one book
    // comes back, already without the marks.
    const auto books = runTask(store().deleteBookmarks(marked));
    ASSERT_EQ(ids(books), QStringList({uid(1)}));
    EXPECT_TRUE(runTask(store().getBookmarkSections()).empty());
    for (const auto &s : *books[0]->sections) {
        EXPECT_FALSE(s->bookMarkColor);
        EXPECT_FALSE(s->bookMarkText);
    }

    // An empty permission is an error and must not turn into a default value.
    db().execute("UPDATE Book SET permission = NULL");
    EXPECT_THROW(runTask(store().getBookPermission()), AppError);
}

TEST_F(BookQueriesTest, ItemWrites)
{
    signIn(uid(100));
    storeBook(book(uid(1), uid(100)));
    storeSection(section(uid(11), uid(1), 0));
    item('f', uid(21), uid(1), uid(11), 1);
    item('f', uid(22), uid(1), uid(11), 0);

    const auto items = runTask(store().getAttachmentsFromSectionId(uid(11)));
    ASSERT_EQ(items.size(), 2u);
    // Item 22 has order 0 and item 21 order 1, so 22 comes first. This read returns bare items and
    // does not attach their files.
    EXPECT_EQ(items[0]->id, uid(22));
    EXPECT_FALSE(items[0]->file);

    // An empty id list must change no row, not all of them: both items are still at status 1.
    runTask(store().updateAttachmentStatus(0, {}));
    EXPECT_EQ(db().queryValue("SELECT count(*) FROM Attachment WHERE status = 1")->toInt(), 2);
    runTask(store().updateAttachmentStatus(-1, {uid(21)}));
    EXPECT_EQ(db().queryValue("SELECT status FROM Attachment WHERE id = ?", {uid(21)})->toInt(), -1);

    runTask(store().updateAttachmentWithValue(uid(22), DbRow{{"sectionTitle", "t"}, {"status", 0}}));
    EXPECT_EQ(db().queryValue("SELECT sectionTitle FROM Attachment WHERE id = ?", {uid(22)})->toString(), "t");
    // Column names are checked against the table: nothing is written.
    EXPECT_THROW(runTask(store().updateAttachmentWithValue(uid(22), DbRow{{"status", 5}, {"status = 9 --", 1}})),
                 AppError);
    EXPECT_THROW(runTask(store().updateBookWithValues(uid(1), DbRow{{"title", "x"}, {"nope", 1}})), AppError);
    EXPECT_EQ(db().queryValue("SELECT status FROM Attachment WHERE id = ?", {uid(22)})->toInt(), 0);

    FilePtr f = runTask(store().getFileFromId(uid(21)));
    ASSERT_TRUE(f);
    f->md5 = "0123456789abcdef0123456789abcdef";
    runTask(store().updateFile(f));
    EXPECT_EQ(runTask(store().getFileFromId(uid(21)))->md5, f->md5);
    EXPECT_FALSE(runTask(store().getFileFromId(uid(99))));
    // Item 21 is a file item, so no headline exists under its id even though items and headlines
    // share ids.
    EXPECT_FALSE(runTask(store().getHeadlineFromId(uid(21))));
    EXPECT_EQ(runTask(store().getFilesForUser()).size(), 2u);
    signIn(uid(200));
    EXPECT_TRUE(runTask(store().getFilesForUser()).empty());
}

// Each book has one section and one file. Deleting a book must take its whole tree along, so one
// row of each is left at the end.
TEST_F(BookQueriesTest, DeletingBooks)
{
    signIn(uid(100));
    for (int i = 1; i <= 3; ++i) {
        storeBook(book(uid(i), uid(100)));
        storeSection(section(uid(10 + i), uid(i), 0));
        item('f', uid(20 + i), uid(i), uid(10 + i), 0);
    }
    runTask(store().deleteBook(book(uid(1), uid(100))));
    // Without ids nothing may be deleted; the unknown id 9 on the following line is ignored and
    // does not hinder the deletion of book 2.
    runTask(store().deleteBooksById({}));
    runTask(store().deleteBooksById({uid(2), uid(9)}));
    EXPECT_EQ(ids(runTask(store().getBookBeans())), QStringList({uid(3)}));
    EXPECT_EQ(count("Section"), 1);
    EXPECT_EQ(count("File"), 1);
}

} // namespace

namespace {
TEST_F(BookQueriesTest, ListsLongerThanSQLitesParameterLimit)
{
    signIn(uid(100));
    storeBook(book(uid(1), uid(100)));
    storeBook(book(uid(2), uid(100)));
    QStringList many;
    // SQLite's usual limit is 32766 bound parameters, so 40,000 ids cannot go into one plain IN
    // list. The one that exists is added last, so cutting the list short would lose it.
    for (int i = 0; i < 40000; ++i)
        many << uid(1000 + i);
    many << uid(2);
    EXPECT_EQ(ids(runTask(store().getBookBeanByIds(many))), QStringList({uid(2)}));
    EXPECT_EQ(runTask(store().getBooksManualOrderAndDownload(many)).keys(), QStringList({uid(2)}));
    // Quotes and SQL punctuation inside an id must count as text: it matches no row and must not
    // break the statements below.
    many << "x\"');--";
    runTask(store().updateAttachmentStatus(0, many));
    EXPECT_TRUE(runTask(store().getNotSharedItems(many)).empty());
    runTask(store().deleteItemsById(many));
    runTask(store().deleteBooksById(many));
    // Book 1 was never in the list and has to survive; book 2 was its last valid entry and is
    // gone.
    EXPECT_EQ(ids(runTask(store().getBookBeans())), QStringList({uid(1)}));
}
} // namespace

namespace {
// signIn is not called at first, so the store has no provider of its own and falls back on
// core.user for the account.
TEST_F(BookQueriesTest, WithoutAProviderTheRecordsSignedInUserCounts)
{
    storeBook(book(uid(1), uid(100)));
    UserBean user;
    user.userId = uid(100);
    core.user = user;
    EXPECT_EQ(store()._getUserId(), uid(100));
    EXPECT_EQ(ids(runTask(store().getBookBeans())), QStringList({uid(1)}));
    signIn(uid(200)); // a provider of the store's own wins
    EXPECT_EQ(store()._getUserId(), uid(200));
}
} // namespace
