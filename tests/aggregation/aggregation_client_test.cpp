#include "aggregation/aggregation_fixture.h"

#include <QTcpServer>

namespace {

using Answer = AggregationToolStandIn::Answer;

Answer withBody(int status, QByteArray body, QByteArray type = "application/json")
{
    Answer a;
    a.status = status;
    a.body = std::move(body);
    a.contentType = std::move(type);
    return a;
}

// ---- records ----

TEST(AggregationRecords, ReadingTakesAnyNumberAndRefusesMissingOrNullRequiredKeys)
{
    const Json good = JsonText::parse(
        R"({"id":3.0,"syncInterval":10,"targetBookUUID":"B","username":"Ann Lee","userid":"u","accessToken":"",
            "refreshToken":"","lastAPICall":0,"userFirstName":"Ann","userLastName":"Lee","serverUrl":"http://s",
            "entries":[{"id":7,"syncConfigId":3,"sourceFolder":"/f","targetBookUUID":"B","isSubSection":false,
                        "isDeleteAllowed":true,"isSubfoldersIncluded":false}]})");
    const std::optional<SyncConfig> job = SyncConfig::fromJson(good);
    ASSERT_TRUE(job);
    // The id is sent as 3.0 and has to read as 3, so a float is accepted for a whole number here.
    EXPECT_EQ(job->id, 3);
    ASSERT_EQ(job->entries.size(), 1u);
    EXPECT_FALSE(job->entries[0].targetSectionUUID) << "an entry without a target section has none";
    EXPECT_TRUE(job->entries[0].isDeleteAllowed);

    // Each of these breaks one required key: the whole job is refused.
    const std::vector<std::pair<const char *, Json>> broken = {
        {"accessToken", nullptr},
        {"syncInterval", "5"},
        {"userid", nullptr},
        {"entries", nullptr},
        {"serverUrl", 12},
    };
    for (const auto &[key, value] : broken) {
        // Each round starts again from the good job, so the one changed key is the sole cause of
        // the refusal.
        Json bad = good;
        bad[key] = value;
        EXPECT_FALSE(SyncConfig::fromJson(bad)) << key;
    }
    Json noFolder = good;
    noFolder["entries"][0].erase("sourceFolder");
    EXPECT_FALSE(SyncConfig::fromJson(noFolder)) << "an entry without its folder";
    Json list = Json::array({good, noFolder});
    EXPECT_FALSE(SyncConfig::listFromJson(list)) << "one bad job fails the whole list";

    const Json badTime = JsonText::parse(
        R"({"logs":[{"time":"yesterday","operation":"Add","targetUserID":"u","targetBookID":"B",
            "targetSectionID":"S","sourceFileName":"a.pdf"}],"totalResult":1})");
    // A time that cannot be parsed fails the whole response; the line is not kept without its
    // time.
    EXPECT_FALSE(SyncLogResponse::fromJson(badTime));
}

TEST(AggregationRecords, AJobWithoutIdIsWrittenWithNullIdsAndItsEntriesKeepTheirKey)
{
    SyncConfig job;
    job.userid = QStringLiteral("u");
    SyncConfigEntry entry;
    entry.sourceFolder = QStringLiteral("/f");
    job.entries.push_back(entry);
    const Json j = job.toJson();
    // Unset ids are written as explicit nulls, for the entry's syncConfigId as well as for the
    // job, and id comes first among the job's keys.
    EXPECT_TRUE(j["id"].is_null());
    ASSERT_TRUE(j["entries"][0].contains("syncConfigId"));
    EXPECT_TRUE(j["entries"][0]["syncConfigId"].is_null());
    EXPECT_EQ(j.begin().key(), "id");
    job.id = 4;
    job.entries[0].id = 5;
    job.entries[0].syncConfigId = 4;
    EXPECT_EQ(SyncConfig::fromJson(job.toJson()), job) << "what is written reads back the same";
}

TEST(AggregationRecords, VersionCompatibility)
{
    struct Case {
        const char *program;
        const char *tool;
        bool compatible;
    };
    // Identical texts match outright, which is why 1.4.2 suits 1.4.2 and 1.0 suits 1.0. Otherwise
    // the first parts must agree, so 1 against 2 fails, and the tool's third part decides: 1876
    // passes, 1875 does not, and 0 is let through. The second part need not even be a number, as
    // 1.x.1900.0 shows, but a third part of abc fails, and so does a tool version that has no
    // third part.
    const Case cases[] = {
        {"1.0.0", "1.0.1880.0", true},  {"1.0.0", "1.0.1875.0", false}, {"1.0.0", "1.0.0.0", true},
        {"1.2.0", "2.0.1900.0", false}, {"1.4.2", "1.4.2", true},       {"1.0.0", "", false},
        {"1.0.0", "1.0", false},        {"1.0", "1.0", true},           {"1.0.0", "1.0.1876.0", true},
        {"1.0.0", "1.x.1900.0", true},  {"1.0.0", "1.0.abc.0", false},  {"Unknown", "1.0.1900.0", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AggregationToolService::isCompatible(QString::fromLatin1(c.program), QString::fromLatin1(c.tool)),
                  c.compatible)
            << c.program << " with " << c.tool;
}

// ---- the listener's owner ----

TEST(LoopbackOwner, ReadsTheOwnersOfTheListenersThatAcceptLoopback)
{
    // The text has the layout of Linux's /proc/net/tcp: hexadecimal address with its bytes
    // reversed, hexadecimal port, state, and the uid further right. 1F99 is port 8089 and 1F98 is
    // 8088. State 0A means listening and 01 an established connection, so of the two rows for 8089
    // the one with uid 1000 counts and the one with uid 1001 does not.
    const QByteArray tcp =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:1F99 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1\n"
        "   1: 0100007F:1F99 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1001        0 2 1\n"
        "   2: 0200007F:1F98 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1002        0 3 1\n"
        "   3: 00000000:1F98 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1003        0 4 1\n";
    // An IPv6 socket on the any-address can also take IPv4 connections, so its owner 1004 is
    // counted for port 8088 after 1003 from the IPv4 table.
    const QByteArray tcp6 =
        "  sl  local_address                         remote_address                        st\n"
        "   0: 00000000000000000000000000000000:1F98 00000000000000000000000000000000:0000 0A "
        "00000000:00000000 00:00000000 00000000  1004        0 5 1\n";
    EXPECT_EQ(LoopbackOwner::listenerUidsIn(tcp, tcp6, 8089), QList<uint>{1000})
        << "only the listening socket counts, not a connection";
    EXPECT_EQ(LoopbackOwner::listenerUidsIn(tcp, tcp6, 8088), (QList<uint>{1003, 1004}))
        << "127.0.0.2 is no listener on 127.0.0.1; any-address listeners are";
    EXPECT_TRUE(LoopbackOwner::listenerUidsIn(tcp, tcp6, 80).isEmpty());

    // ownedBy() needs at least one listener and wants all of them to belong to the given uid. An
    // empty list is therefore a no, not a yes by default.
    EXPECT_TRUE(LoopbackOwner::ownedBy({1000}, 1000));
    EXPECT_FALSE(LoopbackOwner::ownedBy({1000, 1003}, 1000)) << "a second listener of another user";
    EXPECT_FALSE(LoopbackOwner::ownedBy({}, 1000)) << "nobody listening";

    // The real tables: a listener of this process is ours.
    QTcpServer server;
    // Port 0 lets the system choose a free port, so the test cannot collide with a running
    // service; serverPort() then tells which port to look up.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    EXPECT_EQ(LoopbackOwner::listenerUids(server.serverPort()), QList<uint>{LoopbackOwner::currentUid()});
}

// ---- the client against the stand-in ----

class AggregationClient : public AggregationTest {};

TEST_F(AggregationClient, EveryFaultOfTheToolIsAFailureWithAMessage)
{
    const QString route = QStringLiteral("GET /api/config/") + me;
    AggregationToolStandIn elsewhere;
    ASSERT_TRUE(elsewhere.start());

    Answer nullKey = withBody(200, R"([{"id":1,"syncInterval":5,"targetBookUUID":"B","username":"","userid":"user-1",
        "accessToken":null,"refreshToken":"","lastAPICall":0,"userFirstName":"","userLastName":"","serverUrl":"",
        "entries":[]}])");
    Answer huge;
    // 50 shifted left by 20 is 52428800 bytes. A reply that announces this size can be refused by
    // its header, but one without a length has to be caught while it is being read, so both are
    // tried.
    huge.generatedSize = qint64(50) << 20;
    Answer hugeUnannounced = huge;
    hugeUnannounced.withLength = false;
    Answer silent;
    silent.silent = true;
    Answer redirect = withBody(302, "");
    redirect.location = "http://127.0.0.2:" + QByteArray::number(elsewhere.port()) + "/api/config/user-1";
    const std::vector<std::pair<const char *, Answer>> faults = {
        {"201", withBody(201, "[]")},
        {"204", withBody(204, "")},
        {"500", withBody(500, "[]")},
        {"not JSON", withBody(200, "<html>busy</html>", "text/html")},
        {"null in a required key", nullKey},
        {"50 MB with its length", huge},
        {"50 MB without a length", hugeUnannounced},
        {"no reply", silent},
        {"a redirect to another host", redirect},
    };
    // The silent answer never arrives, so the client is built with a short limit of 500
    // milliseconds to end that case quickly.
    client = makeClient(std::chrono::milliseconds(500));
    for (const auto &[name, answer] : faults) {
        tool.script(route, answer);
        const ToolResult<std::vector<SyncConfig>> jobs = runTask(client->getConfigs(me));
        EXPECT_FALSE(jobs) << name;
        EXPECT_FALSE(jobs.failure.isEmpty()) << name;
    }
    EXPECT_TRUE(elsewhere.requests.empty()) << "a redirect is never followed";
    // One request per fault shows that the client does not retry a failed call, and that each
    // fault did come from the tool and not from a call that was never made.
    EXPECT_EQ(tool.requestsOf(route).size(), faults.size());

    // The same faults on the other calls: none counts as success.
    tool.script(QStringLiteral("GET /api/ping"), withBody(204, ""));
    // 204 and, below, 201 are success codes in HTTP, but these calls do not accept them as such.
    EXPECT_FALSE(runTask(client->isServerRunning()));
    tool.script(QStringLiteral("POST /api/runConfig"), withBody(201, ""));
    EXPECT_FALSE(runTask(client->runConfig(SyncConfig{})));
    tool.script(QStringLiteral("POST /api/logs"), withBody(200, "{"));
    const ToolResult<SyncLogResponse> logs = runTask(client->getLogs(SyncLogRequest::getDefault(me)));
    EXPECT_FALSE(logs);
}

TEST_F(AggregationClient, AStoppedToolIsNotRunningAndGivesAnEmptyLogPage)
{
    const quint16 port = tool.port();
    tool.stop();
    AggregationToolService::Options options;
    options.port = port;
    AggregationToolService gone(options);
    const ToolResult<bool> ping = runTask(gone.isServerRunning());
    EXPECT_FALSE(ping);
    // A refused connection is reported with a fixed text of its own, so it can be told apart from
    // a tool that answers badly.
    EXPECT_EQ(ping.failure, AggregationToolService::notRunningText());
    const ToolResult<SyncLogResponse> logs = runTask(gone.getLogs(SyncLogRequest::getDefault(me)));
    EXPECT_FALSE(logs);
    const ToolResult<QString> version = runTask(gone.getServerVersion());
    EXPECT_FALSE(version);
    // value_or(false) looks at the answer and not at the success of the call: a version that could
    // not be fetched must count as incompatible.
    EXPECT_FALSE(runTask(gone.isServerVersionCompatible(QStringLiteral("1.0.0"))).value.value_or(false));
}

// A reply of many read pieces is put together whole (off the loop) before it
// is read.
TEST_F(AggregationClient, AJobListOfManyReadPiecesArrivesWhole)
{
    for (int j = 0; j < 60; ++j)
        storedJob(QStringLiteral("B%1").arg(j), 100);
    // The size is measured, not assumed. If the stored jobs shrank below 1048576 bytes, the reply
    // would need fewer reads and the test would stop proving that the pieces are joined.
    size_t bytes = 0;
    for (const Json &job : tool.jobs)
        bytes += job.dump().size();
    ASSERT_GT(bytes, size_t(1) << 20) << "more than four read pieces";
    const ToolResult<std::vector<SyncConfig>> jobs = runTask(client->getConfigs(me));
    ASSERT_TRUE(jobs) << qPrintable(jobs.failure);
    ASSERT_EQ(jobs.value->size(), 60u);
    // Looking at the last job and its last entry shows that the tail was not cut off. Jobs are
    // numbered from 0, so the sixtieth is B59, while the folder numbers end at 100.
    EXPECT_EQ(jobs.value->back().targetBookUUID, QStringLiteral("B59"));
    ASSERT_EQ(jobs.value->back().entries.size(), 100u);
    EXPECT_EQ(jobs.value->back().entries.back().sourceFolder, QStringLiteral("/home/ann/scans/folder-100"));
}

TEST_F(AggregationClient, JobsAndLogLinesOfAnotherUserAreLeftOut)
{
    storedJob(QStringLiteral("B1"));
    storedJob(QStringLiteral("B2"), 0, QStringLiteral("someone-else"));
    // Lets the reply carry the other user's job too, so leaving out B2 has to be the client's own
    // work.
    tool.listEveryone = true;
    const ToolResult<std::vector<SyncConfig>> jobs = runTask(client->getConfigs(me));
    ASSERT_TRUE(jobs);
    ASSERT_EQ(jobs.value->size(), 1u);
    EXPECT_EQ(jobs.value->front().targetBookUUID, QStringLiteral("B1"));

    tool.script(QStringLiteral("POST /api/logs"),
                withBody(200, R"({"logs":[{"time":"2026-05-01T10:00:00Z","operation":"Add","targetUserID":"other",
                    "targetBookID":"B","targetSectionID":"S","sourceFileName":"secret.pdf"}],"totalResult":1})"));
    const ToolResult<SyncLogResponse> logs = runTask(client->getLogs(SyncLogRequest::getDefault(me)));
    ASSERT_TRUE(logs);
    // The foreign line is dropped because its targetUserID is not the user who asked, but the call
    // still succeeds: such a line is no fault, unlike a malformed one.
    EXPECT_TRUE(logs.value->logs.empty());
}

TEST_F(AggregationClient, TheSignInGoesOnlyToAListenerOfThisAccount)
{
    const Json stored = storedJob(QStringLiteral("B1"));
    const SyncConfig job = *SyncConfig::fromJson(stored);

    // Replaces the lookup of who is listening. The current uid plus one is certain to be a
    // different account.
    owners = QList<uint>{LoopbackOwner::currentUid() + 1};
    const ToolResult<SyncConfig> refused = runTask(client->signIn(job));
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refused.failure.contains(QStringLiteral("account")));
    // The failure alone would not be enough: the password must not leave before the owner is
    // checked, so the test also wants no login request to have arrived.
    EXPECT_TRUE(tool.requestsOf(QStringLiteral("POST /api/login")).empty()) << "nothing sent to another user";

    owners.reset(); // the real socket table: the stand-in runs in this process
    const ToolResult<SyncConfig> signedIn = runTask(client->signIn(job));
    ASSERT_TRUE(signedIn) << signedIn.failure.toStdString();
    const auto logins = tool.requestsOf(QStringLiteral("POST /api/login"));
    ASSERT_EQ(logins.size(), 1u);
    const Json body = JsonText::parse(logins[0].body);
    // The job carries no password. The client puts it into the user part together with id, name
    // and platform, and sends the job beside it under config.
    EXPECT_EQ(body["user"]["password"], password.toStdString());
    EXPECT_EQ(body["user"]["userId"], me.toStdString());
    EXPECT_EQ(body["user"]["userName"], "ann@example.test");
    EXPECT_TRUE(QString::fromStdString(body["user"]["platform"].get<std::string>()).startsWith(QStringLiteral("Folvane X ")));
    EXPECT_EQ(body["config"]["id"], stored["id"]);
}

TEST_F(AggregationClient, ASignInAnswerForAnotherBookOrUserIsNotTaken)
{
    const SyncConfig job = *SyncConfig::fromJson(storedJob(QStringLiteral("B1")));
    // The answer is a well-formed job with status 200, so the refusal has to come from comparing
    // it with the job that was signed in.
    Json other = storedJob(QStringLiteral("B-elsewhere"));
    tool.script(QStringLiteral("POST /api/login"), withBody(200, QByteArray::fromStdString(other.dump())));
    EXPECT_FALSE(runTask(client->signIn(job)));
    // Now the book matches and the user differs, so comparing the book alone would let this answer
    // through.
    other["targetBookUUID"] = "B1";
    other["userid"] = "someone-else";
    tool.script(QStringLiteral("POST /api/login"), withBody(200, QByteArray::fromStdString(other.dump())));
    EXPECT_FALSE(runTask(client->signIn(job)));
}

} // namespace
