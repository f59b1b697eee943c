/*
 * Publishes a question book against real files and SQLite databases in a temporary home. The
 * fixture stores one book with a cover and a question picture; the tests publish it through
 * QuestionBookList, or call QuestionBookPublisher directly where the exception or the record
 * itself matters. A publishing touches three things: the copied folder, the published row and the
 * mark on the studio's record. The failure tests break it in the file copy, at the missing row and
 * at the studio's commit, then compare the outcome with what was there before.
 */
#include "support/run_task.h"
#include "support/temp_home.h"

#include "account/user_bean.h"
#include "questions/question_book.h"
#include "studio/question_book_list.h"
#include "account/record_context.h"
#include "questions/database_provider.h"
#include "questions/question_dirs.h"
#include "questions/published_question_book_database.h"
#include "questions/question_book_database.h"
#include "questions/question_book_publisher.h"
#include "base/file_copy_job.h"
#include "base/stack_trace.h"
#include "sqlite/sqlite_database.h"
#include "support/test_core.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

const QString user = QStringLiteral("u1");

class Publishing : public ::testing::Test {
protected:
    TempHome home;
    TestCore core;
    QuestionBook book{QStringLiteral("Fire drill"), QStringLiteral("Exam"), 10, std::nullopt};
    const QString questionId = QStringLiteral("1b1b1b1b-1111-4222-8333-444455556666");

    void SetUp() override
    {
        // Connections kept from an earlier test are dropped first, so the databases open below
        // this test's home.
        DatabaseProvider::closeAllForTesting();
        runTask(QuestionDirs::init());
        core.signIn(user);
        book.userId = user;
        book.owner = user;
        book.additionalValues["coverFileName"] = "cover.png";
        // The stored record replaces the local one before any file is written, because write()
        // builds its paths from the book's folder.
        book = runTask(QuestionBookDatabase(user).insertQuestionBook(book));
        write(QStringLiteral("cover.png"), "cover");
        write(questionId + QStringLiteral("/q.png"), "picture");
    }
    void TearDown() override
    {
        // The fault is set through a static call and outlasts the fixture, so it is cleared here
        // even when a failed ASSERT ends a test early.
        FileCopyJob::setFaultForTest({});
        DatabaseProvider::closeAllForTesting();
    }

    void write(const QString &relative, const QByteArray &bytes)
    {
        // QFile does not create missing folders, hence mkpath. The ASSERT only leaves this helper;
        // the calling test carries on.
        const QString path = book.baseDirPath() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Every file below a folder, relative, with its content.
    static std::map<QString, QByteArray> tree(const QString &folder)
    {
        // Relative keys let two folders at different places compare equal when names and bytes
        // agree. Empty folders do not show, and a folder that does not exist gives an empty map.
        std::map<QString, QByteArray> out;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            out[QDir(folder).relativeFilePath(path)] = f.readAll();
        }
        return out;
    }
    std::vector<PublishedQuestionBookPtr> published()
    {
        return runTask(PublishedQuestionBookDatabase().getBooks(user));
    }
    // Reads the record afresh from the studio's database. The optional is dereferenced unchecked,
    // so the book must still be stored.
    QuestionBook stored() { return *runTask(QuestionBookDatabase(user).getQuestionBook(user, *book.id)); }
    // The list is new on each call, so it has to be given its user and loaded before the book is
    // selected. increment decides whether a book published before gets the next revision number.
    QCoro::Task<> publishSelected(bool increment)
    {
        QuestionBookList list({}, nullptr, false);
        UserBean u;
        u.userId = user;
        list.setLoginUser(u);
        co_await list.reload();
        list.toggle(*book.id);
        co_await list.publishSelected(increment);
    }
};

TEST_F(Publishing, FirstAndLaterPublishingsRewriteOneCopy)
{
    runTask(publishSelected(true));
    auto rows = published();
    ASSERT_EQ(rows.size(), 1u);
    const QString id = *rows[0]->id;
    EXPECT_EQ(id, id.toLower());
    EXPECT_EQ(rows[0]->revisionId, 1);
    EXPECT_EQ(rows[0]->isCanSync, true);
    EXPECT_FALSE(rows[0]->manualOrder);
    EXPECT_EQ(rows[0]->originalId, book.id);
    QuestionBook marked = stored();
    EXPECT_TRUE(marked.published);
    EXPECT_EQ(marked.publishedTime, marked.updateTime) << "published and unchanged";
    const QString folder = QuestionDirs::publishedBookDirPath(user, id);
    EXPECT_EQ(tree(folder), tree(book.baseDirPath()));

    // The server's base revision is carried into the rewritten content.
    DbRow base;
    base.insert(QStringLiteral("additionalValues"), QStringLiteral(R"({"baseRevision":7})"));
    runTask(PublishedQuestionBookDatabase().update(id, user, base));

    // A question's file removed from the book since: gone from the copy too.
    QFile::remove(book.baseDirPath() + QLatin1Char('/') + questionId + QStringLiteral("/q.png"));
    write(questionId + QStringLiteral("/q2.png"), "new picture");
    runTask(publishSelected(false));
    rows = published();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(*rows[0]->id, id) << "the same copy";
    EXPECT_EQ(rows[0]->revisionId, 1) << "no new revision asked for";
    EXPECT_EQ(rows[0]->baseRevision(), 7);
    EXPECT_EQ(tree(folder), tree(book.baseDirPath()));
    EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + questionId + QStringLiteral("/q.png")));

    runTask(publishSelected(true));
    EXPECT_EQ(published()[0]->revisionId, 2);
    // Nothing is left beside the published folder.
    EXPECT_TRUE(waitUntil([&] { return QDir(QuestionDirs::publishedUserPath(user)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() == 1; }, 5000));
}

TEST_F(Publishing, NobodySignedInOrNothingSelectedPublishesNothing)
{
    QuestionBookList list({}, nullptr, false);
    runTask(list.publishSelected(true)); // nothing selected
    EXPECT_TRUE(published().empty());
    core.signOut();
    // publishSelected hands the list its user all the same; it is the signed-out core that stops
    // the publishing.
    runTask(publishSelected(true));
    core.signIn(user);
    EXPECT_TRUE(published().empty());
    EXPECT_FALSE(stored().published);
}

TEST_F(Publishing, ABookWithoutAFolderIsPublishedWithoutFiles)
{
    runTask(QuestionBookDatabase(user).deleteQuestionBook(*book.id));
    QuestionBook bare(QStringLiteral("Bare"), QStringLiteral("Ques"), 0, QStringLiteral("DefaultCover1"));
    bare.userId = user;
    bare.owner = user;
    bare = runTask(QuestionBookDatabase(user).insertQuestionBook(bare));
    // publish marks the record passed in, so bare itself is checked next. The empty last argument
    // means no earlier published copy is known.
    QuestionBookPublisher::Published done = runTask(QuestionBookPublisher::publish(bare, user, true, {}));
    EXPECT_TRUE(bare.published);
    EXPECT_EQ(published().size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(QuestionDirs::publishedBookDirPath(user, done.id)));
}

TEST_F(Publishing, AFailedPublishingLeavesEverythingAsItWas)
{
    runTask(publishSelected(true));
    const auto first = published();
    const QString id = *first[0]->id;
    const QString folder = QuestionDirs::publishedBookDirPath(user, id);
    const auto filesBefore = tree(folder);
    const QuestionBook markBefore = stored();

    write(questionId + QStringLiteral("/big.png"), QByteArray(64 * 1024, 'x'));
    // The disk fills up in the middle of the copy.
    FileCopyJob::setFaultForTest([](const FileCopy &copy) { return copy.source.endsWith(QLatin1String("big.png")); });
    QuestionBook again = stored();
    EXPECT_THROW(runTask(QuestionBookPublisher::publish(again, user, true, first)), AppError);
    FileCopyJob::setFaultForTest({});
    EXPECT_EQ(published()[0]->revisionId, 1);
    EXPECT_EQ(tree(folder), filesBefore);
    EXPECT_EQ(stored().publishedTime, markBefore.publishedTime);
    // Holds when the record is unmarked or still carries the earlier time; a mark with a new time
    // would fail.
    EXPECT_FALSE(again.published && again.publishedTime != markBefore.publishedTime) << "the record is unchanged";

    // The row vanishes before it is written (deleted from the book list
    // meanwhile): the folder put in place is taken back.
    runTask(PublishedQuestionBookDatabase().deleteBook(id, user));
    QuestionBook third = stored();
    // first still names the deleted row, so the publisher sets out to rewrite it. The fault is
    // cleared and big.png is still in the book, so a folder not taken back would differ from
    // filesBefore.
    EXPECT_THROW(runTask(QuestionBookPublisher::publish(third, user, true, first)), AppError);
    EXPECT_EQ(tree(folder), filesBefore);
    EXPECT_EQ(stored().publishedTime, markBefore.publishedTime);
    // Polled for up to 5000 ms, as the clean-up may still be running when publish has thrown.
    EXPECT_TRUE(waitUntil([&] { return QDir(QuestionDirs::publishedUserPath(user)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() == 1; }, 5000))
        << "no staging folder is left";
}

// The studio's database refuses its commit (a full disk, an I/O error):
// neither the published row nor its revision may stay behind without the
// studio's mark, for a first publishing or a later one.
TEST_F(Publishing, AFailingStudioCommitLeavesBothDatabasesAsTheyWere)
{
    SqliteDatabase &studio = QuestionBookDatabase(user).databaseNow();
    // SQLite turns a COMMIT into a rollback when the commit hook returns non-zero.
    auto refuse = [](void *) -> int { return 1; };
    // The first pass starts with nothing published; the second starts from the copy that the first
    // pass makes at its end.
    for (bool first : {true, false}) {
        SCOPED_TRACE(first ? "first publishing" : "publishing again");
        const auto before = published();
        const QuestionBook markBefore = stored();
        // The published books' folders (staging folders on their way out
        // left aside).
        auto books = [] {
            // The first path section is the top folder, and a dot in it marks a staging folder:
            // "ab.x/cover.png" is dropped, "ab/cover.png" is kept.
            std::map<QString, QByteArray> out;
            for (const auto &[path, bytes] : tree(QuestionDirs::publishedUserPath(user)))
                if (!path.section(QLatin1Char('/'), 0, 0).contains(QLatin1Char('.')))
                    out[path] = bytes;
            return out;
        };
        const auto filesBefore = books();

        sqlite3_commit_hook(studio.handle(), refuse, nullptr);
        QuestionBook record = stored();
        EXPECT_ANY_THROW(runTask(QuestionBookPublisher::publish(record, user, true, before)));
        // The hook comes off before the checks, or the publishing at the end of the pass would be
        // refused too.
        sqlite3_commit_hook(studio.handle(), nullptr, nullptr);

        const auto after = published();
        ASSERT_EQ(after.size(), before.size()) << "a published row without the studio's mark";
        if (!before.empty()) {
            EXPECT_EQ(after[0]->revisionId, before[0]->revisionId);
        }
        EXPECT_EQ(stored().publishedTime, markBefore.publishedTime);
        EXPECT_EQ(books(), filesBefore);

        // Nothing stays attached or open: the next publishing goes through.
        runTask(publishSelected(true));
        ASSERT_EQ(published().size(), 1u);
        // A refused attempt uses up no number: the first pass ends at revision 1, the second at 2.
        EXPECT_EQ(published()[0]->revisionId, first ? 1 : 2);
        EXPECT_TRUE(stored().publishedTime.has_value());
    }
}

} // namespace
