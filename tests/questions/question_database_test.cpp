/*
 * Exercises the question and question-book stores on real SQLite files in a temporary home. An
 * accessor acts for one account while the accounts share the tables, so many checks run two
 * accessors side by side. A record naming another account is refused with ForeignRowError, while
 * an update or delete that merely points at another account's row changes 0 rows. Inserting under
 * an id another account holds is refused too. The last test joins both stores in one import, with
 * a write made through the shared connection while it runs.
 */
#include "sqlite/sqlite_database.h"
#include "questions/question_errors.h"
#include "account/record_context.h"
#include "questions/question_dirs.h"
#include "questions/question_book_database.h"
#include "questions/question_database.h"
#include "support/question_fixtures.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/test_core.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>

using question_fixtures::nineTypes;
using question_fixtures::sample;

namespace {

const QString userA = QStringLiteral("userA");
const QString userB = QStringLiteral("userB");

class QuestionDbTest : public ::testing::Test {
protected:
    TestCore core;
    void SetUp() override
    {
        // Connections are shared and outlive the accessors, so they are closed on both sides of a
        // test; otherwise a database opened for an earlier home could stay in use.
        DatabaseProvider::closeAllForTesting();
        runTask(QuestionDirs::init());
    }
    void TearDown() override { DatabaseProvider::closeAllForTesting(); }
    static QStringList questionIds(const std::vector<Question> &list)
    {
        QStringList out;
        for (const Question &q : list)
            out << q.questionId.value_or(QString());
        return out;
    }
    TempHome home;
};

TEST_F(QuestionDbTest, FilesAndTablesAreMadeOnceAtVersionOne)
{
    QuestionDatabase questions(userA);
    QuestionBookDatabase books(userA);
    // Nothing has been written yet: the reads come back empty instead of failing, and the files
    // are there afterwards.
    EXPECT_TRUE(runTask(questions.getQuestions(userA)).empty());
    EXPECT_TRUE(runTask(books.getQuestionBooks(userA)).empty());
    EXPECT_TRUE(QFileInfo(QuestionDirs::questionDbPath()).isFile());
    EXPECT_TRUE(QFileInfo(QuestionDirs::questionBookDbPath()).isFile());
    EXPECT_EQ(questions.databaseNow().userVersion(), 1);
    EXPECT_EQ(books.databaseNow().userVersion(), 1);
    const QStringList columns = [&] {
        QStringList out;
        // table_info gives one row per column in table order, so the comparison below fixes the
        // order as well as the names.
        for (const DbRow &row : books.databaseNow().query("PRAGMA table_info(QUESTION_BOOK)"))
            out << row.value("name").toString();
        return out;
    }();
    EXPECT_EQ(columns, (QStringList{"id", "owner", "type", "createTime", "updateTime", "title", "time", "accessCode", "creator",
                                    "updater", "questions", "scores", "defaultCover", "coverUpdateTime", "published",
                                    "publishedTime", "userId", "permission", "additionalValues"}));
    // Accessors share one connection; a second start opens the file as it is.
    EXPECT_EQ(&QuestionDatabase(userB).databaseNow(), &questions.databaseNow());
    runTask(questions.insertQuestion(sample(QuestionType::Select, userA)));
    // Closing everything and opening again acts as a restart. The one question must still be
    // there, so opening must not recreate the table.
    DatabaseProvider::closeAllForTesting();
    EXPECT_EQ(runTask(QuestionDatabase(userA).getQuestions(userA)).size(), 1u);
}

TEST_F(QuestionDbTest, EveryTypeRoundTripsThroughTheTable)
{
    QuestionDatabase db(userA);
    std::vector<Question> written;
    // Written in one order and read in the same one, which lets index i pair the two lists below.
    for (const QuestionType type : nineTypes())
        written.push_back(runTask(db.insertQuestion(sample(type, userA), false)));
    const auto read = runTask(db.getQuestions(userA));
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].id, written[i].id);
        // asRead gives the written record the shape a read produces, so the comparison is not
        // upset by differences that come from storing alone.
        const Question expected = question_fixtures::asRead(written[i]);
        EXPECT_EQ(read[i].toDBJsonObject(), expected.toDBJsonObject()) << read[i].type->toStdString();
        EXPECT_EQ(read[i].answerRequired(), written[i].answerRequired());
        EXPECT_EQ(read[i].subtype(), written[i].subtype());
    }
}

TEST_F(QuestionDbTest, InsertUpdateDelete)
{
    QuestionDatabase db(userA);
    Question q = sample(QuestionType::Order, userA);
    q.id = 5;
    // With false the insert keeps the times it is given; the plain call below stamps createTime
    // and updateTime with one new time.
    const Question kept = runTask(db.insertQuestion(q, false));
    EXPECT_NE(kept.id, 5); // the insert form leaves the row id out
    EXPECT_EQ(kept.createTime, q.createTime);
    const Question now = runTask(db.insertQuestion(sample(QuestionType::Order, userA)));
    EXPECT_NE(now.createTime, q.createTime);
    EXPECT_EQ(now.createTime, now.updateTime);
    EXPECT_GT(*now.id, *kept.id);

    Question edited = kept;
    edited.description = QStringLiteral("changed");
    // Updates return the number of rows changed. This one renews updateTime and leaves createTime
    // as it was.
    EXPECT_EQ(runTask(db.updateQuestion(edited)), 1);
    auto list = runTask(db.getQuestions(userA));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].description, QStringLiteral("changed"));
    EXPECT_NE(list[0].updateTime, kept.updateTime);
    EXPECT_EQ(list[0].createTime, kept.createTime);
    Question ghost = kept;
    // An unknown row id is no error: the update matches nothing and returns 0.
    ghost.id = 999;
    EXPECT_EQ(runTask(db.updateQuestion(ghost)), 0);

    // The import overwrites the row of the questionId, keeping its row id and
    // the times the archive holds.
    Question imported = sample(QuestionType::Select, userA);
    imported.questionId = kept.questionId;
    // With no row id, only the questionId can lead to the row.
    imported.id.reset();
    imported.updateTime = QStringLiteral("2030-01-01T00:00:00.000000Z");
    EXPECT_EQ(runTask(db.updateQuestionByQuestionIdFromImport(imported)), 1);
    list = runTask(db.getQuestions(userA));
    EXPECT_EQ(list[0].id, kept.id);
    EXPECT_EQ(list[0].type, QStringLiteral("Select"));
    EXPECT_EQ(list[0].updateTime, imported.updateTime);
    EXPECT_EQ(runTask(db.getQuestionByQuestionId(userA, *kept.questionId))->id, kept.id);

    EXPECT_EQ(runTask(db.deleteQuestion(*kept.id)), 1);
    EXPECT_EQ(questionIds(runTask(db.getQuestions(userA))), QStringList{*now.questionId});

    // Many in one transaction: a refusal in the middle stores none of them.
    std::vector<Question> batch{sample(QuestionType::Point, userA), sample(QuestionType::Point, userB)};
    EXPECT_THROW(runTask(db.insertQuestions(batch)), ForeignRowError);
    // The remaining row is the one stored as now. The batch's first question was acceptable on its
    // own, but went with the refused second.
    EXPECT_EQ(runTask(db.getQuestions(userA)).size(), 1u);
}

TEST_F(QuestionDbTest, TwoAccountsKeepTheirOwnQuestions)
{
    QuestionDatabase a(userA);
    QuestionDatabase b(userB);
    const Question mine = runTask(a.insertQuestion(sample(QuestionType::Select, userA)));
    const Question theirs = runTask(b.insertQuestion(sample(QuestionType::Order, userB)));
    EXPECT_EQ(questionIds(runTask(a.getQuestions(userA))), QStringList{*mine.questionId});
    EXPECT_EQ(questionIds(runTask(b.getQuestions(userB))), QStringList{*theirs.questionId});

    // B rewrites, by row id or by questionId, nothing of A's.
    Question hijack = mine;
    // hijack has A's ids but names B, so it passes the account check and then matches no row of
    // B's. mine, further down, still names A and throws.
    hijack.userId = userB;
    hijack.description = QStringLiteral("hijacked");
    EXPECT_EQ(runTask(b.updateQuestion(hijack)), 0);
    EXPECT_EQ(runTask(b.updateQuestionByQuestionIdFromImport(hijack)), 0);
    EXPECT_EQ(runTask(b.deleteQuestion(*mine.id)), 0);
    // A record that names A cannot be written through B's accessor at all.
    EXPECT_THROW(runTask(b.updateQuestion(mine)), ForeignRowError);
    EXPECT_THROW(runTask(b.updateQuestionByQuestionIdFromImport(mine)), ForeignRowError);
    EXPECT_THROW(runTask(b.insertQuestion(mine)), ForeignRowError);
    // A's questionId is foreign to B: B's import copies it under a new id.
    EXPECT_TRUE(runTask(b.isForeignQuestionId(*mine.questionId)));
    EXPECT_FALSE(runTask(a.isForeignQuestionId(*mine.questionId)));
    EXPECT_FALSE(runTask(b.isForeignQuestionId(*theirs.questionId)));
    // A new question is refused as well when its questionId is A's, so a caller can ask
    // isForeignQuestionId first and choose another id.
    Question sameId = sample(QuestionType::Point, userB);
    sameId.questionId = mine.questionId;
    EXPECT_THROW(runTask(b.insertQuestion(sameId)), ForeignRowError);

    const auto stillMine = runTask(a.getQuestions(userA));
    ASSERT_EQ(stillMine.size(), 1u);
    EXPECT_EQ(stillMine[0].toDBJsonObject(), mine.toDBJsonObject());
    EXPECT_EQ(questionIds(runTask(b.getQuestions(userB))), QStringList{*theirs.questionId});

    // Nobody signed in: the guest "-1" is an account of its own.
    QuestionDatabase guest;
    EXPECT_EQ(guest.actingUserId(), QStringLiteral("-1"));
    // A question without a userId is given the accessor's account, here "-1".
    const Question made = runTask(guest.insertQuestion(sample(QuestionType::Scale, std::nullopt)));
    EXPECT_EQ(made.userId, QStringLiteral("-1"));
    EXPECT_EQ(runTask(guest.getQuestions("-1")).size(), 1u);
    EXPECT_EQ(runTask(a.getQuestions(userA)).size(), 1u);
}

// Builds a book with one question of each of the nine types, worth 5 points apiece. The scores are
// keyed by questionId, so a sample has to come with one. userId and owner are the same account.
QuestionBook bookOf(const QString &user, const QString &title)
{
    QuestionBook book(title, QStringLiteral("Exam"), 20, QStringLiteral("DefaultCover1"));
    book.userId = user;
    book.owner = user;
    for (const QuestionType type : nineTypes()) {
        const Question q = question_fixtures::asRead(sample(type, user));
        book.questions->push_back(q);
        book.scores.insert(*q.questionId, 5);
    }
    return book;
}

TEST_F(QuestionDbTest, BooksRoundTripAndPublish)
{
    QuestionBookDatabase db(userA);
    QuestionBook book = bookOf(userA, QStringLiteral("One"));
    book.createTime = QStringLiteral("c");
    const QuestionBook kept = runTask(db.insertQuestionBook(book, false));
    EXPECT_EQ(kept.createTime, QStringLiteral("c"));
    const auto read = runTask(db.getQuestionBook(userA, *book.id));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->toDBJson().values(), kept.toDBJson().values());
    ASSERT_EQ(read->questions->size(), 9u);
    EXPECT_EQ(read->questions->at(0).getFillBlankDescription().size(), 5);
    EXPECT_FALSE(runTask(db.getQuestionBook(userA, QStringLiteral("missing"))));

    QuestionBook second = bookOf(userA, QStringLiteral("Two"));
    runTask(db.insertQuestionBook(second));
    QuestionBook edited = *read;
    edited.title = QStringLiteral("One, edited");
    // With false the update writes the new title but leaves updateTime alone.
    EXPECT_EQ(runTask(db.updateQuestionBook(edited, false)), 1);
    auto all = runTask(db.getQuestionBooks(userA));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].title, QStringLiteral("One, edited"));
    EXPECT_EQ(all[0].updateTime, read->updateTime);
    EXPECT_EQ(all[1].title, QStringLiteral("Two"));

    // Inserting the same book again replaces the user's own row.
    edited.title = QStringLiteral("Replaced");
    runTask(db.insertQuestionBook(edited));
    all = runTask(db.getQuestionBooks(userA));
    ASSERT_EQ(all.size(), 2u);
    // The count stays at 2, but the replaced book is now listed after "Two", at position 1 instead
    // of 0.
    EXPECT_EQ(all[1].title, QStringLiteral("Replaced"));

    // publish writes the one time given to both publishedTime and updateTime; the two being equal
    // means the book has not changed since.
    EXPECT_EQ(runTask(db.publish(*book.id, userA, QStringLiteral("T1"))), 1);
    auto published = runTask(db.getQuestionBook(userA, *book.id));
    EXPECT_TRUE(published->published);
    EXPECT_EQ(published->publishedTime, QStringLiteral("T1"));
    EXPECT_EQ(published->updateTime, QStringLiteral("T1"));
    // typeof reports how SQLite holds the value itself, so a flag written as text would show here
    // even if it read back as true.
    EXPECT_EQ(db.databaseNow().queryValue("SELECT typeof(published) FROM QUESTION_BOOK WHERE id = ?", {*book.id})->toString(),
              QStringLiteral("integer"));
    // Unpublishing clears publishedTime but still counts as a change: updateTime moves on to T2.
    EXPECT_EQ(runTask(db.unPublish(*book.id, userA, QStringLiteral("T2"))), 1);
    published = runTask(db.getQuestionBook(userA, *book.id));
    EXPECT_FALSE(published->published);
    EXPECT_FALSE(published->publishedTime);
    EXPECT_EQ(published->updateTime, QStringLiteral("T2"));

    EXPECT_EQ(runTask(db.deleteQuestionBook(*book.id)), 1);
    EXPECT_EQ(runTask(db.getQuestionBooks(userA)).size(), 1u);

    // Written and committed on a worker: the same rows.
    QuestionBook third = bookOf(userA, QStringLiteral("Three"));
    const QuestionBook stored = runTask(db.insertQuestionBookOnWorker(third));
    EXPECT_TRUE(stored.createTime);
    third.title = QStringLiteral("Three, edited");
    EXPECT_EQ(runTask(db.updateQuestionBookOnWorker(third, false)), 1);
    EXPECT_EQ(runTask(db.getQuestionBook(userA, *third.id))->title, QStringLiteral("Three, edited"));
    // The two books left are "Two" and "Three", as "One" was deleted above.
    EXPECT_EQ(runTask(db.getQuestionBooks(userA)).size(), 2u);
}

TEST_F(QuestionDbTest, TwoAccountsKeepTheirOwnBooks)
{
    QuestionBookDatabase a(userA);
    QuestionBookDatabase b(userB);
    const QuestionBook mine = runTask(a.insertQuestionBook(bookOf(userA, QStringLiteral("A's"))));
    const QuestionBook theirs = runTask(b.insertQuestionBook(bookOf(userB, QStringLiteral("B's"))));

    // B's row of the same id would replace A's: refused, A's row intact.
    QuestionBook clash = bookOf(userB, QStringLiteral("clash"));
    // clash names B but carries the id of A's book. Insert throws, since it would have to replace
    // A's row; update returns 0, since it finds no row of B's.
    clash.id = mine.id;
    EXPECT_THROW(runTask(b.insertQuestionBook(clash)), ForeignRowError);
    EXPECT_TRUE(runTask(b.isForeignBookId(*mine.id)));
    EXPECT_FALSE(runTask(a.isForeignBookId(*mine.id)));
    // An id that no account uses is not foreign, so a new book can go in under it.
    EXPECT_FALSE(runTask(b.isForeignBookId(QStringLiteral("new"))));
    EXPECT_EQ(runTask(b.updateQuestionBook(clash)), 0);
    EXPECT_THROW(runTask(b.updateQuestionBook(mine)), ForeignRowError);
    EXPECT_THROW(runTask(b.insertQuestionBook(mine)), ForeignRowError);
    // The worker forms keep the same rules as the ones above: throw, 0, throw.
    EXPECT_THROW(runTask(b.insertQuestionBookOnWorker(clash)), ForeignRowError);
    EXPECT_EQ(runTask(b.updateQuestionBookOnWorker(clash)), 0);
    EXPECT_THROW(runTask(b.updateQuestionBookOnWorker(mine)), ForeignRowError);
    EXPECT_EQ(runTask(b.deleteQuestionBook(*mine.id)), 0);
    // publish and unPublish match the row by id and account together, so the other account's book
    // is left alone.
    EXPECT_EQ(runTask(b.publish(*mine.id, userB, QStringLiteral("t"))), 0);
    EXPECT_EQ(runTask(a.unPublish(*theirs.id, userA, QStringLiteral("t"))), 0);

    const auto aBooks = runTask(a.getQuestionBooks(userA));
    ASSERT_EQ(aBooks.size(), 1u);
    EXPECT_EQ(aBooks[0].toDBJson().values(), mine.toDBJson().values());
    // Asking for B's book as A gives the same empty result as asking for a missing one.
    EXPECT_FALSE(runTask(a.getQuestionBook(userA, *theirs.id)));
    const auto bBooks = runTask(b.getQuestionBooks(userB));
    ASSERT_EQ(bBooks.size(), 1u);
    EXPECT_EQ(bBooks[0].title, QStringLiteral("B's"));
    EXPECT_FALSE(bBooks[0].published);
}

// An import stores its questions and books together or not at all, written
// on a worker while the event loop runs; a write made meanwhile through the
// shared connection waits for it and is kept, whatever becomes of the
// import.
TEST_F(QuestionDbTest, ImportedQuestionsAndBooksAreStoredTogetherOrNotAtAll)
{
    QuestionDatabase aQuestions(userA);
    QuestionBookDatabase aBooks(userA);
    const Question aQuestion = runTask(aQuestions.insertQuestion(sample(QuestionType::Select, userA)));
    const QuestionBook aBook = runTask(aBooks.insertQuestionBook(bookOf(userA, QStringLiteral("A's"))));
    QuestionDatabase questions(userB);
    QuestionBookDatabase books(userB);
    const QuestionBook own = runTask(books.insertQuestionBook(bookOf(userB, QStringLiteral("old title"))));

    // One import to try: how many questions, whether the last has A's questionId, which book id it
    // uses, and whether it must be stored.
    struct Case {
        const char *name;
        int questionCount;
        bool foreignQuestionId;
        std::optional<QString> bookId; // none: a new book
        bool stored;
    };
    // Past 400 questions the old store let the loop run inside its open
    // transaction.
    const Case cases[] = {
        {"the user's own book replaced", 3, false, own.id, true},
        {"a book id another account owns", 500, false, aBook.id, false},
        {"a question id another account owns", 500, true, std::nullopt, false},
        {"a new book", 500, false, std::nullopt, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t questionsBefore = runTask(questions.getQuestions(userB)).size();
        const std::vector<QuestionBook> booksBefore = runTask(books.getQuestionBooks(userB));
        std::vector<Question> imported;
        for (int i = 0; i < c.questionCount; ++i)
            imported.push_back(sample(QuestionType::Point, userB));
        // A's id goes on the last of the 500 questions, so 499 acceptable ones stand before it and
        // must not stay either. It is set before the rows are made from the questions.
        if (c.foreignQuestionId)
            imported.back().questionId = aQuestion.questionId;
        std::vector<DbRow> rows;
        for (const Question &q : imported)
            rows.push_back(q.toMapForInsertToDB());
        std::vector<QuestionBook> bookList{bookOf(userB, QStringLiteral("imported"))};
        if (c.bookId)
            bookList[0].id = c.bookId;
        const std::vector<DbRow> bookRows{bookList[0].toDBJson()};
        // alongside carries the books' part of the import: the callback is given a database and
        // writes the books there. It captures by reference, so bookList and bookRows must live
        // until the import has ended.
        QuestionDatabase::Alongside alongside{
            books, [&books, &bookList, &bookRows](SqliteDatabase &db) { books.writeImported(db, bookList, bookRows); }};

        // A QCoro task starts running when called, so the import is under way before the next line
        // inserts a question through the shared connection.
        QCoro::Task<> import = questions.insertImported(imported, rows, &alongside);
        const Question meanwhile = runTask(questions.insertQuestion(sample(QuestionType::Order, userB)));
        if (c.stored) {
            EXPECT_NO_THROW(runTask(std::move(import)));
        } else {
            EXPECT_THROW(runTask(std::move(import)), ForeignRowError);
        }
        // committed tells the caller afterwards whether the joint transaction went through.
        EXPECT_EQ(alongside.committed, c.stored);

        const std::vector<Question> after = runTask(questions.getQuestions(userB));
        // The 1 is the question inserted meanwhile, kept in both outcomes: the case with 3
        // questions grows by 4, a refused one by 1.
        EXPECT_EQ(after.size(), questionsBefore + 1 + (c.stored ? imported.size() : 0));
        EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const Question &q) { return q.id == meanwhile.id; }));
        const std::vector<QuestionBook> booksAfter = runTask(books.getQuestionBooks(userB));
        if (!c.stored) {
            ASSERT_EQ(booksAfter.size(), booksBefore.size());
            for (size_t i = 0; i < booksAfter.size(); ++i)
                EXPECT_EQ(booksAfter[i].toDBJson().values(), booksBefore[i].toDBJson().values());
            continue;
        }
        // The import fills in row ids on the questions passed to it.
        for (const Question &q : imported)
            EXPECT_TRUE(q.id);
        const auto stored = runTask(books.getQuestionBook(userB, *bookList[0].id));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->title, QStringLiteral("imported"));
        // Replacing the user's own book adds no row; a new book adds one.
        EXPECT_EQ(booksAfter.size(), booksBefore.size() + (c.bookId ? 0 : 1));
    }
    // A's rows are as they were.
    const auto aRead = runTask(aBooks.getQuestionBook(userA, *aBook.id));
    ASSERT_TRUE(aRead);
    EXPECT_EQ(aRead->toDBJson().values(), aBook.toDBJson().values());
    EXPECT_EQ(runTask(aQuestions.getQuestions(userA)).size(), 1u);
}

} // namespace
