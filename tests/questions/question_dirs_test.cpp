/*
 * Checks the folder tree that init builds below the roaming folder, the emptying of one folder,
 * and the error raised when the roaming folder cannot be used. The tests start from their own
 * TempHome and hold a QuestionDirs object while they call its static getters. Those getters throw
 * AppError until init has succeeded, so runTask(init()) has to come first.
 */
#include "platform/locator.h"
#include "platform/locator_exception.h"
#include "questions/question_dirs.h"
#include "support/fixtures.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>

namespace {
// Lists folders at every depth, relative to root. The result is sorted because QDirIterator
// promises no order, so a test can compare it with a literal list and fail on an extra folder as
// well as on a missing one.
QStringList foldersBelow(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}
} // namespace

TEST(QuestionDirs, FirstRunCreatesTheTreeAndASecondChangesNothing)
{
    TempHome home;
    const QuestionDirs dirs;
    EXPECT_THROW(QuestionDirs::questionImportDir(), AppError);
    runTask(QuestionDirs::init());
    const QString roaming = home.path() + QStringLiteral("/roaming");
    EXPECT_EQ(foldersBelow(roaming),
              (QStringList{QStringLiteral("Folvane"), QStringLiteral("Folvane/published"), QStringLiteral("Folvane/published/db"),
                           QStringLiteral("Folvane/published/result"), QStringLiteral("Folvane/questions"),
                           QStringLiteral("Folvane/questions/db"), QStringLiteral("Folvane/questions/export"),
                           QStringLiteral("Folvane/questions/import"), QStringLiteral("Folvane/questions/temp")}));
    EXPECT_EQ(QuestionDirs::rootDir().path(), roaming + QStringLiteral("/Folvane"));
    EXPECT_EQ(QuestionDirs::questionImportDir().path(), roaming + QStringLiteral("/Folvane/questions/import"));
    EXPECT_EQ(QuestionDirs::publishedResultDir().path(), roaming + QStringLiteral("/Folvane/published/result"));
    EXPECT_EQ(QuestionDirs::publishedDbDir().directory().path(), roaming + QStringLiteral("/Folvane/published/db"));

    // Content stays; a missing folder alone is made again.
    const QString kept = fixtures::writeFile(QuestionDirs::questionDbDir().path() + QStringLiteral("/QUESTION.db"), "db");
    // Only temp goes, while QUESTION.db stays in the sibling db folder: the second init has one
    // thing to make again and one to leave alone.
    QDir(QuestionDirs::questionTempDir().path()).removeRecursively();
    runTask(QuestionDirs::init());
    EXPECT_EQ(fixtures::readFile(kept), "db");
    EXPECT_TRUE(QFileInfo(QuestionDirs::questionTempDir().path()).isDir());
}

TEST(QuestionDirs, ClearEmptiesAFolderButKeepsIt)
{
    TempHome home;
    const QuestionDirs dirs;
    runTask(QuestionDirs::init());
    const AppData &temp = QuestionDirs::questionTempDir();
    // Clearing a folder that is already empty counts as success.
    EXPECT_TRUE(runTask(temp.clear()));
    fixtures::writeFile(temp.path() + QStringLiteral("/a.png"), "a");
    fixtures::writeFile(temp.path() + QStringLiteral("/.hidden"), "h");
    fixtures::writeFile(temp.path() + QStringLiteral("/nested/deeper/b.mp4"), "b");
    EXPECT_TRUE(runTask(temp.clear()));
    EXPECT_TRUE(QFileInfo(temp.path()).isDir());
    // QDir::Hidden must be named, since isEmpty skips hidden entries by default and a surviving
    // .hidden would go unnoticed.
    EXPECT_TRUE(QDir(temp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST(QuestionDirs, ALookupFailureNamesThePath)
{
    TempHome home;
    // A file where the roaming folder should be: it can be neither found nor made.
    fixtures::writeFile(home.path() + QStringLiteral("/roaming"), "not a folder");
    try {
        runTask(Locator::getPlatformSpecificCachePath());
        ADD_FAILURE() << "no failure";
    } catch (const LocatorException &e) {
        const QString path = home.path() + QStringLiteral("/roaming");
        EXPECT_EQ(e.toString(), QStringLiteral("LocatorException: The user application path for this platform (\"%1\") does not exist on this system").arg(path));
        EXPECT_EQ(QString::fromUtf8(e.what()), e.toString());
    }
    const QuestionDirs dirs;
    // The lookup's exception passes through init with its type kept, and the getters stay as
    // unusable as before any init.
    EXPECT_THROW(runTask(QuestionDirs::init()), LocatorException);
    EXPECT_THROW(QuestionDirs::rootDir(), AppError);
}
