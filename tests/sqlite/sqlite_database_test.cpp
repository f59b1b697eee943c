/*
 * Runs the SQLite wrapper and its batches against a real database file in a temporary folder. The
 * fixture opens a new file per test and creates its tables, the tests write through single
 * statements, transactions or a batch, and they read the result back over the same connection.
 * Queuing into a batch leaves the tables alone until commitNow(), which is where a bad row
 * surfaces as SqliteError. Several tests store the same data by two routes, or reuse one statement
 * text, to show that neither cached statements nor buffers leak state between rows.
 */
#include "sqlite/db_batch.h"
#include "sqlite/sqlite_database.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTemporaryDir>

namespace {

// GoogleTest constructs a new fixture object for each test, so rows and open transactions cannot
// carry over from one test to the next.
class SqliteDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = SqliteDatabase::open(dir.filePath(QStringLiteral("t.db")));
        db->execScript(QStringLiteral("PRAGMA foreign_keys = ON;"
                                      "CREATE TABLE P (id TEXT PRIMARY KEY, name TEXT, n INTEGER);"
                                      "CREATE TABLE C (id TEXT PRIMARY KEY, pid TEXT,"
                                      " FOREIGN KEY(pid) REFERENCES P(id) ON DELETE CASCADE);"));
    }
    // The table name is pasted into the SQL because a name cannot be a bound parameter, so pass
    // plain literal names. count(*) yields a row even for an empty table, which is why the result
    // is dereferenced unchecked.
    int count(const QString &table) { return db->queryValue("SELECT count(*) FROM " + table)->toInt(); }

    // Declared before the connection on purpose: members are destroyed in reverse order, so the
    // database closes before its folder is deleted.
    QTemporaryDir dir;
    std::unique_ptr<SqliteDatabase> db;
};

TEST_F(SqliteDatabaseTest, ValuesRoundTripAsBoundParameters)
{
    // Quotes, a statement terminator and SQL comments stay data.
    const QString hostile = QStringLiteral("O'Brien\"; DROP TABLE P; --");
    // 1 << 40 does not fit in 32 bits, so a binding that narrowed integers would show up when the
    // value is read back.
    db->execute("INSERT INTO P (id, name, n) VALUES (?, ?, ?)", {QStringLiteral("a"), hostile, qint64(1) << 40});
    // An invalid QVariant has to arrive as NULL and a bool as the integer 1; both are checked on
    // row b below.
    db->execute("INSERT INTO P (id, name, n) VALUES (?, ?, ?)", {QStringLiteral("b"), QVariant(), true});
    const auto a = db->queryFirst("SELECT * FROM P WHERE name = ?", {hostile});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->value("id").toString(), "a");
    EXPECT_EQ(a->value("n").toLongLong(), qint64(1) << 40);
    const auto b = db->queryFirst("SELECT * FROM P WHERE id = ?", {QStringLiteral("b")});
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->isNull("name"));
    EXPECT_EQ(b->value("n").toLongLong(), 1);
    EXPECT_EQ(count("P"), 2);
    // A query without a match gives an empty optional, not a row full of nulls.
    EXPECT_FALSE(db->queryFirst("SELECT * FROM P WHERE id = ?", {QStringLiteral("x")}).has_value());
}

TEST_F(SqliteDatabaseTest, ErrorsAreThrownAndTheStatementCanBeUsedAgain)
{
    db->execute("INSERT INTO P (id) VALUES (?)", {QStringLiteral("a")});
    EXPECT_THROW(db->execute("INSERT INTO P (id) VALUES (?)", {QStringLiteral("a")}), SqliteError);
    // SQLite itself treats an unbound parameter as NULL and accepts NULL in a TEXT primary key, so
    // this error depends on the wrapper comparing the parameter counts.
    EXPECT_THROW(db->execute("INSERT INTO P (id) VALUES (?)", {}), SqliteError); // wrong parameter count
    EXPECT_THROW(db->query("SELECT nope FROM P"), SqliteError);
    // The same text as the two failed inserts: it works only if the failure left the statement
    // reset and ready for new values.
    db->execute("INSERT INTO P (id) VALUES (?)", {QStringLiteral("b")});
    EXPECT_EQ(count("P"), 2);
}

TEST_F(SqliteDatabaseTest, NestedUseOfTheSameStatementText)
{
    db->execute("INSERT INTO P (id) VALUES ('a')");
    db->execute("INSERT INTO P (id) VALUES ('b')");
    SqliteStatement outer = db->prepare("SELECT id FROM P ORDER BY id");
    QStringList seen;
    // The inner query runs between two steps of the outer statement. If both shared one cursor,
    // the inner run would reset the outer one and the ids collected would no longer be a, b.
    while (outer.step()) {
        seen << outer.value(0).toString();
        // The same text while the cached statement is busy: a second one.
        EXPECT_EQ(db->query("SELECT id FROM P ORDER BY id").size(), 2);
    }
    EXPECT_EQ(seen, QStringList({"a", "b"}));
}

TEST_F(SqliteDatabaseTest, TransactionsRollBackUnlessCommittedAndNest)
{
    {
        // Leaving the block without commit() makes the destructor roll back, which takes the row
        // along.
        SqliteTransaction tx(*db);
        db->execute("INSERT INTO P (id) VALUES ('a')");
    }
    EXPECT_EQ(count("P"), 0);
    {
        SqliteTransaction outer(*db);
        db->execute("INSERT INTO P (id) VALUES ('a')");
        {
            // Undoing the inner level must remove only 'b' and keep the outer transaction with 'a'
            // open.
            SqliteTransaction inner(*db);
            db->execute("INSERT INTO P (id) VALUES ('b')");
        }
        {
            SqliteTransaction inner(*db);
            db->execute("INSERT INTO P (id) VALUES ('c')");
            inner.commit();
        }
        outer.commit();
    }
    // 'a' from the outer level and 'c' from the committed inner one remain; 'b' was rolled back.
    EXPECT_EQ(count("P"), 2);
    EXPECT_FALSE(db->inTransaction());
}

TEST_F(SqliteDatabaseTest, BatchIsOneTransaction)
{
    DbBatch batch(db.get());
    batch.insert("P", DbRow{{"id", "a"}, {"name", "x"}});
    batch.insert("P", DbRow{{"id", "a"}}); // fails: the whole batch goes
    // The duplicate is queued outside the expectation, so the error has to come from the commit
    // and not from insert().
    EXPECT_THROW(batch.commitNow(), SqliteError);
    EXPECT_EQ(count("P"), 0);

    DbBatch ok(db.get());
    ok.insert("P", DbRow{{"id", "a"}, {"name", "x"}});
    // Ignore drops this row because id 'a' is already there, so the name stays "x".
    ok.insert("P", DbRow{{"id", "a"}, {"name", "y"}}, ConflictAlgorithm::Ignore);
    ok.update("P", DbRow{{"n", 5}}, "id = ?", {QStringLiteral("a")});
    ok.insert("P", DbRow{{"id", "b"}});
    // Operations take effect in the order they were queued: 'b' is inserted just before and
    // removed here, leaving one row.
    ok.deleteRows("P", "id = ?", {QStringLiteral("b")});
    ok.commitNow();
    const auto a = db->queryFirst("SELECT * FROM P");
    EXPECT_EQ(a->value("name").toString(), "x");
    EXPECT_EQ(a->value("n").toInt(), 5);
    EXPECT_EQ(count("P"), 1);
}

// A batch binds the texts of each row in place from one buffer that grows
// with the longest row: every row must still read back exactly as given,
// whatever the rows before it held.
TEST_F(SqliteDatabaseTest, EveryRowOfABatchKeepsItsOwnTexts)
{
    // In UTF-8 this is 908 bytes for 306 UTF-16 units, so mixing up the two lengths would cut the
    // text or read past it.
    const QString longText = QString(300, QChar(u'長')) + QStringLiteral("🙂 end");
    struct Row {
        QString id;
        QVariant name;
    };
    const std::vector<Row> rows = {
        {QStringLiteral("short"), QStringLiteral("x")},
        {QStringLiteral("long"), longText},                             // the buffer grows
        {QStringLiteral("after-long"), QStringLiteral("y")},            // shorter than what is left in it
        {QStringLiteral("empty"), QString(QLatin1String(""))},          // a text, not NULL
        {QStringLiteral("null"), QVariant()},                           // NULL
        {QStringLiteral("mixed é ✓"), QStringLiteral("ümlaut\nand\ttabs")},
        {QStringLiteral("longer"), longText + longText},                // grows again
        {QStringLiteral("last"), QStringLiteral("z")},
    };
    DbBatch batch(db.get());
    qint64 n = 0;
    for (const Row &r : rows)
        batch.insert("P", DbRow{{"id", r.id}, {"name", r.name}, {"n", n++}});
    batch.commitNow();
    // The same statement text again, outside a batch, after the long rows.
    db->execute("INSERT INTO P (id, name, n) VALUES (?, ?, ?)", {QStringLiteral("again"), QStringLiteral("w"), n});

    ASSERT_EQ(count("P"), int(rows.size()) + 1);
    // Restarts the counter so that it follows the insertion order again, 0 to 7; the row "again"
    // was stored with 8.
    n = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.id.toStdString());
        const auto stored = db->queryFirst("SELECT * FROM P WHERE id = ?", {r.id});
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->isNull("name"), r.name.isNull());
        if (!r.name.isNull()) {
            EXPECT_EQ(stored->value("name").toString(), r.name.toString());
        }
        EXPECT_EQ(stored->value("n").toLongLong(), n++);
    }
    EXPECT_EQ(db->queryValue("SELECT name FROM P WHERE id = 'again'")->toString(), "w");
    EXPECT_EQ(db->queryValue("SELECT count(*) FROM P WHERE name = ''")->toInt(), 1);
}

// A batch keeps its rows encoded until it commits: every kind of value must
// reach the table as a single statement binds it, over many rows and long
// texts that fill several of the batch's blocks.
TEST_F(SqliteDatabaseTest, BatchRowsBindEveryKindAsSingleStatementsDo)
{
    // Column v has no declared type, so SQLite applies no conversion and typeof() reports the kind
    // that was really bound. A TEXT column would turn numbers into text and hide differences.
    db->execScript(QStringLiteral("CREATE TABLE K (id INTEGER, v)"));
    // The largest quint64 exceeds SQLite's signed 64-bit integers; the test asks only that both
    // routes treat it alike. The byte array is given its length so that the embedded zero byte
    // counts as data.
    const QVariantList kinds = {QVariant(),
                                true,
                                false,
                                int(-7),
                                qint64(1) << 40,
                                quint64(0xFFFFFFFFFFFFFFFFull),
                                2.5,
                                float(0.25f),
                                QByteArray("a\0b", 3),
                                QByteArray(),
                                QString(),
                                QString(QLatin1String("")),
                                QStringLiteral("日本語 🙂 \"quoted\""),
                                QDate(2026, 12, 15),
                                QString(5000, QChar(u'長'))};
    DbBatch batch(db.get());
    std::vector<QVariant> expected;
    for (int round = 0; round < 40; ++round) {
        for (const QVariant &v : kinds) {
            // The id doubles as the index into expected. The twin written by a single statement
            // gets -1 - id, so 0 pairs with -1 and 599 with -600, and the two sets cannot collide.
            const qint64 id = qint64(expected.size());
            batch.insert("K", DbRow{{"id", id}, {"v", v}});
            db->execute("INSERT INTO K (id, v) VALUES (?, ?)", {-1 - id, v});
            expected.push_back(v);
        }
    }
    batch.commitNow();
    // Equality alone is not enough: 1 = 1.0 holds in SQL, hence the typeof columns, and NULL =
    // NULL is not true, hence the separate test for two NULLs. If just one side is NULL, the
    // result reads as 0 and the check fails.
    const auto rows = db->query("SELECT a.id AS id, typeof(a.v) AS ta, typeof(b.v) AS tb, a.v = b.v OR "
                                "(a.v IS NULL AND b.v IS NULL) AS same FROM K a JOIN K b ON b.id = -1 - a.id WHERE a.id >= 0");
    // 40 rounds of 15 kinds make 600 pairs; a row lost on either side would shorten the join.
    ASSERT_EQ(rows.size(), qsizetype(expected.size()));
    for (const DbRow &row : rows) {
        SCOPED_TRACE(expected[size_t(row.value("id").toLongLong())].toString().left(20).toStdString());
        EXPECT_EQ(row.value("ta").toString(), row.value("tb").toString());
        EXPECT_EQ(row.value("same").toInt(), 1);
    }
}

TEST_F(SqliteDatabaseTest, InsertsOfOneFormInARowActAsOneStatementEach)
{
    // A batch sends inserts of one form that follow each other as
    // statements of several rows: each row still meets the rows before it
    // under its conflict rule, and a failing row stores nothing of the batch.
    db->execScript(QStringLiteral("CREATE TABLE Section (id TEXT PRIMARY KEY, title TEXT, n INTEGER)"));
    struct Case {
        const char *table;
        ConflictAlgorithm conflict;
        const char *titleOfRepeated; // nullptr: the batch fails
    };
    const Case cases[] = {
        {"P", ConflictAlgorithm::Replace, "second"},
        {"Section", ConflictAlgorithm::Replace, "second"}, // updated in place
        {"P", ConflictAlgorithm::Ignore, "first"},
        {"P", ConflictAlgorithm::None, nullptr},
    };
    for (const Case &c : cases) {
        const QString table = QString::fromLatin1(c.table);
        SCOPED_TRACE(table.toStdString() + " " + std::to_string(int(c.conflict)));
        // Table P serves three of the cases, so the rows of the one before have to go first.
        db->execute(QStringLiteral("DELETE FROM ") + table);
        const QString textColumn = table == QLatin1String("P") ? QStringLiteral("name") : QStringLiteral("title");
        // 40 rows (more than one statement takes), the 21st repeating the
        // 6th's id.
        DbBatch batch(db.get());
        for (int i = 0; i < 40; ++i) {
            // With i = 20 the id is r5 again, so r20 does not occur and 39 distinct ids remain out
            // of 40 rows.
            const QString id = i == 20 ? QStringLiteral("r5") : QStringLiteral("r%1").arg(i);
            batch.insert(table,
                         DbRow{{QStringLiteral("id"), id},
                               {textColumn, i == 20 ? QStringLiteral("second") : QStringLiteral("first")},
                               {QStringLiteral("n"), i}},
                         c.conflict);
        }
        if (!c.titleOfRepeated) {
            EXPECT_THROW(batch.commitNow(), SqliteError);
            EXPECT_EQ(count(table), 0);
            continue;
        }
        batch.commitNow();
        EXPECT_EQ(count(table), 39);
        EXPECT_EQ(db->queryValue(QStringLiteral("SELECT %2 FROM %1 WHERE id = 'r5'").arg(table, textColumn))->toString(),
                  QString::fromLatin1(c.titleOfRepeated));
        // The numbers 0 to 39 add up to 780. Ignore drops the repeated row with n = 20, giving
        // 760; Replace loses the earlier row with n = 5, giving 775.
        EXPECT_EQ(db->queryValue(QStringLiteral("SELECT sum(n) FROM %1").arg(table))->toInt(),
                  780 - (c.conflict == ConflictAlgorithm::Ignore ? 20 : 5));
    }
}

TEST_F(SqliteDatabaseTest, IdentifiersAreQuoted)
{
    EXPECT_EQ(SqliteDatabase::quoteIdentifier("TabV2abc"), "\"TabV2abc\"");
    // A double quote inside a name is doubled, as SQL requires, so it cannot end the quoted
    // identifier early.
    EXPECT_EQ(SqliteDatabase::quoteIdentifier("a\"b"), "\"a\"\"b\"");
    // A column name cannot smuggle SQL into an insert: it is just an unknown
    // column.
    DbBatch batch(db.get());
    batch.insert("P", DbRow{{"id", "a"}, {"name) VALUES ('x'); DROP TABLE P; --", "v"}});
    EXPECT_THROW(batch.commitNow(), SqliteError);
    EXPECT_TRUE(db->tableExists("P"));
}

} // namespace

namespace {
TEST(SqliteRows, ColumnNamesInOrderAndARepeatedNameKeepsTheLastValue)
{
    QTemporaryDir dir;
    auto db = SqliteDatabase::open(dir.filePath(QStringLiteral("t.db")));
    // A compound SELECT takes its column names from the first part, so the second row is also
    // keyed a, b, a. The repeated name keeps its first position among the keys but the later
    // value: 3 over 1, and 6 over 4.
    const QList<DbRow> rows = db->query("SELECT 1 AS a, 'x' AS b, 3 AS a UNION ALL SELECT 4, NULL, 6");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].keys(), QStringList({"a", "b"}));
    EXPECT_EQ(rows[0].value("a").toInt(), 3);
    EXPECT_EQ(rows[0].value("b").toString(), "x");
    EXPECT_EQ(rows[1].value("a").toInt(), 6);
    EXPECT_TRUE(rows[1].isNull("b"));
}
} // namespace
