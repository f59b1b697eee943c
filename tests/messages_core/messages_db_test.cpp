/*
 * Exercises the message store against a scripted server and a real SQLite file under the
 * environment's home. A typical test puts messages on env.server, lets MessagesDB merge them and
 * reads the rows back through the fixture's helpers. The store's calls are coroutines, so runTask
 * drives one to its end before the next check. Stored rows win over later server data for a known
 * message, rows go only after a successful list, and the unread count has to agree with the rows.
 * The tests of older files write them with the sqlite3 command first, because the upgrade happens
 * on opening.
 */
#include "sync/sync_env.h"

#include "messages/messages_db.h"
#include "sqlite/sqlite_database.h"
#include "base/async.h"

#include <QDir>
#include <QProcess>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

// A message on the server for the given recipients (user ids).
Json serverMessage(const QString &id, const QString &title, const QString &createdAt, const QStringList &to,
                   std::optional<bool> isRead = std::nullopt)
{
    // An empty recipient list still gives a valid message, but one that is in nobody's inbox. The
    // tests below put a message again with {} to take it away from a user.
    Json recipients = Json::array();
    for (const QString &user : to)
        recipients.push_back(toStd(user));
    Json message = {{"messageId", toStd(id)},
                    {"title", toStd(title)},
                    {"content", "body of " + toStd(id)},
                    {"senderId", "sender"},
                    {"senderUsername", "bob@example.com"},
                    {"createdAt", toStd(createdAt)},
                    {"receivers", Json::array({{{"id", "ann@example.com"}, {"userName", "ann@example.com"}}})},
                    {"recipientIds", recipients},
                    {"senderDeleted", false}};
    // Without a value the key is left out altogether, which is a different input from an explicit
    // false. The merge has to count both as unread.
    if (isRead)
        message["isRead"] = *isRead;
    return message;
}

// Gives each test its own server and an empty database folder. Tests construct MessagesDB
// themselves, because several must write the file before it is first opened.
class MessagesDbTest : public ::testing::Test {
protected:
    SyncEnv env;
    // Built from env.home, so it has to be declared after env: members are initialised in the
    // order of their declaration.
    QString folder = env.home.path() + QStringLiteral("/messages");

    void SetUp() override { QDir().mkpath(folder); }

    QStringList storedIds(MessagesDB &db, const QString &user)
    {
        QStringList out;
        // A stored row without an id would show up as "?" in the comparison instead of being
        // passed over.
        for (const ReceivedMessage &m : runTask(db.getReceivedMessage(user)))
            out << m.messageId.value_or(QStringLiteral("?"));
        return out;
    }
    std::optional<ReceivedMessage> stored(MessagesDB &db, const QString &user, const QString &id)
    {
        // Looks through the user's own list, so a row of the same id held for another user is not
        // found here. The result is a copy and does not follow later writes.
        for (const ReceivedMessage &m : runTask(db.getReceivedMessage(user)))
            if (m.messageId == id)
                return m;
        return std::nullopt;
    }
};

} // namespace

TEST_F(MessagesDbTest, MergeInsertsNewMessagesAndKeepsLocalFlagsAndRowsOfKnownOnes)
{
    // The dates are deliberately not in the order of insertion: m1 is the oldest, m2 the newest
    // and m3 lies between them, so a list in insertion order would fail the check below.
    env.server.putMessage(serverMessage("m1", "One", "2026-01-01T10:00:00.000Z", {env.userId}));
    env.server.putMessage(serverMessage("m2", "Two", "2026-01-03T10:00:00.000Z", {env.userId}, true));
    env.server.putMessage(serverMessage("m3", "Three", "2026-01-02T10:00:00.000Z", {env.userId}, false));
    env.server.putMessage(serverMessage("b1", "Bob's", "2026-01-02T10:00:00.000Z", {env.otherId}));
    MessagesDB db(folder);
    // A store that has never merged answers 0 rather than failing.
    EXPECT_EQ(runTask(db.getUnreadMessageCount(env.userId)), 0);

    // m1 has no flag and m3 has false, which makes 2. m2 arrives already read, and b1 belongs to
    // the other user.
    EXPECT_EQ(runTask(db.mergeReceivedMessageAndGetCount(env.userId)), 2);
    // Newest first by the text of createdAt; the user's inbox only.
    EXPECT_EQ(storedIds(db, env.userId), (QStringList{"m2", "m3", "m1"}));

    // Marking m1 takes the count from 2 to 1, with m3 left over.
    runTask(db.setIsRead(env.userId, "m1"));
    EXPECT_EQ(runTask(db.getUnreadMessageCount(env.userId)), 1);
    // The server's later flag and title do not replace the stored ones.
    env.server.putMessage(serverMessage("m1", "Renamed", "2026-01-01T10:00:00.000Z", {env.userId}, false));
    const MessagesDB::Merge merged = runTask(db.merge(env.userId));
    ASSERT_TRUE(merged.messages);
    // Still only m3. Had the server's false for m1 replaced the stored flag, this would be 2.
    EXPECT_EQ(merged.unread, 1);
    const auto m1 = stored(db, env.userId, "m1");
    ASSERT_TRUE(m1);
    EXPECT_TRUE(m1->isRead);
    EXPECT_EQ(m1->title, QStringLiteral("One"));
    // The merged list carries the stored flag, in the server's order.
    ASSERT_EQ(merged.messages->size(), 3u);
    // The size is asserted first because index 2 would lie outside a shorter list.
    EXPECT_EQ((*merged.messages)[2].messageId, QStringLiteral("m1"));
    EXPECT_TRUE((*merged.messages)[2].isRead);
}

TEST_F(MessagesDbTest, OnlyASuccessfulListDeletesAndThenOnlyWhatTheServerDropped)
{
    env.server.putMessage(serverMessage("m1", "One", "2026-01-01T10:00:00.000Z", {env.userId}));
    env.server.putMessage(serverMessage("m2", "Two", "2026-01-02T10:00:00.000Z", {env.userId}));
    MessagesDB db(folder);
    runTask(db.merge(env.userId));
    // From here on the user has m1 read and m2 unread. Both the flag and the count of 1 must
    // outlast every failure in the loop below.
    runTask(db.setIsRead(env.userId, "m1"));
    // Another user of this computer holds a message of the same id.
    ReceivedMessage bobs = *stored(db, env.userId, "m2");
    // Rows are keyed by message and user together, so this adds a second m2 instead of replacing
    // the first.
    runTask(db.insertReceivedMessage(env.otherId, bobs));
    // The server now holds nothing for Ann.
    env.server.putMessage(serverMessage("m1", "One", "2026-01-01T10:00:00.000Z", {}));
    // Putting a known id again replaces the server's message. From now on a successful list would
    // be empty, so a failure mistaken for success would show as lost rows.
    env.server.putMessage(serverMessage("m2", "Two", "2026-01-02T10:00:00.000Z", {}));

    struct Failure {
        const char *name;
        FolvanexServer::Fault fault;
    };
    FolvanexServer::Fault status;
    status.status = 500;
    FolvanexServer::Fault dropped;
    dropped.drop = true;
    // The reply reports success but has no "response" key. A missing list must not be read as an
    // empty inbox.
    FolvanexServer::Fault noList;
    noList.body = Json{{"code", 200}, {"message", "OK"}};
    // The transport succeeds and the list is present and empty, and only the code inside the body
    // says that the call failed. A merge that ignored the code would delete both rows here.
    FolvanexServer::Fault refused;
    refused.body = Json{{"code", 500}, {"message", "busy"}, {"response", Json::array()}};
    FolvanexServer::Fault notJson;
    notJson.notJson = true;
    for (const Failure &f : {Failure{"status 500", status}, Failure{"dropped", dropped}, Failure{"no list", noList},
                             Failure{"code 500 with a list", refused}, Failure{"not JSON", notJson}}) {
        // Every try of the request fails (the HTTP layer tries a dropped
        // connection again).
        FolvanexServer::Fault fault = f.fault;
        fault.times = 5;
        // Faults left over from the previous case would otherwise answer this one, as five are
        // queued and a case may use fewer.
        env.server.clearFaults();
        env.server.addFault(QStringLiteral("/api/getReceivedMessage"), fault);
        const MessagesDB::Merge merged = runTask(db.merge(env.userId));
        // A failed fetch is reported by the absent list and not by an exception.
        EXPECT_FALSE(merged.messages) << f.name;
        EXPECT_EQ(storedIds(db, env.userId), (QStringList{"m2", "m1"})) << f.name;
        EXPECT_TRUE(stored(db, env.userId, "m1")->isRead) << f.name;
        // The count still comes back after a failure, taken from what is stored: m2 is the one
        // unread row.
        EXPECT_EQ(merged.unread, 1) << f.name;
    }
    env.server.clearFaults();

    // The server dropped m2 only: m2 goes, m1 stays read, Bob's row stays.
    env.server.putMessage(serverMessage("m1", "One", "2026-01-01T10:00:00.000Z", {env.userId}));
    // The deletion lowers the count as well: m2 was the unread one, and m1 is stored as read
    // although the server sends it without a flag.
    EXPECT_EQ(runTask(db.mergeReceivedMessageAndGetCount(env.userId)), 0);
    EXPECT_EQ(storedIds(db, env.userId), QStringList{"m1"});
    EXPECT_TRUE(stored(db, env.userId, "m1")->isRead);
    // The deletion is limited to the merging user, so the other user's m2 survives although the
    // ids are equal.
    EXPECT_EQ(storedIds(db, env.otherId), QStringList{"m2"});
    // An empty inbox that the server did list empties the user's rows.
    env.server.putMessage(serverMessage("m1", "One", "2026-01-01T10:00:00.000Z", {}));
    // The list is as empty as in the failures above, but this time the call succeeded, and that
    // alone decides whether rows go.
    runTask(db.merge(env.userId));
    EXPECT_TRUE(storedIds(db, env.userId).isEmpty());
}

TEST_F(MessagesDbTest, HostileServerRowsAreMergedWithoutHarm)
{
    Json noId = serverMessage("x", "No id", "2026-01-01T10:00:00.000Z", {env.userId});
    noId.erase("messageId");
    // The key is present with a null value, so reading the id must cope with null and not only
    // with a missing key.
    noId["messageId"] = nullptr;
    Json oddReceivers = serverMessage("m2", "Odd receivers", "2026-01-02T10:00:00.000Z", {env.userId});
    oddReceivers["receivers"] = "everyone";
    Json large = serverMessage("m3", "Large", "2026-01-03T10:00:00.000Z", {env.userId});
    // One mebibyte of text, compared by length further down to show that nothing is cut off on the
    // way into the database.
    large["content"] = std::string(1024 * 1024, 'a');
    // The server keeps messages by id; the one without goes in by hand.
    env.server.putMessage(oddReceivers);
    env.server.putMessage(large);
    env.server.putMessage(noId);
    MessagesDB db(folder);
    const MessagesDB::Merge merged = runTask(db.merge(env.userId));
    ASSERT_TRUE(merged.messages);
    // The row without an id is neither listed, counted nor stored, and it does not stop the two
    // others from being merged.
    EXPECT_EQ(merged.messages->size(), 2u);
    EXPECT_EQ(merged.unread, 2);
    EXPECT_EQ(storedIds(db, env.userId), (QStringList{"m3", "m2"}));
    EXPECT_EQ(stored(db, env.userId, "m3")->content->size(), 1024 * 1024);
    // Receivers of the wrong kind cost the message only its receivers: the list is empty and the
    // row stays.
    EXPECT_TRUE(stored(db, env.userId, "m2")->receivers.empty());
    // A second merge finds them stored and inserts nothing more.
    EXPECT_EQ(runTask(db.mergeReceivedMessageAndGetCount(env.userId)), 2);
}

TEST_F(MessagesDbTest, AVersionOneFileIsUpgradedOnceAndKeepsItsRows)
{
    // The name has to match the file that MessagesDB opens in the folder, or the store would start
    // with a new file and find no old row.
    const QString path = QDir(folder).filePath(QStringLiteral("messages.db"));
    const QString script = QStringLiteral(
        "CREATE TABLE ReceivedMessages(userId TEXT, messageId TEXT, title TEXT, content TEXT, senderId TEXT, "
        "senderFirstName TEXT, senderLastName TEXT, createdAt TEXT, isRead BOOLEAN, PRIMARY KEY(messageId, userId));"
        "CREATE TABLE DraftMessages(userId TEXT, title TEXT, content TEXT, receivers TEXT, PRIMARY KEY(userId));"
        "INSERT INTO ReceivedMessages VALUES('%1', 'old', 'Old', 'kept', 's', 'Bob', 'Berg', '2025-01-01T00:00:00Z', 1);"
        "PRAGMA user_version = 1;")
                               .arg(env.userId);
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {path, script});
    // This also fails when the sqlite3 command cannot be started, so a machine without it reports
    // the failure here and not as a missing row later.
    ASSERT_TRUE(sqlite.waitForFinished(10000));
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();

    // The first round upgrades the file, and the second opens one that is already at version 2. A
    // repeated upgrade would fail or lose the row.
    for (int open = 0; open < 2; ++open) {
        MessagesDB db(folder);
        const auto old = stored(db, env.userId, "old");
        ASSERT_TRUE(old) << open;
        EXPECT_EQ(old->content, QStringLiteral("kept"));
        EXPECT_TRUE(old->isRead);
        // An old row has nothing for the columns that the upgrade added, so they read as an empty
        // name and an empty list.
        EXPECT_EQ(old->senderUsername, QString());
        EXPECT_TRUE(old->receivers.empty());
        ReceivedMessage fresh = *old;
        // The two rounds insert new0 and new1, so the second does not merely replace the row of
        // the first. Both fill the added columns, which shows that they can be written too.
        fresh.messageId = QStringLiteral("new%1").arg(open);
        fresh.senderUsername = QStringLiteral("bob");
        fresh.receivers = {Receiver(QStringLiteral("ann"), {.userName = QStringLiteral("ann")})};
        runTask(db.insertReceivedMessage(env.userId, fresh));
        EXPECT_EQ(stored(db, env.userId, fresh.messageId.value())->receivers, fresh.receivers);
    }
    // Read through a plain connection, so the version comes from the file itself and not from the
    // store's view of it.
    const auto check = SqliteDatabase::open(path);
    EXPECT_EQ(check->userVersion(), 2);
}

TEST_F(MessagesDbTest, TheUnreadCountFollowsEveryWriteAndSurvivesReopening)
{
    // A version-2 file written before the counts were kept: its rows are
    // counted when it is first opened.
    const QString path = QDir(folder).filePath(QStringLiteral("messages.db"));
    // The user gets a and b unread and c read, the other user gets a unread. The starting counts
    // are therefore 2 and 1, and both users hold a message with the id a.
    const QString script = QStringLiteral(
        "CREATE TABLE ReceivedMessages(userId TEXT, messageId TEXT, title TEXT, content TEXT, senderId TEXT, "
        "senderUsername TEXT, senderFirstName TEXT, senderLastName TEXT, createdAt TEXT, receivers TEXT, isRead BOOLEAN, "
        "PRIMARY KEY(messageId, userId));"
        "CREATE TABLE DraftMessages(userId TEXT, title TEXT, content TEXT, receivers TEXT, PRIMARY KEY(userId));"
        "INSERT INTO ReceivedMessages(userId, messageId, createdAt, isRead) VALUES"
        "('%1', 'a', '2025-01-01', 0), ('%1', 'b', '2025-01-02', 0), ('%1', 'c', '2025-01-03', 1), ('%2', 'a', '2025-01-01', 0);"
        "PRAGMA user_version = 2;")
                               .arg(env.userId, env.otherId);
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {path, script});
    ASSERT_TRUE(sqlite.waitForFinished(10000));
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();

    // Counts the rows over a separate read-only connection, so the store's kept count is compared
    // with something it did not compute.
    const auto counted = [&](const QString &user) {
        const auto check = SqliteDatabase::openForReading(path);
        return check->queryValue(QStringLiteral("SELECT COUNT(*) FROM ReceivedMessages WHERE userId = ? AND isRead = 0"),
                                 {user})
            ->toInt();
    };
    // Each step, then the count of a store opened afresh against the rows.
    ReceivedMessage unread;
    // isRead is left at its default, which counts as unread. The copy named read has the same id
    // d, so inserting one replaces the other.
    unread.messageId = QStringLiteral("d");
    unread.createdAt = QStringLiteral("2025-01-04");
    ReceivedMessage read = unread;
    read.isRead = true;
    // Put on the server now but of no effect until the last step, since the steps before it do not
    // merge.
    env.server.putMessage(serverMessage("b", "B", "2025-01-02", {env.userId}));
    env.server.putMessage(serverMessage("e", "E", "2025-01-05", {env.userId}));
    struct Step {
        const char *name;
        std::function<void(MessagesDB &)> run;
    };
    // The steps build on each other. The user's count should run 2, 3, 2, 3, 2, 2, 1, 2: marking a
    // twice must lower it only once, and the merge drops a and c, keeps b and adds e.
    const std::vector<Step> steps = {
        {"opened", [](MessagesDB &) {}},
        {"insert unread", [&](MessagesDB &db) { runTask(db.insertReceivedMessage(env.userId, unread)); }},
        {"replace unread by read", [&](MessagesDB &db) { runTask(db.insertReceivedMessage(env.userId, read)); }},
        {"replace read by unread", [&](MessagesDB &db) { runTask(db.insertReceivedMessage(env.userId, unread)); }},
        {"mark read", [&](MessagesDB &db) { runTask(db.setIsRead(env.userId, QStringLiteral("a"))); }},
        {"mark read again", [&](MessagesDB &db) { runTask(db.setIsRead(env.userId, QStringLiteral("a"))); }},
        {"delete", [&](MessagesDB &db) { runTask(db.deleteReceivedMessage(env.userId, {QStringLiteral("d")})); }},
        // The server lists b and e: a, c go, e comes unread.
        {"merge", [&](MessagesDB &db) { runTask(db.merge(env.userId)); }},
    };
    for (const Step &step : steps) {
        {
            // The inner scope closes the writing store before the next one opens, so the count
            // compared below must come from the file and not from memory.
            MessagesDB db(folder);
            step.run(db);
        }
        MessagesDB fresh(folder);
        EXPECT_EQ(runTask(fresh.getUnreadMessageCount(env.userId)), counted(env.userId)) << step.name;
        // The other user's single unread message has to stay counted throughout, even while the
        // user's own a is marked read and later deleted.
        EXPECT_EQ(runTask(fresh.getUnreadMessageCount(env.otherId)), 1) << step.name;
    }
    // A fixed number at the end, because a merge that did nothing would still leave count and rows
    // in agreement. The two are b and e.
    EXPECT_EQ(counted(env.userId), 2);
}

TEST_F(MessagesDbTest, OneDraftPerUserAndNoneForAnybodyElse)
{
    MessagesDB db(folder);
    EXPECT_FALSE(runTask(db.getDraftMessage(env.userId)));
    DraftMessage draft = DraftMessage::empty(env.userId);
    draft.title = QStringLiteral("first");
    runTask(db.saveDraft(draft));
    draft.title = QStringLiteral("second");
    // DraftMessage::empty supplies the receiver list that is dereferenced here.
    draft.receivers->push_back(Receiver(QStringLiteral("W"), {.groupName = QStringLiteral("wendy")}));
    runTask(db.saveDraft(draft));
    // The second save replaces the first, as a user has one draft. The comparison covers the whole
    // record, the receiver included.
    EXPECT_EQ(runTask(db.getDraftMessage(env.userId)), draft);
    EXPECT_FALSE(runTask(db.getDraftMessage(env.otherId)));
    // A draft without a user has no key to be stored under. The exception travels out of the
    // coroutine through runTask.
    EXPECT_THROW(runTask(db.saveDraft(DraftMessage())), std::invalid_argument);
    runTask(db.deleteDraft(env.userId));
    EXPECT_FALSE(runTask(db.getDraftMessage(env.userId)));
}

TEST_F(MessagesDbTest, AFileThatCannotBeOpenedFailsEveryOperation)
{
    const QString path = QDir(folder).filePath(QStringLiteral("messages.db"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A page full of x lacks the header of an SQLite file. The file is closed before the store
    // opens it, so the bytes are on disk by then.
    file.write(QByteArray(4096, 'x'));
    file.close();
    // The constructor does not throw. The failure comes out of each operation instead, so a caller
    // has to expect it there.
    MessagesDB db(folder);
    EXPECT_ANY_THROW(runTask(db.getUnreadMessageCount(env.userId)));
    EXPECT_ANY_THROW(runTask(db.merge(env.userId)));
    // The failure is in the daily log, where a user's report finds it.
    EXPECT_TRUE(SyncEnv::logText().contains(QStringLiteral("\t\tmessages.db could not be opened: ") + path + QLatin1Char('\n')))
        << qPrintable(SyncEnv::logText());
}

// A tap on a message marks it read while another writer (a merge committing
// a large inbox) may hold the file's write lock: the event loop goes on
// meanwhile, and the mark lands, counted, once the lock is let go.
TEST_F(MessagesDbTest, MarkingReadWaitsForTheWriteLockOffTheEventLoop)
{
    MessagesDB db(folder);
    ReceivedMessage unread;
    unread.messageId = QStringLiteral("a");
    unread.createdAt = QStringLiteral("2025-01-01");
    runTask(db.insertReceivedMessage(env.userId, unread));
    ASSERT_EQ(runTask(db.getUnreadMessageCount(env.userId)), 1);

    const auto other = SqliteDatabase::open(db.path());
    // BEGIN IMMEDIATE takes the write lock at once, without a write. Readers can still go on,
    // which the count further down relies on.
    other->execScript(QStringLiteral("BEGIN IMMEDIATE;"));
    bool marked = false;
    // Everything is passed as a parameter because parameters are copied into the coroutine's
    // frame, whereas captures would die with the temporary lambda. The two pointers refer to
    // locals of this test, so the coroutine must be done before the test ends.
    fireAndForget([](MessagesDB *db, QString user, bool *marked) -> QCoro::Task<> {
        co_await db->setIsRead(user, QStringLiteral("a"));
        *marked = true;
    }(&db, env.userId, &marked));
    // The loop turns while the mark waits for the lock.
    bool turned = false;
    // A zero timer fires only when control returns to the event loop. If setIsRead blocked this
    // thread, the timer could not fire while the lock is held.
    QTimer::singleShot(0, [&turned] { turned = true; });
    ASSERT_TRUE(waitUntil([&] { return turned; }));
    EXPECT_FALSE(marked) << "the lock is still held";
    // Reading works while the lock is held and still gives 1, since the mark has not been written.
    EXPECT_EQ(runTask(db.getUnreadMessageCount(env.userId)), 1);
    // Ends the empty transaction and with it the lock, after which the waiting mark can go
    // through.
    other->execScript(QStringLiteral("COMMIT;"));
    ASSERT_TRUE(waitUntil([&] { return marked; }));
    EXPECT_EQ(runTask(db.getUnreadMessageCount(env.userId)), 0);
    EXPECT_TRUE(stored(db, env.userId, QStringLiteral("a"))->isRead);
}
