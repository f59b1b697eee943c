/*
 * Runs the table of published question books against a real SQLite file in a temporary home. A row
 * belongs to a book id and a user together, so nearly every call names both, and the tests check
 * that one user's changes leave the other's row alone. They also follow which writes stamp
 * updateTime and which keep it. The last test reads the same table through ConfigDataManager for
 * the signed-in user.
 */
#include "support/run_task.h"
#include "support/temp_home.h"

#include "sqlite/sqlite_database.h"
#include "questions/question_book.h"
#include "account/record_context.h"
#include "questions/database_provider.h"
#include "questions/config_data_manager.h"
#include "questions/question_dirs.h"
#include "questions/published_question_book_database.h"
#include "base/format_util.h"
#include "support/test_core.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QString bookId = QStringLiteral("0a0a0a0a-1111-4222-8333-444455556666");

// The home is declared first, so it is built before the core and the database object and destroyed
// after them.
class PublishedDatabase : public ::testing::Test {
protected:
    TempHome home;
    TestCore core;
    PublishedQuestionBookDatabase db;

    void SetUp() override
    {
        // Connections kept from an earlier test would still lead to that test's home, so they are
        // closed before the folders of this one are set up.
        DatabaseProvider::closeAllForTesting();
        runTask(QuestionDirs::init());
    }
    // TearDown runs before the members are destroyed, so the connections are closed while the
    // temporary home still exists.
    void TearDown() override { DatabaseProvider::closeAllForTesting(); }

    // The fixed times of 2020 let a test tell a kept time from a stamped one. The revision is left
    // at its default, which the result mark below matches as 1.
    static PublishedQuestionBook book(const QString &user, const QString &title = QStringLiteral("T"))
    {
        PublishedQuestionBook b;
        b.id = bookId;
        b.userId = user;
        b.owner = user;
        b.setTitle(title);
        b.originalId = QStringLiteral("ORIG");
        b.updateTime = QStringLiteral("2020-01-01T00:00:00.000000Z");
        b.createTime = QStringLiteral("2020-01-01T00:00:00.000000Z");
        return b;
    }
    // Counts the rows of all users together, which is how a replaced row is told from an added
    // one.
    int rows()
    {
        SqliteDatabase &c = db.databaseNow();
        return c.queryValue(QStringLiteral("SELECT COUNT(*) FROM PUBLISHED_QUESTION_BOOK"))->toInt();
    }
};

TEST_F(PublishedDatabase, InsertReplacesPerUserAndStampsTimes)
{
    runTask(db.insert(book(QStringLiteral("u1"))));
    EXPECT_TRUE(QFileInfo::exists(QuestionDirs::publishedQuestionBookDbPath()));
    runTask(db.insert(book(QStringLiteral("u1"), QStringLiteral("again"))));
    EXPECT_EQ(rows(), 1) << "same id and user: replaced";
    runTask(db.insert(book(QStringLiteral("u2"))));
    EXPECT_EQ(rows(), 2) << "the same published book kept once for each user";

    const auto mine = runTask(db.getBook(bookId, QStringLiteral("u1")));
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->title(), QStringLiteral("again"));
    // The book was given no list position and insert stores -1. The publish form further down
    // leaves it empty instead.
    EXPECT_EQ(mine->manualOrder, -1);
    EXPECT_NE(mine->updateTime, QStringLiteral("2020-01-01T00:00:00.000000Z")) << "insert stamps now";

    // The synchronisation keeps the server's times.
    runTask(db.insert(book(QStringLiteral("u1")), true));
    // With true as the second argument the row is replaced as before, but the time given in the
    // book stays.
    EXPECT_EQ(runTask(db.getBook(bookId, QStringLiteral("u1")))->updateTime,
              QStringLiteral("2020-01-01T00:00:00.000000Z"));

    EXPECT_EQ(runTask(db.getBooks(QStringLiteral("u2"))).size(), 1u);
    // The result is the number of rows removed. The row of u1 has the same book id and must
    // survive.
    EXPECT_EQ(runTask(db.deleteBook(bookId, QStringLiteral("u2"))), 1);
    EXPECT_TRUE(runTask(db.getBook(bookId, QStringLiteral("u1"))));
    EXPECT_FALSE(runTask(db.getBook(bookId, QStringLiteral("u2"))));
    EXPECT_FALSE(runTask(db.getBookByOriginalId(QStringLiteral("NEVER"), QStringLiteral("u1"))));
    EXPECT_TRUE(runTask(db.getBookByOriginalId(QStringLiteral("ORIG"), QStringLiteral("u1"))));
}

TEST_F(PublishedDatabase, UpdatesAndTheResultMark)
{
    // Inserted with its own times, so the stored updateTime is the one of 2020 that the stamp
    // check below compares against.
    runTask(db.insert(book(QStringLiteral("u1")), true));
    DbRow order;
    order.insert(QStringLiteral("manualOrder"), 3);
    EXPECT_EQ(runTask(db.update(bookId, QStringLiteral("u1"), order)), 1);
    auto stored = runTask(db.getBook(bookId, QStringLiteral("u1")));
    EXPECT_EQ(stored->manualOrder, 3);
    EXPECT_NE(stored->updateTime, QStringLiteral("2020-01-01T00:00:00.000000Z")) << "update stamps now";
    EXPECT_EQ(runTask(db.update(bookId, QStringLiteral("u2"), order)), 0) << "another user's row is untouched";

    // The keys of the row name columns, so a key that is a piece of SQL has to be refused. Joined
    // into an UPDATE, this one would set title and userId together.
    DbRow hostile;
    hostile.insert(QStringLiteral("title = 'x', userId"), QStringLiteral("u2"));
    EXPECT_THROW(runTask(db.update(bookId, QStringLiteral("u1"), hostile)), AppError);

    stored->setAlreadySendResult(2);
    const DbRow mark = stored->toDBJsonOnlyAdditionalValues();
    // The mark is bound to a revision: the row is at 1, so asking for 9 changes no row and returns
    // 0, while 1 below changes one.
    EXPECT_EQ(runTask(db.updateAlreadySendRequestFlag(bookId, QStringLiteral("u1"), 9, mark)), 0)
        << "another revision is not marked";
    // The update above has already stamped the row, so the time to compare with is read afresh
    // here.
    const QString before = *runTask(db.getBook(bookId, QStringLiteral("u1")))->updateTime;
    EXPECT_EQ(runTask(db.updateAlreadySendRequestFlag(bookId, QStringLiteral("u1"), 1, mark)), 1);
    stored = runTask(db.getBook(bookId, QStringLiteral("u1")));
    EXPECT_EQ(stored->alreadySendResult(), 2);
    EXPECT_EQ(stored->updateTime, before) << "the mark keeps updateTime";

    // The shift moves the user's books down by one, here from 3 to 4, and returns how many rows it
    // changed.
    EXPECT_EQ(runTask(db.shiftManualOrders(QStringLiteral("u1"))), 1);
    EXPECT_EQ(runTask(db.getBook(bookId, QStringLiteral("u1")))->manualOrder, 4);
}

TEST_F(PublishedDatabase, PublishFormOfAStudioBook)
{
    QuestionBook studio(QStringLiteral("Quiz"), QStringLiteral("Ques"), 10, QStringLiteral("DefaultCover2"));
    studio.userId = QStringLiteral("u1");
    studio.owner = QStringLiteral("u1");
    // The published book gets its id from the second argument; the studio book's own id is kept as
    // originalId.
    runTask(db.insertFromQuestionBook(studio, bookId));
    auto stored = runTask(db.getBook(bookId, QStringLiteral("u1")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->revisionId, 1);
    EXPECT_EQ(stored->isCanSync, true);
    EXPECT_FALSE(stored->manualOrder) << "no list position until the book list renumbers";
    EXPECT_EQ(stored->originalId, studio.id);

    // These two values differ from what publishing stored, so the checks after the next update can
    // show that it leaves them alone while title and revision change.
    DbRow order;
    order.insert(QStringLiteral("manualOrder"), 5);
    order.insert(QStringLiteral("isCanSync"), 0);
    runTask(db.update(bookId, QStringLiteral("u1"), order));
    studio.title = QStringLiteral("Quiz 2");
    EXPECT_EQ(runTask(db.updateFromQuestionBook(studio, bookId, 4)), 1);
    stored = runTask(db.getBook(bookId, QStringLiteral("u1")));
    EXPECT_EQ(stored->title(), QStringLiteral("Quiz 2"));
    EXPECT_EQ(stored->revisionId, 4);
    EXPECT_EQ(stored->manualOrder, 5) << "an update keeps the list position";
    EXPECT_EQ(stored->isCanSync, false) << "and the switch";
}

// Navigation by id finds a published question book by the core's own
// means, without the program handing a source in.
TEST_F(PublishedDatabase, TheCoresNavigationListsThePublishedBooks)
{
    runTask(db.insert(book(QStringLiteral("u1"))));
    // The manager is given no user, so the sign-in decides whose books are listed; it has to come
    // before getBooks.
    core.signIn(QStringLiteral("u1"));
    const std::vector<BookWrapperPtr> books = runTask(ConfigDataManager::instance().getBooks());
    ASSERT_EQ(books.size(), 1u);
    EXPECT_TRUE(books[0]->isQuestionBook());
    EXPECT_EQ(books[0]->id(), bookId);
}

} // namespace
