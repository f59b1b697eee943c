// The operation log against the loopback server and a real books.db: each
// entry goes with the login of the account it was recorded for, and only
// what a request carried is deleted once the server took it.

#include "sync/sync_env.h"

#include "library/operation_log.h"

namespace {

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

const QString logPath = QStringLiteral("/api/logFolvaneOperation");

} // namespace

TEST(OperationLog, UploadSendsOnlyTheSignedInAccountsEntriesAndDeletesWhatItSent)
{
    SyncEnv env;
    SQLIteService &store = SQLIteService::getInstance();

    // Unreachable server: the entry stays.
    FolvanexServer::Fault drop;
    drop.drop = true;
    drop.times = 2; // the network layer resends once on a reused connection
    env.server.addFault(logPath, drop);
    runTask(OperationLog::record(QStringLiteral("A1"), QString()));
    ASSERT_EQ(runTask(store.listLogOperation()).operations.size(), 1);
    EXPECT_EQ(runTask(store.listLogOperation()).operations[0].targetName, "");
    env.server.clearFaults();

    // Bob signs in: Ann's entry is not sent under Bob's login.
    env.signInAs(env.otherId);
    const int before = env.server.requestCount(logPath);
    runTask(OperationLog::record(QStringLiteral("B1"), QStringLiteral("Book"), false));
    ASSERT_EQ(env.server.requestCount(logPath), before + 1);
    EXPECT_EQ(sentTargets(*env.server.lastRequest(logPath)), QStringList{"B1"})
        << env.server.lastRequest(logPath)->body.toStdString();
    EXPECT_TRUE(runTask(store.listLogOperation()).operations.isEmpty());

    // Back to Ann: her entry goes with the next upload... and an entry stored
    // while a request is on its way stays for the next one.
    env.signInAs(env.userId);
    FolvanexServer::Fault slow;
    slow.delayMs = 300;
    env.server.addFault(logPath, slow);
    bool done = false;
    auto driver = markDone(OperationLog::record(QStringLiteral("A2"), QStringLiteral("Two")), &done);
    ASSERT_TRUE(waitUntil([&] { return env.server.requestCount(logPath) == before + 2; }));
    runTask(store.logOperation(Operation("OPEN", "t", "A3", "Three")));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    const auto requests = env.server.requests(logPath);
    EXPECT_EQ(sentTargets(requests.last()), (QStringList{"A1", "A2"}));
    const auto rest = runTask(store.listLogOperation());
    ASSERT_EQ(rest.operations.size(), 1);
    EXPECT_EQ(rest.operations[0].targetId, "A3");

    // Nobody signed in: nothing is sent, the entries wait.
    env.core.signOut();
    const int sent = env.server.requestCount(logPath);
    runTask(OperationLog::upload());
    EXPECT_EQ(env.server.requestCount(logPath), sent);
    env.signInAs(env.userId);
    EXPECT_EQ(runTask(store.listLogOperation()).operations.size(), 1);
}

TEST(OperationLog, TimeIsLocalClockWithZ)
{
    const QDateTime local(QDate(2024, 5, 1), QTime(10, 20, 30));
    EXPECT_EQ(OperationLog::operationTime(local), "2024-05-01T10:20:30Z");
}
