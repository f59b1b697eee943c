// Whole book trees are read column by column straight from the statements;
// these tests hold that reading to what the row maps and fromDBJson give.

#include "books/book_copy_files.h"
#include "books/book_folder_tree.h"
#include "sqlite/statement_row_reader.h"
#include "books/map_view.h"
#include "store_fixture.h"
#include "support/fixtures.h"

#include <QHash>

#include <algorithm>
#include <map>

namespace {

// Reads the same rows twice, once through the column reader and once through row maps, and
// compares the resulting objects with the expectSame overloads. Those overloads descend from a
// book to its sections, their attachments and each file or headline, and they extend a path text
// on the way down so a failure names the spot. One test drives single rows of awkward values
// through every record type, and another fills a small library, reads it through the store and
// compares it with trees joined by treesFromRowMaps. The show overloads only turn field values
// into text for the failure messages.
std::string show(const std::optional<QString> &v) { return v ? '"' + v->toStdString() + '"' : "none"; }
std::string show(const std::optional<int> &v) { return v ? std::to_string(*v) : "none"; }
std::string show(const std::optional<bool> &v) { return v ? (*v ? "true" : "false") : "none"; }
std::string show(int v) { return std::to_string(v); }
// Without this overload a plain bool would be promoted to int and print as 1 or 0.
std::string show(bool v) { return v ? "true" : "false"; }

// Every field, by name, so a failure says which one differs. An optional
// text compares none apart from the empty text.
#define SAME_FIELD(a, b, field, where)                                                                               \
    EXPECT_TRUE((a).field == (b).field) << (where) << "." #field ": " << show((a).field) << " vs " << show((b).field)

// Every comparison is an EXPECT, so one run reports all differing fields of a record and not just
// the first.
void expectSame(const File &a, const File &b, const std::string &where)
{
    SAME_FIELD(a, b, originalFileName, where);
    SAME_FIELD(a, b, previewTitle, where);
    SAME_FIELD(a, b, sectionId, where);
    SAME_FIELD(a, b, fileSize, where);
    SAME_FIELD(a, b, bookId, where);
    SAME_FIELD(a, b, id, where);
    SAME_FIELD(a, b, attachmentPath, where);
    SAME_FIELD(a, b, fileUpdateTime, where);
    SAME_FIELD(a, b, title, where);
    SAME_FIELD(a, b, attachmentType, where);
    SAME_FIELD(a, b, md5, where);
    SAME_FIELD(a, b, isUploaded, where);
}

void expectSame(const Headline &a, const Headline &b, const std::string &where)
{
    SAME_FIELD(a, b, headlineDescription, where);
    SAME_FIELD(a, b, id, where);
    SAME_FIELD(a, b, headlineColor, where);
    SAME_FIELD(a, b, headlineTitle, where);
    SAME_FIELD(a, b, sectionId, where);
    SAME_FIELD(a, b, bookId, where);
}

// The file and headline are pointers, so their presence is compared first and their contents only
// when both sides have one. If just one side has it, the presence check fails and the descent is
// skipped, which avoids following a null pointer.
void expectSame(const Attachments &a, const Attachments &b, const std::string &where)
{
    SAME_FIELD(a, b, bookId, where);
    SAME_FIELD(a, b, id, where);
    SAME_FIELD(a, b, sectionTitle, where);
    SAME_FIELD(a, b, sectionId, where);
    SAME_FIELD(a, b, manualOrder, where);
    SAME_FIELD(a, b, status, where);
    SAME_FIELD(a, b, createTime, where);
    SAME_FIELD(a, b, updateTime, where);
    SAME_FIELD(a, b, creatorFirstName, where);
    SAME_FIELD(a, b, creatorLastName, where);
    EXPECT_EQ(bool(a.file), bool(b.file)) << where << ".file";
    if (a.file && b.file)
        expectSame(*a.file, *b.file, where + ".file");
    EXPECT_EQ(bool(a.headline), bool(b.headline)) << where << ".headline";
    if (a.headline && b.headline)
        expectSame(*a.headline, *b.headline, where + ".headline");
}

void expectSame(const Sections &a, const Sections &b, const std::string &where)
{
    SAME_FIELD(a, b, bookTitle, where);
    SAME_FIELD(a, b, id, where);
    SAME_FIELD(a, b, title, where);
    SAME_FIELD(a, b, sectionDescription, where);
    SAME_FIELD(a, b, bookId, where);
    SAME_FIELD(a, b, manualOrder, where);
    SAME_FIELD(a, b, createTime, where);
    SAME_FIELD(a, b, updateTime, where);
    SAME_FIELD(a, b, reorderUpdateTime, where);
    SAME_FIELD(a, b, creatorFirstName, where);
    SAME_FIELD(a, b, creatorLastName, where);
    SAME_FIELD(a, b, bookMarkText, where);
    SAME_FIELD(a, b, bookMarkColor, where);
    SAME_FIELD(a, b, webUrl, where);
    SAME_FIELD(a, b, status, where);
    // This has to be an ASSERT because the loop below indexes both lists by the size of the first.
    // It leaves only this function, so the caller goes on to the next section.
    ASSERT_EQ(a.attachments.size(), b.attachments.size()) << where << ".attachments";
    // Attachments are paired by position, so a wrong order shows up as differing ids rather than
    // passing unnoticed.
    for (size_t i = 0; i < a.attachments.size(); ++i)
        expectSame(*a.attachments[i], *b.attachments[i], where + ".attachments[" + std::to_string(i) + "]");
}

void expectSame(const Book &a, const Book &b, const std::string &where)
{
    SAME_FIELD(a, b, createTime, where);
    SAME_FIELD(a, b, updateTime, where);
    // The macro pastes its argument after the dot, so a call works as well as a data member, and
    // the message then names titleValue() as the field.
    SAME_FIELD(a, b, titleValue(), where);
    SAME_FIELD(a, b, bookDescription, where);
    SAME_FIELD(a, b, id, where);
    SAME_FIELD(a, b, userId, where);
    SAME_FIELD(a, b, ownerId, where);
    SAME_FIELD(a, b, defaultCover, where);
    SAME_FIELD(a, b, creatorFirstName, where);
    SAME_FIELD(a, b, creatorLastName, where);
    SAME_FIELD(a, b, coverUpdateTime, where);
    SAME_FIELD(a, b, reorderUpdateTime, where);
    SAME_FIELD(a, b, accessCode, where);
    SAME_FIELD(a, b, isCanSync, where);
    SAME_FIELD(a, b, manualOrder, where);
    SAME_FIELD(a, b, newBook, where);
    SAME_FIELD(a, b, isCanExport, where);
    SAME_FIELD(a, b, download, where);
    SAME_FIELD(a, b, permission, where);
    EXPECT_EQ(bool(a.mapView), bool(b.mapView)) << where << ".mapView";
    if (a.mapView && b.mapView) {
        // Map views are compared through their JSON form, which covers the nested items and areas
        // without an overload for each.
        EXPECT_EQ(a.mapView->toJson(), b.mapView->toJson()) << where << ".mapView";
    }
    // A book with no section list differs from one with an empty list. Presence must agree first,
    // and when both lack the list there is nothing left to compare.
    ASSERT_EQ(bool(a.sections), bool(b.sections)) << where << ".sections";
    if (!a.sections)
        return;
    ASSERT_EQ(a.sections->size(), b.sections->size()) << where << ".sections";
    for (size_t i = 0; i < a.sections->size(); ++i)
        expectSame(*(*a.sections)[i], *(*b.sections)[i], where + ".sections[" + std::to_string(i) + "]");
}

class BookTreeReadTest : public StoreTest {};

// ---- one row: the statement reader gives what the row map gives ----

// Values a column of any type may hold, as SQL literals.
const char *const kOddValues[] = {
    "NULL", "''", "'テキスト 📚'", "'12'", "'x'", "0", "1", "2", "-1", "1.0", "1.5", "2147483648", "X'31'", "' '",
};

// R is the record type, whose fromDBJson gives the expected side, and fromRow builds the same type
// from a RowReader. Both results come from the same table and are compared row by row with the
// expectSame overload that fits R.
template <class R, class Make>
void expectReadersAgree(SqliteDatabase &db, const char *name, const QStringList &columns, Make fromRow)
{
    // An untyped table, so every value keeps the type it was written with.
    db.execute(QStringLiteral("DROP TABLE IF EXISTS Odd"));
    db.execute(QStringLiteral("CREATE TABLE Odd (n INTEGER, %1)").arg(columns.join(QStringLiteral(", "))));
    // Each value in every column, each column in turn holding it while the
    // others hold the value after it (so neighbours differ).
    int n = 0;
    const int count = int(std::size(kOddValues));
    for (int v = 0; v < count; ++v) {
        for (int c = 0; c < columns.size(); ++c) {
            // Column c gets value v and every other column k gets value v + 1 + k, wrapped at the
            // 14 values. With three columns, v = 0 and c = 1, the indexes are 1, 0 and 3, so the
            // row holds '', NULL and '12'.
            QStringList values;
            for (int k = 0; k < columns.size(); ++k)
                values << QString::fromUtf8(kOddValues[(k == c ? v : v + 1 + k) % count]);
            // The row number n counts up from 0 and must stay below 100000, since the copies made
            // afterwards add that amount and the ordering takes it off again with a modulo.
            db.execute(QStringLiteral("INSERT INTO Odd VALUES (%1, %2)").arg(n++).arg(values.join(QStringLiteral(", "))));
        }
    }
    // Repeated rows too: texts shared with the row before must read alike.
    db.execute(QStringLiteral("INSERT INTO Odd SELECT n + 100000, %1 FROM Odd").arg(columns.join(QStringLiteral(", "))));
    // Each record's table is made anew under the same statement text, so the
    // cached statement is prepared again at its first step: the reader must
    // take the columns of the new table, not those it had before.
    // The row maps come from a second run of the query that decodes every
    // text afresh.
    const QString sql = QStringLiteral("SELECT * FROM Odd ORDER BY n % 100000, n");
    // Ordering by n % 100000 and then n puts each row directly before its copy: 0, 100000, 1,
    // 100001 and so on. The copy therefore meets the same texts as the row just read, which is the
    // case that text reuse has to get right.
    SqliteStatement stmt = db.prepare(sql);
    SqliteStatement plain = db.prepare(sql);
    // Reuse is switched on for this statement only. The plain one keeps decoding each text, so a
    // wrongly reused text makes the two sides differ.
    stmt.setReuseRepeatedTexts(true);
    const StatementRowReader reader(stmt, columns);
    int rows = 0;
    while (stmt.step()) {
        // Both statements run the same ordered query and are stepped together, so each comparison
        // is between two readings of one row.
        EXPECT_TRUE(plain.step());
        const auto fast = fromRow(reader);
        const auto viaMap = R::fromDBJson(plain.row());
        expectSame(*fast, *viaMap, std::string(name) + " row " + std::to_string(rows));
        ++rows;
    }
    // The count proves that the loop really ran, as an empty result would otherwise pass. Six
    // columns, for example, must give 2 * 14 * 6 = 168 rows.
    EXPECT_EQ(rows, 2 * count * columns.size());
}

TEST_F(BookTreeReadTest, EveryRecordReadsAnyColumnValueAsItsRowMapDoes)
{
    SqliteDatabase &d = db();
    // The calls share one database, so from the second one on the table Odd is dropped and rebuilt
    // with the columns of another record type. Splitting them into separate tests would lose that
    // change of columns under an unchanged query text.
    expectReadersAgree<Book>(d, "Book", Book::dbColumns(), [](const RowReader &r) { return Book::fromDBRow(r); });
    expectReadersAgree<Sections>(d, "Section", Sections::dbColumns(),
                                 [](const RowReader &r) { return Sections::fromDBRow(r); });
    expectReadersAgree<Attachments>(d, "Attachment", Attachments::dbColumns(),
                                    [](const RowReader &r) { return Attachments::fromDBRow(r); });
    expectReadersAgree<File>(d, "File", File::dbColumns(), [](const RowReader &r) { return File::fromDBRow(r); });
    expectReadersAgree<Headline>(d, "Headline", Headline::dbColumns(),
                                 [](const RowReader &r) { return Headline::fromDBRow(r); });
}

TEST_F(BookTreeReadTest, AColumnTheResultLacksReadsAsNull)
{
    SqliteStatement stmt = db().prepare(QStringLiteral("SELECT 'B1' AS id, 1 AS isCanSync"));
    // Here the statement is stepped before the reader is made, the reverse of expectReadersAgree,
    // so a reader built on a statement already at a row is covered too.
    ASSERT_TRUE(stmt.step());
    const StatementRowReader reader(stmt, Book::dbColumns());
    const BookPtr fast = Book::fromDBRow(reader);
    const BookPtr viaMap = Book::fromDBJson(stmt.row());
    expectSame(*fast, *viaMap, "book");
    EXPECT_EQ(fast->id, QStringLiteral("B1"));
    EXPECT_TRUE(fast->isCanSync);
    EXPECT_FALSE(fast->isCanExport);
    // A missing permission does not read as 0 but as 15, while the missing isCanExport above reads
    // as false.
    EXPECT_EQ(fast->permission, 15);
    // An optional equals a plain value only when it holds one, so this expects an empty text that
    // is present and not an absent description.
    EXPECT_EQ(fast->bookDescription, QString());
}

// ---- whole trees: equal to trees put together from fromDBJson ----

// The trees as the row maps give them, joined plainly: books by id; their
// sections by order then id; a section's items are its Attachment rows with
// a File (first, in row order) or a Headline row (after), put in order with
// no order first and ties kept. Rows whose book or section is not part of
// the result are dropped.
std::vector<BookPtr> treesFromRowMaps(SqliteDatabase &db, QStringList ids)
{
    // Books come out in id order whatever order was asked for, and the store's result is held to
    // the same order.
    ids.sort();
    std::vector<BookPtr> books;
    // The raw pointers refer to objects owned by the smart pointers in books. Growth of that
    // vector moves the smart pointers but not the objects, so the map stays valid.
    QHash<QString, Book *> bookById;
    for (const QString &id : ids) {
        // An id without a row adds no book, so the result can be shorter than the list of ids.
        if (const auto row = db.queryFirst(QStringLiteral("SELECT * FROM Book WHERE id = ?"), {id})) {
            books.push_back(Book::fromDBJson(*row));
            bookById.insert(id, books.back().get());
        }
    }
    QHash<QString, Sections *> sectionById;
    // SQLite sorts NULL before other values in ascending order, so sections without an order come
    // first, and the id settles ties among them.
    for (const DbRow &row : db.query(QStringLiteral("SELECT * FROM Section ORDER BY manualOrder, id"))) {
        SectionsPtr section = Sections::fromDBJson(row);
        if (Book *book = bookById.value(section->bookId.value_or(QString()))) {
            book->sections->push_back(section);
            // Only sections of a wanted book are registered here. Items of the other sections then
            // find no entry in the map and are dropped with them.
            sectionById.insert(*section->id, section.get());
        }
    }
    // Joins one item table to Attachment by the shared id. It reads sectionById and bookById, so
    // it can run only after both maps are filled.
    const auto addItems = [&](const QString &table, bool file) {
        for (const DbRow &row : db.query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table))) {
            const auto itemRow = db.queryFirst(QStringLiteral("SELECT * FROM Attachment WHERE id = ?"),
                                               {row.value(QStringLiteral("id"))});
            // The book is taken from the File or Headline row, whereas the section below is taken
            // from the Attachment row. An item is kept only if both lookups succeed.
            if (!itemRow || !bookById.contains(row.value(QStringLiteral("bookId")).toString()))
                continue;
            AttachmentsPtr item = Attachments::fromDBJson(*itemRow);
            if (file)
                item->file = File::fromDBJson(row);
            else
                item->headline = Headline::fromDBJson(row);
            if (Sections *section = sectionById.value(item->sectionId.value_or(QString())))
                section->attachments.push_back(item);
        }
    };
    // Files must be added before headlines, because the stable sort below keeps this order among
    // items with equal order values.
    addItems(QStringLiteral("File"), true);
    addItems(QStringLiteral("Headline"), false);
    for (const BookPtr &book : books) {
        // An empty optional compares less than any number, so items without an order move to the
        // front. In the varied library, items 0 and 1 both lack an order, and the file 0 stays
        // ahead of the headline 1.
        for (const SectionsPtr &section : *book->sections)
            std::stable_sort(section->attachments.begin(), section->attachments.end(),
                             [](const AttachmentsPtr &a, const AttachmentsPtr &b) { return a->manualOrder < b->manualOrder; });
        // The map view comes from a file and not from the Book row, so it has to be loaded
        // separately to complete the expected tree.
        book->mapView = MapViewService::load(*book);
    }
    return books;
}

TEST_F(BookTreeReadTest, AVariedLibraryReadsAsTheRowMapsGiveIt)
{
    signIn(uid(100));
    // The first entry is a null QString and the second an empty but non-null one. They stand for
    // an absent text and a present empty text, which must not be confused when read back.
    const QStringList texts = {QString(), QStringLiteral(""), QStringLiteral("日本語のタイトル"),
                               QStringLiteral("絵文字 📚🎉 mixed"), QStringLiteral("plain")};
    // Picks a text by n modulo 5, so text(0) and text(5) are absent, text(1) is empty and text(2)
    // is the Japanese title. Callers shift n from field to field so that neighbouring fields
    // seldom hold the same text.
    const auto text = [&](int n) -> std::optional<QString> {
        const QString &t = texts[n % texts.size()];
        if (t.isNull())
            return std::nullopt;
        return t;
    };
    DbBatch batch = runTask(store().getBatch());
    QStringList ids;
    // One counter numbers everything. Each book uses 1 + 4 * 7 = 29 numbers, so the books get 1,
    // 30, 59 and 88.
    int next = 1;
    for (int b = 0; b < 4; ++b) {
        const QString bookId = uid(next++);
        ids << bookId;
        BookPtr book = Book::create({.id = bookId, .manualOrder = b == 1 ? std::optional<int>() : b, .userId = uid(100)});
        book->setTitle(text(b));
        book->bookDescription = text(b + 1);
        book->accessCode = text(b + 2);
        book->defaultCover = text(b + 3);
        book->coverUpdateTime = text(b + 4);
        book->creatorFirstName = text(b + 2);
        book->creatorLastName = text(b + 3);
        book->ownerId = text(b + 1);
        book->isCanSync = b % 2 == 0;
        book->download = b != 2;
        book->newBook = b;
        // The permissions are 1, 2, 4 and 8, none of which is the 15 that a missing column gives,
        // so a permission that was not read would be noticed.
        book->permission = 1 << b;
        batch.insert("Book", book->toDBJson());
        // Sections in an order the ids do not follow, some without order.
        for (int s = 0; s < 4; ++s) {
            // Counting down from 1000 makes later sections get smaller numbers: 998, 991, 984 and
            // 977 in the first book. Their orders are 3, 2, none and 0, so the read order is
            // section 2, 3, 1, 0, whereas ids alone would give 3, 2, 1, 0.
            const QString sectionId = uid(1000 - next++);
            SectionsPtr section = Sections::create({.bookId = bookId, .bookTitle = text(b), .id = sectionId,
                                                    .manualOrder = s == 2 ? std::optional<int>() : 3 - s,
                                                    .title = text(s)});
            section->sectionDescription = text(s + 1);
            section->bookMarkText = text(s + 2);
            section->bookMarkColor = text(s + 3);
            section->webUrl = text(s + 4);
            section->creatorFirstName = text(s);
            section->status = s - 1;
            batch.insert("Section", section->toDBJson());
            for (int i = 0; i < 6; ++i) {
                const QString id = uid(next++);
                // Two items without order share the first place in input order.
                const std::optional<int> order = i < 2 ? std::optional<int>() : 6 - i;
                // Items 2 to 5 have the orders 4, 3, 2 and 1. A section is therefore read back as
                // items 0, 1, 4, 3, 2, with item 5 left out because it has neither a file nor a
                // headline.
                AttachmentsPtr item = Attachments::create({.bookId = bookId, .id = id, .manualOrder = order,
                                                           .sectionId = sectionId, .sectionTitle = text(i)});
                item->creatorLastName = text(i + 1);
                item->status = i % 3 - 1;
                batch.insert("Attachment", item->toDBJson());
                // Items 1 and 4 become headlines and items 0, 2 and 3 files, which gives the
                // counts checked at the end.
                if (i % 3 == 1) {
                    HeadlinePtr headline = Headline::create({.bookId = bookId, .headlineDescription = text(i + 1),
                                                             .headlineTitle = text(i + 2).value_or("h"), .id = id,
                                                             .sectionId = sectionId});
                    headline->headlineColor = text(i);
                    batch.insert("Headline", headline->toDBJson());
                } else if (i != 5) { // the last item has neither file nor headline
                    // The upload flag covers its three states: absent for item 0, true for item 2
                    // and false for item 3. The md5 is set for items 0 and 2 and left unset for
                    // item 3.
                    FilePtr file = File::create(
                        {.attachmentPath = BookFolderTree::attachmentPathText(bookId, sectionId, id),
                         .attachmentType = text(i), .bookId = bookId, .fileSize = text(i + 1),
                         .fileUpdateTime = text(i + 2), .id = id,
                         .isUploaded = i == 0 ? std::optional<bool>() : std::optional<bool>(i % 2 == 0),
                         .originalFileName = text(i + 3).value_or("f.pdf"), .previewTitle = text(i + 4),
                         .sectionId = sectionId, .title = text(i)});
                    if (i % 2 == 0)
                        file->md5 = QStringLiteral("0123456789abcdef0123456789abcdef");
                    batch.insert("File", file->toDBJson());
                }
            }
        }
    }
    runTask(batch.commit());
    // Orphans: a file item whose section does not exist, and a section of a
    // book that is not asked for.
    db().execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    db().execute(QStringLiteral("INSERT INTO Attachment (id, bookId, sectionId, manualOrder) VALUES (?, ?, ?, 0)"),
                 {uid(5900), ids[0], uid(5901)});
    // The file row shares its id with the attachment above. With only one of the two rows the item
    // would be dropped for lack of its partner, and the missing section would go untested.
    db().execute(QStringLiteral("INSERT INTO File (id, bookId, sectionId, originalFileName) VALUES (?, ?, ?, 'o.pdf')"),
                 {uid(5900), ids[0], uid(5901)});
    db().execute(QStringLiteral("INSERT INTO Section (id, bookId, manualOrder) VALUES (?, ?, 0)"), {uid(5902), uid(5903)});
    db().execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    // One book with a map view.
    fixtures::writeFile(*BookCopyFiles::mapViewFilePath(ids[2], uid(100)),
                        R"({"id":"マップ","items":[],"mapViewFileName":"bg.png","defaultImage":0})");

    // The ids are shuffled and one of them belongs to no book, so the read must both sort its
    // result and pass over the unknown id.
    const QStringList asked = {ids[3], ids[0], ids[2], ids[1], uid(999)};
    const std::vector<BookPtr> fast = runTask(store().getBookBeanByIds(asked));
    const std::vector<BookPtr> expected = treesFromRowMaps(db(), asked);
    // Five ids were asked for and four books exist. This check and the next also guard the
    // indexing in the loop below.
    ASSERT_EQ(fast.size(), 4u);
    ASSERT_EQ(fast.size(), expected.size());
    for (size_t i = 0; i < fast.size(); ++i)
        expectSame(*fast[i], *expected[i], "book " + std::to_string(i));

    // The fixture has what the comparison must cover.
    ASSERT_TRUE(fast[2]->mapView);
    size_t files = 0, headlines = 0, neither = 0;
    for (const BookPtr &b : fast) {
        for (const SectionsPtr &s : *b->sections) {
            for (const AttachmentsPtr &a : s->attachments) {
                files += a->file ? 1 : 0;
                headlines += a->headline ? 1 : 0;
                neither += !a->file && !a->headline ? 1 : 0;
                // The orphaned file item belongs to a wanted book, so only its missing section can
                // keep it out.
                EXPECT_NE(a->id, uid(5900));
            }
        }
    }
    EXPECT_EQ(files, 4u * 4u * 3u);
    EXPECT_EQ(headlines, 4u * 4u * 2u);
    // The library does hold such items, one in each of its 16 sections, so zero here means that
    // the read left them out.
    EXPECT_EQ(neither, 0u);

    // getBookBean and the search read the same trees.
    expectSame(*runTask(store().getBookBean(ids[1])), *expected[1], "getBookBean");
    const std::vector<BookPtr> found = runTask(store().getBooksBySearch(QStringLiteral("日本語")));
    // Book 1 has the searched text in its description and owner id, and book 2 in its title. Every
    // book has sections with that text, and book 0 has it as access code and creator's first name,
    // yet those places bring in no further book.
    ASSERT_EQ(found.size(), 2u);
    expectSame(*found[0], *expected[1], "search 0");
    expectSame(*found[1], *expected[2], "search 1");
}

} // namespace
