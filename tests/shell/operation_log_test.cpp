/*
 * Follows operation entries from LogUtil::recordOperation through the local store to the server,
 * comparing what each request carried with what the store still lists. The upload test is one
 * sequence: A1, B1, A2 and A3 each rely on the entries and request counts left by the steps
 * before.
 */
#include "shell_fixture.h"

#include "app/shell/log_util.h"

namespace {

using OperationLog = ShellTest;

// Lets a test start a task and go on while it runs, polling the flag instead of blocking in
// runTask. The flag must outlive the task, and it stays false if the task throws.
QCoro::Task<> markDone(QCoro::Task<> task, bool *done)
{
    co_await std::move(task);
    *done = true;
}

QStringList sentTargets(const FolvanexServer::Request &request)
{
    QStringList out;
    const Json body = request.json();
    for (const Json &op : body["operations"])
        out << fromStd(op["targetId"].get<std::string>());
    return out;
}

TEST_F(OperationLog, UploadSendsOnlyTheSignedInAccountsEntriesAndDeletesWhatItSent)
{
    start();
    server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
    server.addUser(QStringLiteral("bob@example.com"), QStringLiteral("pw"));
    ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);

    // Unreachable server: the entries stay.
    server.addFault(QStringLiteral("/api/logFolvaneOperation"), dropFault());
    runTask(LogUtil::recordOperation(QStringLiteral("A1"), QString()));
    EXPECT_EQ(runTask(store().listLogOperation()).operations.size(), 1);
    EXPECT_EQ(runTask(store().listLogOperation()).operations[0].targetName, "");

    // Bob signs in: Ann's entry is not sent under Bob's login.
    ASSERT_EQ(signIn(QStringLiteral("bob@example.com")), 0);
    // Counted after Ann's failed attempt, so the later checks for one and two more requests hold
    // whether or not that attempt was counted.
    const int before = server.requestCount(QStringLiteral("/api/logFolvaneOperation"));
    runTask(LogUtil::recordOperation(QStringLiteral("B1"), QStringLiteral("Book"), false));
    ASSERT_EQ(server.requestCount(QStringLiteral("/api/logFolvaneOperation")), before + 1);
    EXPECT_EQ(sentTargets(*server.lastRequest(QStringLiteral("/api/logFolvaneOperation"))), QStringList{"B1"})
        << server.lastRequest(QStringLiteral("/api/logFolvaneOperation"))->body.toStdString();
    // The list covers the signed-in account: A1 is still stored and goes out with A2 below.
    EXPECT_TRUE(runTask(store().listLogOperation()).operations.isEmpty());

    // Back to Ann: her entry goes with the next upload, with the one stored
    // meanwhile... and an entry stored while a request is on its way stays.
    ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
    server.addFault(QStringLiteral("/api/logFolvaneOperation"), delayFault(300));
    bool done = false;
    auto driver = markDone(LogUtil::recordOperation(QStringLiteral("A2"), QStringLiteral("Two")), &done);
    // A3 may be stored only once the request has arrived; any earlier and it could be picked up by
    // the same upload.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/api/logFolvaneOperation")) == before + 2; }));
    // Written straight to the store, as recordOperation would start an upload of its own.
    runTask(store().logOperation(Operation("OPEN", "t", "A3", "Three")));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    const auto requests = server.requests(QStringLiteral("/api/logFolvaneOperation"));
    EXPECT_EQ(sentTargets(requests.last()), (QStringList{"A1", "A2"}));
    const auto rest = runTask(store().listLogOperation());
    ASSERT_EQ(rest.operations.size(), 1);
    EXPECT_EQ(rest.operations[0].targetId, "A3");
}

TEST_F(OperationLog, TimeIsLocalClockWithZ)
{
    // A QDateTime built without a zone is local time. The clock reading must come out unchanged
    // despite the Z, so a conversion to UTC would fail on machines in other zones.
    const QDateTime local(QDate(2024, 5, 1), QTime(10, 20, 30));
    EXPECT_EQ(LogUtil::operationTime(local), "2024-05-01T10:20:30Z");
}

} // namespace
