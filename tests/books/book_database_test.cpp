/*
 * Tests the on-disk SQLite book database through the store: its schema, upgrades from older
 * versions, cascading deletes, replacing rows and bulk record writes. Tests reach the file in two
 * ways, through the fixture's db() and store(), or through a raw SqliteDatabase::open() on the
 * same path that prepares or inspects a file without upgrading it. The store opens its file on
 * first use, so old or broken files must be in place before the first db() or store() call of a
 * test. core.restart() ends the current use of the file, and the next db() call opens it again.
 * References obtained from db() before a restart are not used after it.
 */
#include "books/store/books_schema.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/file.h"
#include "books/sections.h"
#include "old_books_db.h"
#include "store_fixture.h"

#include <QFile>

#include <map>
#include <set>

namespace {

// Tables with their column names, and indexes with their statements.
struct Schema {
    std::map<QString, std::set<QString>> tables;
    // Maps an index name to its CREATE statement. Statements are compared as text, so an upgrade
    // step has to create an index with the same wording as a new file does, down to the spacing.
    std::map<QString, QString> indexes;
    bool operator==(const Schema &) const = default;
};

// Reads the schema back from SQLite's own catalogue. Columns go into a set, so their order does
// not count; an upgraded file has added columns at the end of a table where a new file may declare
// them elsewhere. Column types and defaults are not part of the result.
Schema schemaOf(SqliteDatabase &db)
{
    Schema s;
    // SQLite creates sqlite_sequence by itself once a table uses AUTOINCREMENT, so it is not
    // counted as part of the schema.
    for (const DbRow &t : db.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name != 'sqlite_sequence'")) {
        const QString name = t.value("name").toString();
        for (const DbRow &c : db.query("SELECT name FROM pragma_table_info(?)", {name}))
            s.tables[name].insert(c.value("name").toString());
    }
    // Indexes that SQLite makes for PRIMARY KEY and UNIQUE constraints have a NULL sql and are
    // left out.
    for (const DbRow &i : db.query("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"))
        s.indexes[i.value("name").toString()] = i.value("sql").toString();
    return s;
}

// A book with one section holding a file item and a headline item.
void insertTree(SqliteDatabase &db, const QString &book, const QString &section, const QString &file,
                const QString &headline)
{
    // Parents go in before children, because with foreign keys on a child row without its parent
    // is refused.
    db.execute("INSERT INTO Book (id, title) VALUES (?, 't')", {book});
    db.execute("INSERT INTO Section (id, bookId) VALUES (?, ?)", {section, book});
    db.execute("INSERT INTO Attachment (id, bookId, sectionId) VALUES (?, ?, ?)", {file, book, section});
    // A File or Headline row carries the same id as its Attachment row.
    db.execute("INSERT INTO File (id, bookId, sectionId) VALUES (?, ?, ?)", {file, book, section});
    db.execute("INSERT INTO Attachment (id, bookId, sectionId) VALUES (?, ?, ?)", {headline, book, section});
    db.execute("INSERT INTO Headline (id, bookId, sectionId) VALUES (?, ?, ?)", {headline, book, section});
}

int count(SqliteDatabase &db, const QString &table)
{
    // count(*) without grouping yields exactly one row, also for an empty table, so there is a
    // value to dereference.
    return db.queryValue("SELECT count(*) FROM " + SqliteDatabase::quoteIdentifier(table))->toInt();
}

using BookDatabaseTest = StoreTest;

TEST_F(BookDatabaseTest, NewFileHasTheFullSchemaAtVersion9)
{
    SqliteDatabase &d = db();
    const Schema s = schemaOf(d);
    // The ten tables named next and the six parked ones below make up the 16. Adding a table,
    // column or index to the schema means changing these counts too.
    EXPECT_EQ(s.tables.size(), 16u);
    for (const char *t : {"Config", "Encryption", "Log", "User", "Item", "Book", "Section", "Attachment", "File", "Headline"})
        EXPECT_TRUE(s.tables.count(t)) << t;
    EXPECT_EQ(s.tables.at("Book").size(), 20u);
    EXPECT_EQ(s.tables.at("User").size(), 11u);
    // The nine of the book tables, and one per parked table.
    EXPECT_EQ(s.indexes.size(), 14u);
    for (const char *t : {"ParkedBook", "ParkedSection", "ParkedAttachment", "ParkedFile", "ParkedHeadline",
                          "ServerPictures"})
        EXPECT_TRUE(s.tables.count(t)) << t;
    // One column more than the 20 of Book.
    EXPECT_EQ(s.tables.at("ParkedBook").size(), 21u);
    EXPECT_EQ(d.userVersion(), 9);
    // SQLite keeps foreign_keys per connection, not in the file, so this checks what the store
    // sets when it opens.
    EXPECT_EQ(d.queryValue("PRAGMA foreign_keys")->toInt(), 1);
    EXPECT_EQ(d.queryValue("PRAGMA journal_mode")->toString(), "wal");
}

// Runs the store fixture once per old schema version, given as the parameter.
class UpgradeTest : public StoreTest, public ::testing::WithParamInterface<int> {};

TEST_P(UpgradeTest, OlderFileEndsAtVersion9LikeANewOne)
{
    // The schema of a new file, for comparison.
    Schema fresh;
    {
        SqliteDatabase &d = db();
        fresh = schemaOf(d);
        // The file has to be released before it is deleted and another one is built at the same
        // path.
        core.restart();
        QFile::remove(dbPath());
        // A leftover write-ahead log could be taken as belonging to the new file of the same name,
        // so both side files go as well.
        QFile::remove(dbPath() + "-wal");
        QFile::remove(dbPath() + "-shm");
    }
    const int version = GetParam();
    {
        OldBooksDb::create(dbPath(), version);
        // The raw connection lives only in this block and is closed before db() opens and upgrades
        // the file.
        auto old = SqliteDatabase::open(dbPath());
        old->execute("PRAGMA foreign_keys = ON");
        insertTree(*old, uid(1), uid(2), uid(3), uid(4));
    }
    SqliteDatabase &d = db();
    EXPECT_EQ(d.userVersion(), 9);
    EXPECT_EQ(schemaOf(d), fresh);
    // The rows survived; the column added in version 2 has its default.
    EXPECT_EQ(count(d, "Attachment"), 2);
    // The insert never names this column. For version 1 the row predates the column, so the
    // upgrade itself must supply the default.
    EXPECT_EQ(d.queryValue("SELECT download FROM Book")->toInt(), 1);
    // Opening again changes nothing further.
    core.restart();
    EXPECT_EQ(schemaOf(db()), fresh);
}

// Covers each version below 9. When the schema version is raised, the previous one belongs in this
// list.
INSTANTIATE_TEST_SUITE_P(Versions, UpgradeTest, ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8));

TEST_F(BookDatabaseTest, FailedUpgradeLeavesTheOldFileAsItWas)
{
    OldBooksDb::create(dbPath(), 1);
    {
        // A column that version 5 would add is already there: its ALTER fails
        // after those of versions 2 and 3 ran.
        auto old = SqliteDatabase::open(dbPath());
        old->execute("ALTER TABLE User ADD COLUMN ignoreTabs TEXT");
    }
    // This first call triggers the open and with it the upgrade, whose error reaches the caller
    // through the task.
    EXPECT_THROW(runTask(store().getConfig("x")), SqliteError);
    // Every operation fails with the open, and nothing retries it.
    EXPECT_THROW(runTask(store().getBatch()), SqliteError);
    core.restart();
    auto raw = SqliteDatabase::open(dbPath());
    // The version number has to roll back together with the columns; a higher number on the old
    // tables would make a later open skip steps.
    EXPECT_EQ(raw->userVersion(), 1);
    // The version-2 and -3 columns of the rolled-back transaction are gone.
    EXPECT_FALSE(raw->queryFirst("SELECT 1 FROM pragma_table_info('Book') WHERE name = 'download'"));
    EXPECT_FALSE(raw->queryFirst("SELECT 1 FROM pragma_table_info('Section') WHERE name = 'reorderUpdateTime'"));
}

TEST_F(BookDatabaseTest, UnreadableFileFailsEveryOperation)
{
    QFile f(dbPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The content lacks the header that SQLite expects at the start of a database file, so it is
    // rejected as not being a database.
    f.write(QByteArray(4096, 'x'));
    f.close();
    EXPECT_THROW(runTask(store().getConfig("x")), SqliteError);
    EXPECT_THROW(runTask(store().getSetting()), SqliteError);
    // The device id is the one read that turns any error into "".
    EXPECT_EQ(runTask(store().getDeviceId()), "");
}

TEST_F(BookDatabaseTest, OpenRemovesBooksWithoutIdAndEverythingBelowThem)
{
    {
        SqliteDatabase &d = db();
        insertTree(d, "", uid(2), uid(3), uid(4));
        insertTree(d, uid(10), uid(11), uid(12), uid(13));
        d.execute("INSERT INTO Book (id, title) VALUES (NULL, 'no id')");
        // The cleanup happens while opening, so the rows inserted above are only removed by the
        // db() call that follows.
        core.restart();
    }
    SqliteDatabase &d = db();
    EXPECT_EQ(count(d, "Book"), 1);
    EXPECT_EQ(d.queryValue("SELECT id FROM Book")->toString(), uid(10));
    for (const char *t : {"Section", "File", "Headline"})
        EXPECT_EQ(count(d, t), 1) << t;
    // Two trees put in four attachments; the two of the remaining book are left.
    EXPECT_EQ(count(d, "Attachment"), 2);
}

TEST_F(BookDatabaseTest, DeletingABookOrSectionDeletesWhatIsBelow)
{
    SqliteDatabase &d = db();
    insertTree(d, uid(1), uid(2), uid(3), uid(4));
    insertTree(d, uid(10), uid(11), uid(12), uid(13));
    // Removes the only section of the first book. That book stays, now empty, and the second tree
    // is untouched, which gives the counts of 1, 2, 1 and 1 below.
    d.execute("DELETE FROM Section WHERE id = ?", {uid(2)});
    EXPECT_EQ(count(d, "Section"), 1);
    EXPECT_EQ(count(d, "Attachment"), 2);
    EXPECT_EQ(count(d, "File"), 1);
    EXPECT_EQ(count(d, "Headline"), 1);
    // Takes the second tree away from its top, so the one book left is the first, without anything
    // below it.
    d.execute("DELETE FROM Book WHERE id = ?", {uid(10)});
    EXPECT_EQ(count(d, "Book"), 1);
    for (const char *t : {"Section", "Attachment", "File", "Headline"})
        EXPECT_EQ(count(d, t), 0) << t;
}

TEST_F(BookDatabaseTest, DeletingAnItemDeletesItsFileAndHeadlineRows)
{
    SqliteDatabase &d = db();
    insertTree(d, uid(1), uid(2), uid(3), uid(4));
    DbBatch batch = runTask(store().getBatch());
    // Only the Attachment rows are named; the File and Headline rows have to follow through the
    // cascade.
    batch.deleteRows("Attachment", "id IN (?, ?)", {uid(3), uid(4)});
    runTask(batch.commit());
    EXPECT_EQ(count(d, "Attachment"), 0);
    EXPECT_EQ(count(d, "File"), 0);
    EXPECT_EQ(count(d, "Headline"), 0);
    EXPECT_EQ(count(d, "Section"), 1);
}

TEST_F(BookDatabaseTest, ReplacingABookOrSectionKeepsTheRowsBelow)
{
    SqliteDatabase &d = db();
    insertTree(d, uid(1), uid(2), uid(3), uid(4));
    DbBatch batch = runTask(store().getBatch());
    // SQLite's own REPLACE deletes the conflicting row before inserting, and with foreign keys on
    // that delete would cascade to the section and its items. The batch's Replace must change the
    // row without this effect.
    batch.insert("Book", DbRow{{"id", uid(1)}, {"title", "new title"}}, ConflictAlgorithm::Replace);
    batch.insert("Section", DbRow{{"id", uid(2)}, {"bookId", uid(1)}, {"title", "renamed"}}, ConflictAlgorithm::Replace);
    runTask(batch.commit());
    EXPECT_EQ(d.queryValue("SELECT title FROM Book")->toString(), "new title");
    EXPECT_EQ(d.queryValue("SELECT title FROM Section")->toString(), "renamed");
    EXPECT_EQ(count(d, "Attachment"), 2);
    EXPECT_EQ(count(d, "File"), 1);
    EXPECT_EQ(count(d, "Headline"), 1);
}

TEST_F(BookDatabaseTest, OneOpenForManyCallsAndEarlyOperationsWait)
{
    SQLIteService &a = SQLIteService::getInstance();
    // Issued before anything awaited the open.
    auto pending = a.insertConfig(DBConfigEntry("k", "v"));
    SQLIteService &b = SQLIteService::getInstance();
    EXPECT_EQ(&a, &b);
    EXPECT_TRUE(a.initialised());
    runTask(std::move(pending));
    // Both calls must give the same database, not a second open of the file.
    EXPECT_EQ(runTask(b.database()), runTask(a.database()));
    EXPECT_EQ(runTask(b.getConfig("k"))->value, "v");
}

} // namespace

// The bulk writers encode a record's row as the record writes it, with no
// DbRow between. Every row must read back as the record's DbRow form says,
// whatever the rows around it: optional columns present or not (a row form
// of its own each), NULLs, texts beyond ASCII, and texts so long that the
// row outgrows the batch's block while it is being written.
TEST_F(BookDatabaseTest, RecordsWrittenStraightIntoABatchReadBackAsTheirRows)
{
    // Each of the 20000 characters takes three bytes in UTF-8, and the emoji is a surrogate pair
    // in the QString, so byte count, character count and QString length all differ.
    const QString longText = QString(20000, QChar(u'長')) + QStringLiteral("🙂 end");
    std::vector<std::pair<QString, DbRow>> expected;
    DbBatch batch = runTask(store().getBatch());
    // The three rounds vary what is present: book 0 has no manualOrder, book 1 has the long title,
    // and book 2 has no description. Item 1 has no manualOrder and file 1 no md5.
    for (int b = 0; b < 3; ++b) {
        Book book;
        book.id = uid(100 + b);
        book.setTitle(b == 1 ? longText : QStringLiteral("Bücher ✓ %1").arg(b));
        book.bookDescription = b == 2 ? std::nullopt : std::optional<QString>(QStringLiteral("d"));
        if (b != 0)
            book.manualOrder = b;
        batch.insertRecord(QStringLiteral("Book"), book, ConflictAlgorithm::Replace);
        // The expected row is taken from the same unchanged record, so both encodings describe the
        // same state.
        expected.emplace_back(QStringLiteral("Book"), book.toDBJson());
        // A row of the older way between them shares the blocks.
        batch.insert(QStringLiteral("Config"), DbRow{{"id", QStringLiteral("k%1").arg(b)}, {"value", longText.left(b * 900)}});

        Sections section;
        section.id = uid(200 + b);
        section.bookId = book.id;
        section.title = longText.left(1500 * b);
        section.status = -b;
        batch.insertRecord(QStringLiteral("Section"), section);
        expected.emplace_back(QStringLiteral("Section"), section.toDBJson());

        Attachments item;
        item.id = uid(300 + b);
        item.bookId = book.id;
        item.sectionId = section.id;
        item.manualOrder = b == 1 ? std::nullopt : std::optional<int>(b);
        batch.insertRecord(QStringLiteral("Attachment"), item);
        expected.emplace_back(QStringLiteral("Attachment"), item.toDBJson());

        File file;
        file.id = item.id;
        file.bookId = book.id;
        file.sectionId = section.id;
        file.originalFileName = QStringLiteral("名前 %1.pdf").arg(b);
        file.isUploaded = b == 1;
        if (b != 1)
            file.md5 = QStringLiteral("0123456789abcdef0123456789abcdef");
        batch.insertRecord(QStringLiteral("File"), file);
        expected.emplace_back(QStringLiteral("File"), file.toDBJson());
    }
    runTask(batch.commit());

    SqliteDatabase &d = db();
    for (const auto &[table, row] : expected) {
        const QString id = row.value(QStringLiteral("id")).toString();
        SCOPED_TRACE((table + QLatin1Char(' ') + id).toStdString());
        const auto stored = d.queryFirst("SELECT * FROM " + SqliteDatabase::quoteIdentifier(table) + " WHERE id = ?", {id});
        ASSERT_TRUE(stored);
        // Goes through the columns that toDBJson() gives; others in the stored row are not
        // compared here.
        for (const auto &[column, value] : row) {
            SCOPED_TRACE(column.toStdString());
            // NULL is checked apart, since as text it would look the same as an empty string, such
            // as the title of section 0.
            ASSERT_EQ(stored->isNull(column), value.isNull());
            if (!value.isNull()) {
                EXPECT_EQ(stored->value(column).toString(), value.toString());
            }
        }
    }
    // Round 2 stored the first 2 * 900 = 1800 characters.
    EXPECT_EQ(d.queryValue("SELECT value FROM Config WHERE id = 'k2'")->toString(), longText.left(1800));
    // Books 1 and 2 have an order; the column of book 0 must be NULL and not take a value from a
    // neighbouring row.
    EXPECT_EQ(d.queryValue("SELECT count(*) FROM Book WHERE manualOrder IS NOT NULL")->toInt(), 2);
}
