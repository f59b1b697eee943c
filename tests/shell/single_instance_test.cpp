#include "app/shell/single_instance.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

const char *folderVariable = "FOLVANEX_SECOND_START_FOLDER";
const char *linkVariable = "FOLVANEX_SECOND_START_LINK";

// A second start of the program, run in a child process (this test program
// started again with only the test below and the folder in its environment).
TEST(SingleInstanceChild, SecondStart)
{
    if (qEnvironmentVariableIsEmpty(folderVariable))
        GTEST_SKIP() << "only as the second process";
    SingleInstance second(qEnvironmentVariable(folderVariable));
    EXPECT_FALSE(second.start({qEnvironmentVariable(linkVariable)}));
    EXPECT_TRUE(second.forwarded());
}

TEST(SingleInstance, SecondProcessHandsItsLinkToTheFirst)
{
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.start());
    QSignalSpy links(&first, &SingleInstance::linkReceived);

    const QString link = QStringLiteral("folvanex://app-book?id=B-1");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(folderVariable), folder.path());
    env.insert(QString::fromLatin1(linkVariable), link);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SingleInstanceChild.*")});
    ASSERT_TRUE(child.waitForStarted(10000));
    // The first instance must keep its event loop running to accept.
    EXPECT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    // The first instance is still starting (it accepts no links yet): the
    // link is kept, not lost, and delivered once it accepts.
    QCoreApplication::processEvents();
    EXPECT_EQ(links.count(), 0);
    first.acceptLinks();
    ASSERT_EQ(links.count(), 1);
    EXPECT_EQ(links[0][0].toUrl(), QUrl(link));

    // Another folder (a parallel test, another home) is another program.
    QTemporaryDir otherFolder;
    SingleInstance other(otherFolder.path());
    EXPECT_TRUE(other.start());
    EXPECT_NE(SingleInstance::socketName(folder.path()), SingleInstance::socketName(otherFolder.path()));
}

// A program that holds the socket but never answers (hung, or not this
// program): the hand-over is not reported as done. The connection and the
// write succeed at the socket level without the listener's event loop.
TEST(SingleInstance, AHandOverNobodyConfirmsIsNotASuccess)
{
    QTemporaryDir folder;
    QLocalServer silent;
    QLocalServer::removeServer(SingleInstance::socketName(folder.path()));
    ASSERT_TRUE(silent.listen(SingleInstance::socketName(folder.path())));
    SingleInstance second(folder.path());
    EXPECT_FALSE(second.forward({QStringLiteral("folvanex://app-book?id=B-1")}, 1500));
}

TEST(SingleInstance, OnlyLinksAreTakenFromArguments)
{
    EXPECT_EQ(SingleInstance::linksFromArguments({QStringLiteral("--platform"), QStringLiteral("offscreen"),
                                                  QStringLiteral("folvanex://app-book?id=1"),
                                                  QStringLiteral("https://s.example.com/app-book?id=2"),
                                                  QStringLiteral("/home/u/file.pdf"), QStringLiteral("c:/x")}),
              (QStringList{"folvanex://app-book?id=1", "https://s.example.com/app-book?id=2"}));
}

} // namespace
