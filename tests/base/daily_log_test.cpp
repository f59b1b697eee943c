/*
 * Tests the daily log against real files in a temporary home. Lines handed to Log are written
 * later by a separate writer run, so the tests poll the day's file with waitUntil, or call
 * flushLog, before they judge its content. The hook Log::beforeLogWrite lets a test hold the
 * writer or act in the middle of a run, and Log::logWriterRuns tells how many runs were needed.
 * Hook, run counter, folders and Qt's message handler are shared by the whole process, so tests
 * compare counter differences and put back the hook and handler they set.
 */
#include "support/fixtures.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "base/file_util.h"
#include "base/log.h"

#include <gtest/gtest.h>

#include <QSemaphore>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent>

namespace {
// Reads the file afresh on each call, which makes it usable as a polling condition.
QString todaysLog() { return QString::fromUtf8(fixtures::readFile(Log::logFilePath(QDate::currentDate()))); }

// Qt sets file times only through an open file, hence the open for reading. A failed ASSERT here
// leaves this helper, not the test that called it.
void setLastAccess(const QString &path, const QDateTime &when)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileAccessTime));
}
} // namespace

TEST(DailyLog, LinesAreWrittenInCallOrderByOneRun)
{
    TempHome home;
    // The counter goes on across tests, so only the difference from this value means anything.
    const int runs = Log::logWriterRuns();
    // The writer is held before its first write: writeString still returns
    // at once, so no caller ever waits for the disk.
    QSemaphore release;
    // The hook refers to the local semaphore, so it has to be cleared before the test ends.
    Log::beforeLogWrite = [&](const QString &) { release.acquire(); };
    Log::writeString(QStringLiteral("first"));
    Log::writeString(QStringLiteral("second"));
    Log::writeString(QStringLiteral("error :\n#0 frame\n#1 frame\n\n\n"));
    EXPECT_EQ(todaysLog(), QString());
    // One permit for each of the three texts handed over, so the writer can pass the hook for all
    // of them.
    release.release(3);
    // Eight line breaks: one each for "first" and "second", five inside the error text and one the
    // writer adds after it.
    ASSERT_TRUE(waitUntil([] { return todaysLog().count(QLatin1Char('\n')) == 8; }));
    Log::beforeLogWrite = nullptr;
    EXPECT_EQ(todaysLog(), QStringLiteral("first\nsecond\nerror :\n#0 frame\n#1 frame\n\n\n\n"));
    // Three texts, one run: what piles up while the writer is held is written by the same run.
    EXPECT_EQ(Log::logWriterRuns(), runs + 1);
    EXPECT_TRUE(Log::logFilePath(QDate(2024, 5, 1)).endsWith(QStringLiteral("/log/folvaneXlog2024-05-01.log")));
}

TEST(DailyLog, ALineHandedOverWhileARunWritesJoinsThatRun)
{
    TempHome home;
    const int runs = Log::logWriterRuns();
    bool handedOver = false;
    Log::beforeLogWrite = [&](const QString &) {
        // The hook is called again for the line it hands over itself; without the flag every write
        // could add another line and the run would not end.
        if (!handedOver) {
            handedOver = true;
            Log::writeString(QStringLiteral("during"));
        }
    };
    Log::writeString(QStringLiteral("before"));
    ASSERT_TRUE(waitUntil([] { return todaysLog() == QStringLiteral("before\nduring\n"); })) << qPrintable(todaysLog());
    Log::beforeLogWrite = nullptr;
    EXPECT_EQ(Log::logWriterRuns(), runs + 1);

    // The file is complete by now, so this line needs a run of its own and the counter goes up by
    // a second one.
    Log::writeString(QStringLiteral("after"));
    ASSERT_TRUE(waitUntil([] { return todaysLog().endsWith(QStringLiteral("after\n")); }));
    EXPECT_EQ(Log::logWriterRuns(), runs + 2);
}

TEST(DailyLog, LinesFromOtherThreadsAreNeitherLostNorInterleaved)
{
    TempHome home;
    constexpr int perThread = 300;
    auto writer = [](char tag) {
        return QtConcurrent::run([tag] {
            for (int i = 0; i < perThread; ++i)
                Log::writeString(QStringLiteral("%1-%2").arg(QLatin1Char(tag)).arg(i));
        });
    };
    QFuture<void> a = writer('a');
    QFuture<void> b = writer('b');
    ASSERT_TRUE(waitUntil([&] { return a.isFinished() && b.isFinished(); }));
    // Finished futures only mean that the lines were handed over; the file itself needs a second
    // wait, for 600 line breaks.
    ASSERT_TRUE(waitUntil([] { return todaysLog().count(QLatin1Char('\n')) == 2 * perThread; }));
    const QStringList lines = todaysLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int nextA = 0, nextB = 0;
    for (const QString &line : lines) {
        int &next = line.startsWith(QLatin1Char('a')) ? nextA : nextB;
        // mid(2) skips the tag and dash, so "a-17" must meet a counter of 17. A lost, doubled or
        // torn line breaks the sequence.
        EXPECT_EQ(line.mid(2).toInt(), next) << qPrintable(line); // each thread's lines in order
        ++next;
    }
    EXPECT_EQ(nextA, perThread);
    EXPECT_EQ(nextB, perThread);
}

TEST(DailyLog, CleanUpDeletesWhatWasNotReadForThreeDays)
{
    TempHome home;
    const QString folder = Log::logFolderPath();
    const QString recent = fixtures::writeFile(folder + QStringLiteral("/folvaneXlog-recent.log"), "recent");
    const QString stale = fixtures::writeFile(folder + QStringLiteral("/folvaneXlog-stale.log"), "stale");
    // Lies in a subfolder, so the clean-up has to look below the log folder's top level.
    const QString staleInside = fixtures::writeFile(folder + QStringLiteral("/old/inner.log"), "inner");
    const QDateTime now = QDateTime::currentDateTime();
    // 71 and 73 hours lie one hour to either side of the 72-hour limit, which leaves room for the
    // time the test itself takes.
    setLastAccess(recent, now.addSecs(-71 * 3600));
    setLastAccess(stale, now.addSecs(-73 * 3600));
    setLastAccess(staleInside, now.addSecs(-73 * 3600));

    Log::checkLog().waitForFinished();
    EXPECT_TRUE(QFileInfo::exists(recent));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_FALSE(QFileInfo::exists(staleInside));
}

TEST(DailyLog, CleanUpWithoutALogFolderCreatesIt)
{
    TempHome home;
    QDir(Log::logFolderPath()).removeRecursively();
    // A file beside the log folder, to show that the clean-up stays inside that folder.
    const QString neighbour = fixtures::writeFile(FileUtil::appSupportPath + QStringLiteral("/books.db"), "db");
    Log::checkLog().waitForFinished();
    EXPECT_TRUE(QFileInfo(Log::logFolderPath()).isDir());
    EXPECT_TRUE(QFileInfo::exists(neighbour));
}

TEST(DailyLog, LinesHandedOverBeforeTheFoldersAreKnownWaitForThem)
{
    // An empty path puts the log back in the state before start-up, when it has no folder to write
    // to.
    Log::setAppSupportPath(QString());
    Log::writeString(QStringLiteral("early"));
    bool ticked = false;
    // Lets the event loop turn once, so that a writer which did not wait would have had its chance
    // to run.
    QTimer::singleShot(10, [&] { ticked = true; });
    ASSERT_TRUE(waitUntil([&] { return ticked; }));
    Log::flushLog(); // returns: nowhere to write yet

    TempHome home; // start-up fixes the folders
    // Nothing is handed over after the folders are set: fixing them is enough to get the waiting
    // line written.
    ASSERT_TRUE(waitUntil([] { return todaysLog() == QStringLiteral("early\n"); })) << qPrintable(todaysLog());
    // With an empty base the path would begin at the root, so this shows that the early line was
    // not written there.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/log/folvaneXlog") + QDate::currentDate().toString(Qt::ISODate)
                                   + QStringLiteral(".log")));
}

// A part's own log puts its prefix in front of each line; only a part that
// asks for it shows its lines on the console. Of the console's outputs only a
// warning reaches the file, as a timed line; a console-only warning and info
// do not.
namespace {
// At namespace level because Qt's message handler is a plain function pointer and cannot capture a
// local list.
QStringList consoleMessages;
void captureConsole(QtMsgType, const QMessageLogContext &, const QString &message) { consoleMessages << message; }
} // namespace

TEST(DailyLog, APartsLogMarksItsLinesAndEchoesOnlyWhenAsked)
{
    TempHome home;
    consoleMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureConsole);
    const Log quiet(QStringLiteral("sync: "));
    const Log echoed(QStringLiteral("books: "), Log::Echo::info);
    quiet.line(QStringLiteral("timed"));
    quiet.entry(QStringLiteral("as it is"));
    echoed.entry(QStringLiteral("shown"));
    Log::warning(QStringLiteral("a failure"));
    Log::consoleWarning(QStringLiteral("console warning"));
    Log::info(QStringLiteral("console info"));
    // Restored before the checks, so that a failed ASSERT cannot leave the capturing handler
    // installed.
    qInstallMessageHandler(previous);
    Log::flushLog();

    // Neither line of the quiet log is here, while the echoed line shows its prefix on the console
    // as well.
    EXPECT_EQ(consoleMessages, (QStringList{QStringLiteral("books: shown"), QStringLiteral("a failure"),
                                            QStringLiteral("console warning"), QStringLiteral("console info")}));
    const QStringList lines = todaysLog().split(QLatin1Char('\n'));
    // Four lines, each ended by a line break, split into five parts, the last one empty.
    ASSERT_EQ(lines.size(), 5) << qPrintable(todaysLog());
    // A timed line is a time without tabs, two tabs, then prefix and text; entry() writes prefix
    // and text alone.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[^\t]+\t\tsync: timed$")).match(lines[0]).hasMatch()) << qPrintable(lines[0]);
    EXPECT_EQ(lines[1], QStringLiteral("sync: as it is"));
    EXPECT_EQ(lines[2], QStringLiteral("books: shown"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[^\t]+\t\ta failure$")).match(lines[3]).hasMatch()) << qPrintable(lines[3]);
    EXPECT_EQ(lines[4], QString());
}
