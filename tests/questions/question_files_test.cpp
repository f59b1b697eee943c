/*
 * Exercises the file handling of Question and QuestionBook on a real temporary tree: where their
 * folders lie, how files are copied and renamed, and what is deleted. The fixture runs
 * QuestionDirs::init before each test; a test then signs a user in, because baseDirPath is built
 * from the signed-in user's id and the record's own id. writeFiles fills folders with files that
 * contain their own names, and filesBelow lists them for comparison after an operation. Ids and
 * file names that are not acceptable as a single path part give an empty path or UnsafePathError.
 */
#include "account/user_bean.h"
#include "questions/question.h"
#include "questions/question_book.h"
#include "questions/question_errors.h"
#include "account/record_context.h"
#include "questions/question_dirs.h"
#include "support/fixtures.h"
#include "support/question_fixtures.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/test_core.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

using question_fixtures::sample;

namespace {

// A fresh question tree with the given user signed in ("-1": nobody).
class QuestionTree : public ::testing::Test {
protected:
    TestCore core;
    // googletest calls SetUp after the members are constructed, so home already exists when init
    // looks the folders up.
    void SetUp() override { runTask(QuestionDirs::init()); }
    void signIn(const QString &userId) { core.signIn(userId); }
    QString root() const { return QuestionDirs::questionsDir().path(); }
    // A folder that does not exist gives an empty list, just like an empty one. Tests that expect
    // QStringList() therefore also hold when the folder was never made.
    static QStringList filesBelow(const QString &folder)
    {
        QStringList out;
        // Hidden files are listed too, so a stray one cannot slip past an exact comparison.
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(folder).relativeFilePath(it.next());
        out.sort();
        return out;
    }
    // Writes the question's picture, media and answers' pictures into its
    // library folder, each holding its own name.
    static void writeFiles(const Question &q, const QString &dir)
    {
        if (q.imageFileName)
            fixtures::writeFile(dir + '/' + *q.imageFileName, q.imageFileName->toUtf8());
        if (q.contentFileName)
            fixtures::writeFile(dir + '/' + *q.contentFileName, q.contentFileName->toUtf8());
        // The list is dereferenced without a check, so q.answers must be set, even if it is empty.
        // Answers without a picture are skipped.
        for (const Answer &a : *q.answers)
            if (a.imageFileName)
                fixtures::writeFile(dir + '/' + *a.imageFileName, a.imageFileName->toUtf8());
    }
    TempHome home;
};

TEST_F(QuestionTree, TheLayoutFollowsTheSignedInUser)
{
    Question q;
    q.questionId = QStringLiteral("0a0a0a0a-1111-4222-8333-444455556666");
    EXPECT_EQ(q.baseDirPath(), root() + QStringLiteral("/-1/0a0a0a0a-1111-4222-8333-444455556666"));
    signIn(QStringLiteral("42"));
    EXPECT_EQ(q.baseDirPath(), root() + QStringLiteral("/42/0a0a0a0a-1111-4222-8333-444455556666"));
    QuestionBook b;
    // Book folders lie beside the question folders of the same user; the _qbook suffix tells them
    // apart.
    EXPECT_EQ(b.baseDirPath(), root() + QStringLiteral("/42/") + *b.id + QStringLiteral("_qbook"));

    EXPECT_EQ(QuestionDirs::questionDbPath(), QuestionDirs::questionDbDir().path() + QStringLiteral("/QUESTION.db"));
    EXPECT_EQ(QuestionDirs::publishedBookDirPath("42", "0a0a0a0a-1111-4222-8333-444455556666"),
              QuestionDirs::publishedDir().path() + QStringLiteral("/42/0a0a0a0a-1111-4222-8333-444455556666"));
    EXPECT_EQ(RecordContext::publishedRoot(), QuestionDirs::publishedDir().path());

    // Ids that are no UUIDs and user ids that are no single name lead nowhere.
    for (const char *bad : {"", "..", "../x", "0a0a0a0a-1111-4222-8333-444455556666/..", "x"}) {
        // "x" would be a harmless folder name, yet it is refused as well: the id has to be a UUID,
        // not merely free of separators. baseDirPath answers with an empty string where
        // requireBaseDirPath throws, so callers of the first must check for empty before they
        // append a file name.
        q.questionId = QString::fromLatin1(bad);
        EXPECT_EQ(q.baseDirPath(), QString()) << bad;
        EXPECT_THROW(q.requireBaseDirPath(), UnsafePathError) << bad;
        b.id = QString::fromLatin1(bad);
        EXPECT_EQ(b.baseDirPath(), QString()) << bad;
        EXPECT_THROW(QuestionDirs::questionBookDirPath("42", QString::fromLatin1(bad)), UnsafePathError) << bad;
    }
    EXPECT_THROW(QuestionDirs::userQuestionsPath(".."), UnsafePathError);
    EXPECT_THROW(QuestionDirs::questionDirPath("a/b", "0a0a0a0a-1111-4222-8333-444455556666"), UnsafePathError);
    signIn(QStringLiteral(".."));
    // The question id is valid again, so the empty path can only come from the signed-in user id
    // "..".
    q.questionId = QStringLiteral("0a0a0a0a-1111-4222-8333-444455556666");
    EXPECT_EQ(q.baseDirPath(), QString());
}

TEST_F(QuestionTree, DuplicateCopiesEveryFileUnderNewNames)
{
    signIn(QStringLiteral("u1"));
    for (const QuestionType type : question_fixtures::nineTypes()) {
        Question q = sample(type);
        writeFiles(q, q.baseDirPath());
        const QStringList before = filesBelow(q.baseDirPath());
        // duplicate both returns the new record and writes its files, into the folder that follows
        // from the copy's new questionId.
        const Question copy = q.duplicate();
        EXPECT_NE(copy.questionId, q.questionId);
        EXPECT_EQ(copy.type, q.type);
        EXPECT_EQ(copy.userId, q.userId);
        EXPECT_NE(copy.createTime, q.createTime);
        // A duplicate counts as newly created: its two times are equal and differ from the
        // source's createTime. copyFromImport, in contrast, carries the times over.
        EXPECT_EQ(copy.createTime, copy.updateTime);
        EXPECT_FALSE(copy.id);
        ASSERT_EQ(copy.answers->size(), q.answers->size());
        // Collects each file name the copy refers to, so the listing at the end proves that
        // nothing is missing and nothing extra was copied.
        QStringList expected;
        if (q.imageFileName) {
            EXPECT_TRUE(copy.imageFileName->endsWith(".png"));
            EXPECT_NE(copy.imageFileName, q.imageFileName);
            // The content is the old file name, as writeFiles stored it, which shows that the
            // renamed file came from the right source.
            EXPECT_EQ(fixtures::readFile(copy.baseDirPath() + '/' + *copy.imageFileName), q.imageFileName->toUtf8());
            expected << *copy.imageFileName;
        }
        if (q.contentFileName) {
            EXPECT_EQ(copy.originalContentFileName, q.originalContentFileName);
            EXPECT_EQ(fixtures::readFile(copy.baseDirPath() + '/' + *copy.contentFileName), q.contentFileName->toUtf8());
            expected << *copy.contentFileName;
        }
        for (size_t i = 0; i < q.answers->size(); ++i) {
            const Answer &from = (*q.answers)[i];
            const Answer &to = (*copy.answers)[i];
            EXPECT_NE(to.id, from.id);
            EXPECT_EQ(to.value, from.value);
            EXPECT_EQ(to.values, from.values);
            EXPECT_EQ(to.x, from.x);
            EXPECT_EQ(to.left, from.left);
            if (from.imageFileName) {
                // An answer's picture is named after the answer's new id, so the id and the file
                // name have to change together.
                EXPECT_EQ(*to.imageFileName, to.id + QStringLiteral(".jpg"));
                EXPECT_EQ(fixtures::readFile(copy.baseDirPath() + '/' + *to.imageFileName), from.imageFileName->toUtf8());
                expected << *to.imageFileName;
            }
        }
        expected.sort();
        if (expected.isEmpty()) {
            // Nothing to copy: no folder is made.
            EXPECT_FALSE(QFileInfo::exists(copy.baseDirPath())) << q.type->toStdString();
        } else {
            EXPECT_EQ(filesBelow(copy.baseDirPath()), expected);
        }
        // Copying must leave the source folder as it was listed beforehand.
        EXPECT_EQ(filesBelow(q.baseDirPath()), before);
    }

    // A picture named without an extension becomes a bare UUID.
    Question bare = sample(QuestionType::Point);
    bare.imageFileName = QStringLiteral("map");
    writeFiles(bare, bare.baseDirPath());
    const Question copy = bare.duplicate();
    // A UUID without braces has 36 characters, 32 hex digits and 4 hyphens, so this length leaves
    // no room for a dot or an extension.
    EXPECT_EQ(copy.imageFileName->size(), 36);
    EXPECT_TRUE(QFileInfo(copy.baseDirPath() + '/' + *copy.imageFileName).isFile());
}

TEST_F(QuestionTree, CopyFromImportNeedsAUserAndKeepsTheTimes)
{
    const QString archive = home.path() + QStringLiteral("/unpacked/q");
    Question q = sample(QuestionType::SelPic, QStringLiteral("someone"));
    q.imageFileName = QStringLiteral("pic.png");
    writeFiles(q, archive);
    // With nobody signed in there is no library to import into. The call fails before it makes a
    // folder for the placeholder user "-1".
    EXPECT_THROW(q.copyFromImport(archive), AppError);
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/-1")));

    signIn(QStringLiteral("u2"));
    const Question c = q.copyFromImport(archive);
    // The signed-in user becomes the owner of the imported question, and the folder follows that
    // user.
    EXPECT_EQ(c.userId, QStringLiteral("u2"));
    EXPECT_EQ(c.createTime, q.createTime);
    EXPECT_EQ(c.updateTime, q.updateTime);
    EXPECT_TRUE(c.baseDirPath().startsWith(root() + QStringLiteral("/u2/")));
    EXPECT_EQ(filesBelow(c.baseDirPath()).size(), 3); // the picture and two answer pictures
    EXPECT_EQ(fixtures::readFile(c.baseDirPath() + '/' + *c.imageFileName), "pic.png");
}

TEST_F(QuestionTree, CopyFilesKeepsTheNames)
{
    signIn(QStringLiteral("u1"));
    Question q = sample(QuestionType::SelPic);
    q.contentFileName = QStringLiteral("clip.mp4");
    const QString from = home.path() + QStringLiteral("/from");
    writeFiles(q, from);
    // Neither book nor the folder below it exists yet, so copyFiles has to make the whole path.
    const QString to = home.path() + QStringLiteral("/book/") + *q.questionId;
    q.copyFiles(from, to);
    EXPECT_EQ(filesBelow(to), filesBelow(from));

    // A missing source copies nothing but the target folder is made.
    Question missing = sample(QuestionType::Point);
    const QString empty = home.path() + QStringLiteral("/empty");
    missing.copyFiles(home.path() + QStringLiteral("/nothing"), empty);
    EXPECT_TRUE(QFileInfo(empty).isDir());
    EXPECT_TRUE(filesBelow(empty).isEmpty());
}

TEST_F(QuestionTree, NamesThatLeaveTheirFolderAreRefused)
{
    signIn(QStringLiteral("u1"));
    // A file outside every question folder that a hostile record points at.
    const QString secret = fixtures::writeFile(home.path() + QStringLiteral("/secret.txt"), "secret");
    // The folder lies two levels below home, so "../../secret.txt" taken from here is exactly the
    // secret file; without the name check that copy would find a real source.
    const QString from = home.path() + QStringLiteral("/archive/q");
    fixtures::writeFile(from + QStringLiteral("/ok.png"), "ok");
    const QString outside = home.path() + QStringLiteral("/outside");

    // The list covers parent steps, an absolute path, a subfolder, the two dot names and a line
    // break. Backslashes are refused as well, although they separate folders only on Windows.
    for (const char *bad : {"../../secret.txt", "../secret.txt", "/etc/passwd", "a/b.png", "..\\..\\secret.txt", "..", ".",
                            "x\npng"}) {
        const QString name = QString::fromLatin1(bad);
        std::vector<Question> hostile;
        Question picture = sample(QuestionType::Point);
        picture.imageFileName = name;
        hostile.push_back(picture);
        Question media = sample(QuestionType::FreeText);
        media.contentFileName = name;
        hostile.push_back(media);
        // The first answer has a valid name whose file exists, and the second has the bad one.
        // Code that checked each name just before copying it would already have written ok.png, so
        // all names must be checked before the first copy.
        Question answers = sample(QuestionType::SelPic);
        (*answers.answers)[0].imageFileName = QStringLiteral("ok.png");
        (*answers.answers)[1].imageFileName = name;
        hostile.push_back(answers);
        for (const Question &q : hostile) {
            EXPECT_THROW(q.duplicate(), UnsafePathError) << bad;
            EXPECT_THROW(q.copyFiles(from, outside + QStringLiteral("/to")), UnsafePathError) << bad;
            // Nothing is copied before the refusal, not even the safe names.
            EXPECT_FALSE(QFileInfo::exists(outside)) << bad;
            // Only the record that carries the bad name in this field must have no path. For the
            // other records the second half of the condition is false, so they pass whatever path
            // they have.
            EXPECT_FALSE(q.imageFilePath().has_value() && q.imageFileName == name) << bad;
            EXPECT_FALSE(q.contentFilePath().has_value() && q.contentFileName == name) << bad;
        }
        // Importing as another user keeps these attempts apart from the duplicates made as u1, so
        // a file left under u2 can only come from copyFromImport.
        signIn(QStringLiteral("u2"));
        for (const Question &q : hostile)
            EXPECT_THROW(q.copyFromImport(from), UnsafePathError) << bad;
        // The next round calls duplicate as u1 again.
        signIn(QStringLiteral("u1"));
        EXPECT_EQ(filesBelow(root() + QStringLiteral("/u2")), QStringList()) << bad;
    }
    EXPECT_EQ(fixtures::readFile(secret), "secret");
    EXPECT_EQ(filesBelow(root()), QStringList());

    // A source that is a symbolic link (to a file outside) is refused too.
    QFile::link(secret, from + QStringLiteral("/link.png"));
    Question linked = sample(QuestionType::Point);
    // "link.png" is a plain name and passes the name rules, so the refusal has to come from a look
    // at the source file itself.
    linked.imageFileName = QStringLiteral("link.png");
    EXPECT_THROW(linked.copyFiles(from, outside), UnsafePathError);
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/link.png")));
}

TEST_F(QuestionTree, DeletingAQuestionFolderStaysInsideIt)
{
    signIn(QStringLiteral("u1"));
    Question q = sample(QuestionType::Point);
    writeFiles(q, q.baseDirPath());
    // A second question of the same user shows that deletion takes one question's folder and not
    // the user's folder around it.
    Question other = sample(QuestionType::Point);
    writeFiles(other, other.baseDirPath());
    runTask(q.deleteQuestionDir());
    EXPECT_FALSE(QFileInfo::exists(q.baseDirPath()));
    EXPECT_TRUE(QFileInfo::exists(other.baseDirPath()));
    runTask(q.deleteQuestionDir()); // no folder: nothing happens

    // An id that is no UUID would name the user's whole library (or more).
    for (const char *bad : {"", "..", "../..", "."}) {
        Question hostile;
        hostile.questionId = QString::fromLatin1(bad);
        EXPECT_THROW(runTask(hostile.deleteQuestionDir()), UnsafePathError) << bad;
        // A missing id is refused like a malformed one, not treated as "no folder, nothing to do".
        hostile.questionId.reset();
        EXPECT_THROW(runTask(hostile.deleteQuestionDir()), UnsafePathError);
    }
    EXPECT_TRUE(QFileInfo::exists(other.baseDirPath()));
}

TEST_F(QuestionTree, BookCoverAndFolder)
{
    signIn(QStringLiteral("u1"));
    QuestionBook b(QStringLiteral("T"), QStringLiteral("Exam"), 10, std::nullopt);
    EXPECT_EQ(b.cover(), QString());
    EXPECT_FALSE(b.hasCover());
    b.additionalValues["coverFileName"] = "cover.jpg";
    b.setFileExtention("cover.jpg");
    EXPECT_EQ(b.cover(), b.baseDirPath() + QStringLiteral("/cover.jpg"));
    // hasCover is more than a query: with cover.jpg absent it moves fileExtention from .jpg to
    // .png and leaves it there even though the answer is false.
    EXPECT_FALSE(b.hasCover());
    EXPECT_EQ(b.fileExtention, QStringLiteral(".png")); // the second extension tried
    fixtures::writeFile(b.cover(), "jpg");
    // The file that cover() names is looked for first, whatever fileExtention holds. cover.jpg is
    // therefore found while fileExtention stays .png, and the two may disagree until
    // setFileExtention is called.
    EXPECT_TRUE(b.hasCover());
    EXPECT_EQ(b.fileExtention, QStringLiteral(".png")); // found by the first check
    b.setFileExtention("cover.jpg");
    EXPECT_TRUE(b.hasCover());
    EXPECT_EQ(b.fileExtention, QStringLiteral(".jpg"));
    // The text form is title, time, cover path and id, joined by colons.
    EXPECT_EQ(b.toString(), QStringLiteral("T:10:") + b.cover() + ':' + *b.id);

    // A cover name from an archive that climbs out is no cover.
    const QString secret = fixtures::writeFile(home.path() + QStringLiteral("/secret.png"), "s");
    for (const char *bad : {"../../../secret.png", "/etc/hostname", "a/b.png", ".."}) {
        b.additionalValues["coverFileName"] = bad;
        EXPECT_EQ(b.cover(), QString()) << bad;
        EXPECT_FALSE(b.hasCover()) << bad;
    }

    // A file in a question folder inside the book folder makes sure that the deletion is
    // recursive.
    fixtures::writeFile(b.baseDirPath() + QStringLiteral("/") + *sample(QuestionType::Point).questionId + "/x.png", "x");
    runTask(b.deleteFile());
    EXPECT_FALSE(QFileInfo::exists(b.baseDirPath()));
    runTask(b.deleteFile()); // no folder: nothing happens

    b.id = QStringLiteral("..");
    EXPECT_THROW(runTask(b.deleteFile()), UnsafePathError);
    EXPECT_EQ(fixtures::readFile(secret), "s");
    // Had the id ".." been followed from the user's folder, it would have led to the folder of all
    // users, so the user's folder must still stand.
    EXPECT_TRUE(QFileInfo(root() + QStringLiteral("/u1")).isDir());
}

} // namespace
